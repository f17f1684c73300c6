// The engine's own rules: rejected dates, texts, day counting, table helpers and the almanac
// entries whose exact texts the independent fixture does not carry.
#include <gmock/gmock.h>

#include "LunarTestSupport.h"
#include "NSLog.h"

using ::testing::HasSubstr;

// Each rejected date must leave the engine exactly as the last accepted one left it, so the date
// and two texts derived from it are read again after each attempt.
TEST_F(LunarTest, RejectedDatesKeepTheLastAcceptedDateAndReportTheAlert) {
    std::vector<std::string> reports;
    // The handler belongs to the class, not to one engine, and holds a reference to the local
    // list. It has to be replaced before the list goes out of scope.
    LunarDB::setDateRejectedHandler([&](const std::string& title, const std::string& message,
                                        const std::string& button) { reports.push_back(title + "|" + message + "|" + button); });
    auto db = engineAt(2012, 5, 21);
    const auto accepted = db->getSolarDate();
    // These are a day just past the range, the last minute before it (1900-01-01 00:00 is the
    // first accepted moment) and no date at all.
    for (const std::optional<NSDate>& bad :
         {std::optional<NSDate>(at(2050, 1, 1)), std::optional<NSDate>(at(1899, 12, 31, 23, 59)), std::optional<NSDate>()}) {
        db->setSolarDate(bad);
        EXPECT_EQ(db->getSolarDate(), accepted);
        EXPECT_EQ(db->ChineseDateString(), "农历闰四月初一");
        EXPECT_EQ(db->SolorDateString(), "2012年5月");
    }
    // Exactly three reports also shows that the accepted date set at the start raised none.
    EXPECT_EQ(reports, std::vector<std::string>(3, "晴屿|超出可转换的日期！|确定"));

    // Without a handler the texts go to the log.
    LunarDB::setDateRejectedHandler(nullptr);
    // The sink appends, so the checks hold whether the alert is logged as one line or several, and
    // they leave the log's layout free.
    std::string logged;
    NSLogSetSink([&](const std::string& line) { logged += line; });
    db->setSolarDate(std::nullopt);
    // The sink refers to a local string, so it is removed as soon as the logging call is done.
    NSLogSetSink(nullptr);
    EXPECT_THAT(logged, HasSubstr("晴屿"));
    EXPECT_THAT(logged, HasSubstr("超出可转换的日期！"));
    EXPECT_THAT(logged, HasSubstr("确定"));
}

// The limits are tried to the minute: midnight opening 1900 and 23:59 closing 2049.
TEST_F(LunarTest, FirstAndLastSupportedDaysAreAccepted) {
    int rejected = 0;
    LunarDB::setDateRejectedHandler([&](auto&, auto&, auto&) { ++rejected; });
    auto first = engineAt(1900, 1, 1, 0, 0);
    EXPECT_EQ(first->ChineseDateString(), "农历腊月初一"); // lunar 1899's last month
    // The year name follows lunar 1899, not the Gregorian year: (1899 - 4) mod 60 = 35, which
    // gives stem 己 and branch 亥.
    EXPECT_EQ(first->GanZhiYearString(), "己亥年");
    auto last = engineAt(2049, 12, 31, 23, 59);
    EXPECT_EQ(last->ChineseDateString(), "农历腊月初七");
    // Checking the count as well as the texts catches an alert raised for a date that was
    // nevertheless applied.
    EXPECT_EQ(rejected, 0);
}

// An engine without a date answers with empty texts, so a caller may read it before setting one.
TEST_F(LunarTest, ReadsBeforeAnyDateAreEmpty) {
    auto db = make<LunarDB>();
    EXPECT_FALSE(db->getSolarDate());
    EXPECT_EQ(db->ChineseDateString(), "");
    EXPECT_EQ(db->GanZhiDateString(), "");
    EXPECT_EQ(db->GetTaiSheng(), "");
    EXPECT_EQ(db->SolorWeekDayString(), "");
}

TEST_F(LunarTest, GregorianTextsAndYearNames) {
    auto db = engineAt(2013, 5, 1);
    EXPECT_EQ(db->SolorDateString(), "2013年5月");
    EXPECT_EQ(db->SolorWeekDayString(), "星期三");
    EXPECT_EQ(db->SolorDayString(), "1");
    EXPECT_EQ(db->ChineseYearString(), "二零一三年");
    // The full text is the year, month and day parts joined with no separator, so changing the
    // suffix of one part changes this text too.
    EXPECT_EQ(db->GanZhiDateString(), db->GanZhiYearString() + db->GanZhiMonthString() + db->GanZhiDayString());
    EXPECT_EQ(db->AnimalString(), "蛇");
    // The number counts from 1 with the rat first: (2013 - 4) mod 12 = 5, plus 1 gives 6, the
    // snake.
    EXPECT_EQ(db->Animal(), 6);
    // Sunday is written 日 and not as a seventh number, so it needs its own check.
    EXPECT_EQ(engineAt(2013, 5, 5)->SolorWeekDayString(), "星期日");
    EXPECT_EQ(engineAt(2012, 5, 21)->ChineseDateString(), "农历闰四月初一");
}

