// The month grid and the calendar screen: first column, day counts and rows, weekend colours,
// the texts under the numbers, the arrows' limits, the chooser, today's highlight, tapped
// days and the almanac dialog.
#include "ToolsFixture.h"

using calendarui::Calendar;
using calendarui::GregorianDate;

namespace {

// Tests of the grid run it alone or inside the pushed calendar screen. Most set a month with
// show() and then read the cells, the heading or the dialog back. The static helpers take the grid
// as an argument, so they serve both setups.
class CalendarTest : public ToolsTest {
protected:
    static Ref<Calendar> grid() { return make<Calendar>(CGRectMake(0, 0, 320, 435)); }
    // Changes just the year and month of the current date, then has resetDate() lay the grid out
    // again. The day stays what it was, so a grid built on the 31st carries day 31 into February;
    // the short month test depends on that.
    static void show(const Ref<Calendar>& c, int year, int month) {
        GregorianDate d = c->m_currentDate();
        d.year = year;
        d.month = static_cast<std::int8_t>(month);
        c->setM_currentDate(d);
        c->resetDate();
    }
    // The comparisons are strict, so a white or grey text is neither greenish nor orangeish. They
    // check the hue and leave the exact shade open.
    static bool greenish(const Ref<UIColor>& c) { return c->green() > c->red() && c->green() > c->blue(); }
    static bool orangeish(const Ref<UIColor>& c) { return c->red() > c->green() && c->green() > c->blue(); }
    static bool white(const Ref<UIColor>& c) { return c->red() == 1 && c->green() == 1 && c->blue() == 1; }
    static int shownYear(const Ref<Calendar>& c) { return c->m_currentDate().year; }
    static int shownMonth(const Ref<Calendar>& c) { return c->m_currentDate().month; }

