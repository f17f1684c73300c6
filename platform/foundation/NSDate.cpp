/*
 * Implements the clock-based dates and the calendar arithmetic. Calendar operations turn an
 * instant into local seconds, meaning the zone's wall clock counted as if it were UTC, do their
 * work on whole days and seconds of that count, and turn the result back through the zone. The way
 * back looks the offset up again, because the new date may fall on the other side of a clock
 * change. Divisions that can meet negative values round down, so dates before 1970 follow the same
 * path.
 */
#include "NSDate.h"

#include <cmath>
#include <cstdio>

#include "RunLoop.h"

namespace {

// 2000 times 31,556,952 seconds, a mean Gregorian year of 365.2425 days, counted from 1970 and not
// from now.
constexpr double kDistant = 63113904000.0; // 2000 years

// Whole seconds of an instant, kept in a range where day arithmetic cannot overflow.
std::int64_t wholeSeconds(double t) {
    constexpr double limit = 400000000000000.0;
    // NaN has to be caught first: it passes both comparisons below, and converting it to an
    // integer is undefined.
    if (std::isnan(t)) return 0;
    if (t > limit) t = limit;
    if (t < -limit) t = -limit;
    return static_cast<std::int64_t>(std::floor(t));
}

// Plain division rounds toward zero, which would put the second before 1970 on day 0; here -1 /
// 86400 gives -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

Ref<NSTimeZone> zoneOrDefault(const Ref<NSTimeZone>& zone) { return zone ? zone : NSTimeZone::defaultTimeZone(); }

// Wall-clock seconds (as if UTC) of an instant in a zone, and the fraction of its second.
std::int64_t localSeconds(const NSDate& date, const NSTimeZone& zone) {
    return wholeSeconds(date.timeIntervalSince1970()) + zone.secondsFromGMTForDate(date);
}

// The reverse of localSeconds. The offset is looked up by wall-clock time, so the zone decides how
// skipped and repeated times are read.
NSDate instantOfLocal(std::int64_t local, double fraction, const NSTimeZone& zone) {
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(local - zone.secondsFromGMTForLocalTime(local)) +
                                                 fraction);
}

// Measured from the floor, matching wholeSeconds: -0.25 is second -1 plus 0.75. An infinite date
// gives 0, since infinity minus infinity would be NaN.
double fractionOf(const NSDate& date) {
    const double t = date.timeIntervalSince1970();
    if (!std::isfinite(t)) return 0;
    return t - std::floor(t);
}

} // namespace

NSDate NSDate::date() { return NSDate(RunLoop::main().now()); }

NSDate NSDate::dateWithTimeIntervalSinceNow(double seconds) { return NSDate(RunLoop::main().now() + seconds); }

NSDate NSDate::distantPast() { return NSDate(-kDistant); }

NSDate NSDate::distantFuture() { return NSDate(kDistant); }

double NSDate::timeIntervalSinceNow() const { return m_seconds - RunLoop::main().now(); }

std::string NSDate::description() const {
    auto utc = NSTimeZone::timeZoneForSecondsFromGMT(0);
    const NSDateComponents c = NSCalendar::components(*this, utc);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d +0000", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buf;
}

bool NSCalendar::isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int NSCalendar::daysInMonth(int year, int month) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// Civil-date day counts over 400-year eras of the proleptic Gregorian calendar.
std::int64_t NSCalendar::daysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01, y becomes 1969, era 4, yoe 369 and doy 306; doe is then
    // 135080, and 584388 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    // Yields the days before a month counted from March: April is month 1, and (153 + 2) / 5 is
    // 31, the length of March.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void NSCalendar::civilFromDays(std::int64_t z, std::int64_t& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last day of an era, 146096, gives 145999
    // / 365 = 399; without the final term it would reach year 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

NSDateComponents NSCalendar::components(const NSDate& date, const Ref<NSTimeZone>& zone) {
    const Ref<NSTimeZone> tz = zoneOrDefault(zone);
    const std::int64_t local = localSeconds(date, *tz);
    const std::int64_t days = floorDiv(local, 86400);
    // Within 0 to 86399 even before 1970: local second -1 is day -1, second 86399, or 23:59:59.
    const std::int64_t secs = local - days * 86400;
    NSDateComponents c;
    std::int64_t year;
    civilFromDays(days, year, c.month, c.day);
    c.year = static_cast<int>(year);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    c.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7) + 1; // 1970-01-01 was a Thursday
    return c;
}

