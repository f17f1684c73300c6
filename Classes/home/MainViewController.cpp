/*
 * Runs the current city's pages as a loop of requests and replies: a refresh sends "index" and
 * "yjxx" through the shared ZYNetworkHelper, and the flag returned with each reply picks its
 * handler. While shouldAddPage is true, the index reply builds the slides and then asks for the
 * warnings itself; the warnings reply clears the flag, and from then on refreshes send both
 * requests and the pages are updated in place. m_currentCity must be read first, since the
 * weather, warning and push requests return at once without it. The menu, tab and sharing code
 * works beside this loop and shares the navigation controller and the root screen.
 */
#include "MainViewController.h"

#include <climits>

#include "DAReloadActivityButton.h"
#include "Globals.h"
#include "IndexReply.h"
#include "NSNotificationCenter.h"
#include "NSString.h"
#include "NSTimer.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RootScreen.h"
#include "RootViewController.h"
#include "ScreenHelpers.h"
#include "SettingViewController.h"
#include "ShareFun.h"
#include "ToolViewContoller.h"
#include "UIBarButtonItem.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "cityWarning.h"
#include "dwsModel.h"
#include "idexModel.h"
#include "mainVCinfoV.h"
#include "mainVClifeV.h"
#include "mainVCmainV.h"
#include "mainVCmainVModel.h"
#include "qixiangVC.h"
#include "setting.h"
#include "tipModel.h"
#include "warningModel.h"
#include "weiboVC.h"

namespace {

// The stored flag is found by this exact string; with another spelling it would read as absent and
// the next refresh would register the city again.
constexpr const char* kPushKey = "setPushCitySucess";
constexpr double kMenuSlide = 0.2;
constexpr double kMenuHeight = 50;

// The whole-number value of a reply field given as a number or a text; 0 when missing or
// out of range.
long long wholeNumber(const Json* value) {
    // A missing value and an unreadable one both come back as 0, so a caller that must tell
    // "missing" from "zero" has to test the pointer first, as menuSelectedCurrentItem does.
    if (!value) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    return jsonIntegerInRange(value, LLONG_MIN, LLONG_MAX).value_or(0);
}

// Serves the city and province groups, whose entries share these fields; the entries of "dws_sh"
// have others and are read in handleYjxxReply. The reserve is just a hint, so a longer list still
// fits.
std::vector<Ref<dwsModel>> warningList(const Json& group) {
    std::vector<Ref<dwsModel>> list;
    list.reserve(5);
    for (const Json& d : ReplyFields::list(group, "dws")) {
        auto m = make<dwsModel>();
        m->setColo(ReplyFields::text(d, "color"));
        m->setDesc(ReplyFields::text(d, "desc"));
        m->setEt(ReplyFields::text(d, "et"));
        m->setIco(ReplyFields::text(d, "ico"));
        m->setInf(ReplyFields::text(d, "info"));
        m->setPt(ReplyFields::text(d, "pt"));
        m->setPutStr(ReplyFields::text(d, "put_str"));
        list.push_back(m);
    }
    return list;
}

} // namespace

MainViewController::MainViewController() : UIViewController("MainViewController") {}
MainViewController::MainViewController(const std::string& nibName) : UIViewController(nibName) {}

MainViewController::~MainViewController() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // The delayed calls queued in viewDidLoad capture a plain this, not a weak reference, so none
    // may stay queued once the object is destroyed.
    cancelPreviousPerformRequestsWithTarget(this);
    // gMainViewController and the delegate links to this screen are weak: they read as
    // empty once it is gone.
}

// ---- life cycle

