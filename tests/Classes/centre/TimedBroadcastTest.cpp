// The timed-broadcast screen: the stored list and its damaged forms, the daily notifications
// it schedules, the time picker, and the voice-pack row.
#include "CentreFixture.h"

#include "ScreenTaps.h"
#include "UIScreen.h"
#include "UIStringDrawing.h"
#include "timingSpeak.h"

namespace {

// Opens the broadcast screen through the settings table and compares three results of each action:
// the list stored under "timingSpeak", the scheduled local notifications, and what the table or
// picker shows. The list holds four strings, an on/off flag and then three times, where "关闭" marks
// an unused slot. A test that needs a particular list calls store() before openBroadcast(), and
// one that opens the screen twice dismisses the first and advances the clock in between. Expected
// dates are worked out from 10:00 on 15 July 2026.
class TimedBroadcastTest : public CentreTest {
protected:
    // Settings are opened only on the first call, so a test can come back to the broadcast screen
    // from the same settings page. ASSERT macros need a void function, so a wrong screen is
    // recorded with EXPECT and handed back as null.
    Ref<timingSpeak> openBroadcast() {
        if (!settings) openSettings();
        tapRow(1, 0);
        auto screen = std::dynamic_pointer_cast<timingSpeak>(presented());
        EXPECT_TRUE(screen);
        return screen;
    }
    static void store(const Json& list) { NSUserDefaults::standardUserDefaults()->setObject_forKey(list, "timingSpeak"); }
    static Json stored() { return NSUserDefaults::standardUserDefaults()->objectForKey("timingSpeak"); }
    static std::vector<Ref<UILocalNotification>> scheduled() {
        return LocalNotificationCenter::shared()->scheduledLocalNotifications();
    }
    // A row of the broadcast table, tapped as a person does.
    void tapBroadcastRow(const Ref<timingSpeak>& screen, long section, long row) {
        tapTableRow(screen->tableView(), section, row);
    }
    // Looks only at the direct subviews of the first row's content view and gives null when the
    // row has no cell or holds no switch.
    Ref<UISwitch> broadcastSwitch(const Ref<timingSpeak>& screen) {
        auto cell = screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0));
        // The empty vector gives the loop no turns when there is no cell, which leads to the null
        // return.
        for (const auto& v : cell ? cell->contentView()->subviews() : std::vector<Ref<UIView>>{})
            if (auto sw = std::dynamic_pointer_cast<UISwitch>(v)) return sw;
        return nullptr;
    }
    // A person turning the picker's wheels to these rows (the last move tells the screen).
    static void turn(const Ref<timingSpeak>& screen, const std::vector<std::pair<long, long>>& rowsByComponent) {
        auto picker = screen->pickerView();
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(picker);
        for (const auto& [component, row] : rowsByComponent) {
            // Each pair is moved and then reported by hand, as UIKit calls the delegate for a
            // person's moves and not for moves made in code. The wheel goes first so that the
            // callback finds the picker already at its new row.
            picker->selectRow_inComponent_animated(row, component, false);
            screen->pickerView_didSelectRow_inComponent(picker.get(), row, component);
        }
    }
};