std::optional<NSDate> NSCalendar::dateFromComponents(const NSDateComponents& c, const Ref<NSTimeZone>& zone) {
    if (c.year < -1000000 || c.year > 1000000) return std::nullopt;
    const Ref<NSTimeZone> tz = zoneOrDefault(zone);
    // Months count from 0 here so that overflow carries into the year: month 13 becomes January of
    // the next year, and month 0 December of the one before.
    const std::int64_t months = static_cast<std::int64_t>(c.month) - 1;
    const std::int64_t year = c.year + floorDiv(months, 12);
    const int month = static_cast<int>(months - floorDiv(months, 12) * 12) + 1;
    // The day is added as a plain count from the first of the month, which is what lets May 32 run
    // on to June 1.
    const std::int64_t days = daysFromCivil(year, month, 1) + (static_cast<std::int64_t>(c.day) - 1);
    const std::int64_t local = days * 86400 + static_cast<std::int64_t>(c.hour) * 3600 +
                               static_cast<std::int64_t>(c.minute) * 60 + c.second;
    return instantOfLocal(local, 0, *tz);
}

NSDate NSCalendar::dateByAddingDays(const NSDate& date, int days, const Ref<NSTimeZone>& zone) {
    const Ref<NSTimeZone> tz = zoneOrDefault(zone);
    // Adds days to the wall clock, not to the instant, so 08:00 stays 08:00 across a clock change
    // even when the day has 23 or 25 hours.
    const std::int64_t local = localSeconds(date, *tz) + static_cast<std::int64_t>(days) * 86400;
    return instantOfLocal(local, fractionOf(date), *tz);
}

NSDate NSCalendar::dateByAddingMonths(const NSDate& date, int months, const Ref<NSTimeZone>& zone) {
    const Ref<NSTimeZone> tz = zoneOrDefault(zone);
    const std::int64_t local = localSeconds(date, *tz);
    const std::int64_t days = floorDiv(local, 86400);
    std::int64_t year;
    int month, day;
    civilFromDays(days, year, month, day);
    const std::int64_t m = static_cast<std::int64_t>(month) - 1 + months;
    const std::int64_t newYear = year + floorDiv(m, 12);
    const int newMonth = static_cast<int>(m - floorDiv(m, 12) * 12) + 1;
    const int newDay = std::min(day, daysInMonth(static_cast<int>(newYear), newMonth));
    // The second part is the time of day, carried over unchanged.
    const std::int64_t newLocal = daysFromCivil(newYear, newMonth, newDay) * 86400 + (local - days * 86400);
    return instantOfLocal(newLocal, fractionOf(date), *tz);
}

NSDate NSCalendar::startOfDay(const NSDate& date, const Ref<NSTimeZone>& zone) {
    const Ref<NSTimeZone> tz = zoneOrDefault(zone);
    const std::int64_t local = localSeconds(date, *tz);
    return instantOfLocal(floorDiv(local, 86400) * 86400, 0, *tz);
}

int NSCalendar::daysFromDate_toDate(const NSDate& from, const NSDate& to, const Ref<NSTimeZone>& zone) {
    const Ref<NSTimeZone> tz = zoneOrDefault(zone);
    // A first guess from the calendar days alone, corrected below by time of day. From May 1 18:00
    // to May 3 09:00 the guess is 2, but two days later is 18:00, after the end, so the result is
    // 1.
    std::int64_t n = floorDiv(localSeconds(to, *tz), 86400) - floorDiv(localSeconds(from, *tz), 86400);
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    int days = static_cast<int>(n);
    if (to >= from) {
        while (days > 0 && dateByAddingDays(from, days, tz) > to) --days;
        // A clock set back across midnight can give a later instant an earlier calendar day; the
        // result must still not be negative.
        if (days < 0) days = 0;
    } else {
        while (days < 0 && dateByAddingDays(from, days, tz) < to) ++days;
        if (days > 0) days = 0;
    }
    return days;
}

int NSCalendar::ordinalityOfDayInYear(const NSDate& date, const Ref<NSTimeZone>& zone) {
    const NSDateComponents c = components(date, zone);
    return static_cast<int>(daysFromCivil(c.year, c.month, c.day) - daysFromCivil(c.year, 1, 1)) + 1;
}