void MainViewController::viewDidLoad() {
    auto self = selfRef<MainViewController>();
    gMainViewController = self;
    // Set before any reply can be handled: it tells handleIndexReply to build the slides and not
    // merely update the pages.
    shouldAddPage = true;

    if (auto* nav = navigationController()) {
        nav->setDelegate(self);
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setBackgroundImage_forBarMetrics(UIImage::imageNamed("head_bg.png"), 0);
    }
    navigationItem()->setHidesBackButton(true);
    view()->setBackgroundColor(UIColor::clearColor());

    m_refreshBtn = make<DAReloadActivityButton>(CGRectMake(0, 0, 44, 44));
    m_refreshBtn->setBackgroundColor(UIColor::clearColor());
    m_refreshBtn->setImage_forState(UIImage::imageNamed("refresh.png"), UIControlStateNormal);
    m_refreshBtn->addTarget_action_forControlEvents(self, &MainViewController::refreshClick2, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(m_refreshBtn));

    m_yfuvModelArray.clear();
    m_yfuvModelArray.reserve(6);

    // Has to precede the m_currentCity test further down, which decides between loading the
    // weather and opening city management.
    readCurrentCity();

    // The pages are 15 units shorter than the container they slide in: with a screen height of
    // 568, a page is 438 high and the container 453.
    const CGFloat h = screenHeight();
    const CGRect pageFrame = CGRectMake(0, 0, 320, h - 130);
    m_lifeView = mainVClifeV::create(pageFrame);
    m_mainView = mainVCmainV::create(pageFrame);
    m_infoView = mainVCinfoV::create(pageFrame);
    m_infoView->setM_target(self);

    m_jixScrollView = make<JIXScrollView>(CGRectMake(0, 0, 320, h - 115));
    view()->addSubview(m_jixScrollView);
    m_jixScrollView->setDelegate(self);

    // The pages and the container must exist by now, because getCacheData may handle a cached
    // reply before it returns and add slides at once. Showing the menu or city management is
    // queued with delay 0, so it does not run inside viewDidLoad.
    if (m_currentCity) {
        performAfterDelay(self, 0, [this] { addMenuVC(); }, "addMenuVC");
        getCacheData();
    } else {
        performAfterDelay(self, 0, [this] { cityManageClick(); }, "cityManageClick");
    }

    getShareInfo();

    auto center = NSNotificationCenter::defaultCenter();
    // The observer blocks hold the screen weakly; a strong reference would let the notification
    // center keep it alive, and the destructor that removes the observers would not run.
    Weak<MainViewController> weak = self;
    center->addObserver(self, "applicationWillEnterForeground", [weak](const NSNotification&) {
        if (auto s = weak.lock()) s->getDataWithCache();
    });
    center->addObserver(self, "autoSpeak", [weak](const NSNotification&) {
        if (auto s = weak.lock()) s->refreshClick();
    });
    center->addObserver(self, "menuSelectedCurrentItem", [weak](const NSNotification& note) {
        if (auto s = weak.lock()) s->menuSelectedCurrentItem(note);
    });
}

void MainViewController::viewWillAppear(bool) {
    setDimAlpha(0);
    // The first page is shown undimmed; coming back while another page is in front restores the
    // 0.3 dimming that scrollViewDidScroll gave it.
    if (m_jixScrollView && m_jixScrollView->getCurrentPage() != 0) setDimAlpha(0.3);
    if (m_mainView) m_mainView->setCurrentWeekView();
}

void MainViewController::viewWillDisappear(bool) { setDimAlpha(0.3); }

void MainViewController::navigationController_didShowViewController_animated(UINavigationController* nav,
                                                                             UIViewController* vc, bool) {
    // Other screens shown by the same navigation controller are ignored, and so is the pass
    // through this screen during pushTab. The bar items and the menu mark are therefore set up
    // just when the user really lands here.
    if (vc != this || m_switchingTab) return;
    MenuViewController::sharedMenuVC()->setSelectIndex(0);
    if (nav) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setBackgroundColor(UIColor::clearColor());
    }
    auto self = selfRef<MainViewController>();
    auto item = navigationItem();
    item->setHidesBackButton(true);

    auto left = make<UIButton>(CGRectMake(0, 0, 44, 44));
    left->setShowsTouchWhenHighlighted(true);
    left->setBackgroundColor(UIColor::clearColor());
    left->setImage_forState(UIImage::imageNamed("city_manage.png"), UIControlStateNormal);
    left->addTarget_action_forControlEvents(self, &MainViewController::cityManageClickWithAnimation,
                                            UIControlEventTouchUpInside);
    item->setLeftBarButtonItem(UIBarButtonItem::itemWithCustomView(left));

    auto title = make<UIButton>(CGRectMake(0, 0, 230, 44));
    title->setShowsTouchWhenHighlighted(true);
    title->addTarget_action_forControlEvents(self, &MainViewController::cityManageClickWithAnimation,
                                             UIControlEventTouchUpInside);
    title->setBackgroundColor(UIColor::clearColor());
    title->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica-Bold", 25));
    title->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    // The title button is built afresh on each arrival, so it shows the city held at that moment.
    // choseCityBack replaces m_currentCity but does not touch the title itself.
    title->setTitle_forState(m_currentCity ? cityRecordText(*m_currentCity, "city") : std::string(),
                             UIControlStateNormal);
    item->setTitleView(title);
}

