#pragma once
// The Chinese calendar engine: set to a date, then read the Gregorian texts, the lunar date,
// the stem-branch (干支) year, month and day, the solar term of the day and the almanac
// (黄历) entries. Pure computation over built-in tables and the astronomical solar terms;
// covers Gregorian years 1900 to 2049.
//
// Days are counted between civil dates (year, month, day in the device's time zone), so
// every answer about a day is the same at any time of that day. Two readings follow the
// clock: PengZu taboos and the stem-branch hour turn to the next day at 23:00.
// Solar terms fall on their civil date in China Standard Time (UTC+8).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CivilDate.h"
#include "LunarHolidayStruct.h"
#include "NSDate.h"
#include "NSObject.h"
#include "SolarHolidayStruct.h"
#include "WeekHolidayStruct.h"

class LunarDB : public NSObject {
public:
    LunarDB();

    // A rejected date (none, or a Gregorian year outside 1900-2049) is reported here with the
    // alert's title, message and button. The default logs the three texts; the screens'
    // layer replaces it with the system alert. An empty function restores the default.
    using DateRejectedHandler =
        std::function<void(const std::string& title, const std::string& message, const std::string& button)>;
    static void setDateRejectedHandler(DateRejectedHandler handler);

    // --- Date and lunar conversion ---
    // Validates and stores the date and computes the lunar fields. A rejected date leaves the
    // engine as it was (all reads still describe the last accepted date) and is reported
    // through the rejected-date handler.
    void setSolarDate(const std::optional<NSDate>& date);
    std::optional<NSDate> getSolarDate() const { return _date; }
    // Sets the lunar fields directly; neither validates nor changes the stored date.
    void setLunarDate_cm_cd_leap(int cy, int cm, int cd, bool leap);

    // --- Texts of the date (empty before any date has been set; the lunar texts also
    // answer after setLunarDate_cm_cd_leap alone) ---
    std::string SolorDateString() const;    // "2013年5月"
    std::string SolorWeekDayString() const; // "星期三"
    std::string SolorDayString() const;     // "1"
    std::string ChineseDateString() const;  // "农历闰四月初一"
    std::string ChineseMonthString() const; // "四月"
    std::string ChineseDayString() const;   // "初一"
    std::string ChineseYearString() const;  // "二零一三年"
    std::string GanZhiYearString() const;   // "癸巳年"
    std::string GanZhiMonthString() const;  // "甲寅月"
    std::string GanZhiDayString() const;    // "甲子日"
    std::string GanZhiDateString() const;   // year + month + day
    std::string AnimalString() const;       // by the Gregorian year
    int Animal() const;                     // 1-12, by the Gregorian year

    // --- Solar terms ---
    std::string ChineseTwentyFourDay() const; // term falling on the date's day, or ""
    int GetZhiMonthIdx() const;               // 0 (寅 month) .. 11 (丑 month)

    // --- Almanac entries ---
    std::string GetDayRijian() const;       // day officer, "建日" ...
    std::string GetDayYi() const;           // what the day suits
    std::string GetDayJi() const;           // what to avoid
    std::string GetShengxiaoChong() const;  // "冲马"
    std::string GetShengxiaoSha() const;    // "煞南"
    std::string GetZhengChong() const;      // "戊午"
    std::string GetTaiSheng() const;        // "门,碓,外东南"
    std::string GetPengZuBaiJi() const;     // "甲不开仓 子不问卜"
    std::string ChineseConstellation() const; // lunar mansion, "角木蛟"
    std::string Constellation() const;      // Western sign, "白羊座"
    std::string ChineseHour() const;        // stem-branch two-hour period of the date, "甲子时"
    std::string GetChineseHour(const NSDate& date) const;
    int GetChineseEraOfDay() const; // 0-59 by the continuous day number (1 = 甲子, 0 = 癸亥)

