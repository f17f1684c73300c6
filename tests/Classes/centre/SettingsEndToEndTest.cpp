// The settings tab in the whole client, launched through its application delegate against the
// in-process service on the manual clock, used with a person's taps.
#include "../shell/ShellFixture.h"

#include "AboutView.h"
#include "DownLoadingViewController.h"
#include "MFMessageComposeViewController.h"
#include "MenuViewController.h"
#include "NSNotificationCenter.h"
#include "NSPaths.h"
#include "NSUserDefaults.h"
#include "Reachability.h"
#include "ScreenTaps.h"
#include "SendFeedBack.h"
#include "SettingViewController.h"
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UISwitch.h"
#include "WeatherSpeaker.h"
#include "aboutFUV.h"
#include "timingSpeak.h"

#include <filesystem>
#include <fstream>

namespace {

// A clip of silence, so that the home page has a voice pack to speak with.
void writeSilentWav(const std::string& path, double seconds) {
    const int rate = 22050;
    const std::uint32_t samples = std::uint32_t(rate * seconds), bytes = samples * 2;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    const std::string silence(bytes, '\0');
    f.write(silence.data(), std::streamsize(silence.size()));
}

class SettingsEndToEnd : public ShellTest {
protected:
    SettingsEndToEnd() {
        UIScreen::configure(480, 1);
        Reachability::setOverrideStatus(ReachableViaWiFi);
        LocalNotificationCenter::shared()->resetForTests();
        WeatherSpeaker::resetSharedForTests();
        DownLoadingViewController::resetSharedForTests();
        MFMessageComposeViewController::resetForTests();
        MFMessageComposeViewController::setCanSendText(true);
        PushCenter::shared()->setDeviceToken(std::string("\x01\xab", 2));
        obtainClientKey();
        setting::sharedSetting()->setFs(service->fileServerBase());
        setting::sharedSetting()->saveSetting();
        NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord("福州", "福建", "福州"), "crtCity");
    }
    ~SettingsEndToEnd() override {
        AboutView::maskWindowDismiss();
        UIAlertView::resetForTests();
        MenuViewController::sharedMenuVC()->setDelegate(nullptr);
        MenuViewController::sharedMenuVC()->view()->removeFromSuperview();
        auto helper = ZYNetworkHelper::shareZYNetworkHelper();
        if (!waitFor([&] { return helper->queuedCount() == 0; }, 3)) helper->cancelRequest();
        WeatherSpeaker::resetSharedForTests();
        DownLoadingViewController::resetSharedForTests();
        MFMessageComposeViewController::resetForTests();
        LocalNotificationCenter::shared()->resetForTests();
    }

    Ref<MainViewController> homeScreen() const { return root() ? root()->mainVC() : nullptr; }
    UINavigationController* nav() const { return homeScreen() ? homeScreen()->navigationController() : nullptr; }
    Ref<UIViewController> top() const { return nav() ? nav()->topViewController() : nullptr; }
    Ref<UIViewController> modal() const { return root() ? root()->presentedViewController() : nullptr; }

    // Launches, waits for the home screen and lets its first refresh end.
    void start() {
        launch();
        ASSERT_TRUE(pump([&] { return homePushed(); }, 40));
        ASSERT_TRUE(pump([&] { return ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0; }, 20));
        clock.advance(1);
    }
    void tapAt(CGPoint p) { tapScreenAt(p); }
    void tapView(const Ref<UIView>& v) { tapViewCentre(v); }
    void tapRow(const Ref<UITableView>& table, long section, long row) { tapTableRow(table, section, row); }
    // The settings page by a tap on the menu's last tab.
    Ref<SettingViewController> openSettingsTab() {
        tapAt(CGPointMake(280, 455));
        clock.advance(0.5);
        return std::dynamic_pointer_cast<SettingViewController>(top());
    }
    bool idle() {
        return pump([&] { return ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0; }, 20);
    }
};