void MainViewController::scrollViewDidScroll(JIXScrollView* container) {
    // A null container counts as page 0, which leads to the undimmed branch.
    const long page = container ? container->getCurrentPage() : 0;
    UIView::beginAnimations_context("dim", nullptr);
    UIView::setAnimationDuration(0.3);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    if (page != 0) {
        setDimAlpha(0.3);
    } else {
        setDimAlpha(0);
        if (m_mainView) m_mainView->setCurrentWeekView();
    }
    UIView::commitAnimations();
}

void MainViewController::setDimAlpha(double alpha) {
    // The dim view is held weakly; once it is gone, dimming does nothing.
    if (auto dim = gBackgroundDimView.lock()) dim->setAlpha(alpha);
}

void MainViewController::hideOverlay() {
    // Asking for view() on a screen not yet loaded would load it merely to hide an overlay, hence
    // the test.
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
}

// ---- bottom menu

// The view of the application window's root screen, which holds the menu.
Ref<UIView> MainViewController::menuHostView() const { return RootScreen::view(); }

void MainViewController::addMenuVC() {
    // Makes the number remembered by a slide-out still in progress out of date, so its completion
    // will not hide the menu being shown here.
    ++m_menuSlide;
    auto menu = MenuViewController::sharedMenuVC();
    auto menuView = menu->view();
    auto host = menuHostView();
    bool found = false;
    if (host) {
        // The menu view stays in the host after it is hidden, so it is looked up by tag to avoid
        // adding it again.
        for (const auto& v : host->subviews()) {
            if (v->tag() == MenuViewController::kViewTag) found = true;
        }
    }
    menu->setDelegate(selfRef<MainViewController>());
    menuView->setHidden(false);
    // The first entry is marked just when the menu is newly added; a menu that was merely hidden
    // keeps the tab it had marked.
    if (!found) {
        menu->setSelectIndex(0);
        if (host) host->addSubview(menuView);
    }
    const CGFloat h = screenHeight();
    // Starts fully below the screen and slides up by its own height: with a height of 568, y goes
    // from 568 to 518.
    menuView->setFrame(CGRectMake(0, h, 320, kMenuHeight));
    UIView::animateWithDuration_animations(kMenuSlide, [&] { menuView->setFrame(CGRectMake(0, h - kMenuHeight, 320, kMenuHeight)); });
}

void MainViewController::removeMeneVC() {
    // Remembers the number of this slide. If it is 4 and addMenuVC runs before the animation ends,
    // the counter becomes 5, the completion sees the mismatch and the menu stays visible.
    const std::uint64_t slide = ++m_menuSlide;
    auto menu = MenuViewController::sharedMenuVC();
    // Cleared before the animation starts, so a tap on the menu while it slides away no longer
    // reaches this screen.
    menu->setDelegate(nullptr);
    auto menuView = menu->view();
    const CGFloat h = screenHeight();
    menuView->setFrame(CGRectMake(0, h - kMenuHeight, 320, kMenuHeight));
    Weak<MainViewController> weak = selfRef<MainViewController>();
    UIView::animateWithDuration_animations_completion(
        kMenuSlide, [&] { menuView->setFrame(CGRectMake(0, h, 320, kMenuHeight)); },
        [weak, slide](bool) {
            auto self = weak.lock();
            // A slide begun since (a restore) keeps the menu shown.
            if (self && self->m_menuSlide == slide) self->removeMeneVCDone();
        });
}

