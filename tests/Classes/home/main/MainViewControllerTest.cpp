// End-to-end tests of the home screen against the in-process service on the manual clock.
#include "HomeHarness.h"

#include "DAReloadActivityButton.h"
#include "JIXScrollView.h"
#include "MFMessageComposeViewController.h"
#include "MenuViewController.h"
#include "NSNotificationCenter.h"
#include "Reachability.h"
#include "ReplyFields.h"
#include "RunLoop.h"
#include "SettingViewController.h"
#include "ShareFun.h"
#include "ToolViewContoller.h"
#include "UIActionSheet.h"
#include "UIScreen.h"
#include "cityMgrViewController.h"
#include "cityWarning.h"
#include "mainVCinfoV.h"
#include "mainVClifeV.h"
#include "mainVCmainV.h"
#include "qixiangVC.h"
#include "weiboVC.h"

#include <ctime>

namespace {

const char* const kCity = "福州";
const char* const kProvince = "福建";
// Province and city joined by a hyphen. It goes into the warnings envelope and so into the cache
// key; another form would miss the cached reply.
const char* const kArea = "福建-福州";

// The label doubles as the refresh state: it reads "更新中..." while a refresh runs and "更新失败" after
// some failures.
std::string uptText(const Ref<MainViewController>& vc) { return vc->mainView()->m_upt()->text(); }

} // namespace

// ---- start without a current city

TEST_F(HomeTest, WithoutCurrentCityOpensCityManagementNextPassAndSendsNoIndex) {
    showHome();
    // Not yet inside the load: the push of city management waits for the next pass.
    EXPECT_EQ(nav->topViewController(), mainVC);
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<cityMgrViewController>(nav->topViewController()));

    // The refresh button and the notification refuse without a city.
    mainVC->refreshClick2();
    NSNotificationCenter::defaultCenter()->postNotificationName("autoSpeak");
    EXPECT_FALSE(mainVC->refreshBtn()->isAnimating());

    // Waiting for a request that is sent even without a city gives the zero counts below their
    // meaning: by then the client has had its chance to send.
    ASSERT_TRUE(waitFor([&] { return service->requestCount("static_info") == 1; }));
    waitFor([&] { return ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0; });
    EXPECT_EQ(service->requestCount("index"), 0);
    EXPECT_EQ(service->requestCount("yjxx"), 0);
    EXPECT_NE(MenuViewController::sharedMenuVC()->delegate(), mainVC);
}

// ---- first-load page composition

TEST_F(HomeTest, FirstLoadComposesPagesFromTheRepliesAndALaterRefreshAddsNone) {
    struct Case {
        int indices;
        int warnings;
        long pages;
    };
    // The main page is always there; indices add one page and warnings another, however many there
    // are of each. So {3, 2} gives 1 + 1 + 1 = 3 pages, and {0, 2} gives 1 + 0 + 1 = 2.
    const Case cases[] = {{0, 0, 1}, {3, 0, 2}, {3, 2, 3}, {0, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "indices " << c.indices << ", warnings " << c.warnings);
        // The cases share one fixture, so each starts from fresh shared objects and then needs its
        // key, city and cached replies again.
        TestHome::resetSharedObjects();
        obtainClientKey();
        setCurrentCity(kCity, kProvince);
        cacheReply(indexEnvelope(kCity), indexReply(c.indices));
        cacheReply(yjxxEnvelope(kArea), yjxxReply(c.warnings));
        showHome();
        // Both cached replies answered inside the load.
        EXPECT_EQ(mainVC->jixScrollView()->count(), c.pages);
        // A cleared flag marks the end of the first load; replies that come later refresh the
        // pages but add none.
        EXPECT_FALSE(mainVC->getShouldAddPage());
        const auto& pages = mainVC->jixScrollView()->slideViews();
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages[0], mainVC->mainView());
        // Index 2 exists only when both optional pages do, and the warnings page comes last.
        if (c.pages == 3) {
            EXPECT_EQ(pages[2], mainVC->infoView());
        }

        ASSERT_TRUE(waitForRefreshEnd());
        // The cached reply does not replace the network request: the screen shows the cache at
        // once and still asks the service.
        EXPECT_EQ(service->requestCount("index"), 1);
        EXPECT_EQ(mainVC->jixScrollView()->count(), c.pages) << "the network refresh must add no page";
        mainVC->refreshClick2();
        ASSERT_TRUE(waitForRefreshEnd());
        EXPECT_EQ(mainVC->jixScrollView()->count(), c.pages);

        // The old screen has to be gone, with its queued blocks run, before the next case resets
        // the shared objects under it. The counts are cleared so that the next case can again
        // expect exactly one "index" request.
        nav->popToRootViewControllerAnimated(false);
        mainVC.reset();
        RunLoop::main().runUntilIdle();
        service->resetCounts();
    }
}

