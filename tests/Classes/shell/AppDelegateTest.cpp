#include "ShellFixture.h"

#include "NSNotificationCenter.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"

namespace {
// Counts the posts of one notification name for the life of the object.
struct PostCounter {
    explicit PostCounter(const std::string& name) {
        token = NSNotificationCenter::defaultCenter()->addObserverForName(name, nullptr, [this](const NSNotification& n) {
            ++posts;
            lastObject = n.object;
        });
    }
    int posts = 0;
    Ref<NSObject> lastObject;
    Ref<NSObject> token;
};
} // namespace

TEST_F(ShellTest, UrlTypeChoosesTheServiceAndAnnouncesDevelopmentAndTest) {
    ServiceHosts::setSettingsForTests(Json{{"ProductionServiceUrl", "http://prod.invalid/fuv_dz_client/service"}});
    struct Case {
        std::optional<long long> urlType;
        std::string url, message;
    } cases[] = {
        {1, "http://127.0.0.1:8099/fuv_dz_client/service", "开发地址，请注意！"},
        {2, "http://127.0.0.1:9080/fuv_dz_client/service", "测试地址，请注意！"},
        {0, "http://prod.invalid/fuv_dz_client/service", ""},
        {3, "http://prod.invalid/fuv_dz_client/service", ""},
        {std::nullopt, "http://prod.invalid/fuv_dz_client/service", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urlType ? std::to_string(*c.urlType) : "absent");
        auto defaults = NSUserDefaults::standardUserDefaults();
        if (c.urlType) defaults->setInteger_forKey(*c.urlType, "url_type");
        else defaults->removeObjectForKey("url_type");
        panels.messages.clear();
        UIApplication::resetForTests();
        launch();
        EXPECT_EQ(gServiceUrl, c.url);
        if (c.message.empty()) EXPECT_TRUE(panels.messages.empty());
        else EXPECT_EQ(panels.messages, std::vector<std::string>{c.message});
    }
}

