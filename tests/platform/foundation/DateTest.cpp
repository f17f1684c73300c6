/*
 * Checks dates, time zones, calendar arithmetic and text formatting against fixed instants, mostly
 * from tables of cases that one loop runs through. The fixture puts the run loop on a manual
 * clock, so the current time is a constant that the tests move themselves. Zones are found by
 * name, by offset or from the environment; the calendar and the formatter take a zone and turn
 * instants into wall-clock fields or text and back. The default and system zones outlive a single
 * test, so the fixture and ScopedEnv reset them after use.
 */
#include "NSDate.h"
#include "NSDateFormatter.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

NSDate at(double t) { return NSDate::dateWithTimeIntervalSince1970(t); }

Ref<NSTimeZone> utc8() { return NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600); }

// EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot stand in a
// function that returns one.
Ref<NSTimeZone> newYork() {
    auto z = NSTimeZone::timeZoneWithName("America/New_York");
    EXPECT_TRUE(z) << "tzdata is missing";
    return z;
}

// 2013-05-03 16:05:09 in UTC+8 (a Friday).
constexpr double kFriday = 1367568309;
// America/New_York changes: 2026-03-08 07:00 UTC (to EDT), 2026-11-01 06:00 UTC (to EST).
constexpr double kNySpring = 1772953200;
// The spring change is 02:00 EST becoming 03:00 EDT, and this one 02:00 EDT becoming 01:00 EST;
// the expected values below are these instants plus or minus seconds.
constexpr double kNyFall = 1793512800;

struct DateTest : ::testing::Test {
    void SetUp() override {
        RunLoop::main().reset();
        // This time also fixes the window for two-digit years in
        // FormatterReadsWhatFitsAndNothingElse; another year here would shift it.
        RunLoop::main().useManualClock(1781000000); // mid 2026
    }
    void TearDown() override {
        NSTimeZone::setDefaultTimeZone(nullptr);
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }
};

// Sets an environment variable for the scope of a test and resets the system zone around it.
struct ScopedEnv {
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value, 1);
        NSTimeZone::resetSystemTimeZone();
    }
    // An empty m_old means the variable was not set, which differs from set to nothing, so it is
    // removed again. The zone is reset last, so that it is read from the restored environment.
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
        NSTimeZone::resetSystemTimeZone();
    }
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST_F(DateTest, NowComesFromTheRunLoopClock) {
    EXPECT_EQ(NSDate::date().timeIntervalSince1970(), 1781000000);
    const NSDate before = NSDate::date();
    // The manual clock stands still between calls, so exact equality holds; after this step,
    // before lies 90 seconds back, which gives -90 from now.
    RunLoop::main().advance(90);
    EXPECT_EQ(NSDate::date().timeIntervalSinceDate(before), 90);
    EXPECT_EQ(before.timeIntervalSinceNow(), -90);
    EXPECT_LT(before, NSDate::date());
    EXPECT_EQ(before.dateByAddingTimeInterval(90), NSDate::date());
    EXPECT_EQ(before.laterDate(NSDate::date()), NSDate::date());
    EXPECT_EQ(at(kFriday).description(), "2013-05-03 08:05:09 +0000");
}

