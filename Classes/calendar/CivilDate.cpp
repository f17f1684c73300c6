/*
 * Converts dates to day numbers and back in whole-number arithmetic. Both directions split time
 * into 400-year eras of 146097 days starting on 1 March, which puts the leap day at the end of its
 * year.
 */
#include "CivilDate.h"

namespace lunarcal {

// Days-from-civil over 400-year eras (March-based years, so February is last).
std::int32_t dayNumber(int year, int month, int day) {
    const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted first to round down and keep
    // yoe within 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long mp = (month + 9) % 12;
    // Days before the month, counted from March: mp 0 gives 0, April gives 155 / 5 = 31, May gives
    // 308 / 5 = 61.
    const long long doy = (153 * mp + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 era is 4 and doe 135080; 584388 + 135080 - 719468 = 0.
    return static_cast<std::int32_t>(era * 146097 + doe - 719468);
}

CivilDate civilFromDayNumber(std::int32_t n) {
    const long long z = static_cast<long long>(n) + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    CivilDate c;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2 ? 1 : 0));
    c.weekday = weekdayOfDayNumber(n);
    return c;
}

// 1970-01-01 was a Thursday (5 in 1 = Sunday numbering).
int weekdayOfDayNumber(std::int32_t n) { return positiveMod(static_cast<long long>(n) + 4, 7) + 1; }

} // namespace lunarcal