TEST(TimedBroadcastList, DamagedStoredListsReadSafely) {
    TestHome home;
    using List = std::vector<std::string>;
    // Off, one time ready at 09:00, and two unused slots.
    const List defaults{"0", "09:00", "关闭", "关闭"};
    // A value that is no list, an empty list or a list with a non-string gives the full defaults.
    // A list of strings is mended slot by slot: missing slots become "关闭", extra ones are dropped,
    // and a time must be exactly HH:MM from 00:00 to 23:59. So "24:00", "7:45" and "12:60" each
    // turn into "关闭" while the flag "1" stays.
    const struct {
        const char* what;
        Json stored;
        List expected;
    } cases[] = {
        {"nothing", nullptr, defaults},
        {"not a list", "1,09:00", defaults},
        {"an empty list", Json::array(), defaults},
        {"a number in it", Json::array({1, "09:00", "关闭", "关闭"}), defaults},
        {"a shorter list", Json::array({"1", "07:30"}), {"1", "07:30", "关闭", "关闭"}},
        {"a longer list", Json::array({"1", "07:30", "08:00", "09:00", "10:00"}), {"1", "07:30", "08:00", "09:00"}},
        {"bad times", Json::array({"1", "24:00", "7:45", "12:60"}), {"1", "关闭", "关闭", "关闭"}},
        {"text around a time", Json::array({"1", " 07:45", "07:45 ", "0a:15"}), {"1", "关闭", "关闭", "关闭"}},
        {"edges", Json::array({"1", "00:00", "23:59", "关闭"}), {"1", "00:00", "23:59", "关闭"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The null case removes the key, so it stands for a first use and not for a stored null.
        if (c.stored.is_null()) NSUserDefaults::standardUserDefaults()->removeObjectForKey("timingSpeak");
        else NSUserDefaults::standardUserDefaults()->setObject_forKey(c.stored, "timingSpeak");
        EXPECT_EQ(timingSpeak::storedList(), c.expected);
    }
}

TEST_F(TimedBroadcastTest, FirstUseIsOffAndLeavingStoresTheDefaultsWithNothingScheduled) {
    auto screen = openBroadcast();
    ASSERT_TRUE(screen);
    // Cells exist only for rows that have been laid out, and broadcastSwitch() needs the first
    // one.
    screen->tableView()->layoutIfNeeded();
    EXPECT_FALSE(screen->showTimes());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 1);
    ASSERT_TRUE(broadcastSwitch(screen));
    EXPECT_FALSE(broadcastSwitch(screen)->isOn());
    int changes = 0;
    auto token = make<NSObject>();
    // The block counts into a local by reference, so the observer has to be removed before the
    // test ends.
    NSNotificationCenter::defaultCenter()->addObserver(token, "autoSpeakChange", [&](const NSNotification&) { ++changes; });
    screen->backButtonEvent();
    clock.advance(1);
    EXPECT_FALSE(presented());
    // Leaving writes the list even though nothing was changed.
    EXPECT_EQ(stored(), Json::array({"0", "09:00", "关闭", "关闭"}));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(scheduled().empty());
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(TimedBroadcastTest, SwitchingOnSchedulesOneDailyNotificationPerTimeAndOffCancelsThem) {
    auto screen = openBroadcast();
    ASSERT_TRUE(screen);
    tapView(broadcastSwitch(screen));
    EXPECT_TRUE(screen->showTimes());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(stored(), Json::array({"1", "09:00", "关闭", "关闭"}));
    auto list = scheduled();
    // The two "关闭" slots schedule nothing.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->userInfo, (Json{{"autoSpeak", "09:00"}}));
    EXPECT_EQ(list[0]->alertBody, "晴屿定时语音播报");
    EXPECT_EQ(list[0]->repeatInterval, NSDayCalendarUnit);
    EXPECT_EQ(list[0]->soundName, UILocalNotificationDefaultSoundName);
    // 09:00 is past at 10:00: the first delivery is tomorrow at 09:00, never at once.
    EXPECT_DOUBLE_EQ(list[0]->fireDate->timeIntervalSince1970(), chinaTimeOf(2026, 7, 16, 9));

    // Two equal times: two notifications at the same moment.
    store(Json::array({"1", "11:30", "11:30", "关闭"}));
    // The old screen is let go and dismissed, and a second passes, so that the next
    // openBroadcast() presents one that takes up the list just stored.
    screen = nullptr;
    presenter->dismissViewControllerAnimated_completion(false, nullptr);
    clock.advance(1);
    screen = openBroadcast();
    screen->saveButtonEvent();
    list = scheduled();
    // Saving replaces what was scheduled: the earlier 09:00 notification is gone, otherwise there
    // would be three.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->fireDate, list[1]->fireDate);
    // 11:30 is still ahead at 10:00, so the first delivery is today.
    EXPECT_DOUBLE_EQ(list[0]->fireDate->timeIntervalSince1970(), chinaTimeOf(2026, 7, 15, 11, 30));

    // Off: every notification is cancelled and the times are kept.
    tapView(broadcastSwitch(screen));
    EXPECT_TRUE(scheduled().empty());
    EXPECT_EQ(stored(), Json::array({"0", "11:30", "11:30", "关闭"}));
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
    // On again: scheduled again.
    tapView(broadcastSwitch(screen));
    EXPECT_EQ(scheduled().size(), 2u);
}

// The times end before their rows' disclosure arrows and the switch keeps clear of its row's
// right edge, under both system looks.
TEST_F(TimedBroadcastTest, TimesAndSwitchKeepClearOfTheArrowsAndTheRowEdge) {
    store(Json::array({"1", "07:45", "23:59", "关闭"}));
    auto device = UIDevice::currentDevice();
    // The version is read before the loop changes it and put back by the destructor, also when an
    // ASSERT leaves the test early.
    struct Restore {
        std::string version = UIDevice::currentDevice()->systemVersion();
        ~Restore() { UIDevice::currentDevice()->setSystemVersion(version); }
    } restore;
    for (const char* v : {"6.1", "7.0"}) {
        SCOPED_TRACE(v);
        // Set before the screen is opened, so that its rows are built for this system look.
        device->setSystemVersion(v);
        auto screen = openBroadcast();
        ASSERT_TRUE(screen);
        auto table = screen->tableView();
        table->layoutIfNeeded();
        for (long row = 1; row <= 3; ++row) {
            auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(row, 0));
            ASSERT_TRUE(cell);
            cell->layoutIfNeeded();
            // The arrow lies right of the content view; the time's label ends inside it.
            auto content = cell->contentView();
            const CGRect room = content->bounds();
            // The time label is recognised by its right alignment. Counting it makes a row without
            // such a label fail instead of skipping both width checks.
            int values = 0;
            for (const auto& sub : content->subviews())
                if (auto label = std::dynamic_pointer_cast<UILabel>(sub); label && label->textAlignment() == NSTextAlignmentRight) {
                    ++values;
                    EXPECT_LE(label->frame().origin.x + label->frame().size.width, room.size.width - 4) << label->text();
                    // The label must also be as wide as its text, or it could clear the arrow
                    // merely by cutting the time short.
                    EXPECT_GE(label->frame().size.width, sizeWithFont(label->text(), label->font().get()).width);
                }
            EXPECT_EQ(values, 1) << row;
        }
        auto sw = broadcastSwitch(screen);
        ASSERT_TRUE(sw);
        auto first = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0));
        // The switch's frame is relative to its own parent, so it is converted to the row's
        // coordinates before the edges are compared.
        const CGRect swInRow = sw->convertRect_toView(sw->bounds(), first.get());
        EXPECT_LE(swInRow.origin.x + swInRow.size.width, first->bounds().size.width - 8);
        screen->backButtonEvent();
        clock.advance(1);
        RunLoop::main().runUntilIdle();
    }
}