// The prefix changes at the tens: 初 up to day 10, 十 from 11 to 19 and 廿 from 21 to 29, while 20
// and 30 have names of their own. Day 0 gives an empty name.
TEST_F(LunarTest, LunarDayNames) {
    auto db = make<LunarDB>();
    const std::pair<int, const char*> names[] = {{1, "初一"},  {9, "初九"},  {10, "初十"}, {11, "十一"}, {19, "十九"},
                                                 {20, "二十"}, {21, "廿一"}, {29, "廿九"}, {30, "三十"}, {0, ""}};
    for (auto [day, name] : names) {
        // The first lunar month of 2013 has 30 days, so the tested days from 1 to 30 exist in it.
        db->setLunarDate_cm_cd_leap(2013, 1, day, false);
        EXPECT_EQ(db->ChineseDayString(), name) << day;
    }
    // Setting lunar fields sets no date; the leap flag needs the year's leap month.
    EXPECT_FALSE(db->getSolarDate());
    EXPECT_EQ(db->SolorDayString(), "");
    // The leap month of 2012 follows month 4, so this request is kept and the date text gains 闰.
    db->setLunarDate_cm_cd_leap(2012, 4, 1, true);
    EXPECT_TRUE(db->_cIsLeapMonth);
    EXPECT_EQ(db->ChineseDateString(), "农历闰四月初一");
    // Month 5 is not the leap month of 2012, so the flag is dropped although the caller asked for
    // it.
    db->setLunarDate_cm_cd_leap(2012, 5, 1, true);
    EXPECT_FALSE(db->_cIsLeapMonth);
}

// The same day reads the same at any time of day and in any device zone.
TEST_F(LunarTest, DayAnswersDoNotDependOnTimeOfDayOrZone) {
    // The zones lie on both sides of China time. Midnight on the same wall-clock date comes 19
    // hours earlier at UTC+14 than at UTC-5, yet the answers must agree.
    for (int zone : {8 * 3600, 0, -5 * 3600, 14 * 3600}) {
        // The zone must be set before the engine gets its date, because the helper turns
        // wall-clock fields into an instant using the current zone.
        useZone(zone);
        // 07:59 and 08:00 lie on either side of UTC midnight in a UTC+8 zone, where a day count
        // made on raw UTC days would jump.
        for (auto [hh, mm] : {std::pair{0, 0}, {7, 30}, {7, 59}, {8, 0}, {16, 0}, {23, 30}}) {
            SCOPED_TRACE(testing::Message() << "zone " << zone << " at " << hh << ":" << mm);
            auto db = engineAt(2013, 2, 10, hh, mm);
            EXPECT_EQ(db->ChineseDateString(), "农历正月初一");
            EXPECT_EQ(db->GanZhiDayString(), "丁未日");
            // The mansion can be checked by hand: this day is 1977 days after 2007-09-13, a 角 day,
            // and 1977 mod 28 = 17, which is 昴 when 角 is 0.
            EXPECT_EQ(db->ChineseConstellation(), "昴日鸡");
            EXPECT_EQ(db->GetTaiSheng(), "仓库,厕道,房内东");
            // Terms are dated in China time whatever the device's zone.
            EXPECT_EQ(engineAt(2013, 2, 4, hh, mm)->ChineseTwentyFourDay(), "立春");
            // The day before the term has to be empty at the same clock times, which catches a
            // term date that slips by one day in a distant zone.
            EXPECT_EQ(engineAt(2013, 2, 3, hh, mm)->ChineseTwentyFourDay(), "");
        }
    }
}

