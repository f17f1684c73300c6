#pragma once
// The satellite cloud-image loop, "卫星云图": a colour tab ("wxyt") and an infrared tab
// ("wxyt_hw"), each with its own frames, so that a complete tab shows again without a
// request. Edition 202 shows the colour tab only.
#include "ImageLoopVC.h"
#include "UILabel.h"

class YuntuVC : public ImageLoopVC {
public:
    static constexpr int kFlagColour = 1;
    static constexpr int kFlagInfrared = 2;

    YuntuVC() : ImageLoopVC("YuntuVC") {}
    explicit YuntuVC(const std::string& nibName) : ImageLoopVC(nibName) {}

    void loadView() override;
    void viewDidLoad() override;

    int yuntuCount() const { return _yuntuCount; }
    void setYuntuCount(int n) { _yuntuCount = n; }
    // Sends the list request of a tab (true: infrared).
    void getYuntu(bool infrared);
    void refreshYuntu();
    // The tabs' tap areas, tagged 100 (colour) and 101 (infrared).
    void changeModeAction(UIButton* sender);
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    int tabIndex() const { return _index; }
    const std::vector<Ref<YuntuModel>>& colourFrames() const { return _yuntuArray; }
    const std::vector<Ref<YuntuModel>>& infraredFrames() const { return _yuntuHwArray; }
    bool colourDownloaded() const { return downloadFinish; }
    bool infraredDownloaded() const { return downloadFinishHw; }
    const Ref<UILabel>& firstTime() const { return _firstTime; }
    const Ref<UILabel>& secondTime() const { return _secondTime; }
    const Ref<UIButton>& secondTab() const { return m_secondTap; }

    std::string description() const override { return "<YuntuVC>"; }

protected:
    std::vector<Ref<YuntuModel>>& currentList() override { return _index != 0 ? _yuntuHwArray : _yuntuArray; }
    bool currentDownloaded() const override { return _index != 0 ? downloadFinishHw : downloadFinish; }
    void setCurrentDownloaded(bool done) override { (_index != 0 ? downloadFinishHw : downloadFinish) = done; }
    int loopCount() const override { return _yuntuCount; }
    void showFrameCaption(const Ref<YuntuModel>& frame) override;
    bool alignsNewestFrameRight() const override { return true; }

private:
    void buildTabs();
    void layoutTabs();
    Json envelope(bool infrared) const;
    Ref<UILabel> shownCaption() const { return _index != 0 ? _secondTime : _firstTime; }

    int _yuntuCount = 5;
    int _index = 0;
    std::vector<Ref<YuntuModel>> _yuntuArray, _yuntuHwArray;
    bool downloadFinish = false, downloadFinishHw = false;
    bool isHW = false;
    Ref<UIImageView> _sliderImageView;
    Ref<UILabel> _first, _firstTime, _second, _secondTime;
    Ref<UIButton> m_secondTap;
};