// The address given on the command line replaces url_type's choice, silently; only http and
// https addresses with a host are taken.
TEST_F(ShellTest, AServiceUrlOverrideReplacesTheUrlTypeChoice) {
    NSUserDefaults::standardUserDefaults()->setInteger_forKey(1, "url_type");
    FuvNewAppDelegate::setServiceUrlOverride("http://127.0.0.1:8100/fuv_dz_client/service");
    launch();
    EXPECT_EQ(gServiceUrl, "http://127.0.0.1:8100/fuv_dz_client/service");
    EXPECT_TRUE(panels.messages.empty());
    FuvNewAppDelegate::setServiceUrlOverride("");

    const struct {
        const char* url;
        bool usable;
    } cases[] = {
        {"http://127.0.0.1:8100/fuv_dz_client/service", true},
        {"https://weather.example.com/fuv_dz_client/service", true},
        {"http://[::1]:8099/fuv_dz_client/service", true},
        {"ftp://127.0.0.1/x", false},
        {"127.0.0.1:8099", false},
        {"http://", false},
        {"http:///path", false},
        {"http://host:0/", false},
        {"http://host:99999/", false},
        {"http://host:80x/", false},
        {"http://user@host/", false},
        {"http://host/a b", false},
        {"http://host/\r\nX: y", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(FuvNewAppDelegate::isUsableServiceUrl(c.url, &why), c.usable) << c.url;
        EXPECT_EQ(why.empty(), c.usable) << c.url;
    }
}

TEST_F(ShellTest, LaunchBuildsTheScreensTheOverlayAndTheFlags) {
    launch();
    ASSERT_TRUE(root());
    EXPECT_TRUE(gFirstSpeechFlag);
    EXPECT_FALSE(gAutoSpeakFlag);
    EXPECT_FALSE(UIApplication::sharedApplication()->isStatusBarHidden());
    ASSERT_TRUE(app->window());
    EXPECT_EQ(app->window()->rootViewController(), app->navigationController());
    EXPECT_EQ(app->navigationController()->viewControllers().front(), root());
    // The overlay is the window's top view.
    ASSERT_TRUE(gStatusHud);
    EXPECT_EQ(app->window()->subviews().back(), gStatusHud->view());
    // A tap on the overlay hides it.
    gStatusHud->setCaption("x");
    gStatusHud->show();
    gStatusHud->tapped();
    EXPECT_FALSE(gStatusHud->isShown());
}

TEST_F(ShellTest, PushTokenBecomesLowerCaseHexAndIsAnnounced) {
    EXPECT_EQ(FuvNewAppDelegate::tokenText(std::string("\x01\xab", 2)), "01ab");
    EXPECT_EQ(FuvNewAppDelegate::tokenText(std::string("\x00\xff\x10", 3)), "00ff10");

    PostCounter tokenDone("tokenDone");
    PushCenter::shared()->setDeviceToken(std::string("\x01\xAB", 2));
    launch();
    // Registration answers on the run loop after becoming active.
    ASSERT_TRUE(pump([] { return !setting::sharedSetting()->devToken().empty(); }, 5));
    EXPECT_EQ(setting::sharedSetting()->devToken(), "01ab");
    EXPECT_EQ(tokenDone.posts, 1);
    EXPECT_TRUE(logged("istokenDone!"));

    // Every activation registers again.
    setting::sharedSetting()->setDevToken("");
    UIApplication::sharedApplication()->enterBackground();
    UIApplication::sharedApplication()->enterForeground();
    ASSERT_TRUE(pump([] { return !setting::sharedSetting()->devToken().empty(); }, 5));
    EXPECT_EQ(tokenDone.posts, 2);
}

TEST_F(ShellTest, FailedRegistrationLeavesNoTokenExceptTheNoPushServiceCode) {
    auto d = make<FuvNewAppDelegate>();
    auto app = UIApplication::sharedApplication().get();
    d->application_didFailToRegisterForRemoteNotificationsWithError(app, 3000, "no");
    EXPECT_EQ(setting::sharedSetting()->devToken(), "");
    EXPECT_TRUE(logged("Error in registration. Error:"));
    d->application_didFailToRegisterForRemoteNotificationsWithError(app, 3010, "simulator");
    EXPECT_EQ(setting::sharedSetting()->devToken(), "999");
}

TEST_F(ShellTest, RemoteNotificationShowsItsAlertAndBadge) {
    auto d = make<FuvNewAppDelegate>();
    auto app = UIApplication::sharedApplication();
    d->application_didReceiveRemoteNotification(
        app.get(), Json{{"aps", {{"alert", "a"}, {"sound", "default"}, {"badge", 3}}}, {"title", "暴雨预警"}, {"content", "福州发布暴雨黄色预警"}});
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].title, "暴雨预警");
    EXPECT_EQ(panels.alerts[0].message, "福州发布暴雨黄色预警");
    EXPECT_EQ(panels.alerts[0].cancel, "确认");
    EXPECT_EQ(panels.alerts[0].other, "");
    EXPECT_EQ(app->applicationIconBadgeNumber(), 3);
    EXPECT_TRUE(logged("remote notification received"));
    EXPECT_FALSE(logged("福州发布暴雨黄色预警")) << "the payload is not logged";
    EXPECT_FALSE(logged("暴雨预警"));

    // Without title, content or badge: empty texts and the badge cleared.
    d->application_didReceiveRemoteNotification(app.get(), Json{{"aps", {{"alert", "a"}}}});
    ASSERT_EQ(panels.alerts.size(), 2u);
    EXPECT_EQ(panels.alerts[1].title, "");
    EXPECT_EQ(panels.alerts[1].message, "");
    EXPECT_EQ(panels.alerts[1].cancel, "确认");
    EXPECT_EQ(app->applicationIconBadgeNumber(), 0);
}

TEST_F(ShellTest, RemoteNotificationFromThePlatformReachesTheRealAlert) {
    ShareFun::resetHooksForTests(); // the running client's own panels
    launch();
    PushCenter::shared()->deliverRemoteNotification(Json{{"aps", {{"badge", "2"}}}, {"title", "T"}, {"content", "C"}});
    auto alert = UIAlertView::visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "T");
    EXPECT_EQ(alert->message(), "C");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确认");
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 2);
    alert->clickButtonAtIndex(0);
    EXPECT_FALSE(UIAlertView::visibleAlert());
}

TEST_F(ShellTest, LocalNotificationsSetTheBroadcastFlag) {
    PostCounter autoSpeak("autoSpeak");
    // A launch caused by a notification sets the flag without posting.
    launch(Json{{UIApplicationLaunchOptionsLocalNotificationKey, Json{{"alertBody", "播报"}}}});
    EXPECT_TRUE(gAutoSpeakFlag);
    EXPECT_EQ(autoSpeak.posts, 0);

    gAutoSpeakFlag = false;
    app->application_didReceiveLocalNotification(UIApplication::sharedApplication().get(), Json());
    EXPECT_FALSE(gAutoSpeakFlag);
    app->application_didReceiveLocalNotification(UIApplication::sharedApplication().get(), Json{{"alertBody", "播报"}});
    EXPECT_TRUE(gAutoSpeakFlag);
    EXPECT_EQ(autoSpeak.posts, 1);
}