    // --- Table and day-count helpers ---
    int GetChineseMonthDays_month(int cy, int cm) const;
    int GetChineseLeapMonth(int cy) const;
    int GetChineseLeapMonthDays(int cy) const;
    int GetChineseYearDays(int cy) const;
    bool BitTest32_bitPos(std::uint32_t num, int bitpostion) const;
    // Whole days from the civil date of `from` to that of `to` in the device's time zone.
    int dayOffset_toDate(const NSDate& from, const NSDate& to) const;
    int dayOfYear(const NSDate& date) const;
    bool IsLeapYear(int year) const;
    bool CheckDateLimit(const std::optional<NSDate>& date) const;
    bool CheckChineseDateLimit_month_day_leap(int year, int month, int day, bool leap) const;
    std::optional<std::string> ConvertNumToChineseNum(int n) const;
    std::optional<std::string> ConvertWeekToChinsesWeek(int n) const;
    std::string ConvertMonthToEnglish(int n) const;
    double EquivalentStandardDay_m_d(int y, int m, int d) const;
    int DayDifference_m_d(int y, int m, int d) const;
    int IfGregorian_m_d_opt(int y, int m, int d, int opt) const;
    double Tail(double x) const;
    double rem_w(double x, double w) const;

    // The lunar fields, computed when the date is set.
    int _cYear = 0;  // lunar year, named by the Gregorian year in which it begins
    int _cMonth = 0; // 1-12
    int _cDay = 0;   // 1-30
    bool _cIsLeapMonth = false;
    bool _cIsLeapYear = false;

    // Reference days, as civil dates.
    static constexpr lunarcal::CivilDate MinDay{1900, 1, 30};          // day before lunar 1900 正月初一
    static constexpr lunarcal::CivilDate MaxDay{2049, 12, 31};         // last supported day
    static constexpr lunarcal::CivilDate GanZhiStartDay{1899, 12, 22}; // a 甲子 day
    static constexpr lunarcal::CivilDate ChineseConstellationReferDay{2007, 9, 13}; // mansion 0

    // Holiday lists: the engine holds no holidays; these stay empty.
    std::vector<Ref<SolarHolidayStruct>> sHolidayInfo;
    std::vector<Ref<LunarHolidayStruct>> lHolidayInfo;
    std::vector<Ref<WeekHolidayStruct>> wHolidayInfo;

    // Text tables.
    static const std::array<const char*, 12> _constellationName;
    static const std::array<const char*, 24> _lunarHolidayName;
    static const std::array<const char*, 28> _chineseConstellationName;
    static const std::array<const char*, 12> _yiStr;
    static const std::array<const char*, 12> _jiStr;
    static const std::array<const char*, 12> _riJianStr;
    static const std::array<const char*, 24> SolarTerm;
    static const std::array<const char*, 10> HZNum;
    static const std::array<const char*, 10> ganStr;
    static const std::array<const char*, 13> zhiStr;
    static const std::array<const char*, 12> animalStr;
    static const std::array<const char*, 10> nStr1;
    static const std::array<const char*, 4> nStr2;
    static const std::array<const char*, 13> _monthString;
    // Lunar-year words 1900-2050: bits 15..4 months 1..12 (set = 30 days), bits 3..0 the leap
    // month (0 = none), bit 16 the leap month's length (set = 30 days).
    static const std::array<std::uint32_t, 151> lunarInfo;

    std::string description() const override { return "<LunarDB>"; }

private:
    // Applies a date already read as a civil date in the device's time zone.
    void setCivilDate(const lunarcal::CivilDate& civil);
    int dayIndex() const; // 0 = 甲子 day
    int dayStemForHour(const lunarcal::CivilDate& c) const;
    static lunarcal::CivilDate civilOf(const NSDate& date);

    std::optional<NSDate> _date;
    lunarcal::CivilDate m_civil;
    std::int32_t m_dayNumber = 0;
    bool m_hasLunar = false; // lunar fields set, by a date or directly
};
