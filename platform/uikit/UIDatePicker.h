#pragma once
// A date or time chooser, always 216 points high. The date stays within the minimum and
// maximum; a person's change sends value-changed, a change in code does not.
#include "NSDate.h"
#include "UIControl.h"

#include <optional>

enum UIDatePickerMode { UIDatePickerModeTime, UIDatePickerModeDate, UIDatePickerModeDateAndTime, UIDatePickerModeCountDownTimer };

class UIDatePicker : public UIControl {
public:
    static constexpr CGFloat kHeight = 216;
    UIDatePicker() : UIDatePicker(CGRectZero) {}
    explicit UIDatePicker(CGRect frame);

    UIDatePickerMode datePickerMode() const { return m_mode; }
    void setDatePickerMode(UIDatePickerMode m) { m_mode = m; setNeedsDisplay(); }
    NSDate date() const { return m_date; }
    void setDate(const NSDate& d) { setDate_animated(d, false); }
    void setDate_animated(const NSDate& d, bool animated);
    std::optional<NSDate> minimumDate() const { return m_min; }
    void setMinimumDate(const std::optional<NSDate>& d) { m_min = d; setDate(m_date); }
    std::optional<NSDate> maximumDate() const { return m_max; }
    void setMaximumDate(const std::optional<NSDate>& d) { m_max = d; setDate(m_date); }
    Ref<NSTimeZone> timeZone() const { return m_zone; }
    void setTimeZone(const Ref<NSTimeZone>& z) { m_zone = z; setNeedsDisplay(); }
    int minuteInterval() const { return m_minuteInterval; }
    void setMinuteInterval(int m) { m_minuteInterval = m > 0 ? m : 1; }

    // A person moves the wheel of one unit ("year", "month", "day", "hour", "minute") by
    // `steps`; the date is kept in range and value-changed is sent when it moved.
    void userStep(const std::string& unit, int steps);

    void setFrame(CGRect f) override;
    void drawRect(CGRect rect) override;
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    // The chosen value as the wheels show it.
    std::string visibleText() const override;

private:
    NSDate clamp(NSDate d) const;
    std::vector<std::string> units() const;
    UIDatePickerMode m_mode = UIDatePickerModeDateAndTime;
    NSDate m_date;
    std::optional<NSDate> m_min, m_max;
    Ref<NSTimeZone> m_zone;
    int m_minuteInterval = 1;
};