// Hides the menu view without removing it from its host, which is why addMenuVC has to unhide it
// and search for it by tag.
void MainViewController::removeMeneVCDone() {
    auto menu = MenuViewController::sharedMenuVC();
    menu->setDelegate(nullptr);
    menu->view()->setHidden(true);
}

void MainViewController::didSelectMenuItem_withIndex(MenuViewController*, int index) {
    // The overlay lies on this screen's own view, so it is taken down before another screen covers
    // it.
    hideOverlay();
    switch (index) {
    case 0: HOMEAction(); break;
    case 1: LovelyAction(); break;
    case 2: TravelAction(); break;
    case 3: MoreAction(); break;
    default: break;
    }
    // Recorded for every index, including one that the switch does not act on.
    m_toolBarIndex = index;
}

void MainViewController::popToSelf() {
    if (auto* nav = navigationController()) nav->popToViewController_animated(selfRef<UIViewController>(), false);
}

// Popping first drops whatever lies above the home screen, so switching tabs repeatedly does not
// pile up screens: the stack ends as home plus the one chosen. Both steps run without animation.
void MainViewController::pushTab(const Ref<UIViewController>& screen) {
    // The home screen only passes through on the way to the tab's screen: the menu keeps the
    // chosen tab marked.
    m_switchingTab = true;
    popToSelf();
    m_switchingTab = false;
    if (auto* nav = navigationController()) nav->pushViewController_animated(screen, false);
}

void MainViewController::HOMEAction() {
    // Returning home also goes back to the first page, even when this screen is already on top and
    // the pop has nothing to remove.
    if (m_jixScrollView) m_jixScrollView->setCurrentPage(0);
    MenuViewController::sharedMenuVC()->setSelectIndex(0);
    popToSelf();
}

void MainViewController::LovelyAction() { pushTab(make<qixiangVC>()); }
void MainViewController::TravelAction() { pushTab(make<ToolViewContoller>()); }
void MainViewController::MoreAction() { pushTab(make<SettingViewController>()); }

void MainViewController::menuSelectedCurrentItem(const NSNotification& note) {
    const Json* idx = jsonMember(note.userInfo, "idx");
    // A missing "idx" is refused before wholeNumber is trusted, because that would turn it into 0
    // and pass it off as the home entry.
    if (!idx || wholeNumber(idx) != 0) return;
    if (m_jixScrollView) m_jixScrollView->setCurrentPage(0);
    setDimAlpha(0);
    if (m_mainView) m_mainView->setCurrentWeekView();
}

// ---- city management

void MainViewController::showCityManager(bool animated) {
    // Without a navigation controller there is nothing to push on, so the request to open city
    // management is dropped.
    auto* nav = navigationController();
    if (!nav) return;
    auto mgr = make<cityMgrViewController>("cityMgrViewController");
    auto self = selfRef<MainViewController>();
    mgr->setDelegate(self);
    mgr->setParentClass(self);
    nav->pushViewController_animated(mgr, animated);
}

void MainViewController::cityManageClick() { showCityManager(false); }

// The push is animated just when systemVersion7() is false; the warnings screen in handleYjxxReply
// follows the same rule.
void MainViewController::cityManageClickWithAnimation() { showCityManager(!systemVersion7()); }

void MainViewController::choseCityBack() {
    // The order matters: the city is read first because both requests below build their parameters
    // from it. Emptying the container and setting shouldAddPage make the next index reply rebuild
    // the slides and request the new city's warnings, so getYjxx is not called here.
    readCurrentCity();
    if (m_jixScrollView) m_jixScrollView->reset();
    shouldAddPage = true;
    getSstq(false);
    changePushCity();
}

void MainViewController::readCurrentCity() {
    const Json city = NSUserDefaults::standardUserDefaults()->objectForKey("crtCity");
    // Only an object with a non-empty "city" counts. Otherwise the optional is emptied, and that
    // empty state is what the city requests and refreshes test before doing anything.
    if (city.is_object() && !cityRecordText(city, "city").empty()) m_currentCity = city;
    else m_currentCity.reset();
}

// ---- requests

