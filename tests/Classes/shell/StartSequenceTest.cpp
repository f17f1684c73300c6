#include "ShellFixture.h"

#include "AppIdentity.h"
#include "NSFileManager.h"
#include "NSPaths.h"
#include "NSUserDefaults.h"
#include "CacheMgr.h"
#include "LocalNotificationCenter.h"
#include "FailingReads.h"
#include "NonRegularFiles.h"
#include "Reachability.h"
#include "UIButton.h"
#include "UIImageView.h"

namespace {
double screenHeight() { return UIScreen::mainScreen()->bounds().size.height; }

// The buttons among a view's subviews, depth first.
void collectButtons(const Ref<UIView>& v, std::vector<Ref<UIButton>>& out) {
    if (auto b = std::dynamic_pointer_cast<UIButton>(v)) out.push_back(b);
    for (const auto& s : v->subviews()) collectButtons(s, out);
}
} // namespace

class StartTest : public ShellTest {
protected:
    StartTest() { PushCenter::shared()->setDeviceToken(std::string("\x01\xab", 2)); }
    // A new launch in the same home: the shared objects read afresh from its files.
    void relaunch() {
        TestHome::resetSharedObjects();
        ServiceHosts::setSettingsForTests(Json{{"ProductionServiceUrl", service.url()}});
        service->resetCounts();
        launch();
    }
    void knownKey() {
        ASSERT_FALSE(obtainClientKey().empty());
        setting::sharedSetting()->setFs(service->fileServerBase());
        setting::sharedSetting()->saveSetting();
        service->resetCounts();
    }
};

TEST_F(StartTest, StartScreenShowsLogoAndVersion) {
    launch();
    auto l = logo();
    ASSERT_TRUE(l);
    bool logoSeen = false, versionSeen = false;
    for (const auto& v : l->view()->subviews()) {
        if (auto image = std::dynamic_pointer_cast<UIImageView>(v); image && image->image() == UIImage::imageNamed("logo.png")) {
            logoSeen = true;
            EXPECT_EQ(v->frame(), CGRectMake(58, 160, 208, 83));
        }
        if (auto label = std::dynamic_pointer_cast<UILabel>(v); label && label->text() == "2.0.7") {
            versionSeen = true;
            EXPECT_EQ(v->frame(), CGRectMake(60, 240, 200, 40));
        }
    }
    EXPECT_TRUE(logoSeen);
    EXPECT_TRUE(versionSeen);
}

TEST_F(StartTest, FirstRunGetsAKeyShowsTheGuideAndItsLastPageOpensHome) {
    launch();
    ASSERT_TRUE(pump([&] { return logo() && logo()->showGuide(); }, 10));
    const Weak<LogoVC> startScreen = logo();
    // "init" goes out 2.0 s after the start of the request chain.
    clock.advance(1.9);
    EXPECT_FALSE(waitFor([&] { return count("init") > 0; }, 0.2));
    clock.advance(0.1);
    ASSERT_TRUE(waitFor([&] { return count("init") == 1; }));

    ASSERT_TRUE(pump([&] { return logo()->jixScrollView() != nullptr; }));
    EXPECT_FALSE(setting::sharedSetting()->app().empty());
    EXPECT_EQ(count("load_img"), 0); // no current city yet
    EXPECT_EQ(count("check"), 1);
    EXPECT_EQ(count("checkInfo"), 1);
    EXPECT_EQ(count("index_img"), 1);
    EXPECT_FALSE(homePushed());

    auto guide = logo()->jixScrollView();
    ASSERT_EQ(guide->count(), 3);
    const double h = screenHeight();
    for (long page = 0; page < 3; ++page) {
        std::vector<Ref<UIButton>> buttons;
        collectButtons(guide->slideViews()[page], buttons);
        if (page < 2) {
            EXPECT_TRUE(buttons.empty()) << page;
        } else {
            ASSERT_EQ(buttons.size(), 1u);
            EXPECT_EQ(buttons[0]->frame(), CGRectMake(0, h - 300, 320, 300));
        }
    }
    // Slides in from the right to its place.
    clock.advance(0.6);
    EXPECT_EQ(guide->frame(), CGRectMake(0, 0, 320, h - 20));
    EXPECT_FALSE(logo()->isLoadingThreadRunning());

    // A tap in the lower part of page 3 pushes the home screen.
    guide->setCurrentPage(2);
    waitFor([] { return false; }, 0.05);
    auto appObject = UIApplication::sharedApplication();
    const CGPoint tap{160, h - 100};
    ASSERT_TRUE(appObject->sendTouch(UITouchPhaseBegan, tap));
    appObject->sendTouch(UITouchPhaseEnded, tap);
    ASSERT_TRUE(pump([&] { return homePushed(); }, 2));
    EXPECT_EQ(app->navigationController()->viewControllers().at(1), root()->mainVC());

    // Covered by the home screen, the start screen goes with its guide pictures, and the root
    // screen lets its launch picture go until it shows again.
    const Weak<JIXScrollView> guidePages = guide;
    guide.reset();
    ASSERT_TRUE(pump([&] { return startScreen.expired(); }, 2));
    EXPECT_TRUE(guidePages.expired());
    EXPECT_FALSE(root()->logoVC());
    auto launchPicture = std::dynamic_pointer_cast<UIImageView>(root()->view()->subviews().front());
    ASSERT_TRUE(launchPicture);
    EXPECT_FALSE(launchPicture->image());
    app->navigationController()->popToRootViewControllerAnimated(false);
    EXPECT_EQ(launchPicture->image(), UIImage::imageNamed("Default-568h@2x.png"));
}

