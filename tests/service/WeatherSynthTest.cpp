// The synthetic weather: plausible climates, forecasts that agree with each other, warnings
// the client has guides for, and the lunar date text.
#include "ServiceHarness.h"

#include "LunarCalendar.h"
#include "NSPaths.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include "TestDataDir.h"

// The packaged resources of the source tree (QINGYU_TEST_DATA is tests/service/data).
#ifndef QINGYU_SOURCE_RESOURCES
#define QINGYU_SOURCE_RESOURCES QINGYU_TEST_DATA "/../../../resources"
#endif

namespace {

// The record is marked as having coordinates. The altitude stays unset unless a caller passes one,
// and in these tests only Lhasa does, with 3650.
PlaceRecord place(const char* name, const char* province, double lat, double lon, std::optional<double> alt = std::nullopt) {
    PlaceRecord p;
    p.name = name;
    p.province = province;
    p.lat = lat;
    p.lon = lon;
    p.hasCoordinates = true;
    p.altitude = alt;
    return p;
}

// Goes through noon in China, far from either midnight, so the number is the one localTimeOf gives
// to that calendar day. Consecutive days have consecutive numbers, which the year loops below rely
// on.
long dayNumber(int y, int m, int d) { return localTimeOf(chinaTime(y, m, d, 12)).day.number; }

// Averages the highs of days 1 to 28, which exist in each month of any year, so no table of month
// lengths is needed. The mean also keeps a single odd day from deciding a climate check.
double meanHigh(const WeatherSynth& s, int year, int month) {
    double sum = 0;
    for (int d = 1; d <= 28; ++d) sum += s.day(dayNumber(year, month, d)).high;
    return sum / 28;
}

// Codes the tests treat as snow. They are used in one direction only: a snow code demands cold,
// but cold does not demand snow.
const std::set<std::string> kSnow = {"13", "14", "15", "16", "17", "26", "27", "28"};

} // namespace

// The bounds apply to monthly means, not to single days. Lhasa lies only about 3.5 degrees of
// latitude north of Fuzhou, so the July gap of more than 5 mainly tests altitude. The January
// bound of -5 keeps that cooling from going too far.
TEST(ServiceWeather, ClimateFollowsLatitudeAltitudeAndSeason) {
    const WeatherSynth harbin(place("哈尔滨", "黑龙江", 45.8, 126.5));
    const WeatherSynth fuzhou(place("福州", "福建", 26.1, 119.3));
    const WeatherSynth lhasa(place("拉萨", "西藏", 29.65, 91.1, 3650));
    EXPECT_LT(meanHigh(harbin, 2026, 1), -5);
    EXPECT_GT(meanHigh(harbin, 2026, 7), 22);
    EXPECT_GT(meanHigh(fuzhou, 2026, 1), 10);
    EXPECT_GT(meanHigh(fuzhou, 2026, 7), 30);
    EXPECT_LT(meanHigh(lhasa, 2026, 7), meanHigh(fuzhou, 2026, 7) - 5);
    EXPECT_GT(meanHigh(lhasa, 2026, 1), -5);
}

TEST(ServiceWeather, CodesFitTheTemperaturesAndNightsComeAfterSunset) {
    for (const auto& p : {place("哈尔滨", "黑龙江", 45.8, 126.5), place("北京", "北京", 39.9, 116.4), place("广州", "广东", 23.1, 113.3)}) {
        const WeatherSynth s(p);
        std::set<std::string> codes;
        // The end is exclusive, so this visits the 365 days of 2026 and stops before the first day
        // of 2027.
        for (long n = dayNumber(2026, 1, 1); n < dayNumber(2027, 1, 1); ++n) {
            const DayWeather d = s.day(n);
            SCOPED_TRACE(p.name + " day " + std::to_string(n));
            ASSERT_LT(d.low, d.high);
            ASSERT_FALSE(weatherName(d.dayCode).empty());
            ASSERT_FALSE(weatherName(d.nightCode).empty());
            // Day snow is held to the day's mean and night snow to its low. A day with mean 6 and
            // low 2 may therefore have snow at night but not by day.
            if (kSnow.count(d.dayCode)) {
                EXPECT_LE(d.mean, 3);
            }
            if (kSnow.count(d.nightCode)) {
                EXPECT_LE(d.low, 3);
            }
            ASSERT_LT(d.sunrise, d.sunset);
            codes.insert(d.dayCode);
        }
        EXPECT_GE(codes.size(), 5u) << p.name << ": the weather varies over a year";
    }
    // Harbin in midwinter is dark by 16:30; Guangzhou still has daylight then.
    const WeatherSynth harbin(place("哈尔滨", "黑龙江", 45.8, 126.5));
    const WeatherSynth guangzhou(place("广州", "广东", 23.1, 113.3));
    EXPECT_TRUE(harbin.isNightAt(chinaTime(2026, 12, 20, 16.5)));
    EXPECT_FALSE(guangzhou.isNightAt(chinaTime(2026, 12, 20, 16.5)));
    // At 19:00 Harbin is still light in June, though it is dark by 16:30 in December, so a fixed
    // hour of nightfall could not pass both checks.
    EXPECT_FALSE(harbin.isNightAt(chinaTime(2026, 6, 20, 19.0)));
}

