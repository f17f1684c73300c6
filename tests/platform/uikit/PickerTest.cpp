// Pickers: a person's change tells the delegate, code does not; fixed height.
#include "UIFixture.h"
#include "UIDatePicker.h"
#include "UIPickerView.h"

namespace {

struct Wheels : NSObject, UIPickerViewDataSource, UIPickerViewDelegate {
    std::vector<std::pair<long, long>> picked;
    long rows = 24;
    long numberOfComponentsInPickerView(UIPickerView*) override { return 2; }
    long pickerView_numberOfRowsInComponent(UIPickerView*, long c) override { return c == 0 ? rows : 60; }
    std::string pickerView_titleForRow_forComponent(UIPickerView*, long r, long c) override { return std::to_string(r); }
    void pickerView_didSelectRow_inComponent(UIPickerView*, long r, long c) override { picked.push_back({r, c}); }
};

using PickerTest = UIFixture;

TEST_F(PickerTest, CodeSelectsSilentlyAndAPersonsTapIsReported) {
    auto wheels = make<Wheels>();
    auto picker = make<UIPickerView>(CGRectMake(0, 100, 320, 400));
    EXPECT_EQ(picker->frame().size.height, 216);
    picker->setDataSource(wheels);
    picker->setDelegate(wheels);
    window->addSubview(picker);

    picker->selectRow_inComponent_animated(7, 0, true);
    picker->selectRow_inComponent_animated(99, 1, false); // past the end: the last row
    EXPECT_EQ(picker->selectedRowInComponent(0), 7);
    EXPECT_EQ(picker->selectedRowInComponent(1), 59);
    EXPECT_TRUE(wheels->picked.empty());

    // A tap one row below the band on the first wheel.
    CGRect first = picker->rectForComponent(0);
    tap({first.origin.x + first.size.width / 2, 100 + 108 + 40});
    ASSERT_EQ(wheels->picked.size(), 1u);
    EXPECT_EQ(wheels->picked[0], (std::pair<long, long>{8, 0}));
    // Fewer rows after a reload keep the selection in range.
    wheels->rows = 3;
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
}

TEST_F(PickerTest, DatePickerKeepsItsRangeAndHeight) {
    auto picker = make<UIDatePicker>(CGRectMake(0, 0, 320, 100));
    EXPECT_EQ(picker->frame().size.height, 216);
    picker->setDatePickerMode(UIDatePickerModeTime);
    NSDate now = NSDate::date();
    picker->setMinimumDate(now);
    picker->setMaximumDate(now.dateByAddingTimeInterval(3600));
    int changes = 0;
    picker->addAction_forControlEvents([&](UIControl*) { ++changes; }, UIControlEventValueChanged);
    picker->setDate(now.dateByAddingTimeInterval(-100));
    EXPECT_EQ(picker->date(), now);
    picker->userStep("hour", 5);
    EXPECT_EQ(picker->date(), now.dateByAddingTimeInterval(3600));
    picker->userStep("hour", 1); // at the maximum: no change
    EXPECT_EQ(changes, 1);
}

} // namespace

// The date wheels on a screen in China's zone: year, month and day columns.
struct DateWheelTest : UIFixture {
    Ref<UIDatePicker> picker;
    int changes = 0;
    void SetUp() override {
        UIFixture::SetUp();
        picker = make<UIDatePicker>(CGRectMake(0, 100, 320, 216));
        picker->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600));
        picker->setDatePickerMode(UIDatePickerModeDate);
        picker->setMinimumDate(day(1901, 1, 1));
        picker->setMaximumDate(day(2049, 12, 31));
        picker->setDate(day(2013, 5, 15));
        picker->addAction_forControlEvents([this](UIControl*) { ++changes; }, UIControlEventValueChanged);
        window->addSubview(picker);
    }
    NSDate day(int y, int m, int d) const {
        NSDateComponents c;
        c.year = y, c.month = m, c.day = d, c.hour = 12;
        return *NSCalendar::dateFromComponents(c, NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600));
    }
    // The screen point of a unit's wheel, `rows` rows below the band.
    CGPoint on(const std::string& unit, double rows = 0) const {
        CGRect r = picker->rectForUnit(unit);
        return picker->convertPointToScreen(CGPointMake(CGRectGetMidX(r), 108 + rows * UIDatePicker::kRowHeight));
    }
    void rest() {
        for (int i = 0; i < 200 && picker->isTurning(); ++i) advance(0.05);
    }
};

TEST_F(DateWheelTest, TheWheelsAreTheDatesUnitsAndAStartingDateIsReportedAsItIs) {
    EXPECT_EQ(picker->units(), (std::vector<std::string>{"year", "month", "day"}));
    EXPECT_GT(picker->rectForUnit("year").size.width, picker->rectForUnit("day").size.width);
    EXPECT_EQ(picker->wheelText("year"), "2013年");
    EXPECT_EQ(picker->wheelText("month"), "5月");
    EXPECT_EQ(picker->wheelText("day"), "15日");
    EXPECT_EQ(picker->visibleText(), "2013年5月15日");
    tap(picker->convertPointToScreen(CGPointMake(4, 108))); // the frame beside the wheels
    EXPECT_EQ(picker->date(), day(2013, 5, 15));
    EXPECT_EQ(changes, 0);
}