// A FIFO in place of every store's file (it would hold an open for ever) is no file: the start
// reads nothing from it at once and is a first run.
TEST_F(StartTest, FifosInPlaceOfTheStoresFilesMakeAFirstRunThatNeverWaits) {
    const std::vector<std::string> stores = {
        NSPreferencesDirectory() + "/" + appIdentity().bundleIdentifier + std::string(".plist"),
        NSDocumentsDirectory() + "/setting.plist",
        NSLibraryDirectory() + "/keychain.plist",
        NSLibraryDirectory() + "/LocalNotifications.json",
        NSDocumentsDirectory() + "/cache.plist",
        NSDocumentsDirectory() + "/ReplyCache/index.log",
    };
    CacheMgr::sharedCacheMgr()->flush();
    for (const std::string& path : stores) ASSERT_TRUE(makeNonRegularFile(path, NonRegularFile::Fifo)) << path;
    // Read afresh, as at a new launch.
    setting::resetSharedSetting();
    NSUserDefaults::resetStandardUserDefaults();
    LocalNotificationCenter::shared()->resetForTests();
    FifoWatchdog watchdog(stores);
    launch();
    EXPECT_TRUE(pump([&] { return logo() && logo()->showGuide(); }, 10));
    EXPECT_TRUE(pump([&] { return count("init") == 1; }));
    EXPECT_FALSE(watchdog.fired()) << "a read waited for a FIFO";
}

// The user defaults or setting.plist there but unreadable at a start stop it where it reads
// them, before anything is written (the process ends there). The next start that can read the
// file has the city, the settings, the client key and the device identity as before.
TEST_F(StartTest, AStoreThatCouldNotBeReadStopsTheStartAndTheNextStartHasEverything) {
    knownKey();
    const std::string key = setting::sharedSetting()->app();
    setting::sharedSetting()->setProvinceIndex(3);
    setting::sharedSetting()->saveSetting();
    NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord("福州", "福建", "福州"), "crtCity");
    NSUserDefaults::standardUserDefaults()->synchronize();
    const std::string uid = setting::getSysUid();
    const std::string stores[] = {NSPreferencesDirectory() + "/" + appIdentity().bundleIdentifier + ".plist",
                                  NSDocumentsDirectory() + "/setting.plist"};
    for (const std::string& path : stores) {
        SCOPED_TRACE(path);
        CacheMgr::sharedCacheMgr()->flush();
        const auto before = filesUnder(home.path());
        ASSERT_TRUE(before.count(std::filesystem::relative(path, home.path()).string()));
        {
            FailingReads failing;
            std::map<std::string, std::string> atStop;
            failing.atStop = [&] { atStop = filesUnder(home.path()); };
            failing.fail(path, EIO);
            relaunch();
            ASSERT_TRUE(pump([&] { return !failing.stops().empty(); }, 10));
            EXPECT_NE(failing.stops()[0].find(path), std::string::npos);
            EXPECT_NE(failing.stops()[0].find(std::strerror(EIO)), std::string::npos);
            EXPECT_EQ(atStop, before);
        }
        relaunch();
        ASSERT_TRUE(pump([&] { return homePushed(); }, 30));
        EXPECT_EQ(count("init"), 0);
        EXPECT_EQ(setting::sharedSetting()->app(), key);
        EXPECT_EQ(setting::sharedSetting()->provinceIndex(), 3);
        EXPECT_EQ(cityRecordText(NSUserDefaults::standardUserDefaults()->objectForKey("crtCity"), "city"), "福州");
        EXPECT_EQ(setting::getSysUid(), uid);
    }
}