TEST_F(LunarTest, DayOffsetCountsCivilDays) {
    auto db = make<LunarDB>();
    const NSDate refer = NSDate::dateWithTimeIntervalSince1970(1189641600); // 2007-09-13 00:00 UTC
    // In the test's UTC+8 zone the reference is 08:00 on the 13th. This moment is only 23 hours 59
    // minutes later, yet it is the next civil day, so dividing the seconds by 86400 would wrongly
    // give 0.
    EXPECT_EQ(db->dayOffset_toDate(refer, at(2007, 9, 14, 7, 59)), 1);
    EXPECT_EQ(db->dayOffset_toDate(refer, at(2007, 9, 14, 8, 0)), 1);
    // Sixteen hours back is 16:00 on the 12th. A division that truncates toward zero would give 0
    // instead of -1.
    EXPECT_EQ(db->dayOffset_toDate(refer, refer.dateByAddingTimeInterval(-16 * 3600)), -1);
    // Almost 48 hours lie between these moments, but the calendar dates are one day apart, as 2013
    // has no February 29.
    EXPECT_EQ(db->dayOffset_toDate(at(2013, 3, 1, 23, 59), at(2013, 2, 28, 0, 0)), -1);
    // Days of the year count from 1: 31 + 29 + 1 = 61 in a leap year.
    EXPECT_EQ(db->dayOfYear(at(2012, 3, 1)), 61);
    EXPECT_EQ(db->dayOfYear(at(2013, 12, 31, 23, 59)), 365);
}

TEST_F(LunarTest, YearTableHelpers) {
    auto db = make<LunarDB>();
    // A leap year has thirteen months, hence 384 days here against 355 for the twelve months of
    // 2013.
    EXPECT_EQ(db->GetChineseYearDays(1900), 384);
    EXPECT_EQ(db->GetChineseLeapMonth(1900), 8);
    EXPECT_EQ(db->GetChineseLeapMonthDays(1900), 29);
    EXPECT_EQ(db->GetChineseYearDays(1919), 384);
    EXPECT_EQ(db->GetChineseLeapMonth(1919), 7);
    EXPECT_EQ(db->GetChineseLeapMonthDays(1919), 30);
    EXPECT_EQ(db->GetChineseYearDays(2013), 355);
    // A year without a leap month answers 0 days, so callers can add this value without asking
    // first.
    EXPECT_EQ(db->GetChineseLeapMonthDays(2013), 0);
    // The corrected words.
    EXPECT_EQ(db->GetChineseLeapMonthDays(1933), 30);
    EXPECT_EQ(db->GetChineseMonthDays_month(1933, 6), 29);
    const int months1996[] = {30, 29, 30, 29};
    for (int m = 5; m <= 8; ++m) EXPECT_EQ(db->GetChineseMonthDays_month(1996, m), months1996[m - 5]) << m;
    EXPECT_EQ(db->GetChineseLeapMonth(2033), 11);
    // Out-of-range arguments answer plainly.
    EXPECT_EQ(db->GetChineseMonthDays_month(2013, 13), 0);
    EXPECT_EQ(db->GetChineseLeapMonth(1800), 0);
    // Shifting a 32-bit value by 32 or by a negative count is undefined in C++, so positions
    // outside 0 to 31 must be turned away before the shift.
    EXPECT_FALSE(db->BitTest32_bitPos(0xFFFFFFFFu, 32));
    EXPECT_FALSE(db->BitTest32_bitPos(0xFFFFFFFFu, -1));
    // The word has just its two end bits set, which tests both limits of the valid positions.
    EXPECT_TRUE(db->BitTest32_bitPos(0x80000001u, 31));
    EXPECT_TRUE(db->BitTest32_bitPos(0x80000001u, 0));
    // The number and weekday converters answer with no value when out of range, while the English
    // month name below answers with an empty text.
    EXPECT_FALSE(db->ConvertNumToChineseNum(10));
    EXPECT_EQ(db->ConvertNumToChineseNum(0), "零");
    EXPECT_FALSE(db->ConvertWeekToChinsesWeek(8));
    EXPECT_EQ(db->ConvertMonthToEnglish(12), "December");
    EXPECT_EQ(db->ConvertMonthToEnglish(13), "");
}

TEST_F(LunarTest, LunarDateLimitChecksTheLeapMonth) {
    auto db = make<LunarDB>();
    EXPECT_TRUE(db->CheckChineseDateLimit_month_day_leap(2012, 4, 29, true));
    EXPECT_FALSE(db->CheckChineseDateLimit_month_day_leap(2012, 4, 30, true)); // the leap month has 29 days
    // The flag has to match the year's own leap month: 2012 has one after month 4, not month 5,
    // and 2013 has none.
    EXPECT_FALSE(db->CheckChineseDateLimit_month_day_leap(2012, 5, 1, true));
    EXPECT_FALSE(db->CheckChineseDateLimit_month_day_leap(2013, 4, 1, true));
    EXPECT_TRUE(db->CheckChineseDateLimit_month_day_leap(2013, 1, 30, false));
    EXPECT_FALSE(db->CheckChineseDateLimit_month_day_leap(2013, 13, 1, false));
    // The year is limited too, and 2049 is the last one accepted.
    EXPECT_FALSE(db->CheckChineseDateLimit_month_day_leap(2050, 1, 1, false));
}