TEST_F(HomeTest, CachedIndexShowsInsideTheLoadThenTheNetworkRefreshSpins) {
    setCurrentCity(kCity, kProvince);
    // Only the "index" reply is cached, so the warnings have to come from the service.
    cacheReply(indexEnvelope(kCity), indexReply(2));
    showHome();
    // The main page and the page for the two indices.
    EXPECT_EQ(mainVC->jixScrollView()->count(), 2);
    EXPECT_EQ(mainVC->yfuvModelArray().size(), 6u);
    EXPECT_TRUE(mainVC->refreshBtn()->isAnimating());
    EXPECT_EQ(uptText(mainVC), "更新中...");
    // The loop has not run since the push, so the refresh is under way but nothing has reached the
    // service yet.
    EXPECT_EQ(service->requestCount("index"), 0);

    ASSERT_TRUE(waitFor([&] { return service->requestCount("index") == 1; }));
    ASSERT_TRUE(waitForRefreshEnd());
    // The first load and the refresh may each ask for the warnings, so only a lower bound holds.
    EXPECT_GE(service->requestCount("yjxx"), 1);
    EXPECT_FALSE(mainVC->getShouldAddPage());
    // The menu came in on the next pass with the home screen as its delegate.
    EXPECT_EQ(MenuViewController::sharedMenuVC()->delegate(), mainVC);
}

TEST_F(HomeTest, RealCityFromTheServiceFillsTheHomeScreen) {
    setCurrentCity(kCity, kProvince);
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    // The service's own data decides how many pages there are, so the test asks for the main page
    // and at least one more.
    EXPECT_GE(mainVC->jixScrollView()->count(), 2);
    EXPECT_EQ(mainVC->yfuvModelArray().size(), 6u);
    // Set once the service has accepted the city's registration; later refreshes look at it to
    // avoid registering again.
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("setPushCitySucess"));
    auto title = std::dynamic_pointer_cast<UIButton>(mainVC->navigationItem()->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->titleForState(UIControlStateNormal), kCity);
}

// ---- refresh guards and failures

TEST_F(HomeTest, RefreshGuards) {
    setCurrentCity(kCity, kProvince);
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    // Clears the first load's traffic, its city registration included, so the counts at the end
    // cover this test's refreshes alone.
    service->resetCounts();

    // A busy client refuses the notification's refresh but not the button's.
    service->delayNextReplies(2, 1, "index");
    // The request belongs to another delegate, which makes the client busy while the home screen's
    // button stands still. That separates the two guards: one looks at the client, the other at
    // the button.
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, indexEnvelope("厦门"), delegate("busy"), 9);
    ASSERT_TRUE(helper->isRunning());
    const std::size_t queued = helper->queuedCount();
    NSNotificationCenter::defaultCenter()->postNotificationName("autoSpeak");
    // An unchanged queue length shows that the notification added nothing.
    EXPECT_EQ(helper->queuedCount(), queued);
    mainVC->refreshClick2();
    EXPECT_TRUE(mainVC->refreshBtn()->isAnimating());
    EXPECT_EQ(helper->queuedCount(), queued + 2) << "index and yjxx queued behind the busy request";

    // While the button spins, both refreshes are refused.
    const std::size_t spinning = helper->queuedCount();
    mainVC->refreshClick2();
    mainVC->refreshClick();
    EXPECT_EQ(helper->queuedCount(), spinning);

    // Two "index" replies are held back, hence the longer limit.
    ASSERT_TRUE(waitForRefreshEnd(20));
    EXPECT_EQ(service->requestCount("index"), 2); // the busy request's and the button's
    EXPECT_EQ(service->requestCount("setCity"), 0) << "a registered city is not registered again";
}