    // Pushes the screen onto the home stack first and sets the title afterwards, then runs the
    // loop until idle so that the grid exists before a test asks for m_calendar().
    Ref<CalendarViewController> openScreen() {
        auto screen = make<CalendarViewController>();
        push(screen);
        screen->setTitle("日历");
        RunLoop::main().runUntilIdle();
        return screen;
    }
    // The texts of the dialog on screen, in the order they were laid out.
    static std::vector<std::string> dialogTexts() {
        std::vector<std::string> texts;
        auto window = JIXDialog::maskWindow();
        if (!window) return texts;
        // Walks depth first, a view before its subviews, so the position of a text follows the
        // order of the subviews. Tests index into the result, so a label added to the dialog
        // shifts the indexes after it. The std::function lets the lambda call itself.
        std::function<void(const Ref<UIView>&)> walk = [&](const Ref<UIView>& v) {
            if (auto l = std::dynamic_pointer_cast<UILabel>(v)) texts.push_back(l->text());
            for (const auto& s : v->subviews()) walk(s);
        };
        walk(window);
        return texts;
    }
    // Day 1 sits at index 0. There is no bounds check, so the day must lie between 1 and the
    // length of the shown month.
    static Ref<calendarui::CalendarCell> cellOf(const Ref<Calendar>& c, int day) { return c->m_dateArray()[std::size_t(day - 1)]; }
};

class DateRecorder : public calendarui::CalendarDelegate {
public:
    void showselectedDate(const NSDate& d) override { dates.push_back(d); }
    std::vector<NSDate> dates;
};

TEST_F(CalendarTest, May2013LaysOutFromWednesdayInFiveRowsWithColouredWeekends) {
    auto c = grid();
    show(c, 2013, 5);
    // Seven columns share the width of 320, and a row is as high as a column is wide. 1 May 2013
    // is a Wednesday, column 3 with Sunday first. The 31st has index 3 + 30 = 33, so it falls in
    // row 33 / 7 = 4, the fifth.
    const CGFloat s = 320.0 / 7;
    ASSERT_EQ(c->m_dateArray().size(), 31u);
    EXPECT_EQ(c->rowCount(), 5);
    EXPECT_EQ(c->m_dateWords()->text(), "2013年5月");
    EXPECT_DOUBLE_EQ(cellOf(c, 1)->frame().origin.x, 3 * s);
    EXPECT_DOUBLE_EQ(cellOf(c, 1)->frame().origin.y, 0);
    EXPECT_DOUBLE_EQ(cellOf(c, 31)->frame().origin.y, 4 * s);
    EXPECT_DOUBLE_EQ(cellOf(c, 4)->frame().origin.x, 6 * s);
    EXPECT_DOUBLE_EQ(cellOf(c, 5)->frame().origin.x, 0);
    // The 4th is a Saturday and green, the 5th a Sunday and orange, the 6th a Monday and white.
    // The almanac text of the Saturday takes the weekend colour too.
    EXPECT_TRUE(greenish(cellOf(c, 4)->m_dateText()->textColor()));
    EXPECT_TRUE(greenish(cellOf(c, 4)->m_almanacText()->textColor()));
    EXPECT_TRUE(orangeish(cellOf(c, 5)->m_dateText()->textColor()));
    EXPECT_TRUE(white(cellOf(c, 6)->m_dateText()->textColor()));
    EXPECT_EQ(cellOf(c, 4)->m_dateText()->text(), " 4");
    EXPECT_EQ(cellOf(c, 4)->m_month(), 5);
    EXPECT_EQ(cellOf(c, 4)->m_year(), 2013);

    // Day counts of February; six rows when a 31-day month starts on a Saturday (June 2013 has
    // 30 days from Saturday: six rows too).
    struct Case {
        int year, month;
        std::size_t days;
        // Rows are the empty leading columns plus the days, divided by 7 and rounded up. February
        // 2015 starts on a Sunday: 0 + 28 gives 4 rows. March 2013 starts on a Friday: 5 + 31 = 36
        // gives 6. February 2000 has 29 days because 2000 is divisible by 400.
        int rows;
    } months[] = {{2000, 2, 29, 5}, {2013, 2, 28, 5}, {2015, 2, 28, 4}, {2013, 6, 30, 6}, {2013, 3, 31, 6}};
    for (const Case& m : months) {
        show(c, m.year, m.month);
        EXPECT_EQ(c->m_dateArray().size(), m.days) << m.year << "-" << m.month;
        EXPECT_EQ(c->rowCount(), m.rows) << m.year << "-" << m.month;
    }
}

TEST_F(CalendarTest, TextsUnderTheNumbersAreTermsOrLunarDaysWithTheMonthOnItsFirstDay) {
    struct Case {
        const char* ymd;
        const char* text;
    } cases[] = {
        {"2013-2- 4", "立春"}, {"2013-2-10", "正月"}, {"2020-5-23", "闰四月"}, {"2012-5-20", "小满"},
        {"2014-1- 1", "腊月"}, {"2013-5- 2", "廿三"}, {"2013-12-3", "十一月"},
    };
    // The day may be padded with a space, as in the cells' own labels, or not, as in "2013-12-3".
    // A solar term such as 立春 takes the place of the lunar day, and the first day of a leap month
    // carries 闰 before the month.
    for (const Case& c : cases) EXPECT_EQ(Calendar::getChineseDay(c.ymd), c.text) << c.ymd;
    // A day the month does not have and a text that is no date both give an empty string.
    EXPECT_EQ(Calendar::getChineseDay("2013-2-30"), "");
    EXPECT_EQ(Calendar::getChineseDay("garbage"), "");

    auto c = grid();
    show(c, 2013, 2);
    EXPECT_EQ(cellOf(c, 4)->m_almanacText()->text(), "立春");
    EXPECT_EQ(cellOf(c, 10)->m_almanacText()->text(), "正月");
}

TEST_F(CalendarTest, ArrowsStopAtTheFirstAndLastMonthsAndTheChooserKeepsTheDay) {
    auto c = grid();
    window->addSubview(c);
    // The handler is called with a loose button that carries just a tag: 0 goes one month back, 1
    // one month forward.
    auto press = [&](int tag) {
        auto b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setTag(tag);
        c->PrevNextButtonPressed(b.get());
    };
    struct Case {
        // At 1901-1 and 2049-12 the arrow that would leave the range keeps the month, while the
        // other one still works. The last two cases cross a year's end in both directions.
        int year, month, tag, toYear, toMonth;
    } cases[] = {{1901, 1, 0, 1901, 1}, {1901, 1, 1, 1901, 2}, {2049, 12, 1, 2049, 12}, {2049, 12, 0, 2049, 11},
                 {2013, 12, 1, 2014, 1}, {2014, 1, 0, 2013, 12}};
    for (const Case& k : cases) {
        show(c, k.year, k.month);
        press(k.tag);
        EXPECT_EQ(shownYear(c), k.toYear) << k.year << "-" << k.month << " tag " << k.tag;
        EXPECT_EQ(shownMonth(c), k.toMonth) << k.year << "-" << k.month << " tag " << k.tag;
        EXPECT_EQ(c->m_dateWords()->text(), std::to_string(k.toYear) + "年" + std::to_string(k.toMonth) + "月");
    }

    // The title opens the chooser on the shown month, bounded to 1901..2049; a pick shows its
    // month and keeps the day of today.
    const int todayDay = c->m_today().day;
    show(c, 2013, 5);
    c->pickDateClick();
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->datePicker()->date(), china(2013, 5, todayDay));
    EXPECT_EQ(picker->datePicker()->minimumDate(), china(1901, 1, 1));
    EXPECT_EQ(picker->datePicker()->maximumDate(), china(2049, 12, 31));
    // Moving the picker's date does not count until buttonPressed() confirms it. The 19th differs
    // from the fixture's today, the 15th, so the check of the day below shows that the picked day
    // is dropped.
    picker->datePicker()->setDate(china(2030, 7, 19));
    picker->buttonPressed();
    EXPECT_EQ(shownYear(c), 2030);
    EXPECT_EQ(shownMonth(c), 7);
    EXPECT_EQ(c->m_currentDate().day, todayDay);
    EXPECT_EQ(c->m_dateArray().size(), 31u);
    slide();
    slide();
}

