// Local notifications on the manual clock, launch options, push registration.
#include "Fixture.h"
#include "LocalNotificationCenter.h"
#include "NSPaths.h"

#include <filesystem>

namespace {

// Stands in for the app's delegate and only stores what each callback hands over, so the tests
// read results from its fields once they have moved the clock. A failCode of 0 means no failure
// has been reported yet.
struct App : NSObject, UIApplicationDelegate {
    std::vector<Json> local, remote;
    std::string token;
    int failCode = 0;
    void application_didReceiveLocalNotification(UIApplication*, const Json& n) override { local.push_back(n); }
    void application_didReceiveRemoteNotification(UIApplication*, const Json& p) override { remote.push_back(p); }
    void application_didRegisterForRemoteNotificationsWithDeviceToken(UIApplication*, const std::string& t) override { token = t; }
    void application_didFailToRegisterForRemoteNotificationsWithError(UIApplication*, int code, const std::string&) override {
        failCode = code;
    }
};

class NotificationTest : public UIFixture {
protected:
    // The process id in the directory name keeps test processes running side by side apart, and
    // remove_all clears what an earlier process with the same id may have left. The home is set
    // before the notification centre is reset, so the centre never sees the previous home in
    // between.
    void SetUp() override {
        UIFixture::SetUp();
        home = std::filesystem::temp_directory_path() / ("qingyu-ui2-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        setAppHome(home.string());
        LocalNotificationCenter::shared()->resetForTests();
        app = make<App>();
        UIApplication::sharedApplication()->setDelegate(app);
    }
    // The centre is reset while the home is still set, and the directory is deleted last, once the
    // app home no longer points at it.
    void TearDown() override {
        LocalNotificationCenter::shared()->resetForTests();
        UIFixture::TearDown();
        setAppHome("");
        std::filesystem::remove_all(home);
    }
    std::filesystem::path home;
    Ref<App> app;
};

TEST_F(NotificationTest, DailyNotificationFiresWhenDueAndAgainADayLater) {
    auto n = make<UILocalNotification>();
    n->fireDate = NSDate::date().dateByAddingTimeInterval(60);
    n->timeZone = NSTimeZone::timeZoneWithName("Asia/Shanghai");
    n->alertBody = "天气播报";
    n->userInfo = {{"kind", "speak"}};
    n->repeatInterval = NSDayCalendarUnit;
    LocalNotificationCenter::shared()->scheduleLocalNotification(n);

    // Due at 60 s: after 59 s nothing may have arrived, and the next 2 s step over the due time to
    // 61 s.
    RunLoop::main().advance(59);
    EXPECT_TRUE(app->local.empty());
    RunLoop::main().advance(2);
    ASSERT_EQ(app->local.size(), 1u);
    EXPECT_EQ(app->local[0]["alertBody"], "天气播报");
    EXPECT_EQ(app->local[0]["userInfo"]["kind"], "speak");
    // The clock now stands at 86461 s after the start. The second delivery was due at 86460 s and
    // the third at 172860 s, so exactly two are expected.
    RunLoop::main().advance(86400);
    EXPECT_EQ(app->local.size(), 2u);
    // Still scheduled, for the next day.
    auto left = LocalNotificationCenter::shared()->scheduledLocalNotifications();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_GT(left[0]->fireDate->timeIntervalSince1970(), RunLoop::main().now());

    LocalNotificationCenter::shared()->cancelAllLocalNotifications();
    // Two further days would bring two more deliveries if the cancelled notification were still in
    // the schedule.
    RunLoop::main().advance(2 * 86400);
    EXPECT_EQ(app->local.size(), 2u);
}

TEST_F(NotificationTest, SchedulingInThePastNeverDeliversAtOnce) {
    auto center = LocalNotificationCenter::shared();
    // A daily one an hour ago starts at the same time tomorrow.
    auto daily = make<UILocalNotification>();
    daily->fireDate = NSDate::date().dateByAddingTimeInterval(-3600);
    daily->timeZone = NSTimeZone::timeZoneWithName("Asia/Shanghai");
    daily->repeatInterval = NSDayCalendarUnit;
    daily->alertBody = "daily";
    center->scheduleLocalNotification(daily);
    // A single one in the past is not kept.
    auto once = make<UILocalNotification>();
    once->fireDate = NSDate::date().dateByAddingTimeInterval(-1);
    once->alertBody = "once";
    center->scheduleLocalNotification(once);

    // Neither an idle run loop nor a direct deliverDue call may hand out the missed time.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(center->deliverDue(), 0);
    auto left = center->scheduledLocalNotifications();
    ASSERT_EQ(left.size(), 1u);
    // The stored fireDate itself is moved on by one day: 3600 s ago becomes 82800 s ahead.
    EXPECT_DOUBLE_EQ(left[0]->fireDate->timeIntervalSince1970(), RunLoop::main().now() - 3600 + 86400);
    // Stops at 82799 s, one second before the moved time; the following 2 s cross it.
    RunLoop::main().advance(86400 - 3600 - 1);
    EXPECT_TRUE(app->local.empty());
    RunLoop::main().advance(2);
    ASSERT_EQ(app->local.size(), 1u);
    EXPECT_EQ(app->local[0]["alertBody"], "daily");
}

TEST_F(NotificationTest, OneDueBeforeStartIsTheLaunchOptionOnce) {
    auto n = make<UILocalNotification>();
    n->fireDate = NSDate::date().dateByAddingTimeInterval(30);
    n->alertBody = "once";
    LocalNotificationCenter::shared()->scheduleLocalNotification(n);
    // The client stops; time passes; it starts again from the store on disk.
    LocalNotificationCenter::shared()->resetForTests();
    // The due time, 30 s, passes while nothing has started the centre again, so the delegate gets
    // no callback and start() finds the notification overdue.
    RunLoop::main().advance(100);
    Json options = LocalNotificationCenter::shared()->start();
    ASSERT_TRUE(options.contains(UIApplicationLaunchOptionsLocalNotificationKey));
    EXPECT_EQ(options[UIApplicationLaunchOptionsLocalNotificationKey]["alertBody"], "once");
    EXPECT_TRUE(app->local.empty());
    // Restarting once more shows that handing the notification out as a launch option also took it
    // out of the store.
    LocalNotificationCenter::shared()->resetForTests();
    EXPECT_EQ(LocalNotificationCenter::shared()->start(), Json::object());
    EXPECT_TRUE(LocalNotificationCenter::shared()->scheduledLocalNotifications().empty());
}

TEST_F(NotificationTest, PushRegistrationAnswersAfterAMomentAndPayloadsReachTheDelegate) {
    auto push = PushCenter::shared();
    push->setRegistrationFailure(3010, "simulator");
    push->registerForRemoteNotificationTypes(7);
    // Registration does not answer inside the call: the code is still 0 here and arrives once the
    // clock moves.
    EXPECT_EQ(app->failCode, 0);
    RunLoop::main().advance(1);
    EXPECT_EQ(app->failCode, 3010);
    push->clearRegistrationFailure();
    push->registerForRemoteNotificationTypes(7);
    RunLoop::main().advance(1);
    EXPECT_EQ(app->token.size(), 16u);

    // The return value tells whether the text was accepted. Text that is not JSON gives false and
    // never reaches the delegate, so remote still holds one payload.
    EXPECT_TRUE(push->deliverRemoteNotificationText(R"({"aps":{"alert":"降温"}})"));
    EXPECT_FALSE(push->deliverRemoteNotificationText("not json"));
    ASSERT_EQ(app->remote.size(), 1u);
    EXPECT_EQ(app->remote[0]["aps"]["alert"], "降温");
}

} // namespace