TEST_F(HomeTest, OfflineRefreshShowsUpdateFailedAndStopsTheButton) {
    setCurrentCity(kCity, kProvince);
    // Set before the screen is shown, so that the load itself meets the missing network.
    Reachability::setOverrideStatus(NotReachable);
    showHome();
    EXPECT_EQ(uptText(mainVC), "更新失败");
    // Exactly one message, although a refresh consists of two requests.
    EXPECT_EQ(std::count(panels.messages.begin(), panels.messages.end(), "网络未连接"), 1);
    EXPECT_EQ(mainVC->jixScrollView()->count(), 0);
    // A stopped button finishes its turn on the manual clock, so time has to pass before it reads
    // as still.
    clock.advance(2);
    EXPECT_FALSE(mainVC->refreshBtn()->isAnimating());
    // Requests named "init" are left out of the sum; nothing else may have gone out.
    EXPECT_EQ(service->totalRequests() - service->requestCount("init"), 0);
}

TEST_F(HomeTest, EmptyCtsIsReportedAsFailure) {
    setCurrentCity(kCity, kProvince);
    Json empty = indexReply(0);
    // The envelope stays well formed and only the city list is empty, so this tests the reading of
    // the reply and not its parsing.
    empty["b"]["index"]["cts"] = Json::array();
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    // Handed straight to the delegate method after a good load, so the failure text can come only
    // from this reply.
    mainVC->didFinishDownloadData_withFlag(empty, MainViewController::kFlagIndex);
    EXPECT_EQ(uptText(mainVC), "更新失败");
}

// Replies that are not JSON end the refresh instead of leaving the button spinning, and an
// "index" reply of that kind sends no warnings request during the first load.
TEST_F(HomeTest, GarbledRepliesEndTheRefresh) {
    // The two replies fail at different points of the first load: "index" before any page is made,
    // "yjxx" after the weather pages exist.
    for (const char* name : {"index", "yjxx"}) {
        SCOPED_TRACE(name);
        TestHome::resetSharedObjects();
        obtainClientKey();
        service->resetCounts();
        setCurrentCity(kCity, kProvince);
        service->garbleNextReplies(1, name);
        showHome();
        ASSERT_TRUE(waitForRefreshEnd());
        EXPECT_FALSE(mainVC->refreshBtn()->isAnimating());
        if (std::string(name) == "index") {
            EXPECT_EQ(service->requestCount("yjxx"), 0);
            EXPECT_EQ(mainVC->jixScrollView()->count(), 0);
            // The first load is still open, which is why the refresh below may compose pages and
            // not merely update them.
            EXPECT_TRUE(mainVC->getShouldAddPage());
            // The next refresh is accepted and composes the pages.
            mainVC->refreshClick2();
            ASSERT_TRUE(waitForRefreshEnd());
            EXPECT_GE(mainVC->jixScrollView()->count(), 1);
        } else {
            // A warnings reply ends the first load even when it cannot be read.
            EXPECT_FALSE(mainVC->getShouldAddPage());
        }
        nav->popToRootViewControllerAnimated(false);
        mainVC.reset();
        RunLoop::main().runUntilIdle();
    }
}

TEST_F(HomeTest, PushRegistrationIsRetriedUntilTheServiceAcceptsIt) {
    setCurrentCity(kCity, kProvince);
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Spoils only the first registration reply; the second attempt gets a good one.
    service->garbleNextReplies(1, "setCity");
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    // The service counts a request before the client has handled its reply. The empty queue is
    // needed too, or the flag could be read before the garbled reply arrived.
    ASSERT_TRUE(waitFor([&] { return service->requestCount("setCity") == 1 && ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0; }));
    EXPECT_TRUE(defaults->objectForKey("setPushCitySucess").is_null());

    // A refresh doubles as the retry: the missing flag makes it register again, which brings the
    // count to 2.
    mainVC->refreshClick2();
    ASSERT_TRUE(waitForRefreshEnd());
    EXPECT_EQ(service->requestCount("setCity"), 2);
    EXPECT_TRUE(defaults->boolForKey("setPushCitySucess"));

    mainVC->refreshClick2();
    ASSERT_TRUE(waitForRefreshEnd());
    // With the flag set, the third refresh leaves the count at 2.
    EXPECT_EQ(service->requestCount("setCity"), 2);
}

