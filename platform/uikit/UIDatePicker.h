#pragma once
// A date or time chooser, always 216 points high: one spinning wheel per unit (year, month
// and day for dates; hour and minute for times), the rows beside the band drawn smaller and
// fainter as on a turning drum. Every wheel but the year's runs round. A wheel follows the finger, keeps turning after a flick and
// slows down onto a row; the mouse wheel turns the wheel under the pointer. A wheel at rest
// sets its unit of the date; the date stays within the minimum and maximum (rows outside are
// drawn grey and the wheels turn back into range). A person's change sends value-changed, a
// change in code does not.
#include "NSDate.h"
#include "RunLoop.h"
#include "UIApplication.h"
#include "UIControl.h"
#include "UIPickerWheel.h"

#include <optional>

enum UIDatePickerMode { UIDatePickerModeTime, UIDatePickerModeDate, UIDatePickerModeDateAndTime, UIDatePickerModeCountDownTimer };

class UIDatePicker : public UIControl, public UIWheelReceiver {
public:
    static constexpr CGFloat kHeight = 216;
    static constexpr CGFloat kRowHeight = 36;
    UIDatePicker() : UIDatePicker(CGRectZero) {}
    explicit UIDatePicker(CGRect frame);
    ~UIDatePicker() override;

    UIDatePickerMode datePickerMode() const { return m_mode; }
    void setDatePickerMode(UIDatePickerMode m);
    NSDate date() const { return m_date; }
    void setDate(const NSDate& d) { setDate_animated(d, false); }
    void setDate_animated(const NSDate& d, bool animated);
    std::optional<NSDate> minimumDate() const { return m_min; }
    void setMinimumDate(const std::optional<NSDate>& d);
    std::optional<NSDate> maximumDate() const { return m_max; }
    void setMaximumDate(const std::optional<NSDate>& d);
    Ref<NSTimeZone> timeZone() const { return m_zone; }
    void setTimeZone(const Ref<NSTimeZone>& z);
    int minuteInterval() const { return m_minuteInterval; }
    void setMinuteInterval(int m);

    // A person moves the wheel of one unit ("year", "month", "day", "hour", "minute") by
    // `steps`; the date is kept in range and value-changed is sent when it moved.
    void userStep(const std::string& unit, int steps);

    // The units of the wheels, left to right, and where each wheel lies in the bounds.
    std::vector<std::string> units() const;
    CGRect rectForUnit(const std::string& unit) const;
    // The text on a unit's wheel in the band (where it is passing while it turns).
    std::string wheelText(const std::string& unit) const;
    // Some wheel is still turning or held by a finger.
    bool isTurning() const;

    void setFrame(CGRect f) override;
    void drawRect(CGRect rect) override;
    void touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    bool receiveWheel(CGPoint pointInView, CGFloat notches) override;
    // The chosen value as the wheels show it.
    std::string visibleText() const override;

private:
    enum Unit { Year, Month, Day, Hour, Minute };
    struct Column {
        Unit unit;
        UIPickerWheel wheel{kRowHeight};
        CGRect rect;
    };
    Ref<NSTimeZone> zone() const;
    NSDate clamp(NSDate d) const;
    // The columns for the mode and range, their wheels on the date.
    void rebuild();
    void layoutColumns();
    long columnAt(CGPoint p) const;
    int firstYear() const { return m_firstYear; }
    int valueOfRow(Unit u, long row) const;
    long rowOfValue(Unit u, const NSDateComponents& c) const;
    std::string label(Unit u, int value) const;
    // The date with one unit set to a value (a day past the month's end becomes its last day).
    static NSDateComponents withValue(NSDateComponents c, Unit u, int value);
    std::optional<NSDate> dateOf(const NSDateComponents& c) const;
    bool rowInRange(Unit u, long row) const;
    // Wheels at rest set the date; the wheels then turn to the date as it stands.
    void wheelsRested();
    void showDate(bool animated);
    void tick();
    void keepTurning();

    UIDatePickerMode m_mode = UIDatePickerModeDateAndTime;
    NSDate m_date;
    std::optional<NSDate> m_min, m_max;
    Ref<NSTimeZone> m_zone;
    int m_minuteInterval = 1;
    int m_firstYear = 1900;
    std::vector<Column> m_columns;
    long m_touchColumn = -1;
    CGPoint m_touchStart;
    bool m_touchMoved = false;
    RunLoop::TimerId m_timer = 0;
};
