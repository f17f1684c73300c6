/*
 * Derives lunar dates, stem-branch names, solar terms and almanac texts from one date.
 * setSolarDate checks the range and stores the instant, then setCivilDate fills the civil date,
 * the day number and the lunar fields that the text methods read. Setting a civil or lunar date
 * directly leaves _date as it was, so on a fresh object the lunar texts answer while methods that
 * test _date return empty or 0. Day-based results start from the day's place in the 60-day cycle,
 * whose remainders by 10 and 12 give stem and branch.
 */
#include "LunarDB.h"

#include <cmath>
#include <mutex>

#include "NSLog.h"
#include "SolarTerms.h"

using lunarcal::CivilDate;
using lunarcal::dayNumber;
using lunarcal::positiveMod;

// --- Tables ---

const std::array<std::uint32_t, 151> LunarDB::lunarInfo = {
#include "LunarYearTable.inc"
};

const std::array<const char*, 12> LunarDB::_constellationName = {
    "白羊座", "金牛座", "双子座", "巨蟹座", "狮子座", "处女座",
    "天秤座", "天蝎座", "射手座", "摩羯座", "水瓶座", "双鱼座"};
const std::array<const char*, 24> LunarDB::_lunarHolidayName = {
    "小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至",
    "小暑", "大暑", "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};
const std::array<const char*, 28> LunarDB::_chineseConstellationName = {
    "角木蛟", "亢金龙", "氐土貉", "房日兔", "心月狐", "尾火虎", "箕水豹", "斗木獬", "牛金牛", "女土蝠",
    "虚日鼠", "危月燕", "室火猪", "壁水獝", "奎木狼", "娄金狗", "胃土彘", "昴日鸡", "毕月乌", "觜火猴",
    "参水猿", "井木犴", "鬼金羊", "柳土獐", "星日马", "张月鹿", "翼火蛇", "轸水蚓"};
// Indexed by the distance from the month's branch to the day's branch, as are _jiStr and
// _riJianStr. The three tables have to keep the same order; entry 6 is 破日 in the last of them.
const std::array<const char*, 12> LunarDB::_yiStr = {
    "出行,上任,会友,上书,见工", "除服,疗病,出行,拆卸,入宅", "祈福,祭祀,结亲,开市,交易",
    "祭祀,修墳,涂泥,餘事勿取", "交易,立券,会友,签約,納畜", "祈福,祭祀,求子,结婚,立约",
    "日值月破 大事不宜",        "经营,交易,求官,納畜,動土", "祈福,入学,开市,求医,成服",
    "祭祀,求财,签约,嫁娶,订盟", "疗病,结婚,交易,入仓,求职", "祭祀,交易,收财,安葬"};
const std::array<const char*, 12> LunarDB::_jiStr = {
    "动土,开仓,嫁娶,纳采",       "求官,上任,开张,搬家,探病 ", "服药,求医,栽种,动土,迁移",
    "移徙.入宅.嫁娶.开市.安葬",  "种植,置业,卖田,掘井,造船", "开市,交易,搬家,远行 ",
    "日值月破 大事不宜",         "登高,行船.安床.入宅.博彩", "词讼,安門,移徙",
    "开市.安床.安葬.入宅.破土",  "安葬,动土,针灸",           "宴会,安床,出行,嫁娶,移徙"};
const std::array<const char*, 12> LunarDB::_riJianStr = {
    "建日", "除日", "满日", "平日", "定日", "执日", "破日", "危日", "成日", "收日", "开日", "闭日"};
// In the order of the civil year, two terms to a month. The position has to match the index into
// SolarTerms' chinaDay, and even positions are the terms that open a stem-branch month.
const std::array<const char*, 24> LunarDB::SolarTerm = {
    "小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至",
    "小暑", "大暑", "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};
const std::array<const char*, 10> LunarDB::HZNum = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
const std::array<const char*, 10> LunarDB::ganStr = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
const std::array<const char*, 13> LunarDB::zhiStr = {"子", "丑", "寅", "卯", "辰", "巳", "午",
                                                     "未", "申", "酉", "戌", "亥", "子"};
const std::array<const char*, 12> LunarDB::animalStr = {"鼠", "牛", "虎", "兔", "龙", "蛇",
                                                        "马", "羊", "猴", "鸡", "狗", "猪"};
// Serves both weekdays, where 0 is 日, and the units of a lunar day, where 1 to 9 are used.
const std::array<const char*, 10> LunarDB::nStr1 = {"日", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
const std::array<const char*, 4> LunarDB::nStr2 = {"初", "十", "廿", "卅"};
const std::array<const char*, 13> LunarDB::_monthString = {"出错", "正月", "二月", "三月", "四月", "五月", "六月",
                                                           "七月", "八月", "九月", "十月", "十一月", "腊月"};

namespace {

const char* const kPengZuGan[10] = {"甲不开仓 ", "乙不栽植 ", "丙不修灶 ", "丁不剃头 ", "戊不受田 ",
                                    "己不破券 ", "庚不经络 ", "辛不合酱 ", "壬不泱水 ", "癸不词讼 "};
const char* const kPengZuZhi[12] = {"子不问卜", "丑不冠带", "寅不祭祀", "卯不穿井", "辰不哭泣", "巳不远行",
                                    "午不苫盖", "未不服药", "申不安床", "酉不会客", "戌不吃犬", "亥不嫁娶"};
// Foetus god's place by day stem (甲/己, 乙/庚, ...) and by day branch (子/午, 丑/未, ...).
const char* const kTaiByStem[5] = {"门", "碓磨", "厨灶", "仓库", "房床"};
const char* const kTaiByBranch[6] = {"碓", "厕道", "炉", "大门", "鸡栖", "床"};

// The foetus god's direction for each of the 60 stem-branch days, 甲子 first.
const char* taiDirection(int g) {
    // Each run gives the last cycle index it covers, in rising order, so the first run not below g
    // is the right one: g = 7 passes 1 and 6 and stops at 12, "外西南".
    static const struct {
        int last;
        const char* direction;
    } runs[] = {{1, "外东南"},  {6, "外正南"},  {12, "外西南"}, {17, "外正西"}, {23, "外西北"},
                {28, "外正北"}, {33, "房内北"}, {35, "房内中"}, {38, "房内南"}, {39, "房内西"},
                {43, "房内东"}, {44, "房内中"}, {50, "外东北"}, {55, "外正东"}, {59, "外东南"}};
    for (const auto& r : runs)
        if (g <= r.last) return r.direction;
    return "";
}

const char* const kMonthsEnglish[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
// Counts for a common year; dayOfYear adds the leap day itself.
const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// The zero in front lets a month number from 1 to 12 serve directly as the index.
const int kMonthLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

const char* const kAlertTitle = "晴屿";
const char* const kAlertMessage = "超出可转换的日期！";
const char* const kAlertButton = "确定";

std::mutex& handlerMutex() {
    // Created at first use, so the handler can be set or read during static initialisation in any
    // order.
    static std::mutex m;
    return m;
}
LunarDB::DateRejectedHandler& handlerSlot() {
    static LunarDB::DateRejectedHandler h;
    return h;
}

void reportRejectedDate() {
    // The handler is copied under the lock and called after its release. A handler that itself
    // calls setDateRejectedHandler would otherwise block on the mutex.
    LunarDB::DateRejectedHandler h;
    {
        std::lock_guard<std::mutex> lock(handlerMutex());
        h = handlerSlot();
    }
    if (h) {
        h(kAlertTitle, kAlertMessage, kAlertButton);
    } else {
        NSLog("%s: %s [%s]", kAlertTitle, kAlertMessage, kAlertButton);
    }
}

// Reduces both numbers itself, negative ones too, so callers may pass raw sums: stem 12 and branch
// 14 give 丙寅.
std::string stemBranch(int stem, int branch) {
    return std::string(LunarDB::ganStr[positiveMod(stem, 10)]) + LunarDB::zhiStr[positiveMod(branch, 12)];
}

} // namespace

void LunarDB::setDateRejectedHandler(DateRejectedHandler handler) {
    std::lock_guard<std::mutex> lock(handlerMutex());
    // Storing an empty handler sends later reports to the log again.
    handlerSlot() = std::move(handler);
}

LunarDB::LunarDB() = default;

// --- Dates ---

CivilDate LunarDB::civilOf(const NSDate& date) {
    // The day is the one shown by the default time zone, so the same instant can give different
    // lunar dates when that zone changes.
    const NSDateComponents c = NSCalendar::components(date, NSTimeZone::defaultTimeZone());
    CivilDate civil;
    civil.year = c.year;
    civil.month = c.month;
    civil.day = c.day;
    civil.hour = c.hour;
    civil.minute = c.minute;
    civil.second = c.second;
    civil.weekday = c.weekday;
    return civil;
}

bool LunarDB::CheckDateLimit(const std::optional<NSDate>& date) const {
    if (!date) return false;
    const int year = civilOf(*date).year;
    // Both end years are included; a missing date has already been refused above.
    return year >= 1900 && year <= 2049;
}

void LunarDB::setSolarDate(const std::optional<NSDate>& date) {
    // A refused date leaves the object as it was, including an earlier accepted date. Callers
    // therefore compare getSolarDate with what they passed in.
    if (!CheckDateLimit(date)) {
        reportRejectedDate();
        return;
    }
    _date = date;
    setCivilDate(civilOf(*date));
}

void LunarDB::setCivilDate(const CivilDate& civil) {
    m_hasLunar = true;
    m_civil = civil;
    m_dayNumber = dayNumber(civil);
    // Recomputed from the day number, so callers of this method need not supply a correct weekday.
    m_civil.weekday = lunarcal::weekdayOfDayNumber(m_dayNumber);

    // Counts days so that the first day of lunar 1900 is 1; zero and below lie before the year
    // table.
    int a = m_dayNumber - dayNumber(MinDay);
    if (a < 1) {
        // 1900-01-01 .. 1900-01-30 are the days of lunar 1899's last month (腊月, 30 days,
        // no leap month in 1899), which precede the table.
        _cYear = 1899;
        _cMonth = 12;
        _cDay = 30 + a;
        _cIsLeapMonth = false;
        _cIsLeapYear = false;
        return;
    }
    int y = 1900;
    for (; y < 2050; ++y) {
        const int n = GetChineseYearDays(y);
        // Stops at the year that contains the day, leaving a between 1 and that year's length.
        // With 354 days, a = 354 is still its last day, while 355 becomes 1 in the next year.
        if (a - n < 1) break;
        a -= n;
    }
    _cYear = y;
    const int leap = GetChineseLeapMonth(y);
    _cIsLeapYear = leap > 0;
    _cIsLeapMonth = false;
    int n = 0;
    for (int m = 1; m <= 12; ++m) {
        // With leap month 4, the pass for m = 5 first handles the leap month and steps m back to
        // 4. The next pass reaches 5 again with the flag set, takes the other branch, clears the
        // flag and handles the ordinary fifth month.
        if (leap > 0 && m == leap + 1 && !_cIsLeapMonth) {
            // The leap month follows month `leap` and carries its number.
            _cIsLeapMonth = true;
            n = GetChineseLeapMonthDays(y);
            --m;
        } else {
            _cIsLeapMonth = false;
            n = GetChineseMonthDays_month(y, m);
        }
        a -= n;
        if (a < 1) {
            _cMonth = m;
            break;
        }
    }
    // The month's length was already subtracted, so it is added back: in a 30-day month the first
    // day leaves a = -29, and 30 - 29 = 1.
    _cDay = n + a;
}

// Sets just the lunar fields; the civil date and day number are not derived from them. The leap
// flag is kept only if cm really is the leap month of that year. The values are not range-checked
// here, which is the job of CheckChineseDateLimit_month_day_leap.
void LunarDB::setLunarDate_cm_cd_leap(int cy, int cm, int cd, bool leap) {
    m_hasLunar = true;
    _cYear = cy;
    _cMonth = cm;
    _cDay = cd;
    const int leapMonth = GetChineseLeapMonth(cy);
    _cIsLeapYear = leapMonth > 0;
    _cIsLeapMonth = leap && cm == leapMonth;
}

int LunarDB::dayOffset_toDate(const NSDate& from, const NSDate& to) const {
    // Counts changes of date, not spans of 24 hours: from 23:59 to 00:01 the next morning is 1.
    return dayNumber(civilOf(to)) - dayNumber(civilOf(from));
}

int LunarDB::dayOfYear(const NSDate& date) const {
    const CivilDate c = civilOf(date);
    if (c.month < 1 || c.month > 12) return 0;
    // For 1 March 2024 this is 1 + 59 + 1 = 61.
    return c.day + kDaysBeforeMonth[c.month - 1] + (c.month > 2 && IsLeapYear(c.year) ? 1 : 0);
}

bool LunarDB::IsLeapYear(int year) const { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// --- Year table ---

bool LunarDB::BitTest32_bitPos(std::uint32_t num, int bitpostion) const {
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined in C++, so such
    // positions read as a clear bit.
    if (bitpostion < 0 || bitpostion > 31) return false;
    return (num >> bitpostion) & 1u;
}

static std::uint32_t yearWord(int cy) {
    // Outside the table the word is 0, which the readers below see as a year of twelve 29-day
    // months without a leap month.
    if (cy < 1900 || cy > 2050) return 0;
    return LunarDB::lunarInfo[cy - 1900];
}

int LunarDB::GetChineseMonthDays_month(int cy, int cm) const {
    if (cm < 1 || cm > 12) return 0;
    // Bits 15 down to 4 hold months 1 to 12, a set bit meaning 30 days. Bit 16 does the same for
    // the leap month, and the lowest four bits hold its number, or 0 when there is none.
    return BitTest32_bitPos(yearWord(cy), 16 - cm) ? 30 : 29;
}

int LunarDB::GetChineseLeapMonth(int cy) const { return static_cast<int>(yearWord(cy) & 0xF); }

int LunarDB::GetChineseLeapMonthDays(int cy) const {
    if (GetChineseLeapMonth(cy) == 0) return 0;
    return BitTest32_bitPos(yearWord(cy), 16) ? 30 : 29;
}

int LunarDB::GetChineseYearDays(int cy) const {
    // Twelve months of 29 days, to which each long month adds one. Six long months make 354, and a
    // leap month of 29 days brings that to 383.
    int days = 348;
    const std::uint32_t w = yearWord(cy);
    for (int bit = 15; bit >= 4; --bit) days += BitTest32_bitPos(w, bit) ? 1 : 0;
    return days + GetChineseLeapMonthDays(cy);
}

bool LunarDB::CheckChineseDateLimit_month_day_leap(int year, int month, int day, bool leap) const {
    if (year < 1900 || year > 2049 || month < 1 || month > 12 || day < 1) return false;
    // A leap date exists only in the year's own leap month, whose length can differ from that of
    // the ordinary month with the same number.
    if (leap) return GetChineseLeapMonth(year) == month && day <= GetChineseLeapMonthDays(year);
    return day <= GetChineseMonthDays_month(year, month);
}

// --- Number and name lookups ---

std::optional<std::string> LunarDB::ConvertNumToChineseNum(int n) const {
    if (n < 0 || n > 9) return std::nullopt;
    return HZNum[n];
}

std::optional<std::string> LunarDB::ConvertWeekToChinsesWeek(int n) const {
    if (n < 0 || n > 7) return std::nullopt;
    return nStr1[n];
}

std::string LunarDB::ConvertMonthToEnglish(int n) const {
    if (n < 1 || n > 12) return "";
    return kMonthsEnglish[n - 1];
}

// --- Texts ---

std::string LunarDB::SolorDateString() const {
    if (!_date) return "";
    return std::to_string(m_civil.year) + "年" + std::to_string(m_civil.month) + "月";
}

std::string LunarDB::SolorWeekDayString() const {
    if (!_date) return "";
    // The stored weekday starts at 1 = Sunday, while the name table starts at 0 = 日.
    return "星期" + ConvertWeekToChinsesWeek(m_civil.weekday - 1).value_or("");
}

std::string LunarDB::SolorDayString() const {
    if (!_date) return "";
    return std::to_string(m_civil.day);
}

std::string LunarDB::ChineseDateString() const {
    if (!m_hasLunar) return "";
    // Calendar::getChineseDay cuts this text at 历 and at the first 月, so the prefix and the order
    // of the parts have to stay as they are.
    return std::string("农历") + (_cIsLeapMonth ? "闰" : "") + ChineseMonthString() + ChineseDayString();
}

std::string LunarDB::ChineseMonthString() const {
    if (!m_hasLunar || _cMonth < 0 || _cMonth > 12) return "";
    return _monthString[_cMonth];
}

std::string LunarDB::ChineseDayString() const {
    if (!m_hasLunar || _cDay <= 0 || _cDay > 30) return "";
    // Tens are spelled out because the tables would give "十日", "廿日" and "卅日". Other days combine
    // them: 15 is 十 and 五, 23 is 廿 and 三.
    switch (_cDay) {
    case 10: return "初十";
    case 20: return "二十";
    case 30: return "三十";
    default: return std::string(nStr2[_cDay / 10]) + nStr1[_cDay % 10];
    }
}

std::string LunarDB::ChineseYearString() const {
    if (!m_hasLunar) return "";
    std::string text;
    // Spelled digit by digit, so 2025 becomes 二零二五年.
    for (char digit : std::to_string(_cYear))
        if (digit >= '0' && digit <= '9') text += HZNum[digit - '0'];
    return text + "年";
}

std::string LunarDB::GanZhiYearString() const {
    if (!m_hasLunar) return "";
    // 1864 is a 甲子 year. For lunar year 2024 the distance is 160, which leaves 40 in the cycle:
    // stem 0 and branch 4, 甲辰. Being based on the lunar year, the name changes at lunar new year.
    const int g = positiveMod(_cYear - 1864, 60);
    return stemBranch(g % 10, g % 12) + "年";
}

// 0 stands for 甲子. The positive remainder keeps days before the reference day within 0..59 too.
int LunarDB::dayIndex() const { return positiveMod(static_cast<long long>(m_dayNumber) - dayNumber(GanZhiStartDay), 60); }

std::string LunarDB::GanZhiDayString() const {
    if (!_date) return "";
    const int g = dayIndex();
    return stemBranch(g % 10, g % 12) + "日";
}

std::string LunarDB::GanZhiDateString() const {
    if (!_date) return "";
    return GanZhiYearString() + GanZhiMonthString() + GanZhiDayString();
}

std::string LunarDB::AnimalString() const {
    if (!_date) return "";
    // Civil year 1900 counts as 鼠, so 2024 gives 124 % 12 = 4, 龙.
    return animalStr[positiveMod(m_civil.year - 1900, 12)];
}

int LunarDB::Animal() const {
    if (!_date) return 0;
    return positiveMod(m_civil.year - 1900, 12) + 1;
}

// --- Solar terms ---

std::string LunarDB::ChineseTwentyFourDay() const {
    if (!_date) return "";
    const SolarTerms::Year* terms = SolarTerms::ofYear(m_civil.year);
    if (!terms) return "";
    // The table holds day numbers on the same scale as m_dayNumber, so equality is enough, and
    // most days match no term.
    for (int i = 0; i < 24; ++i)
        if (terms->chinaDay[i] == m_dayNumber) return SolarTerm[i];
    return "";
}

int LunarDB::GetZhiMonthIdx() const {
    if (!_date) return 0;
    const SolarTerms::Year* terms = SolarTerms::ofYear(m_civil.year);
    if (!terms) return 0;
    // Finds the latest term already begun. 立春 is i = 2 and gives (1 + 11) % 12 = 0, the 寅 month;
    // 大雪 and 冬至 give 10, the 子 month; 小寒 and 大寒 give 11, the 丑 month.
    for (int i = 23; i >= 0; --i)
        if (terms->chinaDay[i] <= m_dayNumber) return (i / 2 + 11) % 12;
    // Early January before 小寒: still the 子 month opened by last year's 大雪.
    return 10;
}

std::string LunarDB::GanZhiMonthString() const {
    if (!_date) return "";
    const SolarTerms::Year* terms = SolarTerms::ofYear(m_civil.year);
    if (!terms) return "";
    const int k = GetZhiMonthIdx();
    // The stem follows the solar year, which begins at 立春.
    const int solarYear = m_dayNumber < terms->chinaDay[2] ? m_civil.year - 1 : m_civil.year;
    const int yearStem = positiveMod(solarYear - 4, 10);
    // Adding 2 to k turns an index that starts at 寅 into a branch that starts at 子. In 2024 after
    // 立春 the year stem is 0 and k is 0, giving 丙寅; before it, from 小寒 on, the year stem is 9 and k
    // is 11, so 18 + 2 + 11 = 31 gives stem 1, 乙丑.
    return stemBranch(2 * yearStem + 2 + k, k + 2) + "月";
}

// --- Almanac ---

std::string LunarDB::GetDayRijian() const {
    if (!_date) return "";
    // Steps from the month's branch to the day's branch. In the 寅 month (branch 2) a 寅 day gives
    // 0, 建日, and a 申 day gives 8 - 2 = 6, 破日. GetDayYi and GetDayJi use the same sum, so the three
    // have to change together.
    const int o = positiveMod(dayIndex() % 12 - (GetZhiMonthIdx() + 2), 12);
    return _riJianStr[o];
}

std::string LunarDB::GetDayYi() const {
    if (!_date) return "";
    return _yiStr[positiveMod(dayIndex() % 12 - (GetZhiMonthIdx() + 2), 12)];
}

std::string LunarDB::GetDayJi() const {
    if (!_date) return "";
    return _jiStr[positiveMod(dayIndex() % 12 - (GetZhiMonthIdx() + 2), 12)];
}

std::string LunarDB::GetShengxiaoChong() const {
    if (!_date) return "";
    // The clashing animal is six branches away, on the opposite side of the circle: a 子 day
    // clashes with 马.
    return std::string("冲") + animalStr[(dayIndex() % 12 + 6) % 12];
}

std::string LunarDB::GetShengxiaoSha() const {
    if (!_date) return "";
    static const char* const byBranch[12] = {"南", "东", "北", "西", "南", "东",
                                             "北", "西", "南", "东", "北", "西"};
    return std::string("煞") + byBranch[dayIndex() % 12];
}

std::string LunarDB::GetZhengChong() const {
    if (!_date) return "";
    const int g = dayIndex();
    // The sums may exceed 9 and 11, as stemBranch reduces them. A 甲子 day gives stem 4 and branch
    // 6, 戊午.
    return stemBranch(g % 10 + 4, g % 12 + 6);
}

std::string LunarDB::GetTaiSheng() const {
    if (!_date) return "";
    const int g = dayIndex();
    // Stems five apart and branches six apart share an entry, hence the second remainders. For 甲子,
    // g = 0, the text is "门,碓,外东南".
    return std::string(kTaiByStem[g % 10 % 5]) + "," + kTaiByBranch[g % 12 % 6] + "," + taiDirection(g);
}

std::string LunarDB::GetPengZuBaiJi() const {
    if (!_date) return "";
    const int e = GetChineseEraOfDay();
    // The era runs 1 to 59 with the sixtieth day as 0, and this makes it a zero-based index.
    // Because that era turns at 23:00, a late evening hour already gives the next day's text.
    const int p = e == 0 ? 59 : e - 1;
    return std::string(kPengZuGan[p % 10]) + kPengZuZhi[p % 12];
}

std::string LunarDB::ChineseConstellation() const {
    if (!_date) return "";
    const long long m = static_cast<long long>(m_dayNumber) - dayNumber(ChineseConstellationReferDay);
    // The 28 names repeat day after day without regard to months, counted from a reference day
    // that carries the first name.
    return _chineseConstellationName[positiveMod(m, 28)];
}

std::string LunarDB::Constellation() const {
    if (!_date) return "";
    // Month and day become one comparable number, so 21 March is 321. The sign that spans the
    // year's end would need two ranges; 1225 and 105 match none and reach the return at the end.
    const int e = m_civil.month * 100 + m_civil.day;
    static const struct {
        int from, to, sign;
    } ranges[] = {{321, 419, 0}, {420, 520, 1},  {521, 620, 2},  {621, 722, 3},
                  {723, 822, 4}, {823, 922, 5},  {923, 1022, 6}, {1023, 1121, 7},
                  {1122, 1221, 8}, {120, 218, 10}, {219, 320, 11}};
    for (const auto& r : ranges)
        if (e >= r.from && e <= r.to) return _constellationName[r.sign];
    return _constellationName[9]; // 12-22 .. 01-19
}

// The stem of the day that owns the two-hour period: from 23:00 the next day's.
int LunarDB::dayStemForHour(const CivilDate& c) const {
    const long long n = static_cast<long long>(dayNumber(c)) + (c.hour >= 23 ? 1 : 0);
    // Computed afresh instead of taken from dayIndex, because GetChineseHour asks about a date
    // other than the stored one.
    return positiveMod(n - dayNumber(GanZhiStartDay), 60) % 10;
}

static std::string chineseHourOf(const CivilDate& c, int dayStem) {
    // 子 runs 23:00-00:59, 丑 01:00-02:59, ...
    const int branch = ((c.hour + 1) / 2) % 12;
    // The first period of a 甲 day has stem 甲 and each following day starts two stems later. On a 乙
    // day at 01:00 the branch is 1 and the stem 2 + 1 = 3, 丁丑.
    return stemBranch(2 * dayStem + branch, branch) + "时";
}

std::string LunarDB::ChineseHour() const {
    if (!_date) return "";
    return chineseHourOf(m_civil, dayStemForHour(m_civil));
}

std::string LunarDB::GetChineseHour(const NSDate& date) const {
    const CivilDate c = civilOf(date);
    return chineseHourOf(c, dayStemForHour(c));
}

// --- Continuous day number ---

int LunarDB::IfGregorian_m_d_opt(int y, int m, int d, int opt) const {
    // Option 1 decides by the calendar change of 1582: 1 for Gregorian dates, 0 for Julian ones
    // and -1 for 5 to 14 October 1582, which the change skipped. Options 2 and 3 force Gregorian
    // and Julian.
    if (opt == 1) {
        if (y > 1582 || (y == 1582 && m > 10) || (y == 1582 && m == 10 && d >= 15)) return 1;
        if (y == 1582 && m == 10 && d >= 5) return -1;
        return 0;
    }
    if (opt == 2) return 1;
    if (opt == 3) return 0;
    return -1;
}

int LunarDB::DayDifference_m_d(int y, int m, int d) const {
    const int r = IfGregorian_m_d_opt(y, m, d, 1);
    // Julian dates follow the plain four-year rule, so 1500 is a leap year here although
    // IsLeapYear says otherwise.
    const bool leap = (r == 1 && IsLeapYear(y)) || (r == 0 && y % 4 == 0);
    int days = d;
    for (int i = 1; i < m && i <= 12; ++i) days += kMonthLength[i] + (i == 2 && leap ? 1 : 0);
    if (y == 1582) {
        // Closes the gap of the skipped days: 4 October 1582 is day 277 of that year and 15
        // October is 288 - 10 = 278.
        if (r == 1) days -= 10;
        if (r == -1) days = 0;
    }
    return days;
}

double LunarDB::EquivalentStandardDay_m_d(int y, int m, int d) const {
    const long long Y = y - 1;
    long long n = 365 * Y + Y / 4 + DayDifference_m_d(y, m, d) - 2;
    // From 1583 on, the Gregorian correction carries the ten skipped days: for 1583 it is 3 - 15 +
    // 2 = -10. Within 1582 itself DayDifference_m_d has already taken them off.
    if (y > 1582) n += Y / 400 - Y / 100 + 2;
    return static_cast<double>(n);
}

double LunarDB::Tail(double x) const { return x - std::floor(x); }

double LunarDB::rem_w(double x, double w) const { return w * Tail(x / w); }

int LunarDB::GetChineseEraOfDay() const {
    if (!_date) return 0;
    double n = EquivalentStandardDay_m_d(m_civil.year, m_civil.month, m_civil.day);
    if (m_civil.hour == 23) n += 1; // the cycle day begins at 23:00
    // The offset makes 甲子 come out as 1: for 7 January 2000 n is 730126, and 730141 leaves 1 after
    // division by 60. The remainder is computed in floating point, so it is rounded to the nearest
    // whole number, and the final % 60 turns a rounded 60 into 0.
    return static_cast<int>(std::lround(rem_w(std::trunc(n) + 15, 60))) % 60;
}
