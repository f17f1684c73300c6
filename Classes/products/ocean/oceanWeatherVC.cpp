/*
 * Fetches the ocean forecasts and feeds them to the map view. viewDidLoad builds the map, with a
 * two-tab toolbar above it for edition 200, and then asks for the data. The reply arrives in
 * didFinishDownloadData_withFlag, which fills the two lists and draws the one that belongs to the
 * current tab. Switching tabs redraws from the lists already held and sends no request. The
 * overlay put up by send is taken down by the success and the failure callback alike.
 */
#include "oceanWeatherVC.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "MapReplyText.h"
#include "ProgressOverlay.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "UIImage.h"
#include "oceanWeatherView.h"
#include "setting.h"

namespace {
constexpr int kFlag = 1;
} // namespace

void oceanWeatherVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("海洋天气");
    _seasArr.clear();
    _fishingArr.clear();
    auto self = selfRef<oceanWeatherVC>();
    if (_plugin == 200) {
        _oceanWeatherView = oceanWeatherView::initWithFrame(CGRectMake(0, 50, 320, heightOfContent()));
        m_toolBar = make<CustomToolbar>(CGRectMake(0, 0, widthOfContent(), 50));
        m_toolBar->setDelegate(self);
        m_toolBar->setCurrentIndex(0);
        m_toolBar->setAnimationSwitch(false);
        m_toolBar->bgImageView()->setImage(UIImage::imageNamed("tab背景.png"));
        m_toolBar->sliderImageView()->setImage(UIImage::imageNamed("tab按钮.png"));
        m_toolBar->addButton("海域预报");
        m_toolBar->addButton("渔场预报");
        view()->addSubview(m_toolBar);
    } else {
        _oceanWeatherView = oceanWeatherView::initWithFrame(CGRectMake(0, 0, 320, heightOfContentWithOutMenu()));
    }
    // The view reaches the navigation controller through this owner; without it a pin tap could
    // not push the detail page.
    _oceanWeatherView->setSuperClass(self);
    view()->addSubview(_oceanWeatherView);
    getWeatherData();
}

Json oceanWeatherVC::envelope() const {
    return RequestEnvelope::plugged("hy", _plugin);
}

void oceanWeatherVC::send(bool useCache) {
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, envelope(), selfRef<oceanWeatherVC>(),
                                                                               kFlag, useCache);
}

void oceanWeatherVC::getWeatherData() { send(true); }
void oceanWeatherVC::refresh() { send(false); }

void oceanWeatherVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlag) return;
    ProgressOverlay::hideHUDForView_animated(view(), false);
    const Json* payload = mapReplyPayload(&data, "hy");
    bool malformed = !payload;
    // A list is replaced only when its key is present and mapReplyList finds a list there, so an
    // absent or malformed section keeps its earlier records. Entries that are not objects are
    // skipped and flagged: three entries, one of them a number, give two records and the error
    // text.
    auto fill = [&](const char* key, std::vector<Ref<oceanWeatherModel>>& list) {
        if (!payload || !payload->contains(key)) return;
        const Json* entries = mapReplyList(*payload, key);
        if (!entries) {
            malformed = true;
            return;
        }
        list.clear();
        for (auto& e : *entries) {
            if (e.is_object()) list.push_back(oceanWeatherModel::fromEntry(e));
            else malformed = true;
        }
    };
    fill("seas", _seasArr);
    fill("fishing", _fishingArr);
    if (malformed) ShareFun::showError("暂无数据");
    if (!payload) return;
    // Without a toolbar the index is 0, which selects the sea areas.
    drawMapWithWeather(m_toolBar ? m_toolBar->currentIndex() : 0);
}

void oceanWeatherVC::didFailed(int) {
    ProgressOverlay::hideHUDForView_animated(view(), false);
    FailureAlert::showShared();
}

void oceanWeatherVC::didSelectCustomToolbarItem_withSelectIndex(CustomToolbar*, int index) {
    if (m_toolBar) m_toolBar->setSelectIndex(index);
    drawMapWithWeather(index);
}

void oceanWeatherVC::drawMapWithWeather(int which) {
    // The view is null until viewDidLoad has made it.
    if (!_oceanWeatherView || (which != 0 && which != 1)) return;
    _oceanWeatherView->setData(which == 0 ? _seasArr : _fishingArr);
    _oceanWeatherView->drawWeaOnMap();
}

void oceanWeatherVC::backAction() {
    // A late reply must not reach a screen that is gone.
    ZYNetworkHelper::shareZYNetworkHelper()->cancelRequestsForDelegate(this);
    backRestoringMenu();
}