TEST(ServiceWeather, SixHourWindowsAgreeWithTheDays) {
    ServiceHarness h;
    for (int month = 1; month <= 12; ++month) {
        for (double hour : {1.0, 9.0, 15.0, 21.0}) {
            h.now = chinaTime(2026, month, 10, hour);
            SCOPED_TRACE(std::to_string(month) + "/10 " + std::to_string(hour));
            const Json six = h.post("sixhyb", Json{{"city", "北京"}})["b"]["sixhyb"]["dataList"];
            // The clock goes back a day before the forecast is read, so fc[0], fc[1] and fc[2] are
            // the 9th, 10th and 11th. A window seen at 01:00 on the 10th can still belong to the
            // night of the 9th.
            h.now = chinaTime(2026, month, 9, 12);
            const Json fc = h.post("index", Json{{"area", "北京"}})["b"]["index"]["cts"][0]["fc"];
            // The windows cover at most yesterday's night to tomorrow: fc[0..2] from the 9th.
            std::set<std::string> codes;
            // Both start values lie outside any expected temperature, so the first day read
            // replaces them.
            int lo = 100, hi = -100;
            for (int i = 0; i < 3; ++i) {
                codes.insert(fc[i].value("wd_daytime_ico", ""));
                codes.insert(fc[i].value("wd_night_ico", ""));
                lo = std::min(lo, std::stoi(fc[i].value("lowt", "0")));
                hi = std::max(hi, std::stoi(fc[i].value("higt", "0")));
            }
            for (const auto& row : six) {
                std::string icon = row.value("icon", "");
                // Only the leading letter is dropped: "n01" becomes "01", which can then be looked
                // up among the forecast codes, as these carry no prefix.
                if (icon.rfind("n", 0) == 0) icon.erase(0, 1); // a window in the night
                EXPECT_TRUE(codes.count(icon)) << row.dump();
                // One degree of slack on either side: with a lowest forecast of 18, a window
                // minimum of 17 passes and 16 fails.
                EXPECT_GE(std::stoi(row.value("minWD", "0")), lo - 1) << row.dump();
                EXPECT_LE(std::stoi(row.value("maxWD", "0")), hi + 1) << row.dump();
                const bool wet = isPrecipitation(icon);
                // Checked both ways: a wet code needs an amount other than "0.0mm", and a dry code
                // needs exactly that text. A row without the field counts as wet here, so it fails
                // under a dry code.
                EXPECT_EQ(row.value("rainfall", "") != "0.0mm", wet) << row.dump();
            }
        }
    }
}