Json MainViewController::envelope(const std::string& pt, bool withN, const Json& body) const {
    return RequestEnvelope::make(pt, body, {.n = withN});
}

Json MainViewController::indexEnvelope(const CityRecord& city) {
    return RequestEnvelope::index(cityRecordText(city, "city"));
}

// Needs no city, unlike the weather requests, so it is sent even when none is chosen yet. The
// reply is stored in the shared setting object, not shown.
void MainViewController::getShareInfo() {
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, envelope("static_info", true, Json{{"key", "info_shareWeather"}}), selfRef<MainViewController>(),
        kFlagShareInfo);
}

// networkOnly selects the overload with an explicit cache argument of false; the other overload
// leaves the caching to the client. getYjxx makes the same choice.
void MainViewController::getSstq(bool networkOnly) {
    if (!m_currentCity) return;
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    const Json params = indexEnvelope(*m_currentCity);
    auto self = selfRef<MainViewController>();
    if (networkOnly)
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, params, self, kFlagIndex,
                                                                                    false);
    else
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, params, self, kFlagIndex);
}

void MainViewController::getYjxx(bool networkOnly) {
    if (!m_currentCity) return;
    // The service area is province and city joined by a hyphen: "浙江" and "杭州" give "浙江-杭州".
    // changePushCity uses the same form.
    const std::string area = stringWithFormat("%@-%@", cityRecordText(*m_currentCity, "province"),
                                              cityRecordText(*m_currentCity, "city"));
    const Json params = envelope("yjxx", true, Json{{"area", area}});
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    auto self = selfRef<MainViewController>();
    if (networkOnly)
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, params, self, kFlagYjxx,
                                                                                    false);
    else
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, params, self, kFlagYjxx);
}

void MainViewController::closeDialog(const Ref<UIButton>& cityButton) {
    // A null button becomes an empty name, which sends no request and just closes the dialog.
    closeDialog(cityButton ? cityButton->titleForState(UIControlStateNormal) : std::string());
}

void MainViewController::closeDialog(const std::string& cityName) {
    if (m_currentCity && !cityName.empty()) {
        // The chosen name is combined with the current city's province, so the chooser works
        // within that one province. The separate flag sends the reply to a new cityWarning screen
        // instead of the warnings page, which goes on showing the current city.
        const std::string area = stringWithFormat("%@-%@", cityRecordText(*m_currentCity, "province"), cityName);
        auto helper = ZYNetworkHelper::shareZYNetworkHelper();
        helper->setShowError(true);
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(
            gServiceUrl, envelope("yjxx", true, Json{{"area", area}, {"onlyCity", "1"}}), selfRef<MainViewController>(),
            kFlagCityYjxx);
    }
    if (m_infoView) m_infoView->closeDialog();
}

// The registration is only recorded as done when the service accepts it; until then the key
// stays absent, so a later refresh tries again.
void MainViewController::changePushCity() {
    if (!m_currentCity) return;
    // The old mark belongs to the previous registration and is removed before the new one is sent;
    // if the request fails, the key is absent and a refresh will retry.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kPushKey);
    const std::string area = stringWithFormat("%@-%@", cityRecordText(*m_currentCity, "province"),
                                              cityRecordText(*m_currentCity, "city"));
    const Json params = envelope("setCity", true, Json{{"area", area}});
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->clearCacheWithParams_withParams(gServiceUrl, params);
    // Set before the request goes out, so that a reply delivered during the call clears it and is
    // not overwritten afterwards. While it is true, refreshes do not send a second registration.
    m_pushPending = true;
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, params,
                                                                                selfRef<MainViewController>(),
                                                                                kFlagSetCity, false);
}

// ---- refreshes

void MainViewController::refreshClick() {
    if (ZYNetworkHelper::shareZYNetworkHelper()->isRunning()) return;
    if (!m_currentCity) return;
    // A turning spinner means that a refresh from the button has not ended yet; both refresh
    // methods give way to it.
    if (m_refreshBtn && m_refreshBtn->isAnimating()) return;
    if (m_mainView) m_mainView->refreshAction();
    getSstq(true);
    // While the slides are not built, the index reply requests the warnings itself. shouldRefresh
    // carries the wish for fresh data over to that moment, since that request would otherwise
    // allow the cache.
    if (shouldAddPage) shouldRefresh = true;
    else getYjxx(true);
    if (!m_pushPending && NSUserDefaults::standardUserDefaults()->objectForKey(kPushKey).is_null()) changePushCity();
}

