// Alerts and action sheets: their own windows, queueing, answers by index.
#include "UIFixture.h"
#include "HeadlessDriver.h"
#include "UIActionSheet.h"

namespace {

// Shows alerts and an action sheet, answers them by taps or by calls from code, and checks what
// their delegate is told. Each callback appends a tagged title and button index to one shared log,
// so comparing that log with an expected list checks the order of the callbacks as well as their
// values.
struct Answers : NSObject, UIAlertViewDelegate, UIActionSheetDelegate {
    std::vector<std::pair<std::string, long>> log;
    void alertView_clickedButtonAtIndex(UIAlertView* a, long i) override { log.push_back({"click " + a->title(), i}); }
    void alertView_didDismissWithButtonIndex(UIAlertView* a, long i) override { log.push_back({"gone " + a->title(), i}); }
    void actionSheet_clickedButtonAtIndex(UIActionSheet* s, long i) override { log.push_back({"sheet " + s->title(), i}); }
};

class PanelTest : public UIFixture {
protected:
    void TearDown() override {
        // The alerts are reached through static functions, not through the fixture, so one left
        // open by a failed test could still be there for the next.
        UIAlertView::resetForTests();
        UIFixture::TearDown();
    }
    static CGPoint centreOf(const Ref<UIView>& v) {
        CGRect r = HeadlessDriver::visibleScreenRect(v.get());
        return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    }
};

TEST_F(PanelTest, AlertsQueueAndAnswerByIndexOneAtATime) {
    auto answers = make<Answers>();
    auto first = make<UIAlertView>("第一", "消息", answers, "取消", std::vector<std::string>{"确定"});
    auto second = make<UIAlertView>("第二", "", answers, "好", std::vector<std::string>{});
    EXPECT_EQ(first->cancelButtonIndex(), 0);
    // The cancel button takes index 0 and pushes the other titles up by one, which is why the tap
    // on 确定 below is logged as 1.
    EXPECT_EQ(first->firstOtherButtonIndex(), 1);
    first->show();
    second->show();
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    // The alert sits in a window above the client's and takes the taps there.
    auto windows = UIApplication::sharedApplication()->windows();
    ASSERT_GE(windows.size(), 2u);
    EXPECT_EQ(windows.back()->windowLevel(), UIWindowLevelAlert);
    // A point near the screen's corner must also land in the alert's window, so touches beside the
    // buttons do not reach the client.
    EXPECT_EQ(UIApplication::sharedApplication()->hitTestScreen({5, 5})->window(), windows.back().get());

    tap(centreOf(HeadlessDriver::findViewWithText("确定")));
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    second->clickButtonAtIndex(0);
    EXPECT_FALSE(UIAlertView::visibleAlert());
    // Each alert reports the click before it reports being gone, and the first alert's pair is
    // complete before the second's begins.
    std::vector<std::pair<std::string, long>> expected{{"click 第一", 1}, {"gone 第一", 1}, {"click 第二", 0}, {"gone 第二", 0}};
    EXPECT_EQ(answers->log, expected);
    EXPECT_EQ(UIApplication::sharedApplication()->windows().size(), 1u);
}

TEST_F(PanelTest, ProgrammaticDismissSkipsClickedAndIsHarmlessOnceClosed) {
    auto answers = make<Answers>();
    auto alert = make<UIAlertView>("提示", "添加收藏成功!", answers, "确定");
    auto queued = make<UIAlertView>("排队", "", answers, "确定");
    alert->show();
    queued->show();
    queued->dismissWithClickedButtonIndex_animated(0, true); // leaves the queue unseen
    alert->clickButtonAtIndex(0);
    alert->dismissWithClickedButtonIndex_animated(0, true); // already closed: nothing
    // The queued alert was never seen, yet its dismissal is still reported, without a click. The
    // last call adds no fourth entry.
    std::vector<std::pair<std::string, long>> expected{{"gone 排队", 0}, {"click 提示", 0}, {"gone 提示", 0}};
    EXPECT_EQ(answers->log, expected);
    EXPECT_TRUE(UIAlertView::pendingAlerts().empty());
}

TEST_F(PanelTest, ActionSheetPutsCancelLastAndReportsTappedIndex) {
    auto answers = make<Answers>();
    auto sheet = make<UIActionSheet>("分享", answers, "取消", "", std::vector<std::string>{"微博", "短信"});
    // The two titles take 0 and 1 and the empty string adds no button, so cancel gets 2.
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    sheet->showInView(window);
    // The tap is aimed at where the button is at that moment, so time is moved on first.
    RunLoop::main().advance(0.5);
    EXPECT_TRUE(sheet->isVisible());
    tap(centreOf(HeadlessDriver::findViewWithText("短信")));
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(answers->log.size(), 1u);
    EXPECT_EQ(answers->log[0], (std::pair<std::string, long>{"sheet 分享", 1}));
}

} // namespace