// The index changes on the term that opens a month, not on the first of a calendar month. It is 0
// from 立春 (2013-02-04), reaches 10 on December 7 and, across the new year, stays 10 until January
// 4. The mid-month terms on January 20 and December 22 leave it alone.
TEST_F(LunarTest, SolarTermMonthIndex) {
    const struct {
        int m, d, k;
    } cases[] = {{1, 1, 10}, {1, 4, 10}, {1, 5, 11}, {1, 20, 11}, {2, 3, 11}, {2, 4, 0},
                 {3, 10, 1}, {5, 1, 2},  {12, 6, 9}, {12, 7, 10}, {12, 22, 10}, {12, 31, 10}};
    for (const auto& c : cases) EXPECT_EQ(engineAt(2013, c.m, c.d)->GetZhiMonthIdx(), c.k) << c.m << "-" << c.d;
}

TEST_F(LunarTest, OfficerTextsFollowTheMonthBranch) {
    // 立夏 2013-05-05 opens the 巳 month; its 巳 day is 建日, six days on 破日.
    int found = 0;
    // Twelve days in a row hold each of the twelve branches once, so exactly one 巳 day turns up.
    // The loop starts on the day after the term.
    for (int d = 6; d < 18; ++d) {
        auto db = engineAt(2013, 5, d);
        if (db->GetDayRijian() != "建日") continue;
        ++found;
        EXPECT_THAT(db->GanZhiDayString(), HasSubstr("巳"));
        EXPECT_EQ(db->GetDayYi(), "出行,上任,会友,上书,见工");
        EXPECT_EQ(db->GetDayJi(), "动土,开仓,嫁娶,纳采");
        // Six days on is the opposite branch, 亥. The 建日 found here is May 15, so this is May 21,
        // still before the June term that opens the next month.
        auto po = engineAt(2013, 5, d + 6);
        EXPECT_EQ(po->GetDayRijian(), "破日");
        EXPECT_EQ(po->GetDayYi(), "日值月破 大事不宜");
        EXPECT_EQ(po->GetDayJi(), "日值月破 大事不宜");
    }
    EXPECT_EQ(found, 1);
}

// 甲子 opens the sixty-day cycle, which makes the expected entries easy to follow: the day number is
// 1 and branch 子 clashes with 午, the horse.
TEST_F(LunarTest, AlmanacTextsOfTheJiaZiDay) {
    auto db = engineAt(2013, 2, 27);
    EXPECT_EQ(db->GanZhiDayString(), "甲子日");
    EXPECT_EQ(db->GetTaiSheng(), "门,碓,外东南");
    EXPECT_EQ(db->GetShengxiaoChong(), "冲马");
    EXPECT_EQ(db->GetShengxiaoSha(), "煞南");
    EXPECT_EQ(db->GetZhengChong(), "戊午");
    EXPECT_EQ(db->GetPengZuBaiJi(), "甲不开仓 子不问卜");
    EXPECT_EQ(db->GetChineseEraOfDay(), 1);
    // The default time is 16:00, in the ninth double hour, 申. A 甲 day starts its hours at 甲子, and
    // eight steps on from 甲 is 壬.
    EXPECT_EQ(db->ChineseHour(), "壬申时");

    // At 23:30 PengZu and the hour already belong to the next day; the day itself does not.
    auto late = engineAt(2013, 2, 27, 23, 30);
    EXPECT_EQ(late->GetPengZuBaiJi(), "乙不栽植 丑不冠带");
    EXPECT_EQ(late->GanZhiDayString(), "甲子日");
    EXPECT_EQ(late->GetTaiSheng(), "门,碓,外东南");
    EXPECT_EQ(late->ChineseHour(), "丙子时");
    // The argument decides the hour, not the 16:00 stored in the engine. Half past midnight still
    // takes its stem from the same date's 甲 day, unlike 23:30 above.
    EXPECT_EQ(db->GetChineseHour(at(2013, 2, 27, 0, 30)), "甲子时");
    EXPECT_EQ(db->GetChineseHour(at(2013, 2, 27, 1, 30)), "乙丑时");
    // The last day of the cycle.
    EXPECT_EQ(engineAt(2013, 2, 26)->GetTaiSheng(), "房床,床,外东南");
}

