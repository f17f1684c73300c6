/*
 * Shows one month as a grid of tappable day cells under a title bar and keeps both in step with
 * m_current, the record whose year and month are displayed. The constructor builds the views for
 * today's month; the arrows and the date chooser then change m_current and rebuild through
 * resetDate. A rebuild has to run cleanDate, drawDateGrid and fillInDate in that order, because
 * drawing appends to m_cells and filling finds a day's cell at index day - 1. A tap travels from a
 * cell to the calendar and on to its weakly held delegate as an instant at noon.
 */
#include "Calendar.h"

#include "LunarDB.h"
#include "NSDateFormatter.h"
#include "NSLog.h"
#include "NSString.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "ViewFactory.h"

#include <algorithm>

namespace calendarui {

namespace {

// The narrowing casts lose nothing: month, day, hour and minute all stay below 60 and fit in eight
// bits.
GregorianDate recordOf(const NSDate& date) {
    const NSDateComponents c = NSCalendar::components(date);
    GregorianDate r;
    r.year = c.year;
    r.month = static_cast<std::int8_t>(c.month);
    r.day = static_cast<std::int8_t>(c.day);
    r.hour = static_cast<std::int8_t>(c.hour);
    r.minute = static_cast<std::int8_t>(c.minute);
    r.second = c.second;
    return r;
}

std::string monthTitle(const GregorianDate& r) { return stringWithFormat("%d年%d月", int(r.year), int(r.month)); }

Ref<UIColor> saturdayGreen() { return UIColor::colorWithRed_green_blue_alpha(0.36, 0.82, 0.25, 1); }
Ref<UIColor> sundayOrange() { return UIColor::colorWithRed_green_blue_alpha(1.0, 0.55, 0.1, 1); }

// A text that does not parse falls back to a default NSDate instead of failing.
NSDate localMidnight(const std::string& day) {
    NSDateFormatter f("yyyy-MM-dd");
    return f.dateFromString(day).value_or(NSDate());
}

// Splits at the first occurrence of sep: the piece after it ("" when absent).
std::string after(const std::string& text, const std::string& sep) {
    const std::size_t at = text.find(sep);
    return at == std::string::npos ? "" : text.substr(at + sep.size());
}
std::string before(const std::string& text, const std::string& sep) {
    const std::size_t at = text.find(sep);
    return at == std::string::npos ? text : text.substr(0, at);
}

} // namespace

Calendar::Calendar(CGRect frame) : UIView(frame) {
    // Has to come first: the title bar, the row count and the cells below are all derived from
    // m_current, and fillInDate compares it with m_todayDate.
    m_current = m_todayDate = recordOf(NSDate::date());
    m_width = static_cast<int>(frame.size.width);
    m_height = static_cast<int>(frame.size.height);
    setBackgroundColor(UIColor::clearColor());
    _drawTopBarDate(CGRectMake(0, 0, m_width, m_height / 6));
    // Integer division gives the title bar a sixth of the height and the grid the rest. A 320 by
    // 435 frame yields a 72 point bar and a 362 point grid below it; cells are 320 / 7 = 45.7
    // points square, so even six rows (about 274 points) fit.
    m_grid = make<UIView>(CGRectMake(0, m_height / 6, m_width, m_height * 5 / 6));
    m_grid->setBackgroundColor(UIColor::clearColor());
    m_rows = _getRowCount(m_current);
    drawDateGrid(m_current);
    fillInDate(m_current);
    addSubview(m_grid);
}

void Calendar::_drawTopBarDate(CGRect rect) {
    const CGFloat w = rect.size.width, h = rect.size.height;
    auto bar = make<UIView>(rect);
    bar->setBackgroundColor(UIColor::clearColor());

    // Centred on w / 2: for a width of 320 the title is 120 wide and starts at 100. The clear
    // button added after the label takes the same frame, so a tap on the title text reaches the
    // button.
    const CGRect titleFrame = CGRectMake(w / 2 - (w / 2 - 40) / 2, h / 4 - 17.5, w / 2 - 40, 35);
    m_title = make<UILabel>(titleFrame);
    m_title->setTextColor(UIColor::whiteColor());
    m_title->setFont(UIFont::systemFontOfSize(20));
    m_title->setTextAlignment(NSTextAlignmentCenter);
    m_title->setBackgroundColor(UIColor::clearColor());
    m_title->setText(monthTitle(m_current));
    bar->addSubview(m_title);

    m_titleButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_titleButton->setFrame(titleFrame);
    m_titleButton->setBackgroundColor(UIColor::clearColor());
    bar->addSubview(m_titleButton);

    // Places a 26 point button around the centre cx, on the same middle line (h / 4) as the title.
    // The tag is what PrevNextButtonPressed uses to tell the directions apart: 0 goes back, 1 goes
    // forward.
    auto arrow = [&](CGFloat cx, const char* image, int tag) {
        auto b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setFrame(CGRectMake(cx - 13, h / 4 - 13, 26, 26));
        b->setBackgroundColor(UIColor::clearColor());
        b->setShowsTouchWhenHighlighted(true);
        b->setImage_forState(UIImage::imageNamed(image), UIControlStateNormal);
        b->setTag(tag);
        bar->addSubview(b);
        return b;
    };
    m_left = arrow(w / 4 + 7, "left_arrows.png", 0);
    m_right = arrow(3 * w / 4 - 7, "right_arrows.png", 1);

    auto band = make<UIImageView>(CGRectMake(0, 3 * h / 5 - 5, w, 2 * h / 5 + 5));
    band->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.1));
    bar->addSubview(band);

    static const char* const names[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    // Sunday comes first and a column is a seventh of the width, which is also how drawDateGrid
    // places its cells, so the names stand over their days.
    for (int i = 0; i < 7; ++i) {
        auto l = ViewFactory::clearLabel(CGRectMake(i * w / 7, 3 * h / 5 - 5, w / 7, 2 * h / 5 + 5), names[i],
                                         UIFont::fontWithName_size("Helvetica-Bold", 16),
                                         i == 0 ? sundayOrange() : i == 6 ? saturdayGreen() : UIColor::whiteColor(),
                                         NSTextAlignmentCenter);
        bar->addSubview(l);
    }
    addSubview(bar);
}