TEST_F(DateWheelTest, TheWheelFollowsTheFingerAndSetsTheDateWhenItRests) {
    // Two rows up, slowly, held still before lifting: no flick.
    drag(on("month"), on("month", -2), 0.6, false);
    EXPECT_EQ(picker->wheelText("month"), "7月");
    EXPECT_EQ(picker->date(), day(2013, 5, 15)); // nothing set while the finger holds it
    advance(0.3);
    lift(on("month", -2));
    rest();
    EXPECT_EQ(picker->date(), day(2013, 7, 15));
    EXPECT_EQ(changes, 1);
    // Down again, half a row and back: the wheel returns to its row and nothing is sent.
    drag(on("day"), on("day", 0.4), 0.4, false);
    moveOn(on("day", 0.4), on("day"), 0.4);
    advance(0.3);
    lift(on("day"));
    rest();
    EXPECT_EQ(picker->date(), day(2013, 7, 15));
    EXPECT_EQ(changes, 1);
    // A tap on the row below the band turns it in.
    tap(on("day", 1));
    rest();
    EXPECT_EQ(picker->date(), day(2013, 7, 16));
}

TEST_F(DateWheelTest, AFlickKeepsTurningSlowerAndSlowerOntoARow) {
    // Two rows in a tenth of a second, lifted while moving.
    drag(on("year"), on("year", -2), 0.1);
    ASSERT_TRUE(picker->isTurning());
    std::vector<int> passed;
    for (int i = 0; i < 12; ++i) {
        advance(0.05);
        passed.push_back(std::stoi(picker->wheelText("year")));
    }
    rest();
    int year = std::stoi(picker->wheelText("year"));
    EXPECT_GT(year, 2015); // further than the finger went
    EXPECT_LT(year, 2049);
    EXPECT_EQ(picker->date(), day(year, 5, 15));
    EXPECT_EQ(changes, 1);
    // It slowed down: the years passed in the last frames are fewer than in the first.
    EXPECT_GT(passed[2] - 2015, passed[11] - passed[9]);
}

TEST_F(DateWheelTest, TheMouseWheelTurnsTheWheelUnderThePointer) {
    auto app = UIApplication::sharedApplication();
    EXPECT_TRUE(app->sendWheel(on("day"), -3)); // towards the person: later days
    EXPECT_TRUE(app->sendWheel(on("day"), -1));  // turns on from where it was going
    rest();
    EXPECT_EQ(picker->date(), day(2013, 5, 19));
    EXPECT_TRUE(app->sendWheel(on("month"), 2));
    rest();
    EXPECT_EQ(picker->date(), day(2013, 3, 19));
    EXPECT_EQ(changes, 2);
    // Beside the wheels, or with no picker under the pointer, nothing turns.
    EXPECT_FALSE(app->sendWheel(picker->convertPointToScreen(CGPointMake(4, 108)), 1));
    EXPECT_FALSE(app->sendWheel({160, 40}, 1));
}

TEST_F(DateWheelTest, RowsOutsideTheMonthOrTheBoundsTurnBackIntoRange) {
    picker->setDate(day(2013, 1, 31));
    UIApplication::sharedApplication()->sendWheel(on("month"), -1); // February has no 31st
    rest();
    EXPECT_EQ(picker->date(), day(2013, 2, 28));
    EXPECT_EQ(picker->wheelText("day"), "28日");
    // Past the last year the wheel goes no further than the bound.
    picker->setDate(day(2049, 6, 1));
    drag(on("year"), on("year", -3), 0.6, false);
    advance(0.3);
    lift(on("year", -3));
    rest();
    EXPECT_EQ(picker->date(), day(2049, 6, 1));
    EXPECT_EQ(picker->wheelText("year"), "2049年");
    // Before the first day: the month's wheel turned to a day that lies outside comes back
    // to the bound.
    picker->setMinimumDate(day(1901, 2, 10));
    picker->setDate(day(1901, 3, 1));
    UIApplication::sharedApplication()->sendWheel(on("month"), 1);
    rest();
    EXPECT_EQ(picker->date(), day(1901, 2, 10));
    EXPECT_EQ(picker->wheelText("day"), "10日");
}

TEST_F(DateWheelTest, TheMonthAndDayWheelsRunRoundWithinTheYear) {
    picker->setDate(day(2013, 12, 31));
    // Held one row past 12月, the band shows the first month again, not an empty row.
    drag(on("month"), on("month", -1), 0.6, false);
    EXPECT_EQ(picker->wheelText("month"), "1月");
    advance(0.3);
    lift(on("month", -1));
    rest();
    EXPECT_EQ(picker->date(), day(2013, 1, 31)); // the year stays
    EXPECT_EQ(picker->wheelText("month"), "1月");
    auto app = UIApplication::sharedApplication();
    // Round the day's end and back, each way the short way.
    app->sendWheel(on("day"), -1);
    rest();
    EXPECT_EQ(picker->date(), day(2013, 1, 1));
    app->sendWheel(on("day"), 1);
    rest();
    EXPECT_EQ(picker->date(), day(2013, 1, 31));
    // Two months back from 1月 is 11月 of the same year; its last day is the 30th.
    app->sendWheel(on("month"), 2);
    rest();
    EXPECT_EQ(picker->date(), day(2013, 11, 30));
    EXPECT_EQ(picker->wheelText("day"), "30日");
    // Code setting a date across the end shows it at once.
    picker->setDate(day(2013, 1, 5));
    EXPECT_EQ(picker->wheelText("month"), "1月");
    EXPECT_FALSE(picker->isTurning());
    EXPECT_EQ(changes, 4);
}