TEST_F(DateTest, FixedAndNamedZones) {
    auto z8 = utc8();
    ASSERT_TRUE(z8);
    EXPECT_EQ(z8->name(), "GMT+0800");
    EXPECT_EQ(z8->abbreviationForDate(at(0)), "GMT+8");
    EXPECT_EQ(NSTimeZone::timeZoneForSecondsFromGMT(-(3 * 3600 + 1800))->name(), "GMT-0330");
    EXPECT_EQ(NSTimeZone::timeZoneForSecondsFromGMT(0)->name(), "GMT");
    // An offset of 19 hours is out of range and yields null, not a clamped zone.
    EXPECT_FALSE(NSTimeZone::timeZoneForSecondsFromGMT(19 * 3600));
    // A fixed zone's name finds the same offset again.
    for (const char* name : {"GMT+0800", "GMT+8", "GMT+08:00"})
        EXPECT_EQ(NSTimeZone::timeZoneWithName(name)->secondsFromGMTForDate(at(0)), 28800) << name;
    EXPECT_EQ(NSTimeZone::timeZoneWithName("GMT-0330")->secondsFromGMTForDate(at(0)), -12600);
    // These fail for an hour or minute out of range (19, 60), missing or too many digits, or a
    // trailing character; a partial match is not enough.
    for (const char* bad : {"GMT+19", "GMT+0860", "GMT+", "GMT+123456", "GMT+8x"})
        EXPECT_FALSE(NSTimeZone::timeZoneWithName(bad)) << bad;

    auto sh = NSTimeZone::timeZoneWithName("Asia/Shanghai");
    ASSERT_TRUE(sh);
    EXPECT_EQ(sh->name(), "Asia/Shanghai");
    EXPECT_EQ(sh->secondsFromGMTForDate(at(kFriday)), 28800);
    // 32400 is 28800 plus the hour of summer time, so the zone's past rules are used and not its
    // present offset.
    EXPECT_EQ(sh->secondsFromGMTForDate(at(583718400)), 32400); // summer time of 1988
    EXPECT_TRUE(sh->isDaylightSavingTimeForDate(at(583718400)));
    EXPECT_EQ(NSTimeZone::timeZoneWithName("Asia/Shanghai"), sh); // shared

    // Pairs one second apart show that the new offset starts at the very instant of the change:
    // kNySpring - 1 still has -18000, kNySpring has -14400.
    struct Case {
        const char* zone;
        double t;
        int offset;
        const char* abbreviation;
    } cases[] = {
        {"America/New_York", kNySpring - 1, -18000, "EST"},
        {"America/New_York", kNySpring, -14400, "EDT"},
        {"America/New_York", kNyFall - 1, -14400, "EDT"},
        {"America/New_York", kNyFall, -18000, "EST"},
        // Beyond the listed transitions the zone's rule applies (2100-03-14 07:00 UTC).
        {"America/New_York", 4108690800 - 1, -18000, "EST"},
        {"America/New_York", 4108690800, -14400, "EDT"},
        {"Australia/Sydney", 4103193600, 39600, "AEDT"}, // January 2100, southern summer
        {"Australia/Sydney", 4118832000, 36000, "AEST"}, // July 2100
        {"UTC", kFriday, 0, "UTC"},
    };
    for (const auto& c : cases) {
        auto z = NSTimeZone::timeZoneWithName(c.zone);
        ASSERT_TRUE(z) << c.zone;
        EXPECT_EQ(z->secondsFromGMTForDate(at(c.t)), c.offset) << c.zone << " " << c.t;
        EXPECT_EQ(z->abbreviationForDate(at(c.t)), c.abbreviation) << c.zone << " " << c.t;
    }

    // Names become file paths under the zone directory, so those with dot segments, a leading or
    // doubled slash or a line break are refused. Asia/../Asia/Shanghai is refused by its form,
    // although the path would lead to a real zone.
    for (const char* bad : {"", "Nowhere/City", "../../etc/passwd", "/etc/localtime", "Asia/../Asia/Shanghai",
                            "Asia//Shanghai", "Asia/Shanghai\n"})
        EXPECT_FALSE(NSTimeZone::timeZoneWithName(bad)) << bad;
}

TEST_F(DateTest, DamagedZoneFilesAreRefused) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qingyu-tz-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Test");
    std::string good;
    {
        std::ifstream in("/usr/share/zoneinfo/America/New_York", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(good.size(), 100u);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Test/Empty", ""},
        {"Test/Text", "not a zone file at all, just some text"},
        {"Test/Truncated", good.substr(0, good.size() / 2)},
        {"Test/HeaderOnly", good.substr(0, 44)},
    };
    for (const auto& [name, bytes] : files) std::ofstream(dir / name, std::ios::binary) << bytes;
    std::ofstream(dir / "Test/Copy", std::ios::binary) << good;
    {
        ScopedEnv env("TZDIR", dir.c_str());
        for (const auto& [name, bytes] : files) EXPECT_FALSE(NSTimeZone::timeZoneWithName(name)) << name;
        // The undamaged copy proves that the directory is searched; without it the refusals above
        // could mean that no file was found.
        auto copy = NSTimeZone::timeZoneWithName("Test/Copy");
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->secondsFromGMTForDate(at(kNySpring)), -14400);
    }
    fs::remove_all(dir);
}

