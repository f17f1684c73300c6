#pragma once
// The month grid of the calendar screen: a title bar with the month between two arrows over
// the weekday names, and one cell per day showing its number and its solar term or lunar day
// (the lunar month's name on its first day). Saturdays are green, Sundays orange, today's
// cell is highlighted. The arrows move a month within 1901-2049, the title opens the date
// chooser, a tapped day goes to the owner.
#include "CalendarCell.h"
#include "NSDate.h"
#include "UILabel.h"
#include "UIView.h"
#include "datePickView.h"

#include <string>
#include <vector>

namespace calendarui {

// The Gregorian date record of the grid.
struct GregorianDate {
    std::int32_t year = 0;
    std::int8_t month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
};

class CalendarDelegate {
public:
    virtual ~CalendarDelegate() = default;
    virtual void showselectedDate(const NSDate& date) = 0;
};

class Calendar : public UIView, public CalendarCellDelegate, public datePickViewDelegate {
public:
    static constexpr int kFirstYear = 1901;
    static constexpr int kLastYear = 2049;

    explicit Calendar(CGRect frame);

    Ref<CalendarDelegate> calendarDelegate() const { return m_delegate.lock(); }
    void setCalendarDelegate(const Ref<CalendarDelegate>& d) { m_delegate = d; }
    const Ref<UILabel>& m_dateWords() const { return m_title; }
    const GregorianDate& m_currentDate() const { return m_current; }
    void setM_currentDate(const GregorianDate& d) { m_current = d; }
    const GregorianDate& m_today() const { return m_todayDate; }
    void setM_today(const GregorianDate& d) { m_todayDate = d; }
    Ref<CalendarCell> m_todayCell() const { return m_todayCellRef.lock(); }
    const std::vector<Ref<CalendarCell>>& m_dateArray() const { return m_cells; }
    const Ref<UIView>& m_dateView() const { return m_grid; }
    int rowCount() const { return m_rows; }

    void cleanDate();
    void drawDateGrid(const GregorianDate& r);
    void fillInDate(const GregorianDate& r);
    void resetDate();
    void PrevNextButtonPressed(UIButton* button);
    void pickDateClick();
    void didSelectDate_withDate(datePickView* picker, const NSDate& date) override;
    void selectedCell_setDay_setMonth_setYear(UIView* cell, int day, int month, int year) override;

    // The text under a day number, for a "year-month-day" text (the day may carry a blank).
    static std::string getChineseDay(const std::string& ymd);
    // 1 (Monday) .. 7 (Sunday) for the month's first day.
    static int _getFirstDayOfMonth(const GregorianDate& r);
    static int _getDateCount(const GregorianDate& r);
    static int _getRowCount(const GregorianDate& r);

    std::string description() const override { return "<Calendar>"; }

private:
    void _drawTopBarDate(CGRect rect);
    void didMoveToSuperview() override;
    void wireControls();

    Weak<CalendarDelegate> m_delegate;
    GregorianDate m_current, m_todayDate;
    Weak<CalendarCell> m_todayCellRef;
    Ref<UILabel> m_title;
    Ref<UIButton> m_titleButton, m_left, m_right;
    Ref<UIView> m_grid;
    std::vector<Ref<CalendarCell>> m_cells;
    int m_width = 0, m_height = 0, m_rows = 0;
    bool m_wired = false;
};

} // namespace calendarui