TEST_F(CalendarTest, TheChoosersWheelsJumpToAMonth) {
    auto c = grid();
    window->addSubview(c);
    show(c, 2013, 5);
    c->pickDateClick();
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    slide();
    // Negative turns go to later years and negative drags to earlier months: two notches take 2013
    // to 2015, and a finger moving down three rows takes May to February.
    turnWheel(picker->datePicker(), "year", -2);
    dragWheel(picker->datePicker(), "month", -3);
    EXPECT_EQ(picker->datePicker()->wheelText("month"), "2月");
    tapView(picker->confirmButton());
    EXPECT_EQ(shownYear(c), 2015);
    EXPECT_EQ(shownMonth(c), 2);
    slide();
    slide();
}

TEST_F(CalendarTest, OnTheThirtyFirstTheChooserOpensOnTheLastDayOfAShortMonth) {
    // The clock has to be moved before the grid is built, because the grid takes its current date
    // at construction.
    setNow(2013, 1, 31);
    auto c = grid();
    window->addSubview(c);
    EXPECT_EQ(c->m_currentDate().day, 31);
    // The current date now holds 31 with February. The chooser has to cut it to the 28th; a date
    // that rolled over would open it in March.
    show(c, 2013, 2);
    c->pickDateClick();
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->datePicker()->date(), china(2013, 2, 28));
    picker->buttonPressed();
    EXPECT_EQ(shownMonth(c), 2);
    slide();
    slide();
}

TEST_F(CalendarTest, TodayIsHighlightedOnlyInItsMonthAndATappedDayGoesOutAtNoon) {
    auto c = grid();
    window->addSubview(c);
    auto recorder = make<DateRecorder>();
    c->setCalendarDelegate(recorder);
    const int today = c->m_today().day;
    ASSERT_TRUE(c->m_todayCell());
    EXPECT_EQ(c->m_todayCell(), cellOf(c, today));
    ASSERT_TRUE(cellOf(c, today)->m_bgImage()->image());
    // Compares with a day that is not today: the 1st, or the 2nd when today is the 1st.
    EXPECT_FALSE(cellOf(c, today == 1 ? 2 : 1)->m_bgImage()->image());
    show(c, 2013, 5);
    EXPECT_FALSE(c->m_todayCell());
    for (const auto& cell : c->m_dateArray()) EXPECT_FALSE(cell->m_bgImage()->image());

    // A finger on the cell of the 15th.
    tapView(cellOf(c, 15));
    ASSERT_EQ(recorder->dates.size(), 1u);
    // china() defaults to hour 0, so the explicit 12 is what checks the noon.
    EXPECT_EQ(recorder->dates[0], china(2013, 5, 15, 12));
}

