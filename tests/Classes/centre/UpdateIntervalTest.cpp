// The update interval list: which choice is marked for a stored interval, and what a tap stores.
#include "ClientTestSupport.h"

#include "NSPaths.h"
#include "PropertyList.h"
#include "UDViewController.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "setting.h"

namespace {

// Presents the interval list over an empty root controller and checks that three things agree: the
// value in the shared setting, the "ud" entry of setting.plist and the checkmark among the seven
// rows. The interval is set before show(), since the list picks its marked row from it. The window
// is declared last and released first, so the home and the clock outlast it.
class UpdateIntervalTest : public ::testing::Test {
protected:
    UpdateIntervalTest() {
        UIScreen::configure(480, 1);
        window = make<UIWindow>(UIScreen::mainScreen()->bounds());
        window->makeKeyAndVisible();
    }
    ~UpdateIntervalTest() override {
        // The window goes first; the clock and run loop then finish whatever its screens left
        // pending.
        window.reset();
        clock.advance(1);
        RunLoop::main().runUntilIdle();
    }
    Ref<UDViewController> show() {
        auto root = make<UIViewController>();
        window->setRootViewController(root);
        auto list = make<UDViewController>();
        root->presentViewController_animated_completion(list, false, nullptr);
        return list;
    }
    static UITableViewCellAccessoryType mark(const Ref<UDViewController>& list, long row) {
        auto cell = list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(row, 0));
        // A missing cell returns a type that no test expects, so it fails the comparison.
        return cell ? cell->accessoryType() : UITableViewCellAccessoryDetailDisclosureButton;
    }
    static Json storedFile() {
        return PropertyList::readFile(NSDocumentsDirectory() + "/setting.plist").value_or(Json());
    }

    TestHome home;
    ManualClock clock{chinaTimeOf(2026, 7, 15, 10)};
    Ref<UIWindow> window;
};

TEST_F(UpdateIntervalTest, TheStoredIntervalIsMarkedAndUnknownOnesMarkHalfAnHour) {
    // 900 matches no row and falls back to row 1, the half hour; 3600000 is the "不更新" row.
    const struct {
        int stored;
        long marked;
    } cases[] = {{1800, 1}, {900, 1}, {3600000, 0}, {86400, 6}, {7200, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        setting::sharedSetting()->setUpdateInterval(c.stored);
        auto list = show();
        EXPECT_EQ(list->selectId(), c.marked);
        for (long row = 0; row < 7; ++row)
            EXPECT_EQ(mark(list, row), row == c.marked ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone) << row;
        list->returnHome();
        clock.advance(1);
    }
}

TEST_F(UpdateIntervalTest, ATapStoresTheChoiceAndTheMarkedRowSavesNothing) {
    setting::sharedSetting()->setUpdateInterval(1800);
    auto list = show();
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 7);
    const Json before = storedFile();

    // The marked row: nothing saved, nothing rebuilt.
    auto markedCell = list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(1, 0));
    list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath::indexPathForRow_inSection(1, 0));
    EXPECT_EQ(storedFile(), before);
    // The same cell object shows that the table was not reloaded.
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(1, 0)), markedCell);

    // "不更新" is stored as 3600000 seconds and the mark moves.
    list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath::indexPathForRow_inSection(0, 0));
    EXPECT_EQ(setting::sharedSetting()->updateInterval(), 3600000);
    // The file keeps the number as a string, while the setting returns an integer.
    EXPECT_EQ(storedFile()["ud"], "3600000");
    EXPECT_EQ(mark(list, 0), UITableViewCellAccessoryCheckmark);
    EXPECT_EQ(mark(list, 1), UITableViewCellAccessoryNone);
    list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath::indexPathForRow_inSection(4, 0));
    // Row 4 is six hours: 6 × 3600 = 21600.
    EXPECT_EQ(storedFile()["ud"], "21600");
}

} // namespace