// The controls' target is the calendar itself, reachable once it is owned.
void Calendar::wireControls() {
    // The flag keeps the targets from being added twice when the view is moved again. Cells drawn
    // in the constructor have no delegate yet, as the calendar was not owned then, and they get it
    // here; cells drawn later receive theirs in drawDateGrid.
    if (m_wired || !isOwned()) return;
    m_wired = true;
    auto self = selfRef<Calendar>();
    m_titleButton->addTarget_action_forControlEvents(self, &Calendar::pickDateClick, UIControlEventTouchUpInside);
    m_left->addTarget_action_forControlEvents(self, &Calendar::PrevNextButtonPressed, UIControlEventTouchUpInside);
    m_right->addTarget_action_forControlEvents(self, &Calendar::PrevNextButtonPressed, UIControlEventTouchUpInside);
    for (auto& c : m_cells) c->setDelegate(self);
}

void Calendar::didMoveToSuperview() {
    UIView::didMoveToSuperview();
    wireControls();
}

int Calendar::_getFirstDayOfMonth(const GregorianDate& r) {
    NSDateComponents c;
    c.year = r.year;
    c.month = r.month;
    c.day = 1;
    c.second = 1;
    const auto first = NSCalendar::dateFromComponents(c);
    // When the first of the month cannot be formed, the month is laid out as if it began on a
    // Monday.
    if (!first) return 1;
    const int weekday = NSCalendar::components(*first).weekday; // 1 = Sunday
    // Turns 1 = Sunday .. 7 = Saturday into 1 = Monday .. 7 = Sunday. Callers take the result
    // modulo 7 to get a grid column, so Sunday's 7 becomes column 0 and Saturday's 6 stays the
    // last column.
    return weekday == 1 ? 7 : weekday - 1;
}

int Calendar::_getDateCount(const GregorianDate& r) {
    switch (r.month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return (r.year % 4 == 0 && r.year % 100 != 0) || r.year % 400 == 0 ? 29 : 28;
    default: return 31;
    }
}