// ---- bottom menu

TEST_F(HomeTest, MenuRemovedAndRestoredWithinTheSlideStaysShownAndAnswersTabs) {
    setCurrentCity(kCity, kProvince);
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    auto menu = MenuViewController::sharedMenuVC();
    const double h = UIScreen::mainScreen()->bounds().size.height;
    ASSERT_EQ(menu->view()->superview(), nav->view());

    // The menu is brought back 0.1 s into its slide out, and the next 0.5 s let the end of that
    // slide pass. The end of the overtaken removal must not hide the menu or take its delegate.
    mainVC->removeMeneVC();
    clock.advance(0.1);
    mainVC->addMenuVC();
    clock.advance(0.5);
    EXPECT_FALSE(menu->view()->isHidden());
    EXPECT_EQ(menu->delegate(), mainVC);
    EXPECT_DOUBLE_EQ(menu->view()->frame().origin.y, h - 50);
    // Being visible is not enough: the tap has to reach the home screen through the delegate,
    // which then pushes the screen of tab 1.
    menu->DidSelectToolbar_withIdx(menu->toolBar().get(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<qixiangVC>(nav->topViewController()));

    // A removal left alone hides the menu and leaves it without a delegate.
    mainVC->removeMeneVC();
    clock.advance(0.3);
    EXPECT_TRUE(menu->view()->isHidden());
    EXPECT_EQ(menu->delegate(), nullptr);
}

TEST_F(HomeTest, TabsPushTheirScreenAboveTheHomeScreen) {
    setCurrentCity(kCity, kProvince);
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    // Maps a tab to the type of screen it must open. Tab 0 has no entry because it returns to the
    // home screen instead of pushing one.
    auto isA = [](const Ref<UIViewController>& vc, int tab) -> bool {
        switch (tab) {
        case 1: return bool(std::dynamic_pointer_cast<qixiangVC>(vc));
        case 2: return bool(std::dynamic_pointer_cast<ToolViewContoller>(vc));
        case 3: return bool(std::dynamic_pointer_cast<SettingViewController>(vc));
        default: return false;
        }
    };
    // Through the menu's own buttons (tagged 100 + tab), as a finger taps them.
    auto bar = MenuViewController::sharedMenuVC()->toolBar();
    auto tapTab = [&](int tab) { bar->click(std::dynamic_pointer_cast<UIButton>(bar->viewWithTag(100 + tab)).get()); };
    // Each tap after the first is made with another tab's screen on top. The stack stays at three
    // screens, so the new screen takes the old one's place and does not pile up on it.
    for (int tab : {1, 3, 2}) {
        tapTab(tab);
        ASSERT_EQ(nav->viewControllers().size(), 3u) << "tab " << tab;
        EXPECT_TRUE(isA(nav->topViewController(), tab)) << "tab " << tab;
        EXPECT_EQ(mainVC->toolBarIndex(), tab);
        EXPECT_EQ(bar->toolbarIndex(), tab) << "the menu keeps the chosen tab marked";
    }
    tapTab(0);
    EXPECT_EQ(nav->topViewController(), mainVC);
    EXPECT_EQ(bar->toolbarIndex(), 0);

    // Starts away from page 0, so that the return to it can be seen.
    mainVC->jixScrollView()->setCurrentPage(1);
    mainVC->didSelectMenuItem_withIndex(nullptr, 0);
    EXPECT_EQ(nav->topViewController(), mainVC);
    EXPECT_EQ(mainVC->jixScrollView()->getCurrentPage(), 0);
    // There is no tab 7; an unknown index must leave the stack as it is.
    mainVC->didSelectMenuItem_withIndex(nullptr, 7);
    EXPECT_EQ(nav->topViewController(), mainVC);

    // The home tab tapped again: page 0; other tabs' repeats do nothing here.
    mainVC->jixScrollView()->setCurrentPage(1);
    NSNotificationCenter::defaultCenter()->postNotificationName("menuSelectedCurrentItem", nullptr, Json{{"idx", 2}});
    EXPECT_EQ(mainVC->jixScrollView()->getCurrentPage(), 1);
    NSNotificationCenter::defaultCenter()->postNotificationName("menuSelectedCurrentItem", nullptr, Json{{"idx", 0}});
    EXPECT_EQ(mainVC->jixScrollView()->getCurrentPage(), 0);
}

// ---- sharing

TEST_F(HomeTest, ShareSheetButtonsOpenTheComposerOrTheSmsComposer) {
    setCurrentCity(kCity, kProvince);
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    const std::string text = "福州,07月15日,多云,33~26℃;";

    // The first call hands ShareFun the text that the later button press shares. The sheet built
    // here gives the test an object and a cancel index to pass to the delegate method.
    auto sheetFor = [&] {
        ShareFun::actionNoticeWithView_withContent(mainVC->view(), text);
        return make<UIActionSheet>("分享到", mainVC, "取消", "", std::vector<std::string>{"新浪微博", "腾讯微博", "短信分享"});
    };
    // Button index and share type differ by one: button 0 opens type 1 and button 1 opens type 2,
    // while button 2 is the SMS.
    for (int type : {1, 2}) {
        auto sheet = sheetFor();
        mainVC->actionSheet_clickedButtonAtIndex(sheet.get(), type - 1);
        // This composer is presented by the window's presenter, whereas the SMS composer further
        // down is presented on the home screen itself.
        auto composer = std::dynamic_pointer_cast<weiboVC>(presenter->presentedViewController());
        ASSERT_TRUE(composer) << "type " << type;
        EXPECT_EQ(composer->shareType(), type);
        EXPECT_EQ(composer->shareText(), text);
        EXPECT_EQ(composer->shareImage(), "weiboShare.png");
        composer->backAction();
        // The dismissal is animated, so the composer counts as presented until the clock has moved
        // past it.
        clock.advance(0.5);
        EXPECT_FALSE(presenter->presentedViewController());
    }

    auto cancelSheet = sheetFor();
    // Both possible presenters are checked, since a button that was misread could open either
    // composer.
    mainVC->actionSheet_clickedButtonAtIndex(cancelSheet.get(), cancelSheet->cancelButtonIndex());
    EXPECT_FALSE(presenter->presentedViewController());
    EXPECT_FALSE(mainVC->presentedViewController());

    auto sheet = sheetFor();
    mainVC->actionSheet_clickedButtonAtIndex(sheet.get(), 2);
    auto sms = std::dynamic_pointer_cast<MFMessageComposeViewController>(mainVC->presentedViewController());
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->body(), text);
    EXPECT_TRUE(sms->recipients().empty());
}

