/*
 * Shows a date as a row of spinning wheels and turns their movement back into a date. m_date is
 * the value that counts: rebuild() makes the columns for the mode and bounds, and showDate() sets
 * the wheels to it. Touches and the mouse wheel only move a wheel; tick() then advances the wheels
 * frame by frame, and when one comes to rest wheelsRested() reads the rows, clamps the date and
 * sends value-changed. Rows, values and dates are converted by valueOfRow, rowOfValue and
 * withValue, which must agree with each other.
 */
#include "UIDatePicker.h"

#include "CGContext.h"
#include "NSString.h"
#include "UIStringDrawing.h"

#include <algorithm>
#include <cmath>

namespace {
// The drum's radius: rows further than a quarter turn from the band are out of sight.
constexpr CGFloat kDrumRadius = 92;
// Half of kGap is taken from each side of a wheel, so neighbouring wheels stand 4 points apart.
constexpr CGFloat kInsetY = 8, kGap = 4;
constexpr double kFrameTime = 1.0 / 60;
constexpr CGFloat kFontSize = 21;
// Years shown when no bound is set.
constexpr int kFirstYear = 1900, kLastYear = 2100;
} // namespace

// A frame without width becomes 320 points wide, and the height given is ignored. The picker
// starts at the present moment.
UIDatePicker::UIDatePicker(CGRect frame)
    : UIControl(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width > 0 ? frame.size.width : 320, kHeight)),
      m_date(NSDate::date()) {
    setBackgroundColor(UIColor::whiteColor());
    rebuild();
}

UIDatePicker::~UIDatePicker() {
    if (m_timer) RunLoop::main().cancel(m_timer);
}

// The columns are laid out from bounds(), so the base class must take the new frame first.
void UIDatePicker::setFrame(CGRect f) {
    f.size.height = kHeight;
    UIControl::setFrame(f);
    layoutColumns();
}

void UIDatePicker::setDatePickerMode(UIDatePickerMode m) {
    m_mode = m;
    rebuild();
}

// rebuild() is needed as well as the clamp, because the first year of the wheel comes from this
// bound.
void UIDatePicker::setMinimumDate(const std::optional<NSDate>& d) {
    m_min = d;
    m_date = clamp(m_date);
    rebuild();
}

void UIDatePicker::setMaximumDate(const std::optional<NSDate>& d) {
    m_max = d;
    m_date = clamp(m_date);
    rebuild();
}

void UIDatePicker::setTimeZone(const Ref<NSTimeZone>& z) {
    m_zone = z;
    rebuild();
}

void UIDatePicker::setMinuteInterval(int m) {
    // Takes only divisors of 60 up to 30, so that the rows fill the hour evenly: 15 gives the four
    // rows 00, 15, 30 and 45, while 7 falls back to 1. Testing m > 0 first also keeps zero out of
    // the remainder.
    m_minuteInterval = m > 0 && m <= 30 && 60 % m == 0 ? m : 1;
    rebuild();
}

Ref<NSTimeZone> UIDatePicker::zone() const { return m_zone ? m_zone : NSTimeZone::defaultTimeZone(); }

// The maximum is applied last, so it wins if the minimum lies after it.
NSDate UIDatePicker::clamp(NSDate d) const {
    if (m_min && d < *m_min) d = *m_min;
    if (m_max && d > *m_max) d = *m_max;
    return d;
}

void UIDatePicker::setDate_animated(const NSDate& d, bool animated) {
    m_date = clamp(d);
    int year = NSCalendar::components(m_date, zone()).year;
    // The year wheel has a fixed number of rows, so a year outside it needs new columns. Without
    // bounds it may run from 1900 to 2100; setting a date in 2150 rebuilds it to end at 2150. In
    // that case the change is not animated.
    if (!m_columns.empty() && m_columns[0].unit == Year &&
        (year < m_firstYear || year >= m_firstYear + m_columns[0].wheel.rows()))
        rebuild();
    else
        showDate(animated);
}

// The order here is the order on the screen. setDate_animated relies on the year, where there is
// one, being the first column.
std::vector<std::string> UIDatePicker::units() const {
    switch (m_mode) {
    case UIDatePickerModeTime: return {"hour", "minute"};
    case UIDatePickerModeDate: return {"year", "month", "day"};
    case UIDatePickerModeDateAndTime: return {"month", "day", "hour", "minute"};
    case UIDatePickerModeCountDownTimer: return {"hour", "minute"};
    }
    return {};
}