TEST_F(TimedBroadcastTest, ThePickerShowsAndSetsTheRowsTime) {
    store(Json::array({"1", "07:45", "关闭", "关闭"}));
    auto screen = openBroadcast();
    ASSERT_TRUE(screen);

    // A set time: three columns at its hour and minute.
    tapBroadcastRow(screen, 0, 1);
    auto picker = screen->pickerView();
    ASSERT_TRUE(picker);
    EXPECT_EQ(screen->selectRow(), 1);
    EXPECT_EQ(picker->numberOfComponents(), 3);
    // Column 0 is the on/off choice: row 0 is "开启" and row 1 "关闭". In the other two columns the
    // row number is the hour or minute itself, so 07:45 selects rows 7 and 45.
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_EQ(picker->selectedRowInComponent(1), 7);
    EXPECT_EQ(picker->selectedRowInComponent(2), 45);
    EXPECT_EQ(picker->numberOfRowsInComponent(1), 24);
    EXPECT_EQ(picker->numberOfRowsInComponent(2), 60);
    turn(screen, {{1, 10}, {2, 5}});
    EXPECT_EQ(screen->list()[1], "10:05");
    // Turning a wheel stores the list at once, with the hour and minute padded to two digits.
    EXPECT_EQ(stored(), Json::array({"1", "10:05", "关闭", "关闭"}));

    // The picker covers the screen: a tap outside it closes it.
    tapAt(CGPointMake(160, 100));
    EXPECT_FALSE(screen->pickerView());
    EXPECT_FALSE(screen->pickerBackground()->superview());

    // "关闭": one column; "开启" again starts at 00:00.
    tapBroadcastRow(screen, 0, 2);
    EXPECT_EQ(screen->selectRow(), 2);
    // The earlier picker was closed by the outside tap, so the new one has to be fetched.
    picker = screen->pickerView();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->numberOfComponents(), 1);
    EXPECT_EQ(picker->selectedRowInComponent(0), 1);
    turn(screen, {{0, 0}});
    EXPECT_EQ(picker->numberOfComponents(), 3);
    EXPECT_EQ(screen->list()[2], "00:00");
    turn(screen, {{0, 1}});
    EXPECT_EQ(picker->numberOfComponents(), 1);
    EXPECT_EQ(screen->list()[2], "关闭");
    // Only the 10:05 of row 1 is left, as row 2 is back to "关闭".
    EXPECT_EQ(scheduled().size(), 1u);
    // Switching off closes the picker too.
    auto off = make<UISwitch>();
    screen->switchChange(off.get());
    EXPECT_FALSE(screen->pickerView());
    EXPECT_TRUE(scheduled().empty());
}

