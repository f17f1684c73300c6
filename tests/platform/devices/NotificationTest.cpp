// Local notifications on the manual clock, launch options, push registration.
#include "UIFixture.h"
#include "LocalNotificationCenter.h"
#include "NSLog.h"
#include "NSPaths.h"

#include <filesystem>

namespace {

// Keeps what the application delegate receives, so tests can count and inspect deliveries. A
// failCode of 0 means that no registration failure has been reported.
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
    void SetUp() override {
        UIFixture::SetUp();
        // The process id in the name keeps test processes that run side by side out of one
        // another's store; removing the directory first clears what an earlier run with the same
        // id left.
        home = std::filesystem::temp_directory_path() / ("qingyu-notifications-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        setAppHome(home.string());
        // The reset comes after setAppHome, so that what the shared centre loads next comes from
        // this test's home.
        LocalNotificationCenter::shared()->resetForTests();
        app = make<App>();
        UIApplication::sharedApplication()->setDelegate(app);
    }
    // The shared centre is reset while its home still exists; the directory is deleted last, when
    // the fixture is done with it.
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
    // With T as the time now, the daily deliveries fall at T+60, T+86460 and T+172860.
    n->fireDate = NSDate::date().dateByAddingTimeInterval(60);
    n->timeZone = NSTimeZone::timeZoneWithName("Asia/Shanghai");
    n->alertBody = "天气播报";
    n->userInfo = {{"kind", "speak"}};
    n->repeatInterval = NSDayCalendarUnit;
    LocalNotificationCenter::shared()->scheduleLocalNotification(n);

    RunLoop::main().advance(59);
    EXPECT_TRUE(app->local.empty());
    // 59 + 2 puts the clock at T+61, just past the first due time; the day added below reaches
    // T+86461, just past the second.
    RunLoop::main().advance(2);
    ASSERT_EQ(app->local.size(), 1u);
    EXPECT_EQ(app->local[0]["alertBody"], "天气播报");
    EXPECT_EQ(app->local[0]["userInfo"]["kind"], "speak");
    RunLoop::main().advance(86400);
    EXPECT_EQ(app->local.size(), 2u);
    // Still scheduled, for the next day.
    auto left = LocalNotificationCenter::shared()->scheduledLocalNotifications();
    ASSERT_EQ(left.size(), 1u);
    // The centre has moved the fire date on to T+172860, which is later than the clock's T+86461.
    EXPECT_GT(left[0]->fireDate->timeIntervalSince1970(), RunLoop::main().now());

    LocalNotificationCenter::shared()->cancelAllLocalNotifications();
    // Two more days cross T+172860, so an unchanged count shows that the cancellation took effect.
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

    RunLoop::main().runUntilIdle();
    // Nothing is due: the daily one was moved on to its next time, and the single one was dropped.
    EXPECT_EQ(center->deliverDue(), 0);
    auto left = center->scheduledLocalNotifications();
    ASSERT_EQ(left.size(), 1u);
    // now - 3600 + 86400 is now + 82800: the old fire date plus one day, so the time of day is
    // kept.
    EXPECT_DOUBLE_EQ(left[0]->fireDate->timeIntervalSince1970(), RunLoop::main().now() - 3600 + 86400);
    // Stops at 82799, one second short; the next advance of 2 goes to 82801 and brings the
    // delivery.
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
    // The centre has not been started again, so nothing is delivered while the clock goes 70
    // seconds past the due time.
    RunLoop::main().advance(100);
    // start() reads the store and hands the overdue notification back in the launch options
    // instead of calling the delegate; doing both would report it twice.
    Json options = LocalNotificationCenter::shared()->start();
    ASSERT_TRUE(options.contains(UIApplicationLaunchOptionsLocalNotificationKey));
    EXPECT_EQ(options[UIApplicationLaunchOptionsLocalNotificationKey]["alertBody"], "once");
    EXPECT_TRUE(app->local.empty());
    // A second launch must find nothing: the notification handed out has left the store too, or
    // the next launch would report it again.
    LocalNotificationCenter::shared()->resetForTests();
    EXPECT_EQ(LocalNotificationCenter::shared()->start(), Json::object());
    EXPECT_TRUE(LocalNotificationCenter::shared()->scheduledLocalNotifications().empty());
}

// A damaged store: a notification with a field of another type than the store writes (or a
// fire date that is no time) is set aside with the file, and logged; the whole ones stay
// scheduled and come due. Nothing throws, at start or later.
TEST_F(NotificationTest, ADamagedStoreIsSetAsideAndItsWholeNotificationsStay) {
    std::vector<std::string> log;
    NSLogSetSink([&](const std::string& line) { log.push_back(line); });
    const std::string store = NSLibraryDirectory() + "/LocalNotifications.json";
    const double due = RunLoop::main().now() + 100;
    const Json whole = {{"fireDate", due}, {"alertBody", "whole"}, {"repeatInterval", 16}, {"userInfo", {{"autoSpeak", "09:00"}}}};
    // Counts the files set aside since the last call: it deletes what it counts, so the loop below
    // can expect exactly 1 and then 0.
    const auto setAside = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(NSLibraryDirectory()))
            if (e.path().filename().string().rfind("LocalNotifications.json.damaged-", 0) == 0) {
                std::filesystem::remove(e.path());
                ++n;
            }
        return n;
    };
    // Each row spoils one field by type or by range. 16.5 is no whole number, 4294967296 is 2^32
    // and would become 0 if cut to 32 bits, and 1e300 fits no built-in integer type.
    struct Case {
        const char* field;
        Json value;
    } cases[] = {{"repeatInterval", "x"},           {"repeatInterval", 16.5},       {"applicationIconBadgeNumber", 1e300},
                 {"applicationIconBadgeNumber", 4294967296LL}, {"applicationIconBadgeNumber", "3"}, {"alertBody", 5},
                 {"alertAction", nullptr},          {"soundName", Json::array()},  {"timeZone", 8},
                 {"userInfo", "x"},                 {"fireDate", "soon"},          {"fireDate", nullptr},
                 {"fireDate", -1e12},               {"fireDate", 1e300}};
    for (const Case& c : cases) {
        // The spoiled notification is otherwise well formed, so the row's field alone decides; it
        // stands before the whole one, so reading has to go on past it.
        Json bad = {{"fireDate", due}, {"alertBody", "bad"}};
        bad[c.field] = c.value;
        ASSERT_TRUE(writeFileAtomically(store, JSONWrite(Json::array({bad, whole}))));
        auto center = LocalNotificationCenter::shared();
        center->resetForTests();
        log.clear();
        EXPECT_NO_THROW(center->start()) << c.field << " " << c.value;
        const auto left = center->scheduledLocalNotifications();
        ASSERT_EQ(left.size(), 1u) << c.field << " " << c.value;
        EXPECT_EQ(left[0]->alertBody, "whole");
        EXPECT_EQ(setAside(), 1) << c.field << " " << c.value;
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log[0].find("damaged"), std::string::npos) << log[0];
        // The store now holds the whole one only, and is read without complaint.
        center->resetForTests();
        EXPECT_EQ(center->scheduledLocalNotifications().size(), 1u);
        EXPECT_EQ(setAside(), 0);
    }
    LocalNotificationCenter::shared()->resetForTests();
    // The clock has stood still since due was computed, so nothing is overdue yet and the options
    // are empty.
    EXPECT_EQ(LocalNotificationCenter::shared()->start(), Json::object());
    // The clock lands on due exactly, which already counts as due.
    RunLoop::main().advance(100);
    ASSERT_EQ(app->local.size(), 1u);
    EXPECT_EQ(app->local[0]["alertBody"], "whole");

    // A store that is no list at all: set aside, nothing scheduled.
    ASSERT_TRUE(writeFileAtomically(store, R"({"fireDate": 1})"));
    LocalNotificationCenter::shared()->resetForTests();
    EXPECT_EQ(LocalNotificationCenter::shared()->start(), Json::object());
    EXPECT_TRUE(LocalNotificationCenter::shared()->scheduledLocalNotifications().empty());
    EXPECT_EQ(setAside(), 1);
    NSLogSetSink({});
}