TEST_F(DateTest, SystemZoneFollowsTZ) {
    // A leading colon is dropped, and a path under the zoneinfo directory is cut to its zone name.
    // In POSIX strings the sign counts west of Greenwich: CST-8 is +28800, and EST5EDT in May is
    // -18000 + 3600 = -14400. An unknown name falls back to GMT.
    struct Case {
        const char* tz;
        const char* name;
        int offset; // at kFriday
    } cases[] = {
        {"Asia/Shanghai", "Asia/Shanghai", 28800},
        {":America/New_York", "America/New_York", -14400},
        {"/usr/share/zoneinfo/Asia/Shanghai", "Asia/Shanghai", 28800},
        {"CST-8", "CST-8", 28800},
        {"<+0330>-3:30", "<+0330>-3:30", 12600},
        {"EST5EDT,M3.2.0,M11.1.0", "EST5EDT,M3.2.0,M11.1.0", -14400},
        {"No/Such_Zone", "GMT", 0},
    };
    for (const auto& c : cases) {
        ScopedEnv env("TZ", c.tz);
        auto z = NSTimeZone::systemTimeZone();
        ASSERT_TRUE(z) << c.tz;
        EXPECT_EQ(z->name(), c.name) << c.tz;
        EXPECT_EQ(z->secondsFromGMTForDate(at(kFriday)), c.offset) << c.tz;
        EXPECT_EQ(NSTimeZone::defaultTimeZone(), z);
    }
    ScopedEnv env("TZ", "Asia/Shanghai");
    NSTimeZone::setDefaultTimeZone(newYork());
    EXPECT_EQ(NSTimeZone::defaultTimeZone()->name(), "America/New_York");
    // null takes the override away, so the default follows TZ again.
    NSTimeZone::setDefaultTimeZone(nullptr);
    EXPECT_EQ(NSTimeZone::defaultTimeZone()->name(), "Asia/Shanghai");
}

TEST_F(DateTest, ComponentsAndBack) {
    // weekday counts from Sunday as 1, so Friday is 6. The instant -1 has to round down: in UTC it
    // is the last second of 1969, here 07:59:59 on 1 January.
    struct Case {
        double t;
        NSDateComponents c; // in UTC+8
    } cases[] = {
        {kFriday, {2013, 5, 3, 16, 5, 9, 6}},
        {0, {1970, 1, 1, 8, 0, 0, 5}},
        {951753600, {2000, 2, 29, 0, 0, 0, 3}},
        {-2203891200 - 8 * 3600, {1900, 3, 1, 0, 0, 0, 5}}, // 1900 is no leap year
        {-1, {1970, 1, 1, 7, 59, 59, 5}},
    };
    for (const auto& c : cases) {
        const NSDateComponents got = NSCalendar::components(at(c.t), utc8());
        EXPECT_EQ(std::vector<int>({got.year, got.month, got.day, got.hour, got.minute, got.second, got.weekday}),
                  std::vector<int>({c.c.year, c.c.month, c.c.day, c.c.hour, c.c.minute, c.c.second, c.c.weekday}))
            << c.t;
        EXPECT_EQ(NSCalendar::dateFromComponents(c.c, utc8()), at(c.t)) << c.t;
    }
    // Fields out of range run on into the next month or year.
    struct RunOn {
        NSDateComponents c;
        double t;
    } runOn[] = {
        {{2013, 12, 32, 0, 0, 0}, 1388505600},  // 2014-01-01
        {{2013, 13, 1, 0, 0, 0}, 1388505600},   // 2014-01-01
        {{2014, 0, 1, 0, 0, 0}, 1385856000 - 28800},    // 2013-12-01
        {{2014, 1, 1, 0, 0, -1}, 1388505600 - 1},   // 2013-12-31 23:59:59
        {{2013, 2, 29, 0, 0, 1}, 1362096000 - 28800 + 1} // 2013-03-01 00:00:01
    };
    // Month 13 is January of the next year, month 0 December of the year before, and second -1 the
    // last second of the previous day.
    for (const auto& r : runOn) EXPECT_EQ(NSCalendar::dateFromComponents(r.c, utc8()), at(r.t)) << r.t;
    EXPECT_FALSE(NSCalendar::dateFromComponents({2000000, 1, 1}, utc8()));
    // Extreme instants do not overflow.
    EXPECT_NO_THROW(NSCalendar::components(at(1e300), utc8()));
    // Casting 1e300 or NaN to an integer is undefined in C++, so such instants have to be handled
    // before a cast. What the fields then hold is left open.
    EXPECT_NO_THROW(NSCalendar::components(at(std::nan("")), utc8()));
}