TEST_F(LunarTest, ContinuousDayNumber) {
    auto db = make<LunarDB>();
    EXPECT_EQ(engineAt(1900, 3, 1)->GetChineseEraOfDay(), 10); // 1900 has no February 29
    // The day number runs from 1 to 60. Here 55 is 戊午, which agrees with the 戊 and 午 sayings
    // checked next.
    EXPECT_EQ(engineAt(2000, 1, 1)->GetChineseEraOfDay(), 55);
    EXPECT_EQ(engineAt(2000, 1, 1)->GetPengZuBaiJi(), "戊不受田 午不苫盖");
    // The calendar reform went from October 4 straight to October 15, 1582. With option 1 the date
    // decides: 1 is Gregorian, 0 Julian and -1 a day that did not exist.
    EXPECT_EQ(db->IfGregorian_m_d_opt(1582, 10, 10, 1), -1);
    EXPECT_EQ(db->IfGregorian_m_d_opt(1582, 10, 15, 1), 1);
    EXPECT_EQ(db->IfGregorian_m_d_opt(1582, 10, 4, 1), 0);
    // Option 2 answers Gregorian even for the year 1000, option 3 answers Julian even for 2000,
    // and the unknown option 9 gives -1.
    EXPECT_EQ(db->IfGregorian_m_d_opt(1000, 1, 1, 2), 1);
    EXPECT_EQ(db->IfGregorian_m_d_opt(2000, 1, 1, 3), 0);
    EXPECT_EQ(db->IfGregorian_m_d_opt(2000, 1, 1, 9), -1);
    // October 20 would be day 293 of an ordinary year; less the ten dropped days it is 283.
    EXPECT_EQ(db->DayDifference_m_d(1582, 10, 20), 283);
    EXPECT_EQ(db->DayDifference_m_d(2000, 3, 1), 61);
    EXPECT_EQ(db->DayDifference_m_d(1900, 3, 1), 60);
    // 1999 years of 365 days plus 484 leap days make 730119, and January 1 itself adds one.
    EXPECT_DOUBLE_EQ(db->EquivalentStandardDay_m_d(2000, 1, 1), 730120);
    // The remainder takes the divisor's sign, where C++ would give -1. This keeps cycle positions
    // before the starting point within 0 to 59.
    EXPECT_DOUBLE_EQ(db->rem_w(-1, 60), 59);
    // The fraction is measured up from the next lower whole number, here -1, so it is not
    // negative.
    EXPECT_DOUBLE_EQ(db->Tail(-0.25), 0.75);
}

// Most cases sit on the first day of a sign or the day before it. Capricorn is checked at both
// ends of the year because it runs from December 22 to January 19.
TEST_F(LunarTest, WesternSignBoundaries) {
    const struct {
        int m, d;
        const char* sign;
    } cases[] = {{3, 20, "双鱼座"}, {3, 21, "白羊座"}, {1, 19, "摩羯座"}, {1, 20, "水瓶座"}, {6, 21, "巨蟹座"},
                 {10, 23, "天蝎座"}, {11, 22, "射手座"}, {12, 21, "射手座"}, {12, 22, "摩羯座"}, {12, 31, "摩羯座"}};
    for (const auto& c : cases) EXPECT_EQ(engineAt(2013, c.m, c.d)->Constellation(), c.sign) << c.m << "-" << c.d;
}

// The cycle has 28 names and 2007-09-13 is its first, so August 16 and October 11, 28 days away on
// either side, carry the same name. The day before the reference must wrap to the last name, 轸.
TEST_F(LunarTest, MansionsCountCivilDaysFromTheReferenceDay) {
    const struct {
        int y, m, d, hh;
        const char* name;
    } cases[] = {
        {2007, 9, 13, 16, "角木蛟"}, {2007, 9, 14, 16, "亢金龙"}, {2007, 9, 15, 16, "氐土貉"},
        {2007, 9, 22, 16, "女土蝠"}, {2007, 10, 11, 16, "角木蛟"}, {2007, 9, 12, 16, "轸水蚓"},
        {2007, 9, 12, 7, "轸水蚓"},  {2007, 9, 11, 16, "翼火蛇"}, {2007, 8, 16, 16, "角木蛟"},
    };
    // The 07:00 case is still September 11 in UTC, so it would give 翼 if UTC days were counted.
    for (const auto& c : cases) EXPECT_EQ(engineAt(c.y, c.m, c.d, c.hh)->ChineseConstellation(), c.name) << c.m << "-" << c.d;
}