int Calendar::_getRowCount(const GregorianDate& r) {
    // Blank cells before the first day plus the days, divided by 7 and rounded up. February 2026
    // starts on a Sunday: 0 + 28 gives 4 rows. A 31-day month starting on a Saturday has 6 + 31 =
    // 37 and needs 6.
    const int cells = _getFirstDayOfMonth(r) % 7 + _getDateCount(r);
    return (cells + 6) / 7;
}

void Calendar::cleanDate() {
    // The cells must leave the grid view as well as the vector, since the view would otherwise go
    // on showing the old month beneath the new cells.
    for (auto it = m_cells.rbegin(); it != m_cells.rend(); ++it) (*it)->removeFromSuperview();
    m_cells.clear();
    m_todayCellRef.reset();
}

void Calendar::drawDateGrid(const GregorianDate& r) {
    const CGFloat s = m_grid->frame().size.width / 7;
    const int n = _getDateCount(r);
    // The rows are those of the month drawn, whoever asks for the drawing.
    m_rows = _getRowCount(r);
    const int rows = m_rows;
    int day = 1;
    Ref<Calendar> self = isOwned() ? selfRef<Calendar>() : nullptr;
    for (int j = 0; j < rows && day <= n; ++j) {
        // The first row starts at the weekday column of day 1 and later rows at column 0. The day
        // advances together with the column and ends both loops after day n, so cells enter
        // m_cells in day order without entries for the blanks.
        for (int col = j == 0 ? _getFirstDayOfMonth(r) % 7 : 0; col <= 6 && day <= n; ++col, ++day) {
            auto cell = make<CalendarCell>(1, CGRectMake(s * col, s * j, s, s));
            if (self) cell->setDelegate(self);
            m_grid->addSubview(cell);
            m_cells.push_back(cell);
        }
    }
}

void Calendar::fillInDate(const GregorianDate& r) {
    // Limited to the cells present, so a record with more days than were drawn leaves the surplus
    // days out instead of indexing past the vector.
    const int n = std::min<int>(_getDateCount(r), static_cast<int>(m_cells.size()));
    const int f = _getFirstDayOfMonth(r);
    for (int i = 1; i <= n; ++i) {
        const Ref<CalendarCell>& c = m_cells[std::size_t(i - 1)];
        // One-digit days are padded with a blank, as in " 5". The cell later reads its day back
        // from this text, and getChineseDay receives it as the last part of its argument.
        const std::string number = stringWithFormat("%2d", i);
        c->m_dateText()->setText(number);
        c->m_almanacText()->setText(number);
        c->setM_month(r.month);
        c->setM_year(r.year);
        // Here 6 is Saturday and 0 is Sunday. In a month starting on a Sunday f is 7: day 1 gives
        // 7 % 7 = 0 and day 7 gives 13 % 7 = 6. Other days keep the white set by the cell's
        // constructor, so the colours rely on freshly drawn cells.
        const int weekday = (f + i - 1) % 7;
        if (weekday == 6 || weekday == 0) {
            auto color = weekday == 6 ? saturdayGreen() : sundayOrange();
            c->m_dateText()->setTextColor(color);
            c->m_almanacText()->setTextColor(color);
        }
        c->m_almanacText()->setText(getChineseDay(stringWithFormat("%d-%d-", int(r.year), int(r.month)) + number));
    }
    // The highlight appears when the month filled is today's month; in other months m_todayCellRef
    // stays empty after cleanDate.
    if (r.year == m_todayDate.year && r.month == m_todayDate.month && m_todayDate.day >= 1 && m_todayDate.day <= n) {
        auto today = m_cells[std::size_t(m_todayDate.day - 1)];
        today->m_bgImage()->setImage(UIImage::imageNamed("today_bg.9.png"));
        m_todayCellRef = today;
    }
}