TEST_F(DateTest, WallClockTimesAcrossDaylightChanges) {
    auto ny = newYork();
    // 02:30 does not exist on 2026-03-08: it reads as 03:30 EDT. 01:30 on 2026-11-01 occurs
    // twice: the first (EDT) is taken.
    EXPECT_EQ(NSCalendar::dateFromComponents({2026, 3, 8, 2, 30, 0}, ny), at(kNySpring + 1800));
    // The skipped hour is read with the offset from before the change: 02:30 EST is 07:30 UTC,
    // kNySpring + 1800. 03:00 EDT is the instant of the change itself.
    EXPECT_EQ(NSCalendar::dateFromComponents({2026, 3, 8, 3, 0, 0}, ny), at(kNySpring));
    EXPECT_EQ(NSCalendar::dateFromComponents({2026, 11, 1, 1, 30, 0}, ny), at(kNyFall - 1800));
    // 02:00 occurs once, as EST: 07:00 UTC, an hour after the change, because the hour from 01:00
    // ran twice.
    EXPECT_EQ(NSCalendar::dateFromComponents({2026, 11, 1, 2, 0, 0}, ny), at(kNyFall + 3600));

    // A day later keeps the wall-clock time, so a day can be 23 or 25 hours.
    const NSDate noonBefore = *NSCalendar::dateFromComponents({2026, 3, 7, 12, 0, 0}, ny);
    // Noon EST on 7 March is 17:00 UTC and noon EDT on 8 March 16:00 UTC, hence 23 hours. Adding
    // 86400 seconds instead would land on 13:00.
    const NSDate noonAfter = NSCalendar::dateByAddingDays(noonBefore, 1, ny);
    EXPECT_EQ(noonAfter.timeIntervalSinceDate(noonBefore), 23 * 3600);
    EXPECT_EQ(NSCalendar::components(noonAfter, ny).hour, 12);
    EXPECT_EQ(NSCalendar::dateByAddingDays(noonAfter, -1, ny), noonBefore);
    const NSDate fallNoon = *NSCalendar::dateFromComponents({2026, 10, 31, 12, 0, 0}, ny);
    EXPECT_EQ(NSCalendar::dateByAddingDays(fallNoon, 1, ny).timeIntervalSinceDate(fallNoon), 25 * 3600);
    // kNySpring + 7200 is 05:00 EDT, yet midnight lies 14400 seconds back, not 18000, as the day
    // lost an hour.
    EXPECT_EQ(NSCalendar::startOfDay(at(kNySpring + 7200), ny), at(kNySpring - 7200)); // 00:00 EST
}

