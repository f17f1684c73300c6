// The engine against an independent calendar: the committed fixture was generated once from a
// separate lunar-calendar implementation (tools/lunar-fixture).
#include <cmath>
#include <cstdio>
#include <vector>

#include "Json.h"
#include "LunarTestSupport.h"
#include "SolarTerms.h"

namespace {

// One row of the day fixture. The whole JSON object is kept so that each test can pick the
// expected fields it needs, and the trace text names the row in a failure.
struct DayCase {
    Json json;
    int y = 0, m = 0, d = 0, hh = 0, mm = 0;
    std::string trace;
};

// A missing file, broken JSON or a value that is not an array gives an empty list; the fixture's
// set-up turns that into a failure.
std::vector<DayCase> loadDays() {
    std::vector<DayCase> cases;
    auto parsed = JSONParse(readFixture("days.json"));
    if (!parsed || !parsed->is_array()) return cases;
    for (const Json& j : *parsed) {
        DayCase c;
        c.json = j;
        // The %d format reads 08 as decimal eight, where %i would take the leading zero as octal.
        std::sscanf(j["date"].get<std::string>().c_str(), "%d-%d-%d", &c.y, &c.m, &c.d);
        std::sscanf(j["time"].get<std::string>().c_str(), "%d:%d", &c.hh, &c.mm);
        c.trace = j["date"].get<std::string>() + " " + j["time"].get<std::string>() + " (" +
                  j["why"].get<std::string>() + ")";
        cases.push_back(c);
    }
    return cases;
}

// The first UTF-8 character of a text.
std::string firstChar(const std::string& s) {
    if (s.empty()) return s;
    // The byte must be unsigned. Where plain char is signed, the lead byte of a Chinese character
    // is negative and would pass as a one-byte character.
    const unsigned char b = s[0];
    // The lead byte tells the length. 建 starts with 0xE5, which is below 0xF0 but not below 0xE0,
    // so three bytes are taken and 建日 gives 建.
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return s.substr(0, n);
}

// The text is taken by value, so the caller's copy stays as it was. 甲不开仓 子不问卜 becomes 甲不开仓子不问卜,
// the form the fixture uses.
std::string withoutBlanks(std::string s) {
    std::erase(s, ' ');
    return s;
}

} // namespace

class LunarFixture : public LunarTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it puts the device in UTC+8, the zone in which the
        // fixture's wall-clock times are read.
        LunarTest::SetUp();
        days = loadDays();
        // Without this check an empty list would let the loops over the days pass without
        // comparing anything.
        ASSERT_GT(days.size(), 100u) << "days.json missing or unreadable";
    }
    std::vector<DayCase> days;
};

TEST_F(LunarFixture, LunarDatesOfTheDatesThatMatter) {
    for (const DayCase& c : days) {
        SCOPED_TRACE(c.trace);
        auto db = engineAt(c.y, c.m, c.d, c.hh, c.mm);
        EXPECT_EQ(db->_cYear, c.json["lunarYear"].get<int>());
        EXPECT_EQ(db->_cMonth, c.json["lunarMonth"].get<int>());
        EXPECT_EQ(db->_cIsLeapMonth, c.json["leap"].get<bool>());
        EXPECT_EQ(db->ChineseDayString(), c.json["lunarDayName"].get<std::string>());
        // The fixture holds the bare stem and branch, so the suffix is added here; the month and
        // day test does the same.
        EXPECT_EQ(db->GanZhiYearString(), c.json["ganzhiYear"].get<std::string>() + "年");
        EXPECT_EQ(db->ChineseTwentyFourDay(), c.json["term"].get<std::string>());
    }
}

TEST_F(LunarFixture, StemBranchMonthAndDay) {
    for (const DayCase& c : days) {
        SCOPED_TRACE(c.trace);
        auto db = engineAt(c.y, c.m, c.d, c.hh, c.mm);
        EXPECT_EQ(db->GanZhiMonthString(), c.json["ganzhiMonth"].get<std::string>() + "月");
        EXPECT_EQ(db->GanZhiDayString(), c.json["ganzhiDay"].get<std::string>() + "日");
    }
}

