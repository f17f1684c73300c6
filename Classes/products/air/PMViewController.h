#pragma once
// The air quality of a city as a whole or of one of its monitoring stations: the AQI with its
// grade on a marker over the six-colour band strip, seven concentrations, the time of the
// data and the AQI of the last 24 hours (PMView). The button at the top names the place and
// opens a chooser of the city and its stations. Opened from the ranking, which has already
// hidden the bottom menu; this screen leaves the menu alone.
#include "AirDialog.h"
#include "BaseViewController.h"
#include "FailureAlert.h"
#include "PMView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScrollView.h"
#include "ZYNetworkHelper.h"
#include "airIndexModle.h"

#include <string>
#include <vector>

class PMViewController : public BaseViewController, public ZYNetworkHelperDelegate, public AirDialogDelegate {
public:
    static constexpr int kFlag = 100;

    PMViewController() = default;
    ~PMViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Asks for a city ("1") or a station code ("2").
    void getDataWithcity_type(const std::string& place, const std::string& type);
    void viewinint_withpmArray(const Ref<airIndexModle>& model, const Json& points);
    void buttonclick(UIControl* sender);
    void cityList();
    void backAction() override;

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void selectTable_type(long row, int type) override;

    const std::vector<std::string>& m_cityArray() const { return _cityArray; }
    const std::vector<std::string>& m_cityValue() const { return _cityValue; }
    const std::string& dateType() const { return m_dateType; }
    const std::string& m_city() const { return _city; }

    const Ref<UIButton>& cityButton() const { return city_button; }
    const Ref<UILabel>& updateTimeLabel() const { return t_updateTime; }
    const Ref<UILabel>& aqiLabel() const { return t_aqi; }
    const Ref<UILabel>& qualityLabel() const { return t_quality; }
    // The seven value labels: PM2.5, PM10, CO, NO2, O3 (1 h), O3 (8 h), SO2.
    std::vector<Ref<UILabel>> valueLabels() const { return {t_pm25, t_pm10, t_co, t_no2, t_o3, t_o38h, t_so2}; }
    const Ref<UIImageView>& marker() const { return prompt; }
    const Ref<PMView>& chart() const { return _pmView; }
    const Ref<UIScrollView>& page() const { return m_page; }
    // The plain surface under the chart and its heading.
    const Ref<UIView>& chartSurface() const { return m_chartSurface; }
    Ref<UIImageView> background() const { return m_gdBg.lock(); }

    std::string description() const override { return "<PMViewController>"; }

private:
    FailureAlert m_failureAlert;
    Ref<UIButton> city_button;
    Ref<UILabel> t_updateTime;
    Ref<UILabel> t_aqi;
    Ref<UILabel> t_pm25, t_pm10, t_co, t_no2, t_o3, t_o38h, t_so2;
    Ref<UILabel> t_quality;
    Ref<UIImageView> prompt;
    Ref<PMView> _pmView;
    Ref<UIScrollView> m_page;
    Ref<UIView> m_chartSurface;
    float _imageLabelWidth = 40;
    std::vector<std::string> _cityArray, _cityValue;
    std::string m_dateType = "1";
    Weak<UIImageView> m_gdBg;
    std::string _city;
};