TEST_F(CalendarTest, ATappedDayOpensItsAlmanacDialogThatAnyTapCloses) {
    auto screen = openScreen();
    EXPECT_TRUE(menuHidden());
    auto c = screen->m_calendar();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->frame().size.height, 435);
    show(c, 2013, 5);
    tapView(cellOf(c, 15));
    slide();
    auto dialog = screen->t_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->frame().origin.y, 0);
    const std::vector<std::string> texts = dialogTexts();
    ASSERT_GE(texts.size(), 12u);
    EXPECT_EQ(texts[0], "黄历");
    const std::vector<std::string> entries = entriesOf(china(2013, 5, 15, 12));
    // The title is at 0 and the first three entries at 1 to 3. From 4 on a caption comes before
    // its value, so the remaining four entries are at 5, 7, 9 and 11. Hence the size of at least
    // 12 required above.
    const std::vector<std::string> shown = {texts[1], texts[2], texts[3], texts[5], texts[7], texts[9], texts[11]};
    EXPECT_EQ(shown, entries);
    EXPECT_EQ(texts[4], "值 神");

    // While it shows, the grid and the bar take no taps: a tap on the right arrow closes the
    // dialog and leaves the month.
    tapAt({c->convertPointToScreen(CGPointMake(240 - 7, 18)).x, c->convertPointToScreen(CGPointMake(0, 18)).y});
    EXPECT_EQ(shownMonth(c), 5);
    slide();
    EXPECT_FALSE(screen->t_dialog());
    EXPECT_FALSE(JIXDialog::maskWindow());

    // The last day has its almanac, without an alert; a tap near the bottom closes it too.
    show(c, 2049, 12);
    tapView(cellOf(c, 31));
    slide();
    ASSERT_TRUE(screen->t_dialog());
    EXPECT_TRUE(panels.alerts.empty());
    // The title shifts the entries by one, so text 1 is entry 0.
    EXPECT_EQ(dialogTexts()[1], entriesOf(china(2049, 12, 31, 12))[0]);
    tapAt({160, UIScreen::mainScreen()->bounds().size.height - 5});
    slide();
    EXPECT_FALSE(screen->t_dialog());

    // An instant the engine refuses shows the alert and no dialog.
    screen->showselectedDate(china(2050, 1, 1, 12));
    // The date is handed over directly because the arrows stop at December 2049, so no cell for
    // 2050 can be tapped.
    EXPECT_FALSE(screen->t_dialog());
    EXPECT_EQ(alertMessages(panels), std::vector<std::string>{"超出可转换的日期！"});

    // The today button returns to the current month, highlighted.
    screen->todayAction();
    // The fixture's clock stands in July 2026, on the 15th, which is why cell 15 must have the
    // highlight image.
    EXPECT_EQ(shownYear(c), 2026);
    EXPECT_EQ(shownMonth(c), 7);
    EXPECT_EQ(c->m_dateWords()->text(), "2026年7月");
    ASSERT_TRUE(c->m_todayCell());
    EXPECT_TRUE(cellOf(c, 15)->m_bgImage()->image());
    EXPECT_EQ(c->m_dateArray().size(), 31u);

    // Once it is popped and the local references are dropped, the screen must be gone. The local
    // dialog is still held at that point, so a dialog that owned its screen would fail this check.
    Weak<CalendarViewController> weak = screen;
    screen->backAction();
    screen.reset();
    c.reset();
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(menuHidden());
}

} // namespace

// The screen's chooser comes down to where the almanac page's rests: below the status bar,
// whose clock stays whole above it.
TEST_F(CalendarTest, TheScreensChooserRestsBelowTheStatusBarAsTheAlmanacsDoes) {
    auto screen = openScreen();
    tapView(screen->m_calendar()->m_dateWords()); // the title opens it
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    slide();
    // The origin is read in screen coordinates after the slide has ended; before that the chooser
    // would still be on its way down.
    EXPECT_EQ(picker->convertPointToScreen(CGPointZero).y, 20);
    tapView(picker->confirmButton());
    slide();
    slide();
    EXPECT_FALSE(JIXDialog::maskWindow());
}