namespace {
const char* unitName(int u) {
    // Indexed by the value of Unit, so the names must stay in the order of that enum.
    static const char* const names[] = {"year", "month", "day", "hour", "minute"};
    return names[u];
}
} // namespace

void UIDatePicker::rebuild() {
    // The old wheels are about to go: the pending frame and the touched column's index belong to
    // them. m_timer must also be 0 again, or keepTurning() would never schedule another frame.
    if (m_timer) RunLoop::main().cancel(m_timer);
    m_timer = 0;
    m_touchColumn = -1;
    auto c = NSCalendar::components(m_date, zone());
    // Without a bound the range stretches to take in the date's own year, so its row exists.
    m_firstYear = m_min ? NSCalendar::components(*m_min, zone()).year : std::min(kFirstYear, c.year);
    int lastYear = m_max ? NSCalendar::components(*m_max, zone()).year : std::max(kLastYear, c.year);
    m_columns.clear();
    for (const std::string& name : units()) {
        Column col;
        for (int u = Year; u <= Minute; ++u)
            if (name == unitName(u)) col.unit = Unit(u);
        long rows = 0;
        switch (col.unit) {
        // Keeps one row even when the maximum's year is before the minimum's.
        case Year: rows = std::max(1, lastYear - m_firstYear + 1); break;
        case Month: rows = 12; break;
        // The wheel has 31 rows in any month; rowInRange() marks those past the month's end as
        // unusable.
        case Day: rows = 31; break;
        case Hour: rows = 24; break;
        case Minute: rows = 60 / m_minuteInterval; break;
        }
        // Every wheel but the year's runs round, as a phone's does: after 12月 comes 1月.
        col.wheel.setLooping(col.unit != Year);
        col.wheel.setRows(rows);
        m_columns.push_back(col);
    }
    layoutColumns();
    showDate(false);
}

void UIDatePicker::layoutColumns() {
    // The year's wheel is a third wider than the others.
    CGFloat total = 0;
    // In date mode the shares are 4 + 3 + 3 = 10. At 320 points wide 300 are left inside the
    // margins, which gives 120, 90 and 90.
    for (auto& col : m_columns) total += col.unit == Year ? 4 : 3;
    CGFloat x = 10, inner = std::max<CGFloat>(0, bounds().size.width - 20);
    for (auto& col : m_columns) {
        CGFloat w = inner * (col.unit == Year ? 4 : 3) / std::max<CGFloat>(1, total);
        col.rect = CGRectMake(x, kInsetY, w, kHeight - 2 * kInsetY);
        x += w;
    }
    setNeedsDisplay();
}

CGRect UIDatePicker::rectForUnit(const std::string& unit) const {
    for (auto& col : m_columns)
        if (unit == unitName(col.unit)) return col.rect;
    return CGRectZero;
}

long UIDatePicker::columnAt(CGPoint p) const {
    for (size_t i = 0; i < m_columns.size(); ++i) {
        CGRect r = m_columns[i].rect;
        // The right edge is left out, so a point on a shared edge belongs to one wheel only. The
        // whole height counts, including the margins above and below the columns.
        if (p.x >= r.origin.x && p.x < CGRectGetMaxX(r) && p.y >= 0 && p.y < kHeight) return long(i);
    }
    return -1;
}

int UIDatePicker::valueOfRow(Unit u, long row) const {
    switch (u) {
    case Year: return m_firstYear + int(row);
    case Month:
    case Day: return int(row) + 1;
    case Hour: return int(row);
    case Minute: return int(row) * m_minuteInterval;
    }
    return 0;
}

// The reverse of valueOfRow(). Minutes are rounded down to the interval: with 15, minute 37 gives
// row 2, which shows 30.
long UIDatePicker::rowOfValue(Unit u, const NSDateComponents& c) const {
    switch (u) {
    case Year: return c.year - m_firstYear;
    case Month: return c.month - 1;
    case Day: return c.day - 1;
    case Hour: return c.hour;
    case Minute: return c.minute / m_minuteInterval;
    }
    return 0;
}

std::string UIDatePicker::label(Unit u, int value) const {
    switch (u) {
    case Year: return stringWithFormat("%d年", value);
    case Month: return stringWithFormat("%d月", value);
    case Day: return stringWithFormat("%d日", value);
    case Hour:
    case Minute: return stringWithFormat("%02d", value);
    }
    return "";
}

