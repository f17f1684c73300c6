// Self-consistency over the whole range 1900-01-31 .. 2049-12-31.
#include <map>

#include "LunarTestSupport.h"
#include "SolarTerms.h"

// Predicts each day from the one before by using the engine's own month table, then compares. The
// date conversion and the table helpers must therefore agree, though a mistake shared by both
// would go unseen here.
TEST_F(LunarTest, EveryDayAdvancesByOneLunarDay) {
    auto db = make<LunarDB>();
    // 1900-01-31 is the first day of lunar 1900, which gives the prediction a known start.
    const std::int32_t first = lunarcal::dayNumber(1900, 1, 31), last = lunarcal::dayNumber(2049, 12, 31);
    std::map<int, int> daysOfYear;
    struct Lunar {
        int y, m, d;
        bool leap;
    } prev{};
    for (std::int32_t n = first; n <= last; ++n) {
        const lunarcal::CivilDate c = lunarcal::civilFromDayNumber(n);
        db->setSolarDate(at(c.year, c.month, c.day, 12));
        const Lunar cur{db->_cYear, db->_cMonth, db->_cDay, db->_cIsLeapMonth};
        ++daysOfYear[cur.y];
        // The flag describes the whole lunar year, so it must also be set on days outside the leap
        // month.
        ASSERT_EQ(db->_cIsLeapYear, db->GetChineseLeapMonth(cur.y) > 0);
        if (n == first) {
            ASSERT_TRUE(cur.y == 1900 && cur.m == 1 && cur.d == 1 && !cur.leap);
        } else {
            // A leap month shares its number with the month before it but has its own length, so
            // the flag chooses the helper.
            const int monthLength = prev.leap ? db->GetChineseLeapMonthDays(prev.y)
                                              : db->GetChineseMonthDays_month(prev.y, prev.m);
            Lunar next{prev.y, prev.m, prev.d + 1, prev.leap};
            if (prev.d == monthLength) {
                next.d = 1;
                // The leap month comes straight after the ordinary month of the same number: in
                // 2012, month 4, leap 4, then 5. Testing that the previous day was not already
                // leap keeps the leap month from repeating.
                if (!prev.leap && db->GetChineseLeapMonth(prev.y) == prev.m) {
                    next.leap = true;
                } else if (prev.m == 12) {
                    next = {prev.y + 1, 1, 1, false};
                } else {
                    next = {prev.y, prev.m + 1, 1, false};
                }
            }
            ASSERT_TRUE(cur.y == next.y && cur.m == next.m && cur.d == next.d && cur.leap == next.leap)
                << c.year << "-" << c.month << "-" << c.day << " gives " << cur.y << "/" << cur.m
                << (cur.leap ? " leap" : "") << "/" << cur.d << " after " << prev.y << "/" << prev.m << "/" << prev.d;
            ASSERT_FALSE(db->ChineseDayString().empty());
        }
        prev = cur;
    }
    // Whole lunar years (1900 .. 2048) are as long as their table words.
    for (int y = 1900; y <= 2048; ++y) EXPECT_EQ(daysOfYear[y], db->GetChineseYearDays(y)) << y;
}

TEST(SolarTermsSweep, TwentyFourTermsInOrderAboutFifteenDaysApart) {
    // The previous day number is carried across years, so the step from December's last term to
    // January's first is checked as well.
    std::int32_t previous = 0;
    for (int y = SolarTerms::kFirstYear; y <= SolarTerms::kLastYear; ++y) {
        const SolarTerms::Year* terms = SolarTerms::ofYear(y);
        ASSERT_NE(terms, nullptr);
        EXPECT_EQ(terms, SolarTerms::ofYear(y)); // computed once, then reused
        for (int i = 0; i < 24; ++i) {
            const std::int32_t day = terms->chinaDay[i];
            const lunarcal::CivilDate c = lunarcal::civilFromDayNumber(day);
            EXPECT_EQ(c.year, y) << i;
            // Terms 0 and 1 belong to January and 22 and 23 to December, so halving the index
            // gives the month.
            EXPECT_EQ(c.month, i / 2 + 1) << y << " term " << i; // two terms in each month
            if (previous != 0) {
                EXPECT_NEAR(day - previous, 15, 1) << y << " term " << i;
            }
            previous = day;
        }
    }
    EXPECT_EQ(SolarTerms::ofYear(1899), nullptr);
    EXPECT_EQ(SolarTerms::ofYear(2050), nullptr);
}