TEST_F(SettingsEndToEnd, AboutWithTheServiceTextAndTheHiddenSwitchToTheTestService) {
    const std::string testUrl = "http://localhost:" + std::to_string(service->port()) + "/fuv_dz_client/service";
    ServiceHosts::setSettingsForTests(Json{{"ProductionServiceUrl", service.url()}, {"TestServiceUrl", testUrl}});
    start();
    auto settings = openSettingsTab();
    ASSERT_TRUE(settings);

    tapRow(settings->tableView(), 3, 2); // 关于晴屿
    ASSERT_TRUE(idle());
    clock.advance(1);
    auto about = std::dynamic_pointer_cast<aboutFUV>(top());
    ASSERT_TRUE(about);
    EXPECT_EQ(about->content(), "    晴屿是一款面向手机用户的天气客户端，提供实况天气、天气预报、气象预警、生活指数、气象产品和语音播报等服务。");
    EXPECT_EQ(about->textLabel()->text(), about->content());

    auto tapPage = [&](int n) {
        for (int i = 0; i < n; ++i) {
            tapAt(CGPointMake(160, 100));
            clock.advance(0.1);
        }
        clock.advance(1);
    };
    tapPage(4);
    EXPECT_FALSE(UIActionSheet::visibleSheet());
    tapPage(5);
    auto sheet = UIActionSheet::visibleSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "当前地址:\n" + service.url());
    sheet->clickButtonAtIndex(2); // 测试地址
    EXPECT_EQ(panels.messages.back(), "测试地址，请注意！");
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("url_type"), 2);
    EXPECT_EQ(gServiceUrl, testUrl);

    // The next request goes to the test address, not to a cached reply of the old one.
    about->backClick();
    clock.advance(1);
    service->resetCounts();
    homeScreen()->refreshClick2();
    ASSERT_TRUE(idle());
    EXPECT_EQ(count("index"), 1);

    // A relaunch uses the test address and says so.
    panels.messages.clear();
    gServiceUrl.clear();
    UIApplication::resetForTests();
    launch();
    EXPECT_EQ(gServiceUrl, testUrl);
    EXPECT_EQ(panels.messages, std::vector<std::string>{"测试地址，请注意！"});
}

TEST_F(SettingsEndToEnd, RecommendOpensTheComposerAndFeedbackReachesTheService) {
    start();
    auto settings = openSettingsTab();
    ASSERT_TRUE(settings);

    tapRow(settings->tableView(), 0, 1); // 推荐好友使用
    ASSERT_TRUE(idle());
    clock.advance(1);
    auto composer = std::dynamic_pointer_cast<MFMessageComposeViewController>(homeScreen()->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->body(), "推荐你使用晴屿天气客户端：实况天气、六天预报、逐6小时预报、预警信息和生活指数一应俱全。");
    homeScreen()->dismissViewControllerAnimated_completion(false, nullptr);
    clock.advance(1);

    tapRow(settings->tableView(), 3, 0); // 您的建议
    clock.advance(1);
    auto form = std::dynamic_pointer_cast<SendFeedBack>(modal());
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->contentTV()->isFirstResponder());
    form->contentTV()->insertText("希望增加空气质量提醒");
    tapView(form->contactTF());
    form->contactTF()->insertText("13800000000");

    // A garbled reply: the form stays with its texts.
    service->garbleNextReplies(1, "sugg");
    tapView(form->sendBut());
    ASSERT_TRUE(idle());
    ASSERT_FALSE(panels.alerts.empty());
    EXPECT_EQ(panels.alerts.back().message, "反馈失败，请重新尝试");
    EXPECT_EQ(modal(), form);
    EXPECT_EQ(form->contentTV()->text(), "希望增加空气质量提醒");

    tapView(form->sendBut());
    ASSERT_TRUE(idle());
    EXPECT_EQ(panels.alerts.back().message, "反馈成功，谢谢您的支持");
    clock.advance(1);
    EXPECT_FALSE(modal());
    const auto kept = service->replies().settings().suggestions();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], (Json{{"msg", "希望增加空气质量提醒"}, {"phone", "13800000000"}}));
}