TEST_F(NotificationTest, PushRegistrationAnswersAfterAMomentAndPayloadsReachTheDelegate) {
    auto push = PushCenter::shared();
    push->setRegistrationFailure(3010, "simulator");
    push->registerForRemoteNotificationTypes(7);
    EXPECT_EQ(app->failCode, 0);
    RunLoop::main().advance(1);
    EXPECT_EQ(app->failCode, 3010);
    push->clearRegistrationFailure();
    push->registerForRemoteNotificationTypes(7);
    RunLoop::main().advance(1);
    EXPECT_EQ(app->token.size(), 16u);

    EXPECT_TRUE(push->deliverRemoteNotificationText(R"({"aps":{"alert":"降温"}})"));
    // Text that is no JSON is refused with false and does not reach the delegate, so the count
    // below stays 1.
    EXPECT_FALSE(push->deliverRemoteNotificationText("not json"));
    ASSERT_EQ(app->remote.size(), 1u);
    EXPECT_EQ(app->remote[0]["aps"]["alert"], "降温");
}

// A launch in a home that kept its token gets it at the next pass, not after the delay a new
// token takes: the start screen waits for it.
TEST_F(NotificationTest, ATokenKeptFromAnEarlierLaunchComesAtOnce) {
    auto push = PushCenter::shared();
    push->setDeviceToken("");
    push->registerForRemoteNotificationTypes(7);
    // Half the delay is too short; with the full delay added, 1.5 times the delay has passed and
    // the token must be there.
    RunLoop::main().advance(PushCenter::kRegistrationDelay / 2);
    EXPECT_TRUE(app->token.empty()) << "a new token takes the delay";
    RunLoop::main().advance(PushCenter::kRegistrationDelay);
    const std::string first = app->token;
    ASSERT_EQ(first.size(), 16u);

    push->setDeviceToken(""); // the next launch: the process knows no token yet
    app->token.clear();
    push->registerForRemoteNotificationTypes(7);
    // runUntilIdle does not move the manual clock, so a token that arrives here took no delay;
    // equality with first shows that it is the kept one and not a new one.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(app->token, first);
}

} // namespace
