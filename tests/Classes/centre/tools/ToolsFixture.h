#pragma once
// The screens of the app-centre tab on the home screen's navigation stack: taps of a finger,
// the instants of China time and the almanac texts of an engine set to an instant.
#include "Calendar.h"
#include "CalendarViewController.h"
#include "HomeStackTest.h"
#include "JIXDialog.h"
#include "LunarDB.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "ScreenTaps.h"
#include "ToolViewContoller.h"
#include "UIAlertView.h"
#include "datePickView.h"
#include "huangliViewController.h"

#include <functional>
#include <string>
#include <vector>

class ToolsTest : public HomeStackTest {
protected:
    // The home screen of 福州, with the bottom menu shown.
    ToolsTest() {
        NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord("福州", "福建", "福州"), "crtCity");
        nav->popToRootViewControllerAnimated(false);
        mainVC = make<MainViewController>();
        push(mainVC);
        settle();
    }
    ~ToolsTest() override {
        UIAlertView::resetForTests();
        JIXDialog::maskWindowDismiss();
    }
    static NSDate china(int y, int m, int d, int h = 0, int min = 0) {
        return NSDate::dateWithTimeIntervalSince1970(chinaTimeOf(y, m, d, h, min, 0));
    }
    // Moves the run loop's clock to a China time (timers keep their own times).
    static void setNow(int y, int m, int d, int h = 10, int min = 0) { RunLoop::main().useManualClock(chinaTimeOf(y, m, d, h, min, 0)); }

    void tapAt(CGPoint p) { tapScreenAt(p); }
    void tapView(const Ref<UIView>& v) { tapViewCentre(v); }
    // Lets a sliding dialog finish its move (0.3 s) or its removal (0.3 s after the close).
    void slide() {
        clock.advance(0.4);
        RunLoop::main().runUntilIdle();
    }
    // The date chooser on screen, if any.
    static Ref<datePickView> shownPicker() {
        auto window = JIXDialog::maskWindow();
        if (!window) return nullptr;
        for (const auto& dialog : window->subviews())
            for (const auto& content : dialog->subviews())
                if (auto picker = std::dynamic_pointer_cast<datePickView>(content)) return picker;
        return nullptr;
    }

    // A person's hand on the chooser's wheels: a slow drag of a unit's wheel by rows (up shows
    // later rows), the mouse wheel over a unit's wheel; each time until the wheels rest.
    void dragWheel(const Ref<UIDatePicker>& picker, const std::string& unit, double rows) {
        CGRect r = picker->rectForUnit(unit);
        CGPoint from = picker->convertPointToScreen(CGPointMake(CGRectGetMidX(r), UIDatePicker::kHeight / 2));
        CGPoint to{from.x, from.y - rows * UIDatePicker::kRowHeight};
        auto app = UIApplication::sharedApplication();
        app->sendTouch(UITouchPhaseBegan, from);
        for (int i = 1; i <= 10; ++i) {
            clock.advance(0.05);
            app->sendTouch(UITouchPhaseMoved, {from.x, from.y + (to.y - from.y) * i / 10});
        }
        clock.advance(0.3); // held still: no flick
        app->sendTouch(UITouchPhaseEnded, to);
        restWheels(picker);
    }
    void turnWheel(const Ref<UIDatePicker>& picker, const std::string& unit, double notches) {
        CGRect r = picker->rectForUnit(unit);
        ASSERT_TRUE(UIApplication::sharedApplication()->sendWheel(
            picker->convertPointToScreen(CGPointMake(CGRectGetMidX(r), UIDatePicker::kHeight / 2)), notches));
        restWheels(picker);
    }
    void restWheels(const Ref<UIDatePicker>& picker) {
        for (int i = 0; i < 100 && picker->isTurning(); ++i) clock.advance(0.05);
        RunLoop::main().runUntilIdle();
    }

    // The seven almanac entries of an engine set to the instant, in the dialog's order.
    static std::vector<std::string> entriesOf(const NSDate& d) {
        LunarDB e;
        e.setSolarDate(d);
        return {e.GetDayYi(), e.GetDayJi(), e.GetShengxiaoChong(), e.GetDayRijian(), e.GetPengZuBaiJi(), e.ChineseConstellation(),
                e.GetTaiSheng()};
    }
    static std::vector<std::string> alertMessages(const PanelRecorder& p) {
        std::vector<std::string> m;
        for (const auto& a : p.alerts) m.push_back(a.message);
        return m;
    }

    // The tools page by the menu's tab 2.
    Ref<ToolViewContoller> openTools() {
        mainVC->didSelectMenuItem_withIndex(MenuViewController::sharedMenuVC().get(), 2);
        settle();
        return std::dynamic_pointer_cast<ToolViewContoller>(top());
    }
};