std::string Calendar::getChineseDay(const std::string& ymd) {
    // "year-month-day", the day possibly with a leading blank: read leniently.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = ymd.find('-', start)) != std::string::npos; start = at + 1) parts.push_back(ymd.substr(start, at - start));
    parts.push_back(ymd.substr(start));
    // Exactly three parts are accepted: "2025-6- 5" splits into 2025, 6 and " 5", while a leading
    // minus sign would add a part and yield an empty text.
    if (parts.size() != 3) return "";
    NSDateComponents c;
    c.year = intValue(parts[0]);
    c.month = intValue(parts[1]);
    c.day = intValue(parts[2]);
    // The engine turns the instant back into a whole day before it looks up the term and the lunar
    // date, so the hour merely has to lie inside that day.
    c.hour = 16;
    // An impossible day such as 2025-2-30 gets an empty text here, before it is turned into an
    // instant.
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > NSCalendar::daysInMonth(c.year, c.month)) return "";
    const auto instant = NSCalendar::dateFromComponents(c);
    if (!instant) return "";
    auto engine = make<LunarDB>();
    engine->setSolarDate(*instant);
    // A fresh engine has no date until it accepts one, so an empty date here means that the year
    // was refused.
    if (!engine->getSolarDate()) return "";
    const std::string term = engine->ChineseTwentyFourDay();
    // A solar term takes precedence, even over the month name on a lunar first day.
    if (!term.empty()) return term;
    const std::string lunar = engine->ChineseDateString();
    // The engine's text has the form "农历六月初一". What follows 月 is the day, here "初一", and in that
    // case the piece between 历 and 月 becomes the label "六月". A leap month keeps its mark:
    // "农历闰六月初一" gives "闰六月".
    const std::string day = after(lunar, "月");
    if (day != "初一") return day;
    return after(before(lunar, "月"), "历") + "月";
}

void Calendar::PrevNextButtonPressed(UIButton* button) {
    // The step is worked out on copies so that one leaving 1901-2049, such as forward from
    // December 2049, returns with m_current and the grid untouched. A null button counts as
    // forward.
    int year = m_current.year, month = m_current.month;
    if (button && button->tag() == 0) {
        if (--month < 1) month = 12, --year;
    } else {
        if (++month > 12) month = 1, ++year;
    }
    if (year < kFirstYear || year > kLastYear) return;
    m_current.year = year;
    m_current.month = static_cast<std::int8_t>(month);
    resetDate();
}

void Calendar::resetDate() {
    // Cells of the old month have to go first, or fillInDate would write the new days into them.
    cleanDate();
    m_title->setText(monthTitle(m_current));
    m_rows = _getRowCount(m_current);
    drawDateGrid(m_current);
    fillInDate(m_current);
}

void Calendar::pickDateClick() {
    // The shown month may have no day of m_currentDate's number (the 31st while February
    // shows): the chooser then starts on the month's last day.
    const int day = std::min<int>(m_current.day, _getDateCount(m_current));
    auto picker = make<datePickView>(CGRectMake(0, 0, 320, 260));
    picker->setDelegate(selfRef<Calendar>());
    // The same limits as kFirstYear and kLastYear; the two places have to change together.
    picker->setMinDate_andMaxDate(localMidnight("1901-01-01"), localMidnight("2049-12-31"));
    NSDateComponents c;
    c.year = m_current.year;
    c.month = m_current.month;
    // A record set from outside may still carry day 0, its default, so the day is raised to at
    // least 1.
    c.day = std::max(day, 1);
    picker->setDate(NSCalendar::dateFromComponents(c).value_or(NSDate::date()));
    picker->showDatePickDlg();
}

void Calendar::didSelectDate_withDate(datePickView*, const NSDate& date) {
    // Just the year and month are taken over. m_current keeps its former day, which is where the
    // chooser starts the next time.
    const GregorianDate picked = recordOf(date);
    m_current.year = picked.year;
    m_current.month = picked.month;
    NSLog("%d,%d", int(m_current.year), int(m_current.month));
    resetDate();
}

void Calendar::selectedCell_setDay_setMonth_setYear(UIView*, int day, int month, int year) {
    auto d = calendarDelegate();
    if (!d) return;
    // The tapped day at noon, so every almanac entry describes that day.
    NSDateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = 12;
    if (auto instant = NSCalendar::dateFromComponents(c)) d->showselectedDate(*instant);
}

} // namespace calendarui