NSDateComponents UIDatePicker::withValue(NSDateComponents c, Unit u, int value) {
    switch (u) {
    case Year: c.year = value; break;
    case Month: c.month = value; break;
    case Day: c.day = value; break;
    case Hour: c.hour = value; break;
    case Minute: c.minute = value; break;
    }
    // Changing the month or year can leave a day that does not exist: 31 with the month set to 4
    // becomes 30.
    c.day = std::min(c.day, NSCalendar::daysInMonth(c.year, c.month));
    // The old weekday need not fit the changed date, so it is not carried along.
    c.weekday = 0;
    return c;
}

std::optional<NSDate> UIDatePicker::dateOf(const NSDateComponents& c) const { return NSCalendar::dateFromComponents(c, zone()); }

bool UIDatePicker::rowInRange(Unit u, long row) const {
    auto c = NSCalendar::components(m_date, zone());
    int value = valueOfRow(u, row);
    if (u == Day && value > NSCalendar::daysInMonth(c.year, c.month)) return false;
    auto d = dateOf(withValue(c, u, value));
    // A date clamped to a bound comes back with another row. With the date on 20 May and a minimum
    // of 10 May, the row for the 5th clamps to the 10th, row 9 instead of 4, and counts as out of
    // range.
    if (!d) return false;
    // In range when the bounds leave that unit's value as it is.
    return rowOfValue(u, NSCalendar::components(clamp(*d), zone())) == row;
}

void UIDatePicker::showDate(bool animated) {
    auto c = NSCalendar::components(m_date, zone());
    double now = RunLoop::main().now();
    for (auto& col : m_columns)
        if (!col.wheel.isDragging()) col.wheel.setRow(rowOfValue(col.unit, c), animated, now);
    setNeedsDisplay();
    keepTurning();
}

void UIDatePicker::wheelsRested() {
    auto c = NSCalendar::components(m_date, zone());
    // A wheel still held keeps the date's value; the others give the rows they go to.
    for (auto& col : m_columns)
        if (!col.wheel.isDragging()) {
            // targetRow() counts a wheel that is still turning at the row it is heading for, so
            // one wheel coming to rest does not set the others back.
            if (col.unit == Day) c.day = valueOfRow(Day, col.wheel.targetRow());
            else c = withValue(c, col.unit, valueOfRow(col.unit, col.wheel.targetRow()));
        }
    // The day was stored as its wheel shows it, perhaps 31 after the month wheel went to a month
    // of 30 days. In date mode the day comes last, so this pass does the trimming.
    c = withValue(c, Day, c.day);
    auto d = dateOf(c);
    // If the parts make no date, the old one stays.
    NSDate picked = d ? clamp(*d) : m_date;
    bool changed = !(picked == m_date);
    m_date = picked;
    // Runs even when the date is unchanged, so a wheel left on a row out of range turns back.
    showDate(true);
    if (!changed) return;
    // An action may release the last other reference to the picker.
    auto self = selfRef<UIDatePicker>();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UIDatePicker::keepTurning() {
    // At most one frame is pending at a time, and none is scheduled once the wheels are neither
    // moving nor held.
    if (m_timer || !isTurning()) return;
    // A weak reference lets the picker go away while a frame is pending.
    Weak<UIDatePicker> weak = selfRef<UIDatePicker>();
    m_timer = RunLoop::main().schedule(kFrameTime, [weak] {
        if (auto self = weak.lock()) self->tick();
    });
}

void UIDatePicker::tick() {
    // Cleared first, because keepTurning() takes a non-zero id to mean that a frame is already
    // waiting.
    m_timer = 0;
    double now = RunLoop::main().now();
    bool rested = false;
    // advanceTo() stands before the ||, so every wheel is advanced; the other way round, those
    // after the first rested wheel would be skipped.
    for (auto& col : m_columns) rested = col.wheel.advanceTo(now) || rested;
    setNeedsDisplay();
    if (rested) wheelsRested();
    keepTurning();
}

bool UIDatePicker::isTurning() const {
    return std::any_of(m_columns.begin(), m_columns.end(),
                       [](const Column& col) { return col.wheel.isMoving() || col.wheel.isDragging(); });
}

void UIDatePicker::userStep(const std::string& unit, int steps) {
    auto z = zone();
    NSDate d = m_date;
    // Months and years differ in length, so they go through the calendar; hours and minutes are
    // added as seconds. With an interval of 15, two minute steps add 1800 seconds.
    if (unit == "year") d = NSCalendar::dateByAddingMonths(d, 12 * steps, z);
    else if (unit == "month") d = NSCalendar::dateByAddingMonths(d, steps, z);
    else if (unit == "day") d = NSCalendar::dateByAddingDays(d, steps, z);
    else if (unit == "hour") d = d.dateByAddingTimeInterval(3600.0 * steps);
    else if (unit == "minute") d = d.dateByAddingTimeInterval(60.0 * m_minuteInterval * steps);
    else return;
    d = clamp(d);
    // A step that the bounds take back entirely sends nothing.
    if (d == m_date) return;
    m_date = d;
    showDate(true);
    auto self = selfRef<UIDatePicker>();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

// Replaces UIControl's handling without calling it, so the picker sends no touch-down or drag
// events and is not highlighted. A touch beside the wheels leaves m_touchColumn at -1, which makes
// the later handlers do nothing.
void UIDatePicker::touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent*) {
    if (touches.empty() || !isEnabled()) return;
    CGPoint p = (*touches.begin())->locationInView(this);
    m_touchColumn = columnAt(p);
    if (m_touchColumn < 0) return;
    m_touchStart = p;
    m_touchMoved = false;
    m_columns[size_t(m_touchColumn)].wheel.beginDrag(p.y, RunLoop::main().now());
}

void UIDatePicker::touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent*) {
    if (touches.empty() || m_touchColumn < 0) return;
    CGPoint p = (*touches.begin())->locationInView(this);
    // Stays set for the rest of the touch, so a finger that returns to its start is not taken for
    // a tap.
    if (std::fabs(p.y - m_touchStart.y) >= 6) m_touchMoved = true;
    m_columns[size_t(m_touchColumn)].wheel.dragTo(p.y, RunLoop::main().now());
    setNeedsDisplay();
}