TEST_F(StartTest, KnownKeyAndCityAskForTheLogoPictureFirst) {
    knownKey();
    NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord("福州", "福建", "福州"), "crtCity");
    service->delayNextReplies(0.3, 1, "load_img");
    launch();
    const auto start = logo(); // held here: the root screen lets it go once home is pushed
    ASSERT_TRUE(start);
    ASSERT_TRUE(pump([&] { return count("load_img") == 1; }, 10));
    EXPECT_EQ(count("check"), 0);
    ASSERT_TRUE(pump([&] { return homePushed(); }, 30));
    EXPECT_FALSE(start->showGuide());
    EXPECT_FALSE(start->jixScrollView());
    EXPECT_EQ(count("init"), 0);
    EXPECT_EQ(count("check"), 1);
    EXPECT_EQ(count("checkInfo"), 1);
    EXPECT_EQ(count("index_img"), 1);
    ASSERT_TRUE(start->currentCity());
    EXPECT_EQ(cityRecordText(*start->currentCity(), "city"), "福州");
}

TEST_F(StartTest, KnownKeyWithoutCityChecksTheVersionFirstAndFinishesTwoSecondsLater) {
    knownKey();
    launch();
    ASSERT_TRUE(pump([&] { return count("index_img") == 1; }, 30));
    EXPECT_EQ(count("load_img"), 0);
    EXPECT_EQ(count("init"), 0);
    EXPECT_EQ(count("check"), 1);
    // The start picture was fetched and kept: the next launch does not fetch it again.
    ASSERT_TRUE(pump([&] { return logo()->isDataFinish(); }, 10));
    const std::string loadFile = NSUserDefaults::standardUserDefaults()->stringForKey("load_file");
    EXPECT_FALSE(loadFile.empty());
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(NSDocumentsDirectory() + "/loadImage.png"));
    // loadingFinish, then finish: YES 2.0 s later.
    ASSERT_TRUE(waitFor([&] { return !logo()->isLoadingThreadRunning(); }));
    settle([] { return false; });
    EXPECT_FALSE(homePushed());
    clock.advance(1.9);
    EXPECT_FALSE(homePushed());
    clock.advance(0.1);
    EXPECT_TRUE(homePushed());
}

TEST_F(StartTest, NewerVersionPromptsAndUpdateOpensTheAddress) {
    knownKey();
    service->replies().setNewestVersion("10008");
    launch();
    ASSERT_TRUE(pump([&] { return UIAlertView::visibleAlert() != nullptr; }, 10));
    auto prompt = UIAlertView::visibleAlert();
    EXPECT_EQ(prompt->title(), "晴屿-升级提示");
    ASSERT_EQ(prompt->numberOfButtons(), 2);
    EXPECT_EQ(prompt->buttonTitleAtIndex(0), "下次再说");
    EXPECT_EQ(prompt->buttonTitleAtIndex(1), "立即更新");
    EXPECT_EQ(prompt->tag(), LogoVC::kUpdateAlertTag);
    // Start-up waits for the answer.
    pump([] { return false; }, 3);
    EXPECT_EQ(count("checkInfo"), 0);
    prompt->clickButtonAtIndex(1);
    const auto& opened = UIApplication::sharedApplication()->openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], logo()->versionInfo()->versionUrl());
    ASSERT_TRUE(pump([&] { return homePushed(); }, 30));
    EXPECT_EQ(count("checkInfo"), 1);
}

TEST_F(StartTest, NoNetworkFailsInitWithTheAlertAndEndsTheThread) {
    Reachability::setOverrideStatus(NotReachable);
    launch();
    ASSERT_TRUE(pump([&] { return !panels.alerts.empty(); }, 10));
    EXPECT_EQ(panels.alerts[0].title, "晴屿");
    EXPECT_EQ(panels.alerts[0].message, "初始化失败，请检查网络连接！！");
    EXPECT_EQ(panels.alerts[0].cancel, "确定");
    ASSERT_TRUE(waitFor([&] { return !logo()->isLoadingThreadRunning(); }));
    pump([] { return false; }, 10);
    EXPECT_FALSE(homePushed());
    EXPECT_FALSE(logo()->jixScrollView());
    EXPECT_EQ(panels.alerts.size(), 1u);
    EXPECT_TRUE(setting::sharedSetting()->app().empty());
}

TEST_F(StartTest, TokenWaitIsBounded) {
    PushCenter::shared()->setRegistrationFailure(3000, "no push");
    LogoVC::setTokenWaitSeconds(0.3);
    launch();
    // The wait is one of real time.
    ASSERT_TRUE(waitFor([&] { return logo() && !logo()->isWaitingForToken(); }, 10));
    ASSERT_TRUE(pump([&] { return count("init") == 1; }, 10));
    EXPECT_EQ(setting::sharedSetting()->devToken(), "");
}

TEST_F(StartTest, NoPushServiceCodeEndsTheTokenWaitAtOnce) {
    PushCenter::shared()->setRegistrationFailure(3010, "simulator");
    LogoVC::setTokenWaitSeconds(60); // far longer than the test may take
    launch();
    ASSERT_TRUE(pump([&] { return count("init") == 1; }, 10));
    EXPECT_EQ(setting::sharedSetting()->devToken(), "999");
}
