#pragma once
// Dates, time zones and the Gregorian calendar.
//
// NSDate is a value: seconds since 1970-01-01 00:00:00 UTC. NSDate::date() reads the main run
// loop's clock, so tests move "now" with RunLoop::main().advance(). Calendar operations take an
// explicit time zone; a null zone means NSTimeZone::defaultTimeZone(). The calendar is the
// proleptic Gregorian calendar (no Julian dates before 1582).
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NSObject.h"

class NSDate {
public:
    constexpr NSDate() = default;

    static NSDate date();
    static NSDate dateWithTimeIntervalSince1970(double seconds) { return NSDate(seconds); }
    static NSDate dateWithTimeIntervalSinceNow(double seconds);
    static NSDate distantPast();
    static NSDate distantFuture();

    double timeIntervalSince1970() const { return m_seconds; }
    double timeIntervalSinceDate(const NSDate& other) const { return m_seconds - other.m_seconds; }
    double timeIntervalSinceNow() const;
    NSDate dateByAddingTimeInterval(double seconds) const { return NSDate(m_seconds + seconds); }
    NSDate earlierDate(const NSDate& other) const { return other.m_seconds < m_seconds ? other : *this; }
    NSDate laterDate(const NSDate& other) const { return other.m_seconds > m_seconds ? other : *this; }

    auto operator<=>(const NSDate&) const = default;
    bool operator==(const NSDate&) const = default;

    // "2013-05-03 08:00:00 +0000" (UTC), for logs.
    std::string description() const;

private:
    explicit constexpr NSDate(double seconds) : m_seconds(seconds) {}
    double m_seconds = 0;
};

// A time zone: a fixed offset, or a named zone of the system's time zone database
// (/usr/share/zoneinfo, or $TZDIR). Immutable and safe to share between threads.
class NSTimeZone : public NSObject {
public:
    // A fixed offset (east of Greenwich positive), named like "GMT+0800"; null beyond ±18 hours.
    static Ref<NSTimeZone> timeZoneForSecondsFromGMT(int seconds);
    // A zone of the database ("Asia/Shanghai", "America/New_York", "UTC") or a fixed offset
    // named "GMT+8", "GMT+08:00" or "GMT+0800"; null when unknown. Only plain zone names are
    // accepted (no absolute paths, no "..").
    static Ref<NSTimeZone> timeZoneWithName(const std::string& name);
    // The machine's zone: $TZ, else /etc/localtime (/etc/timezone), else GMT. Read once.
    static Ref<NSTimeZone> systemTimeZone();
    static void resetSystemTimeZone();
    // The zone calendar operations and formatters use unless told otherwise: the system zone
    // until set; setting null returns to the system zone.
    static Ref<NSTimeZone> defaultTimeZone();
    static void setDefaultTimeZone(Ref<NSTimeZone> zone);

    const std::string& name() const { return m_name; }
    int secondsFromGMTForDate(const NSDate& date) const;
    int secondsFromGMT() const { return secondsFromGMTForDate(NSDate::date()); }
    std::string abbreviationForDate(const NSDate& date) const;
    bool isDaylightSavingTimeForDate(const NSDate& date) const;

    // The offset that turns a wall-clock time of this zone (seconds since 1970 counted as if
    // the wall clock were UTC) into an instant. A time skipped by a forward change is read
    // with the offset in force before the change (02:30 becomes 03:30 summer time); a time
    // that occurs twice takes its first occurrence.
    int secondsFromGMTForLocalTime(std::int64_t localSeconds) const;

    std::string description() const override { return m_name; }

    struct Impl;
    NSTimeZone(std::string name, std::shared_ptr<const Impl> impl);
    ~NSTimeZone() override;

private:
    std::string m_name;
    std::shared_ptr<const Impl> m_impl;
};

// Calendar fields of an instant in some zone. weekday: 1 = Sunday ... 7 = Saturday
// (0 = not set; dateFromComponents ignores it).
struct NSDateComponents {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;
};

class NSCalendar {
public:
    static NSDateComponents components(const NSDate& date, const Ref<NSTimeZone>& zone = nullptr);
    // Fields out of range run on (month 13 is January of the next year, day 32 of May is
    // June 1, second -1 is the last second of the previous minute). Null for years beyond
    // ±1,000,000.
    static std::optional<NSDate> dateFromComponents(const NSDateComponents& c,
                                                    const Ref<NSTimeZone>& zone = nullptr);

    // The same wall-clock time `days` calendar days later (earlier when negative).
    static NSDate dateByAddingDays(const NSDate& date, int days, const Ref<NSTimeZone>& zone = nullptr);
    // The same day and time `months` later; a day past the end of the target month becomes its
    // last day (January 31 + 1 month = February 28 or 29).
    static NSDate dateByAddingMonths(const NSDate& date, int months, const Ref<NSTimeZone>& zone = nullptr);
    // The first instant of the instant's day.
    static NSDate startOfDay(const NSDate& date, const Ref<NSTimeZone>& zone = nullptr);
    // Whole calendar days from `from` to `to`, truncated toward zero: the largest n for which
    // dateByAddingDays(from, n) is not after `to` (for an earlier `to`, minus the largest n for
    // which dateByAddingDays(from, -n) is not before it).
    static int daysFromDate_toDate(const NSDate& from, const NSDate& to, const Ref<NSTimeZone>& zone = nullptr);
    // 1 for January 1.
    static int ordinalityOfDayInYear(const NSDate& date, const Ref<NSTimeZone>& zone = nullptr);

    static bool isLeapYear(int year);
    static int daysInMonth(int year, int month);
    // Days since 1970-01-01 of a civil date (month and day must be in range) and back.
    static std::int64_t daysFromCivil(std::int64_t year, int month, int day);
    static void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);
};

#include "NSDateFormatter.h"