void UIDatePicker::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    if (m_touchColumn < 0) return;
    auto& wheel = m_columns[size_t(m_touchColumn)].wheel;
    m_touchColumn = -1;
    double now = RunLoop::main().now();
    if (touches.empty()) {
        wheel.endDrag(now);
    } else {
        CGPoint p = (*touches.begin())->locationInView(this);
        // The distance is tested again because the finger may have moved since the last move
        // event.
        if (!m_touchMoved && std::fabs(p.y - m_touchStart.y) < 6) {
            // A tap on a row above or below the band turns that row into it.
            wheel.endDrag(now);
            // Counts rows from the middle at 108: a tap at y = 150 gives 42 / 36, rounded to 1 row
            // down, while y = 100 gives 0 and turns nothing.
            long rows = std::lround((p.y - kHeight / 2) / kRowHeight);
            if (rows) wheel.turnBy(rows, now);
        } else {
            wheel.dragTo(p.y, now);
            wheel.endDrag(now);
        }
    }
    setNeedsDisplay();
    // Letting go does not set the date itself; the frames scheduled here bring the wheel to rest,
    // and tick() then picks up the row.
    keepTurning();
}

void UIDatePicker::touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) {
    if (m_touchColumn < 0) return;
    m_columns[size_t(m_touchColumn)].wheel.endDrag(RunLoop::main().now());
    m_touchColumn = -1;
    keepTurning();
}

bool UIDatePicker::receiveWheel(CGPoint p, CGFloat notches) {
    long c = columnAt(p);
    // While a finger holds any wheel, the mouse wheel is refused.
    if (c < 0 || !isEnabled() || m_touchColumn >= 0) return false;
    // Turned away from the person (positive) the wheel shows earlier rows, as a list does.
    long rows = -long(std::lround(notches));
    // Small movements still count: 0.3 notches round to 0 but turn the wheel by one row.
    if (rows == 0 && notches != 0) rows = notches > 0 ? -1 : 1;
    m_columns[size_t(c)].wheel.turnBy(rows, RunLoop::main().now());
    setNeedsDisplay();
    keepTurning();
    return true;
}

std::string UIDatePicker::wheelText(const std::string& unit) const {
    for (auto& col : m_columns)
        if (unit == unitName(col.unit)) return label(col.unit, valueOfRow(col.unit, col.wheel.row()));
    return "";
}