TEST(ServiceWeather, WarningsHaveRealTypesLevelsAndGuides) {
    const std::string guides = readFileContents(std::string(QINGYU_SOURCE_RESOURCES) + "/fyznDic.plist").value_or("");
    ASSERT_FALSE(guides.empty());
    std::set<std::string> keys;
    const std::regex keyRe("<key>([0-9]{2}_[BYOR])</key>");
    // Keeps the captured group only, so "<key>02_B</key>" contributes "02_B", the form in which a
    // warning's ico is looked up below.
    for (auto it = std::sregex_iterator(guides.begin(), guides.end(), keyRe); it != std::sregex_iterator(); ++it) keys.insert((*it)[1]);

    ServiceHarness h;
    int total = 0;
    std::set<std::string> types;
    for (const char* area : {"福州", "北京", "哈尔滨", "拉萨"}) {
        // Every second day gives 183 samples (0, 2, ... 364) for each of the four places. The last
        // falls on 31 December at 20:00, which is why the publishing time checked below must begin
        // with 2026.
        for (int day = 0; day < 365; day += 2) {
            h.now = chinaTime(2026, 1, 1, 20) + day * 86400.0;
            // The area carries an "x-" prefix here, while the other yjxx requests in these tests
            // send the bare city name.
            const Json y = h.post("yjxx", Json{{"area", std::string("x-") + area}})["b"]["yjxx"];
            for (const auto& w : y["dws_city"]["dws"]) {
                ++total;
                const std::string ico = w.value("ico", "");
                EXPECT_TRUE(keys.count(ico)) << "no defence guide for " << ico;
                // The colour is what follows the two digits and the underscore: "02_B" must come
                // with the colour "B".
                EXPECT_EQ(w.value("color", ""), ico.substr(3));
                const std::string desc = w.value("desc", "");
                const auto colon = desc.rfind("：");
                ASSERT_NE(colon, std::string::npos) << desc;
                // The full-width colon takes three bytes in UTF-8, hence the 3 in both offset and
                // length. With the colon at byte 12 and the next 预警 at byte 24, the text starts at
                // 15 and is 9 bytes long, three Chinese characters.
                types.insert(desc.substr(colon + 3, desc.find("预警", colon) - colon - 3));
                // The description's text from the colon up to the full-width bracket must appear
                // again word for word in the long text.
                EXPECT_NE(w.value("info", "").find(desc.substr(colon + 3, desc.find("（") - colon - 3)), std::string::npos);
                EXPECT_TRUE(std::regex_match(w.value("pt", ""), std::regex("2026-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}")));
            }
        }
    }
    EXPECT_GT(total, 5) << "warnings now and then";
    // 4 x 183 is the number of requests made, so this bounds the average below one warning per
    // reply.
    EXPECT_LT(total, 4 * 183) << "but not every day";
    EXPECT_GE(types.size(), 3u);
}

TEST(ServiceWeather, WarningsShowAsTheHomeTipOfTypeOne) {
    ServiceHarness h;
    for (int day = 0; day < 365; ++day) {
        h.now = chinaTime(2026, 1, 1, 20) + day * 86400.0;
        const Json y = h.post("yjxx", Json{{"area", "北京"}})["b"]["yjxx"]["dws_city"]["dws"];
        if (y.empty()) continue;
        const Json tips = h.post("index", Json{{"area", "北京"}})["b"]["index"]["cts"][0]["tip"];
        int warnings = 0;
        for (const auto& t : tips)
            if (t["type"] == "1") ++warnings;
        EXPECT_EQ(warnings, static_cast<int>(y.size()));
        // The first day that has a warning decides the test. The failure below is reached only
        // when all 365 days had none.
        return;
    }
    FAIL() << "no warning in a year";
}