void MainViewController::refreshClick2() {
    if (!m_currentCity) return;
    if (m_refreshBtn && m_refreshBtn->isAnimating()) return;
    // The spinner doubles as the lock tested above. It is released in endRefresh, so every reply
    // path that finishes a refresh has to get there.
    if (m_refreshBtn) m_refreshBtn->startAnimating();
    if (m_mainView && m_mainView->m_upt()) m_mainView->m_upt()->setText("更新中...");
    if (m_mainView) m_mainView->refreshAction();
    getSstq(true);
    if (shouldAddPage) shouldRefresh = true;
    else getYjxx(true);
    // Registers the push city only if no success is recorded and no attempt is under way, so an
    // ordinary refresh does not repeat a registration that was accepted.
    if (!m_pushPending && NSUserDefaults::standardUserDefaults()->objectForKey(kPushKey).is_null()) changePushCity();
}

void MainViewController::getDataWithCache() {
    if (gAutoSpeakFlag) return;
    getSstq(false);
    // Skipped before the slides exist, because handleIndexReply then asks for the warnings after
    // the weather and a call here would request them twice.
    if (!shouldAddPage) getYjxx(false);
}

void MainViewController::getCacheData() {
    if (m_currentCity) {
        const Json cached =
            ZYNetworkHelper::shareZYNetworkHelper()->getCache_withParams(gServiceUrl, indexEnvelope(*m_currentCity));
        // The cached reply takes the same path as a fresh one: it fills the pages, builds the
        // slides and requests the warnings with the cache allowed. The refresh after it then runs
        // over a screen that already shows something.
        if (!cached.is_null()) didFinishDownloadData_withFlag(cached, kFlagIndex);
    }
    refreshClick2();
}

// ---- replies

void MainViewController::didFinishDownloadData_withFlag(const Json& data, int flag) {
    auto keep = selfRef<MainViewController>(); // replies may re-enter through the cache
    switch (flag) {
    case kFlagIndex: handleIndexReply(data); break;
    case kFlagYjxx:
    case kFlagCityYjxx: handleYjxxReply(data, flag); break;
    case kFlagShareInfo: {
        // Each missing level reads as an empty object, so a reply without "b" or "static_info"
        // ends with a null value and leaves the stored text unchanged.
        const Json* value = jsonMember(ReplyFields::objectOrEmpty(ReplyFields::objectOrEmpty(data, "b"), "static_info"), "value");
        if (value && value->is_string()) {
            auto s = setting::sharedSetting();
            s->setInfo_shareWeather(value->get<std::string>());
            s->saveSetting();
        }
        break;
    }
    case kFlagSetCity: {
        m_pushPending = false;
        // Success is the text "1" exactly. A number 1, another text or a missing field leaves the
        // key absent, and a later refresh tries again.
        const Json* rs = jsonMember(ReplyFields::objectOrEmpty(ReplyFields::objectOrEmpty(data, "b"), "setCity"), "rs");
        if (rs && rs->is_string() && rs->get<std::string>() == "1")
            NSUserDefaults::standardUserDefaults()->setBool_forKey(true, kPushKey);
        break;
    }
    default: break;
    }
}

// Also makes the refresh button usable again, since both refresh methods refuse to start while it
// is animating.
void MainViewController::endRefresh() {
    if (m_refreshBtn) m_refreshBtn->stopAnimating();
    hideOverlay();
}

