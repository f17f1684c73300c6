#pragma once
// One scenic spot's weather on two swipeable pages: the forecast page and the description
// page with the spot's picture. It asks the service for the spot ("lx"); its favourites
// button leads to the favourite spots, or back to them when it was opened from there.
#include "JIXScrollView.h"
#include "UIImageView.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"
#include "mainVCmainVModel.h"
#include "travelDetailView.h"
#include "travelWeaView.h"

#include <string>

class moreTravelController : public UIViewController, public JIXScrollViewDelegate, public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlagSpot = 888;

    explicit moreTravelController(const std::string& nibName = "moreTravelController");

    void setTravelCity(const std::string& name) { city = name; }
    const std::string& travelCity() const { return city; }
    void setIsFromCollect(bool v) { isFromCollect = v; }
    bool fromCollect() const { return isFromCollect; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void leftBtn();
    void collect();
    void share();
    void getSstq();
    void createScrollView();
    Ref<travelWeaView> createWeaView();
    Ref<travelDetailView> createDetailView();
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    // The "lx" envelope of a spot (the favourites send the same one).
    static Json envelope(const std::string& spot);

    // Read access for tests.
    const Ref<travelWeaView>& weaView() const { return m_travelWea; }
    const Ref<travelDetailView>& detailView() const { return m_travelDetail; }
    const Ref<JIXScrollView>& scrollView() const { return m_scrollView; }
    const Ref<mainVCmainVModel>& record() const { return m_mainVCmainVModel; }

    std::string description() const override { return "<moreTravelController>"; }

private:
    Weak<UIImageView> m_gdBg;
    std::string city;
    Ref<mainVCmainVModel> m_mainVCmainVModel;
    Ref<travelWeaView> m_travelWea;
    Ref<travelDetailView> m_travelDetail;
    Ref<JIXScrollView> m_scrollView;
    bool isFromCollect = false;
};