TEST_F(LunarFixture, AlmanacEntries) {
    LunarDB::setDateRejectedHandler([](auto&, auto&, auto&) {}); // the day before 1900-01-01
    for (const DayCase& c : days) {
        SCOPED_TRACE(c.trace);
        auto db = engineAt(c.y, c.m, c.d, c.hh, c.mm);
        // The fixture names officers and mansions by one character while the engine gives longer
        // texts, such as 建日 or 昴日鸡, so just the first character is compared.
        EXPECT_EQ(firstChar(db->GetDayRijian()), c.json["officer"].get<std::string>());
        EXPECT_EQ(db->GetShengxiaoChong(), "冲" + c.json["clash"].get<std::string>());
        EXPECT_EQ(withoutBlanks(db->GetPengZuBaiJi()), c.json["pengzu"].get<std::string>());
        EXPECT_EQ(firstChar(db->ChineseConstellation()), c.json["mansion"].get<std::string>());
        // Just the direction is compared, which is the last comma-separated part of the engine's
        // text. The leading comma makes the whole part match, not merely its ending.
        EXPECT_TRUE(db->GetTaiSheng().ends_with("," + c.json["foetusDirection"].get<std::string>()))
            << db->GetTaiSheng();
        // Sources differ by a day on where a Western sign begins; compare away from the cusps.
        const bool cusp = engineAt(c.y, c.m, c.d - 1)->Constellation() != db->Constellation() ||
                          engineAt(c.y, c.m, c.d + 1)->Constellation() != db->Constellation();
        // A day counts as a cusp when either neighbour has another sign. The neighbours are built
        // as day - 1 and day + 1, so at the end of a month they rely on the calendar carrying day
        // 0 or 32 into the next month over.
        if (!cusp) {
            EXPECT_EQ(db->Constellation(), c.json["westernSign"].get<std::string>() + "座");
        }
    }
}

// Every day of the range against the independent list of lunar months.
TEST_F(LunarFixture, EveryDayOfTheRange) {
    std::istringstream in(readFixture("lunar_months.txt"));
    std::string line;
    // Both ends are included, and days are handled as plain numbers so that months can be walked
    // without date arithmetic.
    const std::int32_t first = lunarcal::dayNumber(1900, 1, 1), last = lunarcal::dayNumber(2049, 12, 31);
    std::int32_t covered = 0;
    // One engine serves the whole sweep, so a field left over from the day before would also show
    // up as a mismatch.
    auto db = make<LunarDB>();
    while (std::getline(in, line)) {
        int y, m, d, ly, lm, leap, len;
        // A line holds the month's first Gregorian day, its lunar year and number, the leap flag
        // and its length. A line that does not parse stops the test.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d-%d-%d %d %d %d %d", &y, &m, &d, &ly, &lm, &leap, &len), 7) << line;
        const std::int32_t start = lunarcal::dayNumber(y, m, d);
        for (int i = 0; i < len; ++i) {
            const std::int32_t n = start + i;
            // The last lunar month starts on 2049-12-25 and runs past the end of the range, so its
            // remaining days are skipped.
            if (n < first || n > last) continue;
            const lunarcal::CivilDate c = lunarcal::civilFromDayNumber(n);
            db->setSolarDate(at(c.year, c.month, c.day, 12));
            if (db->_cYear != ly || db->_cMonth != lm || db->_cIsLeapMonth != (leap == 1) || db->_cDay != i + 1) {
                ADD_FAILURE() << c.year << "-" << c.month << "-" << c.day << ": engine " << db->_cYear << "/"
                              << db->_cMonth << (db->_cIsLeapMonth ? " leap" : "") << "/" << db->_cDay
                              << ", expected " << ly << "/" << lm << (leap ? " leap" : "") << "/" << i + 1;
                // Stopping at the first mismatch keeps one shifted month from flooding the output
                // with the days after it.
                return;
            }
            ++covered;
        }
    }
    // The count guards against gaps in the list: the range has 150 * 365 + 37 = 54787 days, and a
    // missing month would leave fewer.
    EXPECT_EQ(covered, last - first + 1);
}

// Every term of 1900-2049: its China date exactly, its instant within a minute.
TEST_F(LunarFixture, EverySolarTerm) {
    std::istringstream in(readFixture("solar_terms.txt"));
    std::string line;
    int count = 0;
    double worst = 0;
    auto db = make<LunarDB>();
    while (std::getline(in, line)) {
        int year, i, y, m, d, hh, mi, ss;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d-%d-%d %d:%d:%d", &year, &i, &y, &m, &d, &hh, &mi, &ss), 8);
        const SolarTerms::Year* terms = SolarTerms::ofYear(year);
        ASSERT_NE(terms, nullptr);
        const std::int32_t day = lunarcal::dayNumber(y, m, d);
        // The date must match exactly, since a term close to midnight can land on the wrong day
        // through a very small error in its instant.
        EXPECT_EQ(terms->chinaDay[i], day) << line;
        // The fixture gives China time, so eight hours are taken off to reach UTC. Day number 0 at
        // 08:00, for example, becomes 0 seconds.
        const double expected = day * 86400.0 + hh * 3600 + mi * 60 + ss - 8 * 3600;
        // Keeping the largest difference gives one figure for the whole range instead of a message
        // per term.
        worst = std::max(worst, std::fabs(terms->instant[i] - expected));
        db->setSolarDate(at(y, m, d, 12));
        EXPECT_EQ(db->ChineseTwentyFourDay(), LunarDB::SolarTerm[i]) << line;
        ++count;
    }
    // 150 years of 24 terms make 3600 lines, so a shortened fixture cannot pass.
    EXPECT_EQ(count, 150 * 24);
    EXPECT_LT(worst, 60.0) << "largest difference in seconds";
}