// What a person reads side by side: places of one city, a place's hours against its forecast,
// and texts of the season.
TEST(ServiceWeather, NeighboursObservationsAndTextsAgree) {
    PlaceRecord xiamen = place("厦门", "福建", 24.48, 118.09), gulangyu = place("鼓浪屿", "福建", 24.4455, 118.0826);
    // Ties the spot to its city. The loop below then wants highs and lows within one degree and
    // rain or snow on the same days.
    gulangyu.parentCity = "厦门";
    gulangyu.isSpot = true;
    const WeatherSynth city(xiamen), spot(gulangyu), fuzhou(place("福州", "福建", 26.08, 119.3));
    for (long n = dayNumber(2026, 1, 1); n < dayNumber(2027, 1, 1); ++n) {
        const DayWeather a = city.day(n), b = spot.day(n), f = fuzhou.day(n), before = fuzhou.day(n - 1);
        ASSERT_LE(std::abs(a.high - b.high), 1) << n;
        ASSERT_LE(std::abs(a.low - b.low), 1) << n;
        ASSERT_EQ(isPrecipitation(a.dayCode), isPrecipitation(b.dayCode)) << n;
        // The night before lies not far below tonight, so the morning agrees with the day.
        ASSERT_GE(before.low, f.low - 4) << n;
        // Reads the whole hours 0 to 23 against the same floor as the night before. With a low of
        // 10 each reading must be at least 5.99, the 0.01 allowing for floating-point error.
        for (double h = 0; h < 24; h += 1) ASSERT_GE(fuzhou.temperatureAt(secondsOfLocal(n, h)), f.low - 4 - 0.01) << n << " " << h;
    }

    // The trend's last hour is the home page's current temperature; both lie near the forecast.
    ServiceHarness h;
    for (int day = 0; day < 365; day += 7) {
        h.now = chinaTime(2026, 1, 1, 8) + day * 86400.0;
        const Json cc = h.post("index", Json{{"area", "福州"}})["b"]["index"]["cts"][0]["cc"];
        const Json trend = h.post("qst", Json{{"areaName", "福州"}})["b"]["qst"]["ct"];
        // Must be fatal, because the next line reads element 23.
        ASSERT_EQ(trend.size(), 24u);
        const double last = std::stod(trend[23]["y"].get<std::string>()), now = std::stod(cc["ct"].get<std::string>());
        // The tolerance lets one value be a whole degree and the other not: 17.5 against 18
        // passes, 17 against 18 fails.
        EXPECT_NEAR(last, now, 0.6) << day;
        EXPECT_GE(now, std::stod(cc["lowt"].get<std::string>()) - 4) << day;
        EXPECT_LE(now, std::stod(cc["higt"].get<std::string>()) + 1) << day;
    }

    // Seasonal texts: Spring Festival travel only around the lunar new year, the summary's
    // advice by the season.
    auto titles = [&h](int y, int m, int d) {
        h.now = chinaTime(y, m, d, 10);
        // The titles are joined with a semicolon, so a search cannot match across the end of one
        // title and the start of the next.
        std::string all;
        const Json reply = h.post("ztyb_title", Json::object(), h.key(), Json{{"plug", "201"}});
        for (const Json& t : reply["b"]["ztyb_title"]["titles"]) all += t["title"].get<std::string>() + ";";
        return all;
    };
    EXPECT_EQ(titles(2026, 12, 17).find("春运"), std::string::npos);
    // Also shows that the list is not empty on this date, without which the absence checked just
    // above would prove nothing.
    EXPECT_NE(titles(2026, 12, 17).find("冷空气活动展望"), std::string::npos);
    // This date is 12 days before the new year; 17 December above is 51 days before it.
    EXPECT_NE(titles(2027, 1, 25).find("春运"), std::string::npos); // the new year is 2027-02-06
    EXPECT_EQ(titles(2026, 7, 1).find("冬季"), std::string::npos);
    h.now = chinaTime(2026, 7, 20, 10);
    const std::string summer = h.post("qs", Json::object(), h.key(), Json{{"plug", "201"}})["b"]["qs"]["qsyb"]["txt"];
    EXPECT_EQ(summer.find("添衣保暖"), std::string::npos);
}

// A standing warning puts one on the named place every day, and only there.
TEST(ServiceWeather, AStandingWarningShowsOnItsPlaceOnAnyDay) {
    ServiceHarness h;
    h.service->replies().setStandingWarning("福州");
    for (int day = 0; day < 40; ++day) {
        // Even days are asked at 09:00 and odd days at 03:00, so the warning has to stand in the
        // small hours too. The 40 days run over the year's end to 9 January.
        h.now = chinaTime(2026, 12, 1, day % 2 ? 3 : 9) + day * 86400.0;
        const Json dws = h.post("yjxx", Json{{"area", "福州"}})["b"]["yjxx"]["dws_city"]["dws"];
        ASSERT_FALSE(dws.empty()) << day;
        int tips = 0;
        const Json index = h.post("index", Json{{"area", "福州"}});
        for (const auto& t : index["b"]["index"]["cts"][0]["tip"])
            if (t["type"] == "1") ++tips;
        EXPECT_EQ(tips, static_cast<int>(dws.size())) << day;
    }
    h.service->replies().setStandingWarning("");
    int withWarning = 0;
    for (int day = 0; day < 40; ++day) {
        h.now = chinaTime(2026, 12, 1, 9) + day * 86400.0;
        if (!h.post("yjxx", Json{{"area", "福州"}})["b"]["yjxx"]["dws_city"]["dws"].empty()) ++withWarning;
    }
    // Without a standing warning the synthetic weather may still produce some of its own, so the
    // check is that some day is free of them, not that all are.
    EXPECT_LT(withWarning, 40);
}

// The cases cover ordinary days, both ends of a leap month (25 July and 22 August 2025 are its
// days 1 and 29), and the last day of a lunar year beside the first of the next. 30 February does
// not exist and must give an empty text, as must the valid date 1970-01-01.
TEST(ServiceLunarDate, DateTexts) {
    const struct {
        int y, m, d;
        const char* text;
    } cases[] = {
        {2026, 12, 15, "十一月初七"}, {2026, 12, 28, "十一月二十"}, {2026, 2, 17, "正月初一"}, {2025, 7, 25, "闰六月初一"},
        {2025, 8, 22, "闰六月廿九"}, {2026, 2, 16, "腊月廿九"}, {2026, 2, 30, ""}, {1970, 1, 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lunarDateText(c.y, c.m, c.d), c.text) << c.y << "-" << c.m << "-" << c.d;
}