TEST_F(DateTest, CalendarArithmetic) {
    auto z = utc8();
    const auto day = [&](int y, int m, int d, int h = 0, int mi = 0) {
        return *NSCalendar::dateFromComponents({y, m, d, h, mi, 0}, z);
    };
    EXPECT_EQ(NSCalendar::startOfDay(at(kFriday), z), day(2013, 5, 3));
    EXPECT_EQ(NSCalendar::dateByAddingDays(day(2013, 12, 31, 9), 1, z), day(2014, 1, 1, 9));
    EXPECT_EQ(NSCalendar::dateByAddingDays(day(2013, 3, 1, 9), -1, z), day(2013, 2, 28, 9));
    // The day is cut to the length of the target month: 31 January plus a month is 28 February, or
    // 29 in a leap year, and does not run on into March.
    EXPECT_EQ(NSCalendar::dateByAddingMonths(day(2013, 1, 31, 9), 1, z), day(2013, 2, 28, 9));
    EXPECT_EQ(NSCalendar::dateByAddingMonths(day(2012, 1, 31, 9), 1, z), day(2012, 2, 29, 9));
    EXPECT_EQ(NSCalendar::dateByAddingMonths(day(2013, 1, 15), -13, z), day(2011, 12, 15));
    EXPECT_EQ(NSCalendar::ordinalityOfDayInYear(day(2012, 12, 31), z), 366);
    EXPECT_EQ(NSCalendar::ordinalityOfDayInYear(day(2013, 1, 1), z), 1);

    // Whole days, truncated toward zero: a partial day counts nothing.
    const NSDate from = day(2013, 5, 1, 8);
    // From 1 May 08:00 to 3 May 07:59 is 47 hours 59 minutes, so 1 day; back to 29 April 08:01 is
    // as long and gives -1, where rounding down would give -2.
    struct Case {
        NSDate to;
        int days;
    } cases[] = {
        {day(2013, 5, 1, 8), 0},      {day(2013, 5, 3, 7, 59), 1}, {day(2013, 5, 3, 8), 2},
        {day(2013, 5, 2, 7, 59), 0},  {day(2013, 4, 30, 8, 1), 0}, {day(2013, 4, 29, 8, 1), -1},
        {day(2013, 4, 29, 8), -2},    {day(2014, 5, 1, 8), 365},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSCalendar::daysFromDate_toDate(from, c.to, z), c.days) << c.to.description();

    EXPECT_EQ(NSCalendar::daysInMonth(2000, 2), 29);
    EXPECT_EQ(NSCalendar::daysInMonth(1900, 2), 28);
    // A month out of range has 0 days; it does not run on as in dateFromComponents.
    EXPECT_EQ(NSCalendar::daysInMonth(2013, 13), 0);
}

TEST_F(DateTest, FormatterWritesPatterns) {
    // At midnight kk writes 24, KK 00 and hh 12; at noon hh writes 12 again, and the a field tells
    // the two apart. A doubled quote stands for one apostrophe, inside quoted text and outside it.
    struct Case {
        double t;
        const char* format;
        const char* text;
    } cases[] = {
        {kFriday, "yyyy-MM-dd HH:mm:ss", "2013-05-03 16:05:09"},
        {kFriday, "MM/dd", "05/03"},
        {kFriday, "MM月dd日", "05月03日"},
        {kFriday, "M月d日", "5月3日"},
        {kFriday, "MM月dd日 HH时", "05月03日 16时"},
        {kFriday, "MMddHH", "050316"},
        {kFriday, "yyyyMMdd", "20130503"},
        {kFriday, "yy y", "13 2013"},
        {kFriday, "h:m:s", "4:5:9"},
        {kFriday, "hh:mm a", "04:05 下午"},
        {kFriday, "EEE EEEE EEEEE E", "周五 星期五 五 周五"},
        {kFriday, "MMM MMMM", "5月 五月"},
        {kFriday, "'at' HH 'o''clock' ''", "at 16 o'clock '"},
        {kFriday + 0.25, "ss.SSS", "09.250"},
        {1367510400, "kk KK hh a", "24 00 12 上午"}, // midnight
        {1367553600, "HH hh a", "12 12 下午"},       // noon
        {1367510400 - 86400 * 5, "EEEE", "星期日"},
        {-62135596800 - 28800, "yyyy-MM-dd", "0001-01-01"},
    };
    NSDateFormatter f;
    f.setTimeZone(utc8());
    for (const auto& c : cases) {
        f.setDateFormat(c.format);
        EXPECT_EQ(f.stringFromDate(at(c.t)), c.text) << c.format;
    }
}

