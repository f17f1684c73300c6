#pragma once
// Civil (proleptic Gregorian) dates as whole day numbers: the calendar engine counts days
// between dates, never between instants, so its answers do not depend on the time of day.
#include <cstdint>

namespace lunarcal {

// A civil date and time of day as read in some time zone.
struct CivilDate {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int weekday = 0; // 1 = Sunday ... 7 = Saturday
};

// Days from 1970-01-01 to the given date (negative before it).
std::int32_t dayNumber(int year, int month, int day);
inline std::int32_t dayNumber(const CivilDate& c) { return dayNumber(c.year, c.month, c.day); }
// The date of a day number (time of day zero).
CivilDate civilFromDayNumber(std::int32_t n);
// 1 = Sunday ... 7 = Saturday.
int weekdayOfDayNumber(std::int32_t n);
// x mod m in 0..m-1 for any sign of x.
inline int positiveMod(long long x, int m) {
    const long long r = x % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

} // namespace lunarcal