// Reads m_date, not the wheels, so the text changes only when the date does; wheelText() follows a
// turning wheel.
std::string UIDatePicker::visibleText() const {
    auto c = NSCalendar::components(m_date, zone());
    switch (m_mode) {
    case UIDatePickerModeDate: return stringWithFormat("%d年%d月%d日", c.year, c.month, c.day);
    case UIDatePickerModeDateAndTime: return stringWithFormat("%d月%d日 %02d:%02d", c.month, c.day, c.hour, c.minute);
    default: return stringWithFormat("%02d:%02d", c.hour, c.minute);
    }
}

void UIDatePicker::drawRect(CGRect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    // This dark ground stays visible in the gaps between the white wheels.
    ctx->setFillColorWithColor(UIColor::colorWithHex(0x2B2F3A));
    ctx->fillRect(b);
    const CGFloat mid = kHeight / 2;
    for (auto& col : m_columns) {
        CGRect r = CGRectInset(col.rect, kGap / 2, 0);
        ctx->saveGState();
        ctx->clipToRect(r);
        ctx->setFillColorWithColor(UIColor::whiteColor());
        ctx->fillRect(r);
        const UIPickerWheel& w = col.wheel;
        CGFloat pos = w.position();
        // One row is 36 / 92, about 0.39 radians, so nothing further than 3.8 rows from the band
        // passes the angle test below; three places beyond the rounded position are enough.
        for (long place = long(std::floor(pos)) - 3; place <= long(std::ceil(pos)) + 3; ++place) {
            const long row = w.rowAt(place);
            // A place without a row, such as one past the end of the year wheel, stays blank.
            if (row < 0) continue;
            // A row on the drum: its angle from the band gives its height on the screen and
            // how far it is squeezed; the further away, the fainter.
            CGFloat d = CGFloat(place) - pos, angle = d * kRowHeight / kDrumRadius;
            if (std::fabs(angle) >= 1.5) continue;
            // One row from the band this gives about 35 points of height and a type size of 21 *
            // 0.92, rounded to 19.
            CGFloat y = mid + kDrumRadius * std::sin(angle), squeeze = std::cos(angle);
            bool usable = rowInRange(col.unit, row);
            ctx->saveGState();
            // One row away is drawn at 0.78; from about 3.4 rows on the lower limit of 0.25 holds.
            ctx->setAlpha(std::clamp<CGFloat>(1 - 0.22 * std::fabs(d), 0.25, 1));
            ctx->setFillColorWithColor(usable ? UIColor::blackColor() : UIColor::colorWithWhite_alpha(0.62, 1));
            // Squeezed by a smaller type (a stretched glyph run would crowd its letters).
            auto rowFont = UIFont::boldSystemFontOfSize(std::max<CGFloat>(8, std::round(kFontSize * squeeze)));
            CGFloat rh = rowFont->lineHeight();
            drawInRect_withFont_lineBreakMode_alignment(label(col.unit, valueOfRow(col.unit, row)),
                                                        CGRectMake(r.origin.x + 4, y - rh / 2, r.size.width - 8, rh), rowFont.get(),
                                                        NSLineBreakByClipping, NSTextAlignmentCenter, 1);
            ctx->restoreGState();
        }
        // The drum's shading: dark at the top and bottom edges, clear in the middle.
        ctx->drawLinearGradient({UIColor::colorWithWhite_alpha(0.1, 0.55), UIColor::colorWithWhite_alpha(0.1, 0.0),
                                 UIColor::colorWithWhite_alpha(0.1, 0.0), UIColor::colorWithWhite_alpha(0.1, 0.55)},
                                {0, 0.35, 0.65, 1}, CGPointMake(0, r.origin.y), CGPointMake(0, CGRectGetMaxY(r)));
        // Ends the clip to this wheel, so that the band can cross all wheels and gaps.
        ctx->restoreGState();
    }
    // The selection band across the wheels.
    CGRect band = CGRectMake(6, mid - kRowHeight / 2, b.size.width - 12, kRowHeight);
    // Drawn after the rows, so it has to be translucent for the chosen values to show through.
    ctx->setFillColorWithColor(UIColor::colorWithRed_green_blue_alpha(0.45, 0.55, 0.85, 0.3));
    ctx->fillRect(band);
    ctx->setFillColorWithColor(UIColor::colorWithRed_green_blue_alpha(0.3, 0.38, 0.6, 0.8));
    ctx->fillRect(CGRectMake(band.origin.x, band.origin.y, band.size.width, 1));
    ctx->fillRect(CGRectMake(band.origin.x, CGRectGetMaxY(band) - 1, band.size.width, 1));
}