TEST_F(DateTest, FormatterReadsWhatFitsAndNothingElse) {
    auto z = utc8();
    const auto local = [&](int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
        return NSCalendar::dateFromComponents({y, m, d, h, mi, s}, z);
    };
    // Fields missing from the pattern come from 2000-01-01 00:00, a leap year, so 02/29 can be
    // read alone. Two-digit years reach from 80 years back to 19 ahead: 46 is 1946, 45 is 2045.
    // The rejected rows show that the text must be used up to its end, values must be in range,
    // the day must exist in its month and a weekday must agree with the date.
    struct Case {
        const char* format;
        const char* text;
        std::optional<NSDate> date;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2013-05-03 16:05:09", local(2013, 5, 3, 16, 5, 9)},
        {"yyyy-MM-dd HH:mm:ss", "2013-5- 3 16:00:00", local(2013, 5, 3, 16)}, // short month, day with a blank
        {"yyyy-MM-dd HH:mm", "2013-05-03 06:40", local(2013, 5, 3, 6, 40)},
        {"yyyy-MM-dd", "1900-02-01", local(1900, 2, 1)},
        {"MM/dd", "05/03", local(2000, 5, 3)},
        {"MM/dd", "02/29", local(2000, 2, 29)},
        {"MMddHH", "050314", local(2000, 5, 3, 14)},
        {"yyyyMMdd", "20130503", local(2013, 5, 3)},
        {"M月d日", "12月25日", local(2000, 12, 25)},
        {"a h:mm", "下午 3:05", local(2000, 1, 1, 15, 5)},
        {"hh:mm a", "12:30 上午", local(2000, 1, 1, 0, 30)},
        {"EEE yyyy-MM-dd", "周五 2013-05-03", local(2013, 5, 3)},
        {"EEEE yyyy-MM-dd", "星期五 2013-05-03", local(2013, 5, 3)},
        {"MMMM", "十二月", local(2000, 12, 1)},
        {"yy-MM", "13-05", local(2013, 5, 1)}, // two-digit years: 1946 to 2045 from mid 2026
        {"yy-MM", "46-05", local(1946, 5, 1)},
        {"yy-MM", "45-05", local(2045, 5, 1)},
        {"'T'HH", "T07", local(2000, 1, 1, 7)},
        // Rejected.
        {"yyyy-MM-dd HH:mm:ss", "", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2013-05-03", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2013-05-03 16:05:09x", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2013-05-03 16:05:09 ", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2013/05/03 16:05:09", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2013-13-01 00:00:00", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2013-00-01 00:00:00", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2013-02-29 00:00:00", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2013-04-31 00:00:00", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2013-05-03 24:00:00", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2013-05-03 23:60:00", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "2013-05-03 23:59:60", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "２０１３-05-03 00:00:00", std::nullopt},
        {"yyyy-MM-dd HH:mm:ss", "-2013-05-03 00:00:00", std::nullopt},
        {"yyyy-MM-dd", "2013-05-99999999999", std::nullopt},
        {"MMddHH", "05031", std::nullopt},
        {"MMddHH", "0503144", std::nullopt},
        {"MMddHH", "N/A", std::nullopt},
        {"MM/dd", "5", std::nullopt},
        {"hh:mm a", "13:00 下午", std::nullopt},
        {"hh:mm a", "01:00", std::nullopt},
        {"EEE yyyy-MM-dd", "周四 2013-05-03", std::nullopt}, // wrong weekday
        {"M月d日", "12/25", std::nullopt},
    };
    NSDateFormatter f;
    f.setTimeZone(z);
    for (const auto& c : cases) {
        f.setDateFormat(c.format);
        EXPECT_EQ(f.dateFromString(c.text), c.date) << c.format << " <- \"" << c.text << "\"";
    }
}

