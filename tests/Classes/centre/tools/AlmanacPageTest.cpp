// The almanac day page: its texts are the engine's, swipes move a day within the bounds by
// the civil date, the chooser jumps to a date, and a clock outside the engine's years leaves
// the page empty after one alert.
#include "ToolsFixture.h"

namespace {

class AlmanacPageTest : public ToolsTest {
protected:
    Ref<huangliViewController> openPage() {
        auto page = make<huangliViewController>();
        push(page);
        page->setTitle("中国黄历");
        RunLoop::main().runUntilIdle();
        return page;
    }
    static std::vector<std::string> labels(const Ref<huangliViewController>& p) {
        return {p->m_dateAndWeek()->text(), p->m_day()->text(),         p->m_chineseDate()->text(), p->m_ganzhiDate()->text(),
                p->m_dayYi()->text(),       p->m_dayJi()->text(),       p->m_dayChong()->text(),    p->m_zhishen()->text(),
                p->m_pengZuBaiJi()->text(), p->m_xingxiu()->text(),     p->m_taishen()->text()};
    }
    static std::vector<std::string> engineTexts(const NSDate& d) {
        LunarDB e;
        e.setSolarDate(d);
        return {e.SolorDateString() + " " + e.SolorWeekDayString(), e.SolorDayString(), e.ChineseDateString(), e.GanZhiDateString(),
                e.GetDayYi(), e.GetDayJi(), e.GetShengxiaoChong(), e.GetDayRijian(), e.GetPengZuBaiJi(), e.ChineseConstellation(),
                e.GetTaiSheng()};
    }
};

TEST_F(AlmanacPageTest, ShowsTheEnginesTextsOfTodayAndOfAnyDate) {
    auto page = openPage();
    EXPECT_TRUE(menuHidden());
    EXPECT_EQ(page->m_currentDate(), NSDate::date());
    EXPECT_EQ(labels(page), engineTexts(NSDate::date()));

    page->updateView(china(2013, 5, 1, 9));
    EXPECT_EQ(page->m_dateAndWeek()->text(), "2013年5月 星期三");
    EXPECT_EQ(page->m_day()->text(), "1");
    EXPECT_EQ(labels(page), engineTexts(china(2013, 5, 1, 9)));
    page->updateView(china(2013, 2, 10, 7, 30));
    EXPECT_EQ(page->m_chineseDate()->text(), "农历正月初一");

    // Today comes back with the current time of day.
    clock.advance(3600);
    page->todayAction();
    EXPECT_EQ(page->m_currentDate(), NSDate::date());
    EXPECT_EQ(labels(page), engineTexts(NSDate::date()));

    // Leaving restores the bottom menu.
    Weak<huangliViewController> weak = page;
    page->backAction();
    page.reset();
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(menuHidden());
}

TEST_F(AlmanacPageTest, SwipesMoveADayAndStopAtTheFirstAndLastDays) {
    auto page = openPage();
    const std::optional<NSDate> none;
    struct Case {
        NSDate from;
        UISwipeGestureRecognizerDirection direction;
        std::optional<NSDate> to; // none: the swipe does nothing
    } cases[] = {
        {china(2013, 5, 1, 10), UISwipeGestureRecognizerDirectionRight, china(2013, 4, 30, 10)},
        {china(2013, 12, 31, 23, 30), UISwipeGestureRecognizerDirectionLeft, china(2014, 1, 1, 23, 30)},
        {china(2049, 12, 30, 10), UISwipeGestureRecognizerDirectionLeft, china(2049, 12, 31, 10)},
        {china(2049, 12, 31, 10), UISwipeGestureRecognizerDirectionLeft, none},
        {china(1900, 2, 1, 10), UISwipeGestureRecognizerDirectionRight, china(1900, 1, 31, 10)},
        {china(1900, 1, 31, 10), UISwipeGestureRecognizerDirectionRight, none},
    };
    for (const Case& c : cases) {
        page->updateView(c.from);
        ASSERT_EQ(page->m_currentDate(), c.from);
        page->swipe(c.direction);
        const NSDate expected = c.to.value_or(c.from);
        EXPECT_EQ(page->m_currentDate(), expected) << c.from.description();
        EXPECT_EQ(labels(page), engineTexts(expected)) << c.from.description();
    }
    EXPECT_TRUE(panels.alerts.empty());

    // A finger's swipe across the page goes the same way.
    page->updateView(china(2013, 5, 1, 10));
    UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, {60, 300});
    for (int i = 1; i <= 4; ++i) {
        clock.advance(0.03);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseMoved, {60.0 + 50 * i, 300});
    }
    UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, {260, 300});
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(page->m_currentDate(), china(2013, 4, 30, 10));
}