TEST_F(ShellTest, LifeCycleNotices) {
    launch();
    PostCounter background("applicationDidEnterBackground"), foreground("applicationWillEnterForeground");
    UIApplication::sharedApplication()->enterBackground();
    UIApplication::sharedApplication()->enterForeground();
    EXPECT_EQ(background.posts, 1);
    EXPECT_EQ(background.lastObject, nullptr);
    EXPECT_EQ(foreground.posts, 1);
    EXPECT_EQ(foreground.lastObject, std::static_pointer_cast<NSObject>(app));
}

TEST_F(ShellTest, UnusedLocationLookupOnlyLogs) {
    CLLocationManager::resetForTests();
    auto d = make<FuvNewAppDelegate>();
    CLLocationManager::setLocationServicesEnabled(false);
    d->startLocation();
    EXPECT_TRUE(logged("您关闭了的定位功能"));

    CLLocationManager::setLocationServicesEnabled(true);
    d->startLocation();
    EXPECT_TRUE(pump([&] { return logged("placemark:"); }, 5));
    EXPECT_TRUE(logged("location: a fix arrived"));
    EXPECT_FALSE(logged("26.07")) << "no coordinates in logs";
    CLLocationManager::resetForTests();
}

// With the service elsewhere, the packaged addresses of the local service (share stand-ins,
// plug-in pages) move with it; other hosts, and other ports of the same host, stay as packaged.
TEST_F(ShellTest, PackagedLocalServiceAddressesFollowTheServiceUrl) {
    ServiceHosts::setSettingsForTests(Json{{"DevelopmentServiceUrl", "http://127.0.0.1:8099/fuv_dz_client/service"},
                                           {"ProductionServiceUrl", "http://prod.invalid/fuv_dz_client/service"}});
    FuvNewAppDelegate::setServiceUrlOverride("https://10.0.0.7:8443/fuv_dz_client/service");
    const struct {
        const char* packaged;
        const char* followed;
    } cases[] = {
        {"http://127.0.0.1:8099/social/sina/oauth2/authorize", "https://10.0.0.7:8443/social/sina/oauth2/authorize"},
        {"HTTP://127.0.0.1:8099/sh/qxwb.html?x=1", "https://10.0.0.7:8443/sh/qxwb.html?x=1"},
        {"http://127.0.0.1:8099", "https://10.0.0.7:8443"},
        {"http://127.0.0.1:9080/fuv_dz_client/service", "http://127.0.0.1:9080/fuv_dz_client/service"},
        {"http://127.0.0.1:80990/x", "http://127.0.0.1:80990/x"},
        {"http://prod.invalid/download", "http://prod.invalid/download"},
        {"http://127.0.0.1:8099@evil.invalid/x", "http://127.0.0.1:8099@evil.invalid/x"},
        {"127.0.0.1", "127.0.0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(ServiceHosts::followServiceUrl(c.packaged), c.followed) << c.packaged;

    // Settings read by key and whole packaged trees (the plug-in catalogue) follow the same rule.
    ServiceHosts::setSettingsForTests(Json{{"SinaAccountPage", "http://127.0.0.1:8099/sh/sinawb.html"}});
    EXPECT_EQ(ServiceHosts::stringForKey("SinaAccountPage"), "https://10.0.0.7:8443/sh/sinawb.html");
    const Json tree{{"a", Json::array({"http://127.0.0.1:8099/sh/fwzq.html", 3})}, {"b", "http://prod.invalid/p"}};
    EXPECT_EQ(ServiceHosts::followServiceUrlIn(tree),
              (Json{{"a", Json::array({"https://10.0.0.7:8443/sh/fwzq.html", 3})}, {"b", "http://prod.invalid/p"}}));

    // Without an override every address stays as packaged.
    FuvNewAppDelegate::setServiceUrlOverride("");
    EXPECT_EQ(ServiceHosts::stringForKey("SinaAccountPage"), "http://127.0.0.1:8099/sh/sinawb.html");
}