TEST_F(DateTest, FormatterRoundTripsAcrossDaylightChanges) {
    NSDateFormatter f("yyyy-MM-dd HH:mm:ss");
    f.setTimeZone(newYork());
    // kNyFall + 3599 is left out of the table, since its text reads back as kNyFall - 1, 3600
    // seconds earlier.
    struct Case {
        double t;
        const char* text;
    } cases[] = {
        {kNySpring - 1, "2026-03-08 01:59:59"},
        {kNySpring, "2026-03-08 03:00:00"},
        {kNyFall - 3601, "2026-11-01 00:59:59"},
        {kNyFall - 1, "2026-11-01 01:59:59"}, // EDT
        {kNyFall + 3600, "2026-11-01 02:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.stringFromDate(at(c.t)), c.text);
        EXPECT_EQ(f.dateFromString(c.text), at(c.t)) << c.text;
    }
    // The second 01:59:59 (EST) writes the same text; the skipped hour reads as summer time.
    EXPECT_EQ(f.stringFromDate(at(kNyFall + 3599)), "2026-11-01 01:59:59");
    EXPECT_EQ(f.dateFromString("2026-03-08 02:30:00"), at(kNySpring + 1800));
}

TEST_F(DateTest, FormatterZoneAndBadPatterns) {
    NSDateFormatter f("HH:mm");
    // The formatter was built before this default is set; it looks up the zone when it is used and
    // does not keep one from construction.
    NSTimeZone::setDefaultTimeZone(utc8());
    EXPECT_EQ(f.timeZone()->name(), "GMT+0800");
    EXPECT_EQ(f.stringFromDate(at(0)), "08:00");
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
    EXPECT_EQ(f.stringFromDate(at(0)), "00:00"); // unset zone follows the default
    f.setTimeZone(utc8());
    EXPECT_EQ(f.stringFromDate(at(0)), "08:00");

    // One unsupported letter spoils the whole pattern: HH:mm zzz writes an empty string, not the
    // time with a gap.
    for (const char* bad : {"yyyy-MM-dd Q", "Z", "HH:mm zzz", "G yyyy"}) {
        NSDateFormatter b(bad);
        EXPECT_FALSE(b.isValidFormat()) << bad;
        EXPECT_EQ(b.stringFromDate(at(0)), "") << bad;
        EXPECT_EQ(b.dateFromString("2013-05-03 1"), std::nullopt) << bad;
    }
    NSDateFormatter empty("");
    EXPECT_EQ(empty.stringFromDate(at(0)), "");
    // An empty pattern uses up no text, so x is left over and the reading fails.
    EXPECT_EQ(empty.dateFromString("x"), std::nullopt);
}

TEST_F(DateTest, ZonesAreSafeToShareBetweenThreads) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so no element moves and each thread writes its own one
    // without a lock.
    std::vector<std::string> results(8);
    for (int i = 0; i < 8; ++i) {
        // i is copied, as the loop goes on changing it, while results is shared and has to live
        // until the join. The formatter is local to each thread; the zones are what they share.
        threads.emplace_back([i, &results] {
            NSDateFormatter f("yyyy-MM-dd HH:mm:ss");
            f.setTimeZone(NSTimeZone::timeZoneWithName(i % 2 ? "America/New_York" : "Asia/Shanghai"));
            for (int k = 0; k < 200; ++k) results[i] = f.stringFromDate(at(kFriday));
        });
    }
    for (auto& t : threads) t.join();
    // The results are read after the join, when no thread writes any more. 08:05:09 UTC is
    // 04:05:09 in New York in May.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(results[i], i % 2 ? "2013-05-03 04:05:09" : "2013-05-03 16:05:09");
}

} // namespace