TEST_F(AlmanacPageTest, TheDateBlockOpensTheChooserWithinItsBoundsAndConfirmShowsThePick) {
    auto page = openPage();
    page->updateView(china(2013, 5, 1, 10));
    tapAt(page->view()->convertPointToScreen(CGPointMake(160, 250))); // an almanac row: nothing
    EXPECT_FALSE(shownPicker());
    tapAt(page->view()->convertPointToScreen(CGPointMake(45, 25))); // inside the date block
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    slide();
    // The panel rests below the status bar, which stays readable.
    EXPECT_EQ(picker->convertPointToScreen(CGPointZero).y, 20);
    auto wheel = picker->datePicker();
    EXPECT_EQ(wheel->date(), china(2013, 5, 1, 10));
    EXPECT_EQ(wheel->minimumDate(), china(1900, 1, 31));
    EXPECT_EQ(wheel->maximumDate(), china(2049, 12, 31));
    EXPECT_EQ(wheel->frame().size.height, 216);
    EXPECT_EQ(picker->confirmButton()->frame().origin.y, 226);
    wheel->setDate(china(2060, 1, 1));
    EXPECT_EQ(wheel->date(), china(2049, 12, 31));
    wheel->setDate(china(1899, 6, 1));
    EXPECT_EQ(wheel->date(), china(1900, 1, 31));

    // Taps beside the chooser do nothing; "确定" shows the picked day and the dialog goes.
    tapAt({160, 470});
    EXPECT_TRUE(shownPicker());
    wheel->setDate(china(2030, 7, 19));
    tapView(picker->confirmButton());
    EXPECT_EQ(page->m_currentDate(), china(2030, 7, 19));
    EXPECT_EQ(labels(page), engineTexts(china(2030, 7, 19)));
    Weak<datePickView> gone = picker;
    picker.reset();
    wheel.reset();
    slide();
    slide();
    EXPECT_FALSE(JIXDialog::maskWindow());
    EXPECT_TRUE(gone.expired());
}

TEST_F(AlmanacPageTest, TheChoosersWheelsTurnUnderTheFingerAndTheMouseWheel) {
    auto page = openPage();
    page->updateView(china(2013, 5, 1, 10));
    page->pickDate();
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    slide();
    auto wheel = picker->datePicker();
    EXPECT_EQ(wheel->units(), (std::vector<std::string>{"year", "month", "day"}));
    dragWheel(wheel, "day", 2);
    EXPECT_EQ(wheel->wheelText("day"), "3日");
    turnWheel(wheel, "month", -1); // towards the person: the next month
    EXPECT_EQ(wheel->date(), china(2013, 6, 3, 10));
    EXPECT_EQ(page->m_currentDate(), china(2013, 5, 1, 10)); // only "确定" shows it
    tapView(picker->confirmButton());
    EXPECT_EQ(page->m_currentDate(), china(2013, 6, 3, 10));
    EXPECT_EQ(labels(page), engineTexts(china(2013, 6, 3, 10)));
    slide();
    slide();
}

TEST_F(AlmanacPageTest, AClockPastTheLastYearShowsOneAlertAndEmptyLabelsUntilADateIsPicked) {
    setNow(2050, 1, 2);
    auto page = openPage();
    EXPECT_EQ(alertMessages(panels), std::vector<std::string>{"超出可转换的日期！"});
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].title, "晴屿");
    EXPECT_EQ(panels.alerts[0].cancel, "确定");
    EXPECT_FALSE(page->m_currentDate());
    for (const std::string& text : labels(page)) EXPECT_EQ(text, "");
    page->swipe(UISwipeGestureRecognizerDirectionLeft);
    page->todayAction(); // refused again: the labels stay empty
    EXPECT_EQ(panels.alerts.size(), 2u);
    EXPECT_FALSE(page->m_currentDate());

    // The chooser opens on its last day; confirming it shows that day.
    page->pickDate();
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->datePicker()->date(), china(2049, 12, 31));
    picker->buttonPressed();
    EXPECT_EQ(page->m_currentDate(), china(2049, 12, 31));
    EXPECT_EQ(labels(page), engineTexts(china(2049, 12, 31)));

    // A refused date after a shown one keeps the shown one.
    page->updateView(china(2050, 3, 1));
    EXPECT_EQ(page->m_currentDate(), china(2049, 12, 31));
    EXPECT_EQ(labels(page), engineTexts(china(2049, 12, 31)));
    slide();
}

} // namespace
