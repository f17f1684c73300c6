/*
 * Runs the screen of one scenic spot from request to display. Loading the view creates an empty
 * model and the two pages, then sends one request; the reply fills the model for the forecast page
 * and passes the description and picture path to the other page. The spot's name has to be set
 * before the view loads, because the pages and the request read it then. Replies and failures are
 * matched by kFlagSpot, and both take down the progress overlay.
 */
#include "moreTravelController.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "IndexReply.h"
#include "NSLog.h"
#include "PlaceScreens.h"
#include "RequestEnvelope.h"
#include "RootScreen.h"
#include "ProgressOverlay.h"
#include "ScreenHelpers.h"
#include "ShareFun.h"
#include "UIBarButtonItem.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "collectTravelController.h"
#include "setting.h"

moreTravelController::moreTravelController(const std::string& nibName) : UIViewController(nibName) {}

// The key "lx" sent here is also the key under which didFinishDownloadData_withFlag reads the
// reply, so the two have to change together.
Json moreTravelController::envelope(const std::string& spot) {
    return RequestEnvelope::plugged("lx", "100", {{"days", "6"}, {"area", spot}});
}

void moreTravelController::viewDidLoad() {
    auto self = selfRef<moreTravelController>();
    view()->setBackgroundColor(UIColor::clearColor());
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setTintColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);
    setTitle("旅游气象");
    // The model has to exist before getSstq, since the reply handler writes into it without a null
    // check.
    m_mainVCmainVModel = make<mainVCmainVModel>();
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     self, &moreTravelController::leftBtn));
    navigationItem()->setRightBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 35, 35), "collect1.png",
                                                                      self, &moreTravelController::collect));
    createScrollView();
    getSstq();
}

void moreTravelController::createScrollView() {
    m_scrollView = make<JIXScrollView>(CGRectMake(0, 0, 320, screenHeight() - 65));
    view()->addSubview(m_scrollView);
    m_scrollView->setDelegate(selfRef<moreTravelController>());
    m_scrollView->addSlideView(createWeaView());
    m_scrollView->addSlideView(createDetailView());
    m_scrollView->setScroll(false);
    m_scrollView->setCurrentPage(0);
}

// The name is copied into the page once, so a later setTravelCity on the controller does not reach
// it. Calling tableView() builds the table at once, and its single row stays blank until the reply
// comes.
Ref<travelWeaView> moreTravelController::createWeaView() {
    m_travelWea = make<travelWeaView>(CGRectMake(0, 0, 320, screenHeight() - 80));
    m_travelWea->setM_target(selfRef<moreTravelController>());
    m_travelWea->setTravelCity(city);
    m_travelWea->tableView();
    return m_travelWea;
}

Ref<travelDetailView> moreTravelController::createDetailView() {
    m_travelDetail = make<travelDetailView>(CGRectMake(0, 0, 320, screenHeight() - 80));
    m_travelDetail->tableView();
    return m_travelDetail;
}

void moreTravelController::getSstq() {
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, envelope(city),
                                                                      selfRef<moreTravelController>(), kFlagSpot);
}

void moreTravelController::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlagSpot) return;
    auto keep = selfRef<moreTravelController>();
    if (auto record = IndexReply::record(data, "lx")) {
        // A reply without current weather leaves the previous reading in the model, while the
        // forecast days are replaced by every record.
        if (record->sstq()) m_mainVCmainVModel->setSstq(record->sstq());
        m_mainVCmainVModel->setFcModelArray(record->fcModelArray());
        if (m_travelWea) m_travelWea->updateView(m_mainVCmainVModel);
        const Json& first = data["b"]["lx"]["cts"][0];
        // Both values stay unset unless the reply holds them as strings. With des "x" and an empty
        // imgs list, des becomes "x" and img remains nullopt, so no picture is asked for.
        std::optional<std::string> des, img;
        if (const Json* d = jsonMember(first, "des"); d && d->is_string()) des = d->get<std::string>();
        if (const Json* imgs = jsonMember(first, "imgs"); imgs && imgs->is_array() && !imgs->empty())
            if (const Json* p = jsonMember((*imgs)[0], "img"); p && p->is_string()) img = p->get<std::string>();
        NSLog("%s..%s", des ? "(des)" : "(null)", img ? img->c_str() : "(null)");
        if (m_travelDetail) m_travelDetail->updateView_withImage(des, img);
    }
    ProgressOverlay::hideHUDForView_animated(view(), false);
}

void moreTravelController::didFailed(int flag) {
    if (flag != kFlagSpot) return;
    ProgressOverlay::hideHUDForView_animated(view(), false);
    FailureAlert::showShared();
}

void moreTravelController::share() {
    // A spot without weather (a failed or empty reply) has nothing to share.
    auto text = ShareFun::weatherShareText(city, m_mainVCmainVModel);
    if (!text) return;
    // The screen is captured before the notice opens, so the notice is not in the saved picture.
    ShareFun::saveShareImage(ShareFun::captureScreen());
    ShareFun::actionNoticeWithView_withContent(view(), text);
}

void moreTravelController::leftBtn() {
    // Popping may drop the last other reference to this controller; keep holds it alive until the
    // method returns.
    auto keep = selfRef<moreTravelController>();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void moreTravelController::collect() {
    auto* nav = navigationController();
    if (!nav) return;
    // When opened from the favourites, that screen already lies below this one on the stack, so
    // going back avoids pushing a second one.
    if (isFromCollect) {
        auto keep = selfRef<moreTravelController>();
        nav->popViewControllerAnimated(true);
        return;
    }
    nav->pushViewController_animated(make<collectTravelController>("collectTravelController"),
                                     UIDevice::currentDevice()->systemVersionNumber() < 7);
}

void moreTravelController::viewWillAppear(bool) { RootScreen::relayBackground(m_gdBg, "chengshibg.jpg"); }

void moreTravelController::viewDidDisappear(bool) { RootScreen::removeBackground(m_gdBg); }
