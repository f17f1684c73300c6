#pragma once
// The weather-radar loop, "气象雷达": the province's radar stations in a drop-down list
// ("leida_station"), the frames of the chosen one ("leida").
#include "ChooserLoopVC.h"

class LeiDaVC : public ChooserLoopVC {
public:
    LeiDaVC() : ChooserLoopVC("LeiDaVC") {}
    explicit LeiDaVC(const std::string& nibName) : ChooserLoopVC(nibName) {}

    int leidaCount() const { return _leidaCount; }
    void setLeidaCount(int n) { _leidaCount = n; }
    void getLeidaStation() { requestChoices(true); }
    void getLeida() { requestFrames(); }
    // Resets the bar and asks the service (not the reply cache) for the stations again.
    void refreshStation();
    const std::vector<Ref<StationModel>>& stations() const { return _stationArray; }

    std::string description() const override { return "<LeiDaVC>"; }

protected:
    int loopCount() const override { return _leidaCount; }
    void showFrameCaption(const Ref<YuntuModel>& frame) override;
    std::string screenTitle() const override { return "气象雷达"; }
    std::string chooserTitle() const override { return "选择雷达站"; }
    CGRect chooserFrame() const override { return CGRectMake(160, 10, 150, 30); }
    std::string choicesName() const override { return "leida_station"; }
    std::string framesName() const override { return "leida"; }
    bool armsNetworkMessage() const override { return true; }
    bool keepsChoice() const override { return true; }
    bool isRadar() const override { return true; }
    std::vector<std::string> takeChoices(const std::vector<Json>& entries) override;
    std::size_t choiceCount() const override { return _stationArray.size(); }
    std::string choiceName(std::size_t i) const override { return _stationArray[i]->station_name(); }
    void addChoice(Json& body, std::size_t i) const override;

private:
    int _leidaCount = 5;
    std::vector<Ref<StationModel>> _stationArray;
};