TEST_F(HomeTest, SmsResultsAreReportedAndTheComposerDismissed) {
    setCurrentCity(kCity, kProvince);
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    struct Case {
        MessageComposeResult result;
        const char* message; // "" for no alert
    };
    // Cancelling is the user's own choice and raises no alert, while success and failure each
    // raise one.
    const Case cases[] = {{MessageComposeResultSent, "发送成功"},
                          {MessageComposeResultFailed, "发送失败"},
                          {MessageComposeResultCancelled, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Alerts pile up across the cases, and the count of one below holds only from an empty
        // list.
        panels.alerts.clear();
        ASSERT_EQ(ShareFun::sendSMS_withContent(std::nullopt, "短信内容"), 0);
        auto sms = std::dynamic_pointer_cast<MFMessageComposeViewController>(mainVC->presentedViewController());
        ASSERT_TRUE(sms);
        // Lets the presentation finish before the result arrives, so the dismissal does not meet a
        // running transition.
        clock.advance(0.5);
        sms->finishWithResult(c.result);
        if (*c.message) {
            ASSERT_EQ(panels.alerts.size(), 1u);
            EXPECT_EQ(panels.alerts[0].title, "晴屿");
            EXPECT_EQ(panels.alerts[0].message, c.message);
            EXPECT_EQ(panels.alerts[0].cancel, "确定");
        } else {
            EXPECT_TRUE(panels.alerts.empty());
        }
        clock.advance(0.5);
        EXPECT_FALSE(mainVC->presentedViewController());
    }
}

// ---- city change, the city chooser and reloads

TEST_F(HomeTest, ChosenCityStartsANewFirstLoadAndRegistersAgain) {
    setCurrentCity(kCity, kProvince);
    cacheReply(indexEnvelope(kCity), indexReply(2));
    cacheReply(yjxxEnvelope(kArea), yjxxReply(1));
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    // Main page, indices page and warnings page. The new city has neither indices nor warnings, so
    // the drop from three pages to one shows that the old pages were cleared.
    ASSERT_EQ(mainVC->jixScrollView()->count(), 3);
    service->resetCounts();

    setCurrentCity("厦门", kProvince);
    cacheReply(indexEnvelope("厦门"), indexReply(0));
    cacheReply(yjxxEnvelope("福建-厦门"), yjxxReply(0));
    // Takes no argument: the new city is read from the stored record, which must therefore be
    // written first.
    mainVC->choseCityBack();
    // Both fresh cached replies answered inside: the new city's pages are composed anew.
    EXPECT_EQ(cityRecordText(*mainVC->currentCity(), "city"), "厦门");
    EXPECT_EQ(mainVC->jixScrollView()->count(), 1);
    EXPECT_FALSE(mainVC->getShouldAddPage());
    // The previous city was already registered, so this request shows that a change of city starts
    // the registration over.
    ASSERT_TRUE(waitFor([&] { return service->requestCount("setCity") == 1; }));

    // The title follows the city the next time the home screen is shown.
    nav->pushViewController_animated(make<UIViewController>(), false);
    nav->popViewControllerAnimated(false);
    auto title = std::dynamic_pointer_cast<UIButton>(mainVC->navigationItem()->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->titleForState(UIControlStateNormal), "厦门");
}

TEST_F(HomeTest, CityChooserReplyDuringTheFirstLoadEndsIt) {
    setCurrentCity(kCity, kProvince);
    cacheReply(indexEnvelope(kCity), indexReply(2));
    // The cached "index" reply needs no network, so the delay falls on the warnings request and
    // keeps the first load open.
    service->delayNextReplies(1, 3);
    showHome();
    ASSERT_EQ(mainVC->jixScrollView()->count(), 2);
    ASSERT_TRUE(mainVC->getShouldAddPage()) << "the first-load warnings request is still out";

    // A chooser reply is told apart from the first load's by its flag alone. It closes the first
    // load and opens the warnings screen.
    mainVC->didFinishDownloadData_withFlag(yjxxReply(1), MainViewController::kFlagCityYjxx);
    EXPECT_FALSE(mainVC->getShouldAddPage());
    EXPECT_TRUE(std::dynamic_pointer_cast<cityWarning>(nav->topViewController()));
    // The pending first-load reply, with warnings, adds no page any more.
    mainVC->didFinishDownloadData_withFlag(yjxxReply(2), MainViewController::kFlagYjxx);
    EXPECT_EQ(mainVC->jixScrollView()->count(), 2);
    // Now the delayed reply itself arrives, and it must not add a page either.
    ASSERT_TRUE(waitForRefreshEnd(20));
    EXPECT_EQ(mainVC->jixScrollView()->count(), 2);
}

TEST_F(HomeTest, ConnectionErrorWithoutCacheClearsThePagesAndStopsTheButton) {
    setCurrentCity(kCity, kProvince);
    // The connection drops with no reply at all, unlike the garbled case, where one arrives but
    // cannot be read.
    service->closeNextReplies(1, "index");
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    EXPECT_FALSE(mainVC->refreshBtn()->isAnimating());
    EXPECT_TRUE(mainVC->yfuvModelArray().empty());
    EXPECT_EQ(mainVC->jixScrollView()->count(), 0);
    // A dropped connection does not show the failure text, whereas a missing network and an empty
    // "cts" do.
    EXPECT_NE(uptText(mainVC), "更新失败");
    // In the first load the warnings are requested after a usable "index" answer, so none are
    // asked for here.
    EXPECT_EQ(service->requestCount("yjxx"), 0);
}

TEST_F(HomeTest, ReturnToTheForegroundReloadsUnlessABroadcastIsDue) {
    setCurrentCity(kCity, kProvince);
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    auto center = NSNotificationCenter::defaultCenter();

    // Fresh cached replies answer both requests.
    service->resetCounts();
    center->postNotificationName("applicationWillEnterForeground");
    // The queue stays empty although a reload ran, because fresh cached replies are handed over at
    // once.
    EXPECT_EQ(ZYNetworkHelper::shareZYNetworkHelper()->queuedCount(), 0u);

    // 700 s is more than the 600 s that a cached reply stays fresh, so from here a reload has to
    // use the network.
    clock.advance(700); // the cached replies age past their lifetime
    gAutoSpeakFlag = true;
    center->postNotificationName("applicationWillEnterForeground");
    // With stale replies an accepted reload would have queued requests; the empty queue shows that
    // the flag held it back.
    EXPECT_EQ(ZYNetworkHelper::shareZYNetworkHelper()->queuedCount(), 0u);
    gAutoSpeakFlag = false;
    center->postNotificationName("applicationWillEnterForeground");
    ASSERT_TRUE(waitForRefreshEnd());
    EXPECT_EQ(service->requestCount("index"), 1);
    EXPECT_EQ(service->requestCount("yjxx"), 1);
    // The city has not changed since it was registered, so a reload does not register it again.
    EXPECT_EQ(service->requestCount("setCity"), 0);
}

// The conditions record as the page shows it: PM2.5 from cts[0] ("1", the page's "none", when
// missing or empty) and night from the whole-number value of "is_night".
TEST_F(HomeTest, IndexReplyConditionsReachThePage) {
    setCurrentCity(kCity, kProvince);
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    struct Case {
        Json pm25;     // null: missing
        Json isNight;  // null: missing
        const char* shownPm;
        bool night;
    };
    // Night is accepted as text or as a number, and a value other than 1 counts too: "1", 1 and
    // "2" all give night, while "0" and a missing field give day.
    const Case cases[] = {{Json(), Json(), "1", false}, {"", "0", "1", false}, {"35", "1", "35", true},
                          {"35", 1, "35", true}, {"80", "2", "80", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pm25 " << c.pm25 << ", is_night " << c.isNight);
        Json reply = indexReply(1);
        Json& e = reply["b"]["index"]["cts"][0];
        // Both fields are removed first, because indexReply fills them in and a null case has to
        // mean a missing key, not a null value.
        e.erase("pm25");
        if (!c.pm25.is_null()) e["pm25"] = c.pm25;
        e["cc"].erase("is_night");
        if (!c.isNight.is_null()) e["cc"]["is_night"] = c.isNight;
        // A description for the night, so the line has words to show when night is chosen.
        e["cc"]["wd_night"] = "多云";
        mainVC->didFinishDownloadData_withFlag(reply, MainViewController::kFlagIndex);
        EXPECT_EQ(mainVC->mainView()->pm_label(), c.shownPm);
        const std::string line = mainVC->mainView()->m_weatherVStemp()->text();
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(line.rfind("夜间", 0) == 0, c.night) << line;
    }
}

// ---- replies the home screen cannot use

namespace {

// Processor time of the calling thread. Time spent waiting while other threads or programs run is
// not counted, which keeps the measurement steady on a loaded machine.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

TEST_F(HomeTest, UnusableIndexRepliesLeaveTheCachedWeatherForTheNextOfflineStart) {
    const Json noCc = Json::array({Json{{"nm", kCity}, {"fc", Json::array()}}});
    // From nearly right to nothing: "cts" of the wrong type, an empty list, an empty entry, an
    // entry without "cc", no "cts" at all, and null.
    const Json payloads[] = {Json{{"cts", Json::object()}}, Json{{"cts", Json::array()}}, Json{{"cts", Json::array({Json::object()})}},
                             Json{{"cts", noCc}}, Json::object(), Json()};
    for (const Json& payload : payloads) {
        SCOPED_TRACE(payload.dump());
        TestHome::resetSharedObjects();
        obtainClientKey();
        setCurrentCity(kCity, kProvince);
        // Its temperature, 28, is the mark by which the checks below recognise the stored weather.
        cacheReply(indexEnvelope(kCity), indexReply(2));
        service->replyNextWith(payload, 1, "index");
        showHome();
        ASSERT_TRUE(waitForRefreshEnd());
        EXPECT_EQ(service->requestCount("index"), 1);
        EXPECT_EQ(mainVC->mainView()->m_tempNow()->text(), "28") << "the screen keeps what it had";
        nav->popToRootViewControllerAnimated(false);
        mainVC.reset();
        RunLoop::main().runUntilIdle();

        // The next start without a network shows the weather stored before.
        Reachability::setOverrideStatus(NotReachable);
        // The shared objects are not reset between the two starts, so this one reads the cache as
        // the first left it. Had the unusable reply been stored over the good one, 28 would be
        // gone.
        showHome();
        EXPECT_EQ(mainVC->mainView()->m_tempNow()->text(), "28");
        EXPECT_EQ(mainVC->yfuvModelArray().size(), 6u);
        nav->popToRootViewControllerAnimated(false);
        mainVC.reset();
        RunLoop::main().runUntilIdle();
        service->resetCounts();
    }
}

TEST_F(HomeTest, TemperatureOfAnyOtherKindThanATemperatureReadsAsMissing) {
    // Text must be a plain decimal number: "-0.5" is shown, but an exponent, "NaN" and the far too
    // low "-99999" are not. A JSON number must be whole, so 5 is shown and 1.5 is not.
    const std::pair<Json, std::string> cases[] = {
        {false, ""},   {nullptr, ""},  {Json::array(), ""}, {Json::object(), ""}, {"1.5e3", ""}, {"NaN", ""},
        {"-99999", ""}, {1.5, ""},     {"28", "28"},        {5, "5"},             {"-3", "-3"}, {"-0.5", "-0.5"}};
    for (const auto& [ct, shown] : cases) {
        SCOPED_TRACE(ct.dump());
        TestHome::resetSharedObjects();
        setCurrentCity(kCity, kProvince);
        Json reply = indexReply(2);
        reply["b"]["index"]["cts"][0]["cc"]["ct"] = ct;
        // Cached and then shown offline, so the label can come only from this reply and no network
        // answer overwrites it.
        cacheReply(indexEnvelope(kCity), reply);
        Reachability::setOverrideStatus(NotReachable);
        showHome();
        EXPECT_EQ(mainVC->mainView()->m_tempNow()->text(), shown);
        // The unit goes with the number; a missing temperature must not leave a lone "℃" on the
        // page.
        EXPECT_EQ(mainVC->mainView()->m_centigrade()->text(), shown.empty() ? "" : "℃");
        nav->popToRootViewControllerAnimated(false);
        mainVC.reset();
        RunLoop::main().runUntilIdle();
    }
}

TEST_F(HomeTest, AMegabyteInALabelFieldHoldsTheMainThreadForMillisecondsOnly) {
    setCurrentCity(kCity, kProvince);
    cacheReply(indexEnvelope(kCity), indexReply(2));
    Reachability::setOverrideStatus(NotReachable);
    showHome();
    // Draws once before anything is timed, so the cost of a first drawing falls on neither
    // measurement.
    ShareFun::captureScreen();

    // Each repeat is 13 bytes in UTF-8, four characters of three bytes and a space, so the text
    // ends at 80660 repeats or 1,048,580 bytes, just over a megabyte.
    std::string huge;
    while (huge.size() < (1u << 20)) huge += "多云转阴 ";
    Json reply = indexReply(2);
    auto& place = reply["b"]["index"]["cts"][0];
    // The same text goes into the current conditions, the humidity and the first forecast day, so
    // several labels meet it in one reply.
    place["cc"]["wd"] = huge;
    place["cc"]["humidity"] = huge;
    place["fc"][0]["wd"] = huge;
    // The reply and the frame drawn after it, as the main thread spends them: beyond what an
    // ordinary reply costs, a few milliseconds (it was seconds).
    auto hold = [&](const Json& r) {
        // The drawing is inside the measured span because text may be laid out only when it is
        // drawn; timing the delegate call alone could miss that cost.
        const double before = threadSeconds();
        mainVC->didFinishDownloadData_withFlag(r, MainViewController::kFlagIndex);
        EXPECT_TRUE(ShareFun::captureScreen());
        return threadSeconds() - before;
    };
    // Measured first as the baseline, so the limit applies to the extra cost of the long text and
    // not to the speed of the machine.
    const double ordinary = hold(indexReply(2));
    const double large = hold(reply);
    // Far above what a bounded layout costs under any load or sanitizer, far below the seconds
    // of shaping the whole text.
    EXPECT_LT(large - ordinary, 0.25) << "ordinary " << ordinary << " s, with a megabyte " << large << " s";
    // Leaves room for two texts at the reader's limit and 64 bytes for the fixed words around
    // them.
    EXPECT_LE(mainVC->mainView()->m_others()->text().size(), 2 * ReplyFields::kMaxTextBytes + 64)
        << "the reader bounds the texts it takes";
}