TEST_F(SettingsEndToEnd, ABroadcastSetForFiveMinutesLaterRefreshesAndSpeaks) {
    const std::string docs = NSDocumentsDirectory();
    std::ofstream(docs + "/yy_ios.zip") << "pack";
    std::filesystem::create_directories(docs + "/yy_ios");
    writeSilentWav(docs + "/yy_ios/晴屿为您播报最新天气预报.wav", 2);
    start();
    auto settings = openSettingsTab();
    ASSERT_TRUE(settings);

    tapRow(settings->tableView(), 1, 0); // 语音播报
    auto broadcast = std::dynamic_pointer_cast<timingSpeak>(modal());
    ASSERT_TRUE(broadcast);
    auto first = broadcast->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0));
    Ref<UISwitch> sw;
    for (const auto& v : first->contentView()->subviews())
        if (auto s = std::dynamic_pointer_cast<UISwitch>(v)) sw = s;
    ASSERT_TRUE(sw);
    tapView(sw);
    tapRow(broadcast->tableView(), 0, 1); // 第一次播报, 09:00
    auto picker = broadcast->pickerView();
    ASSERT_TRUE(picker);
    for (auto [component, row] : {std::pair<long, long>{1, 10}, {2, 5}}) {
        picker->selectRow_inComponent_animated(row, component, false);
        broadcast->pickerView_didSelectRow_inComponent(picker.get(), row, component);
    }
    EXPECT_EQ(broadcast->list()[1], "10:05");
    tapView(broadcast->view()->subviews()[0]); // outside the picker: it closes
    broadcast->backButtonEvent();
    clock.advance(1);
    EXPECT_FALSE(modal());

    // Nothing is delivered at the save; five minutes later one delivery refreshes and speaks.
    int deliveries = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName("autoSpeak", nullptr,
                                                                           [&](const NSNotification&) { ++deliveries; });
    tapAt(CGPointMake(40, 455)); // home tab
    clock.advance(1);
    service->resetCounts();
    clock.advance(240);
    EXPECT_EQ(deliveries, 0);
    // The delivery comes at 10:05 on the clock, which start-up's steps moved on by an amount
    // that grows with the machine's load: the clock goes up to it in small steps, so that the
    // speech it starts (a 2 s clip) is not over before it is looked at.
    for (int step = 0; step < 240 && deliveries == 0; ++step) clock.advance(0.25);
    EXPECT_EQ(deliveries, 1);
    ASSERT_TRUE(pump([&] { return count("index") == 1; }, 20));
    // The reply comes in real time: wait for it with the clock still, so that a busy machine's
    // slow reply is not overtaken by the request's timeout on the moving clock.
    ASSERT_TRUE(waitFor([&] { return ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0; }, 30));
    ASSERT_TRUE(pump([&] { return WeatherSpeaker::shareWeatherSpeaker()->speaking(); }, 20));
    EXPECT_FALSE(gAutoSpeakFlag);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(SettingsEndToEnd, NineOClockSavedAtTenWaitsForTomorrowAndTheDisclaimerCloses) {
    start();
    auto settings = openSettingsTab();
    ASSERT_TRUE(settings);
    tapRow(settings->tableView(), 1, 0);
    auto broadcast = std::dynamic_pointer_cast<timingSpeak>(modal());
    ASSERT_TRUE(broadcast);
    auto on = make<UISwitch>();
    on->setOn(true);
    broadcast->switchChange(on.get()); // on with the default 09:00
    broadcast->backButtonEvent();
    clock.advance(1);
    int deliveries = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName("autoSpeak", nullptr,
                                                                           [&](const NSNotification&) { ++deliveries; });
    clock.advance(chinaTimeOf(2026, 7, 16, 8, 59) - clock.now());
    EXPECT_EQ(deliveries, 0);
    clock.advance(61);
    EXPECT_EQ(deliveries, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    ASSERT_TRUE(idle());

    // 免责声明, then 知道了 closes the panel.
    // The broadcast made the home screen speak: without a voice pack it offers the download.
    auto ask = UIAlertView::visibleAlert();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->message(), "语音播放需要相应的语音包，是否下载？");
    ask->clickButtonAtIndex(0); // not now
    clock.advance(1);
    EXPECT_FALSE(UIAlertView::visibleAlert());
    tapRow(settings->tableView(), 3, 1);
    clock.advance(1);
    auto panel = settings->aboutPanel();
    ASSERT_TRUE(panel);
    tapView(panel->my_button());
    clock.advance(1);
    EXPECT_FALSE(AboutView::maskWindow());
    EXPECT_FALSE(panel->superview());
}

} // namespace