void MainViewController::handleIndexReply(const Json& data) {
    // A reply that is not JSON, or that carries no body, changes nothing; the refresh it
    // belonged to ends, so the button does not keep spinning and refusing refreshes.
    const Json* b = jsonMember(data, "b");
    if (!b || !b->is_object()) {
        endRefresh();
        return;
    }
    // A body without a place counts as a failed update, so the page shows the failure text,
    // whereas the case above ends the refresh without a message.
    const Json* place = IndexReply::firstPlace(data);
    if (!place) {
        didFailed(kFlagIndex);
        return;
    }
    auto model = make<mainVCmainVModel>();
    const Json& e = *place;

    if (auto s = IndexReply::conditions(e)) {
        // An empty pm25 is replaced by "1", so the page does not receive an empty text for it.
        if (s->pm25().empty()) s->setPm25("1");
        model->setSstq(s);
    }

    // A reply without "fc" leaves the previous forecast in m_yfuvModelArray, while an "fc" that
    // yields no days replaces it with an empty list.
    if (jsonMember(e, "fc")) {
        m_yfuvModelArray = IndexReply::days(e);
        model->setFcModelArray(m_yfuvModelArray);
    }

    if (jsonMember(e, "tip")) model->setTipModelArray(IndexReply::tips(e));

    if (m_mainView) m_mainView->updateView(model);

    // Missing and empty are kept apart: without "idx" the life page keeps its content, with an
    // empty one it is updated to an empty list. In both cases it is not added as a slide below.
    const bool hasIdx = jsonMember(e, "idx") != nullptr;
    const std::vector<Ref<idexModel>> indices = IndexReply::indices(e);
    if (hasIdx && m_lifeView) m_lifeView->updateView(indices);

    // Later replies stop here: the slides exist, and the refresh that sent this request has asked
    // for the warnings itself.
    if (!shouldAddPage) return;

    if (m_jixScrollView) {
        // Several index replies can arrive before the first warnings reply, such as the cached one
        // and then the fresh one. Emptying the container first keeps the slides from being added
        // twice. The weather page goes in first, as page 0, which the dimming code relies on.
        m_jixScrollView->reset();
        m_jixScrollView->addSlideView(m_mainView);
        if (!indices.empty()) m_jixScrollView->addSlideView(m_lifeView);
        m_jixScrollView->setScroll(false);
    }
    if (shouldRefresh) {
        // Cleared before the request, so the wish for fresh data is used up once. The spinner is
        // left turning here, because the warnings reply ends the refresh.
        shouldRefresh = false;
        getYjxx(true);
    } else {
        getYjxx(false);
    }
}

void MainViewController::handleYjxxReply(const Json& data, int flag) {
    const Json* b = jsonMember(data, "b");
    if (b && b->is_object()) {
        const Json& y = ReplyFields::objectOrEmpty(*b, "yjxx");
        auto model = make<warningModel>();
        model->setCitys(ReplyFields::text(y, "citys"));
        const Json& city = ReplyFields::objectOrEmpty(y, "dws_city");
        model->setDws_city_name(ReplyFields::text(city, "dws_name"));
        // The list is set just when "dws" is present; a missing group leaves the model's own
        // initial list and an empty name.
        if (jsonMember(city, "dws")) model->setDws_city_list(warningList(city));
        const Json& province = ReplyFields::objectOrEmpty(y, "dws_province");
        model->setDws_province_name(ReplyFields::text(province, "dws_name"));
        if (jsonMember(province, "dws")) model->setDws_province_list(warningList(province));
        const Json& sh = ReplyFields::objectOrEmpty(y, "dws_sh");
        model->setDws_sh_name(ReplyFields::text(sh, "dws_name"));
        if (jsonMember(sh, "dws")) {
            std::vector<Ref<dwsModel>> list;
            list.reserve(2);
            for (const Json& d : ReplyFields::list(sh, "dws")) {
                auto m = make<dwsModel>();
                m->setDesc(ReplyFields::text(d, "desc"));
                m->setTyp(ReplyFields::text(d, "type"));
                m->setUrl(ReplyFields::text(d, "url"));
                list.push_back(m);
            }
            model->setDws_sh_list(list);
        }

        // The current city's warnings go to the page in the container; a city picked in the
        // chooser gets its own screen, so its data does not replace the page.
        if (flag == kFlagYjxx) {
            if (m_infoView) m_infoView->updateView(model);
        } else {
            auto screen = make<cityWarning>("cityWarning");
            screen->setData(model);
            if (auto* nav = navigationController()) nav->pushViewController_animated(screen, !systemVersion7());
        }
        const bool anyEntry = !model->dws_city_list().empty() || !model->dws_province_list().empty() ||
                              !model->dws_sh_list().empty();
        // Has to run before shouldAddPage is cleared below. The warnings page becomes the last
        // slide, and with no entry in any of the three lists it is not added.
        if (shouldAddPage && flag == kFlagYjxx && anyEntry && m_jixScrollView) {
            m_jixScrollView->addSlideView(m_infoView);
            m_jixScrollView->setScroll(false);
        }
    }
    // With any reply, a body or none, JSON or not: the first load and the refresh end.
    shouldAddPage = false;
    endRefresh();
}

