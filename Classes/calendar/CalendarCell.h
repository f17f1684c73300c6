#pragma once
// One day of the month grid: the day number and, under it, the solar term or lunar day, over
// a background image (today's highlight) and a clear button that reports the tap.
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIView.h"

namespace calendarui {

class CalendarCell;

class CalendarCellDelegate {
public:
    virtual ~CalendarCellDelegate() = default;
    virtual void selectedCell_setDay_setMonth_setYear(UIView* cell, int day, int month, int year) = 0;
};

class CalendarCell : public UIView {
public:
    // Type 1: day number and almanac text; type 0: day number only; other types: no labels.
    CalendarCell(int type, CGRect frame);

    void buttonPressed();

    Ref<CalendarCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<CalendarCellDelegate>& d) { m_delegate = d; }
    int m_type() const { return m_kind; }
    void setM_type(int t) { m_kind = t; }
    int m_month() const { return m_monthValue; }
    void setM_month(int m) { m_monthValue = m; }
    int m_year() const { return m_yearValue; }
    void setM_year(int y) { m_yearValue = y; }

    const Ref<UILabel>& m_dateText() const { return m_dateLabel; }
    const Ref<UILabel>& m_almanacText() const { return m_almanacLabel; }
    const Ref<UIImageView>& m_bgImage() const { return m_bg; }
    const Ref<UIButton>& button() const { return m_button; }

    std::string description() const override { return "<CalendarCell>"; }

private:
    void build();
    void didMoveToSuperview() override;

    Weak<CalendarCellDelegate> m_delegate;
    Ref<UILabel> m_dateLabel, m_almanacLabel;
    Ref<UIImageView> m_bg;
    Ref<UIButton> m_button;
    int m_kind = 1, m_monthValue = 0, m_yearValue = 0;
    bool m_built = false;
};

} // namespace calendarui
