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