// Leaves shouldAddPage as it is, so after a failed first load the next index reply still builds
// the slides.
void MainViewController::didFailed(int flag) {
    auto keep = selfRef<MainViewController>();
    if (flag == kFlagSetCity) m_pushPending = false;
    if (flag == kFlagIndex && m_mainView && m_mainView->m_upt()) m_mainView->m_upt()->setText("更新失败");
    endRefresh();
}

// A cached reply is handled like a normal one. Without it, the pages of the failed request are
// cleared, so old values do not stay on screen as if they were current.
bool MainViewController::didFailedWithCache_withFlag(const Json& cache, int flag) {
    auto keep = selfRef<MainViewController>();
    // Needed here because with a null cache the kFlagSetCity branch, which also clears it, is not
    // reached, and further registrations would stay blocked.
    if (flag == kFlagSetCity) m_pushPending = false;
    endRefresh();
    if (!cache.is_null()) {
        didFinishDownloadData_withFlag(cache, flag);
    } else if (flag == kFlagYjxx) {
        if (m_infoView) m_infoView->updateView(nullptr);
    } else if (flag == kFlagIndex) {
        if (m_mainView) m_mainView->updateView(nullptr);
        if (m_lifeView) m_lifeView->updateView(std::nullopt);
        m_yfuvModelArray.clear();
    }
    return true;
}

// ---- sharing

void MainViewController::presentComposer(const std::string& text, int type) {
    auto composer = make<weiboVC>("weiboVC");
    composer->setShareText(text);
    composer->setShareImage("weiboShare.png");
    composer->setShareType(type);
    // Presented over the root screen and not pushed, so the navigation stack stays unchanged; if
    // the root screen is gone, the composer is simply dropped.
    if (auto root = gRootViewController.lock()) root->presentViewController_animated_completion(composer, true, nullptr);
}

void MainViewController::actionSheet_clickedButtonAtIndex(UIActionSheet* sheet, long buttonIndex) {
    // Checked before the switch so that a cancel button sharing one of the handled indexes does
    // not start a share.
    if (sheet && buttonIndex == sheet->cancelButtonIndex()) return;
    const std::string text = NSUserDefaults::standardUserDefaults()->stringForKey("shareContent");
    switch (buttonIndex) {
    // Button positions count from 0 and the composer's network types from 1, so button 0 opens
    // type 1 and button 1 type 2.
    case 0: presentComposer(text, 1); break;
    case 1: presentComposer(text, 2); break;
    case 2: ShareFun::sendSMS_withContent(std::nullopt, text); break;
    default: break;
    }
}

void MainViewController::messageComposeViewController_didFinishWithResult(MFMessageComposeViewController* composer,
                                                                          MessageComposeResult result) {
    // A cancelled message matches neither branch, so it closes the composer without an alert.
    if (result == MessageComposeResultSent)
        ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", "发送成功", "确定", "");
    else if (result == MessageComposeResultFailed)
        ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", "发送失败", "确定", "");
    if (composer) composer->dismissViewControllerAnimated_completion(true, nullptr);
    else dismissViewControllerAnimated_completion(true, nullptr);
}

void MainViewController::loadView() {
    // The plain view is registered only if the name has no layout yet, so an existing one is kept.
    // This must come before the base loadView, which builds the view from the registered layout.
    if (!hasLayout(nibName()) && !nibName().empty())
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    UIViewController::loadView();
}
