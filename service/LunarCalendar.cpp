/*
 * Converts a Gregorian date to a day number, finds the lunar month holding it by binary search in
 * a table, and spells month and day in Chinese.
 */
#include "LunarCalendar.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace {

struct LunarMonth {
    long firstDay; // days since 1970-01-01
    int month;
    int leap;
};

// Rows must rise by firstDay, or the binary search lands on the wrong month.
const LunarMonth kMonths[] = {
#include "LunarMonths.inc"
};

std::string dayName(int d) {
    // Index 0 is a filler so that a digit indexes its own character.
    static const char* digits[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    if (d <= 10) return std::string("初") + digits[d];
    if (d < 20) return std::string("十") + digits[d - 10];
    if (d == 20) return "二十";
    if (d < 30) return std::string("廿") + digits[d - 20];
    return "三十";
}

std::string monthName(int m) {
    static const char* names[] = {"", "正月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "腊月"};
    return m >= 1 && m <= 12 ? names[m] : "";
}

} // namespace

std::string lunarDateText(int year, int month, int day) {
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}, std::chrono::day{static_cast<unsigned>(day)}};
    if (!ymd.ok()) return "";
    const long n = sys_days{ymd}.time_since_epoch().count();
    // The last month that starts on or before the day; the table's last row only bounds it.
    const auto it = std::upper_bound(std::begin(kMonths), std::end(kMonths), n, [](long v, const LunarMonth& m) { return v < m.firstDay; });
    // A day before the first row has no month, and one on or after the last row's start has no
    // known end, so both give an empty text.
    if (it == std::begin(kMonths) || it == std::end(kMonths)) return "";
    const LunarMonth& m = *std::prev(it);
    // The first day of a month counts as 1: 24 days after firstDay is day 25, 廿五.
    return (m.leap ? "闰" : "") + monthName(m.month) + dayName(static_cast<int>(n - m.firstDay) + 1);
}
