#pragma once
// The air quality of the current city ("crtCity"): the AQI, the quality grade on its band's
// colour, how many cities have worse air, seven pollutants, the effects on health, the advice,
// the time of the data and the source. The share button shares a one-line summary with a
// screenshot; the ranking line opens the ranking of cities. Opened from the home page's PM2.5
// value: it hides the bottom menu when its view loads and its back button brings it back.
#include "BaseViewController.h"
#include "FailureAlert.h"
#include "UIButton.h"
#include "UIScrollView.h"
#include "ZYNetworkHelper.h"
#include "airIndexModle.h"

class AirIndex : public BaseViewController, public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlag = 1;

    AirIndex() = default;
    void viewDidLoad() override;
    void getDate();
    void initview(const Ref<airIndexModle>& model);
    void shareAir(UIControl* sender);
    void cityRank(UIControl* sender);
    void backAction() override;

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    const std::string& shareStr() const { return m_shareStr; }
    void setShareStr(const std::string& s) { m_shareStr = s; }
    // The page laid out from the reply (null until then).
    const Ref<UIScrollView>& page() const { return m_page; }
    // The invisible button over the ranking line (null until the page is laid out).
    Ref<UIButton> rankButton() const { return m_rankButton.lock(); }

    std::string description() const override { return "<AirIndex>"; }

private:
    FailureAlert m_failureAlert;
    std::string m_shareStr;
    Ref<UIScrollView> m_page;
    Weak<UIButton> m_rankButton;
};