TEST_F(TimedBroadcastTest, VoicePackRowChecksTheServiceUnlessADownloadRuns) {
    auto screen = openBroadcast();
    ASSERT_TRUE(screen);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json("1"), "yuyinVersion");
    // The reply comes late, so the overlay is seen before it arrives.
    service->delayNextReplies(0.3, 1, "yuyin");
    tapBroadcastRow(screen, 1, 0);
    EXPECT_TRUE(overlayShown(screen));
    ASSERT_TRUE(waitForIdle());
    EXPECT_FALSE(overlayShown(screen));
    EXPECT_EQ(service->requestCount("yuyin"), 1);
    auto none = UIAlertView::visibleAlert();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->message(), "暂无新语音包！");
    none->clickButtonAtIndex(0);

    // While a download runs: the message and no request.
    auto downloader = DownLoadingViewController::shareDownLoadingVC();
    auto pack = make<yuyinModel>();
    pack->setFile_URL(service->fileServerBase() + "/yuyin/yy_ios.zip");
    pack->setVersion("2");
    downloader->setYuyin(pack);
    // Loading the view starts the download, so the pack has to be set before it.
    downloader->viewDidLoad();
    ASSERT_TRUE(downloader->isLoading());
    screen->tableView_didSelectRowAtIndexPath(screen->tableView().get(), NSIndexPath::indexPathForRow_inSection(0, 1));
    EXPECT_EQ(panels.messages, std::vector<std::string>{"语音包正下载中！"});
    EXPECT_FALSE(overlayShown(screen));
    // The downloader is shared, so the test waits for it to finish. The request count is then
    // still the 1 from the first tap.
    ASSERT_TRUE(waitFor([&] { return !downloader->isLoading(); }));
    EXPECT_EQ(service->requestCount("yuyin"), 1);
}

} // namespace
