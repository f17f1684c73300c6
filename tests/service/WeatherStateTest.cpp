// One weather state behind every reply of a place and hour: the rain of the tables, the
// trends, the sums, the six-hour windows and the rain maps; the wind of the map and the
// tables; the sky of neighbouring cities; the night of the six-hour windows; article times;
// the lunar month's name. Served with the packaged place lists.
#include "LunarCalendar.h"
#include "NSString.h"
#include "ReplyHelpers.h"
#include "ServiceHarness.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <set>

#ifndef QINGYU_SOURCE_RESOURCES
#define QINGYU_SOURCE_RESOURCES QINGYU_TEST_DATA "/../../../resources"
#endif

namespace {

const char* const kFujian[] = {"福州", "厦门", "宁德", "莆田", "泉州", "漳州", "龙岩", "三明", "南平"};

std::vector<std::string> cells(const Json& row) {
    auto parts = componentsSeparatedByString(row["tds"].get<std::string>(), "$$");
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    return parts;
}

double number(const std::string& text) { return std::stod(text); }

std::string stamp(double t) {
    const LocalTime lt = localTimeOf(t);
    char s[16];
    std::snprintf(s, sizeof s, "%04d%02d%02d%02d", lt.day.year, lt.day.month, lt.day.day, static_cast<int>(lt.hours + 1e-6));
    return s;
}

// The legend band of the rain maps an amount falls in (0 dry, then from 0.1, 10, 25, 50, 100).
int band(double mm) {
    int k = 0;
    for (double from : {0.1, 10.0, 25.0, 50.0, 100.0})
        if (mm >= from - 1e-9) ++k;
    return k;
}

int mapBand(const std::string& path) { return path.empty() ? -1 : path[path.size() - 5] - '0'; }

bool heavy(const std::string& code) {
    static const std::set<std::string> codes = {"10", "11", "12", "23", "24", "25"};
    return codes.count(code) > 0;
}

struct PackagedService : ServiceHarness {
    PackagedService() : ServiceHarness("", QINGYU_SOURCE_RESOURCES) {}
    Json plugged(const std::string& name, const Json& body, const char* plug) { return post(name, body, key(), Json{{"plug", plug}}); }
};

} // namespace

// The 24 hours of rain read the same in the station table, the trend, the sum query and the
// province's maps; the six-hour window under way holds at least what has fallen of it.
TEST(ServiceWeatherState, RainIsTheSameRainInEveryReply) {
    PackagedService h;
    int wetMoments = 0;
    for (int day = 0; day < 364; day += 28) {
        const double now = chinaTime(2026, 1, 3, 10.6) + day * 86400.0;
        h.now = now;
        const double hourNow = std::floor((now + 8 * 3600) / 3600) * 3600 - 8 * 3600;
        SCOPED_TRACE(stamp(now));
        double most = 0;
        for (const char* city : kFujian) {
            const Json tab = h.plugged("yqwd", {{"areaName", city}}, "200")["b"]["yqwd"]["jyl_tab"]["tab"];
            ASSERT_GE(tab.size(), 2u);
            for (std::size_t i = 1; i < tab.size(); ++i) most = std::max(most, number(cells(tab[i]).at(2)));
            const double table = number(cells(tab[1]).at(2)); // the prefecture's own row

            double trend = 0;
            const Json hours = h.post("qst", {{"areaName", city}})["b"]["qst"]["rainfall"];
            for (const Json& p : hours) trend += number(p["y"]);
            EXPECT_NEAR(trend, table, 0.05) << city;
            const Json sum = h.post("rainSum", {{"begTime", stamp(hourNow - 86400)}, {"endTime", stamp(hourNow - 3600)}, {"city", city}});
            EXPECT_EQ(sum["b"]["rainSum"]["jyzl"], replies::fixed1(table) + "mm") << city;

            // The window under way began at the last of 02/08/14/20 o'clock: 08 here.
            const Json row = h.post("sixhyb", {{"city", city}})["b"]["sixhyb"]["dataList"][0];
            const double start = secondsOfLocal(localTimeOf(now).day.number, 8);
            const Json fallen = h.post("rainSum", {{"begTime", stamp(start)}, {"endTime", stamp(hourNow - 3600)}, {"city", city}});
            const std::string so = fallen["b"]["rainSum"]["jyzl"];
            EXPECT_LE(number(so), number(row["rainfall"].get<std::string>()) + 1e-9) << city << " " << row.dump();
        }
        if (most > 0) ++wetMoments;
        const Json maps = h.plugged("yqwd_img", {{"type", "R"}}, "200")["b"]["yqwd_img"]["yqwd_list"];
        ASSERT_EQ(maps.size(), 4u);
        EXPECT_EQ(maps[0]["channel_des"], "24小时雨量分布");
        EXPECT_EQ(mapBand(maps[0]["img"]), band(most)) << maps[0].dump() << " most " << most;
        const Json columns = h.plugged("ylfb_img", Json::object(), "200")["b"]["ylfb_img"]["titleArr"];
        EXPECT_EQ(mapBand(columns[1][0]["img"]), band(most)) << columns[1][0].dump(); // "1天"
    }
    EXPECT_GE(wetMoments, 3) << "rain now and then";
}

// A county's rain chart shows the hours of its table: a period of the table with rain has a
// bar in its hours, a dry one has none; the same path gives the same picture.
TEST(ServiceWeatherState, CountyRainChartShowsTheTableHours) {
    PackagedService h;
    int wet = 0, dry = 0, charts = 0;
    for (int day = 0; day < 364; day += 19) {
        h.now = chinaTime(2026, 1, 5, 7.4 + (day % 5) * 3) + day * 86400.0;
        for (const char* county : {"闽侯", "长乐", "连江", "罗源", "闽清", "永泰", "同安", "惠安"}) {
            SCOPED_TRACE(stamp(h.now) + " " + county);
            const Json station = h.post("yltj_station", {{"area", county}})["b"]["yltj_station"];
            const std::string img = station.value("img", "");
            if (img.empty()) continue;
            ++charts;
            httplib::Client cli("127.0.0.1", h.service->port());
            auto res = cli.Get("/files" + img);
            ASSERT_TRUE(res && res->status == 200) << img;
            ASSERT_EQ(cli.Get("/files" + img)->body, res->body);
            struct Reader {
                const std::string* bytes;
                std::size_t at = 0;
            } reader{&res->body};
            cairo_surface_t* png = cairo_image_surface_create_from_png_stream(
                [](void* c, unsigned char* out, unsigned int n) {
                    auto* r = static_cast<Reader*>(c);
                    if (r->bytes->size() - r->at < n) return CAIRO_STATUS_READ_ERROR;
                    std::memcpy(out, r->bytes->data() + r->at, n);
                    r->at += n;
                    return CAIRO_STATUS_SUCCESS;
                },
                &reader);
            ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
            const int w = cairo_image_surface_get_width(png), ht = cairo_image_surface_get_height(png);
            ASSERT_EQ(w, 2 * ht);
            // A column has a bar when its foot, just above the axis, is rain blue.
            auto barAt = [&](int hour) { // 0 the oldest of the 24 hours
                const double left = w * 0.08, step = (w * 0.97 - left) / 24;
                const int x = static_cast<int>(left + (hour + 0.5) * step), y = static_cast<int>(ht * 0.84) - 1;
                const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png) +
                                                                         y * cairo_image_surface_get_stride(png)) + x;
                const int r = (*px >> 16) & 255, b = *px & 255;
                return b - r > 80;
            };
            // Rows: heading, then 1, 3, 6, 12 and 24 hours (the amount of each period alone).
            const Json tab = station["jyl_tab"]["tab"];
            ASSERT_GE(tab.size(), 6u);
            int from = 24;
            const int ends[] = {1, 3, 6, 12, 24};
            for (int k = 0; k < 5; ++k) {
                const double amount = number(cells(tab[size_t(k) + 1]).at(1));
                bool bars = false;
                for (int hr = 24 - ends[k]; hr < from; ++hr) bars = bars || barAt(hr);
                EXPECT_EQ(bars, amount > 0) << "the last " << ends[k] << " hours: " << tab[size_t(k) + 1].dump();
                from = 24 - ends[k];
            }
            (number(cells(tab[5]).at(2)) > 0 ? wet : dry)++;
            cairo_surface_destroy(png);
        }
    }
    EXPECT_GT(charts, 20);
    EXPECT_GT(wet, 2);
    EXPECT_GT(dry, 2);
    httplib::Client cli("127.0.0.1", h.service->port());
    for (const char* bad : {"/files/img/yltj/chart/zz/1.png", "/files/img/yltj/chart/e997bbe4beaf/x.png",
                            "/files/img/yltj/chart/e58c97e4baac41/494000.png"})
        EXPECT_EQ(cli.Get(bad)->status, 404) << bad;
}

// The temperature maps show the bands the province's highs and lows reach as its tables rank
// them: a December map has no 35 ℃ areas and a July one no frost.
TEST(ServiceWeatherState, TemperatureMapsSpanTheTablesExtremes) {
    PackagedService h;
    auto band = [](int t) { return t < 5 ? 0 : t < 15 ? 1 : t < 25 ? 2 : t < 35 ? 3 : 4; };
    std::set<std::string> seen;
    for (int day = 0; day < 364; day += 17) {
        h.now = chinaTime(2026, 1, 4, 11.2) + day * 86400.0;
        SCOPED_TRACE(stamp(h.now));
        const Json maps = h.plugged("yqwd_img", {{"type", "T"}}, "200")["b"]["yqwd_img"]["yqwd_list"];
        ASSERT_EQ(maps.size(), 3u);
        const Json y = h.plugged("yqwd", {{"areaName", "福州"}}, "200")["b"]["yqwd"];
        for (int k = 0; k < 2; ++k) {
            const Json tab = y[k == 0 ? "wdMax_tab" : "wdMin_tab"]["tab"];
            ASSERT_EQ(tab.size(), 3u);
            const int first = std::stoi(cells(tab[1]).at(2)), second = std::stoi(cells(tab[2]).at(2));
            const int lo = band(std::min(first, second)), hi = band(std::max(first, second));
            const std::string img = maps[size_t(k)]["img"];
            seen.insert(img);
            EXPECT_EQ(img, "/img/yqwd/temp_" + std::to_string(lo) + "_" + std::to_string(hi) + ".jpg") << tab.dump();
        }
    }
    EXPECT_GE(seen.size(), 3u) << "the seasons show";
}

// The radar shows echoes over a station's city when the hour before held rain there, as the
// station table counts it, and a clear screen when it was dry.
TEST(ServiceWeatherState, RadarEchoesFollowTheStationsRain) {
    PackagedService h;
    int wet = 0, dry = 0;
    for (int day = 0; day < 364; day += 7) {
        h.now = chinaTime(2026, 1, 2, 8.3 + (day % 4) * 3.5) + day * 86400.0;
        for (const auto& [station, city] : {std::pair{"9591", "福州"}, std::pair{"9592", "厦门"}}) {
            SCOPED_TRACE(stamp(h.now) + " " + city);
            const Json frames = h.plugged("leida", {{"station_id", station}, {"count", "5"}}, "200")["b"]["leida"]["imgList"];
            ASSERT_EQ(frames.size(), 5u);
            const std::string served = h.service->fileFor(frames[4]["url"].get<std::string>().substr(1));
            const Json tab = h.plugged("yqwd", {{"areaName", city}}, "200")["b"]["yqwd"]["jyl_tab"]["tab"];
            const bool rained = number(cells(tab[1]).at(1)) > 0;
            EXPECT_EQ(served, std::string(rained ? "frames/radar/" : "frames/radar-clear/") + "04.jpg") << tab[1].dump();
            (rained ? wet : dry)++;
        }
    }
    EXPECT_GT(wet, 2);
    EXPECT_GT(dry, 2);
}

// The ten-day trend tells the capital's forecast: the first wet day of the six it shows, and
// the way the highs go to the day after tomorrow.
TEST(ServiceWeatherState, TrendTextTellsTheCapitalsForecast) {
    PackagedService h;
    int rainyTexts = 0;
    for (int day = 0; day < 364; day += 11) {
        h.now = chinaTime(2026, 1, 3, 9.2) + day * 86400.0;
        SCOPED_TRACE(stamp(h.now));
        const Json fc = h.post("index", {{"area", "福州"}})["b"]["index"]["cts"][0]["fc"];
        ASSERT_EQ(fc.size(), 6u);
        const std::string text = h.plugged("szyb", {{"lm", "10302"}}, "200")["b"]["szyb"]["titleArr"][0][0]["str"];
        int firstWet = -1;
        for (int i = 0; i < 6 && firstWet < 0; ++i)
            if (isPrecipitation(fc[size_t(i)]["wd_daytime_ico"]) || isPrecipitation(fc[size_t(i)]["wd_night_ico"])) firstWet = i;
        if (firstWet >= 0) {
            const LocalDay wet = localDayFromNumber(localTimeOf(h.now).day.number + firstWet);
            const std::size_t at = text.find("，" + replies::chineseDay(wet));
            EXPECT_TRUE(at != std::string::npos && text.find("降水过程", at) != std::string::npos) << text;
            ++rainyTexts;
        }
        auto high = [](const Json& v) { return v.is_string() ? std::stoi(v.get<std::string>()) : v.get<int>(); };
        const int change = high(fc[2]["higt"]) - high(fc[0]["higt"]);
        EXPECT_NE(text.find(change <= -3 ? "下降" : change >= 3 ? "回升" : "变化不大"), std::string::npos) << change << " " << text;
    }
    EXPECT_GT(rainyTexts, 3);
}

// A coastal sea shares its city's day: wet or dry together on most days, never a downpour
// at sea beside a dry coast, and the sea's wind at least the city's.
TEST(ServiceWeatherState, CoastalSeasShareTheirCitysWeather) {
    PackagedService h;
    const std::pair<const char*, const char*> coasts[] = {{"福州沿海", "福州"}, {"厦门沿海", "厦门"}, {"泉州沿海", "泉州"}};
    int same = 0, days = 0;
    std::vector<int> water; // 福州沿海's, week by week
    for (int week = 0; week < 52; ++week) {
        h.now = chinaTime(2026, 1, 1, 10) + week * 7 * 86400.0;
        const Json seas = h.plugged("hy", Json::object(), "200")["b"]["hy"]["seas"];
        water.push_back(std::stoi(seas[1]["waterT"].get<std::string>()));
        for (const auto& [sea, city] : coasts) {
            const Json today = h.post("index", {{"area", city}})["b"]["index"]["cts"][0]["fc"][0];
            const auto it = std::find_if(seas.begin(), seas.end(), [&](const Json& e) { return e["area"] == sea; });
            ASSERT_NE(it, seas.end()) << sea;
            const std::string text = (*it)["wd"];
            const bool seaWet = text.find("雨") != std::string::npos || text.find("雪") != std::string::npos;
            const bool cityWet = isPrecipitation(today["wd_daytime_ico"]) || isPrecipitation(today["wd_night_ico"]);
            ++days;
            same += seaWet == cityWet;
            EXPECT_FALSE(text.find("大雨") != std::string::npos && !cityWet) << sea << " " << text << " / " << today.dump();
        }
    }
    EXPECT_GT(same, days * 3 / 4);
    // The special marine report of 琼州海峡 words that sea's forecast.
    const Json hainan = h.plugged("hy", Json::object(), "201")["b"]["hy"]["seas"][0];
    ASSERT_EQ(hainan["area"], "琼州海峡");
    httplib::Client cli("127.0.0.1", h.service->port());
    const auto page = cli.Get("/sh/ztyb.html");
    ASSERT_TRUE(page && page->status == 200);
    for (const char* key : {"wd", "wind", "waveHeight"})
        EXPECT_NE(page->body.find(hainan[key].get<std::string>()), std::string::npos) << key << " " << page->body;
    // The water is warmer in summer than in winter.
    EXPECT_GE(water[28] - water[2], 5) << water[2] << " in January, " << water[28] << " in July";
}

// "Better than N cities" counts the cities of the ranking it opens that rank below.
TEST(ServiceWeatherState, AirRankingCountAgreesWithTheRanking) {
    PackagedService h;
    h.now = chinaTime(2026, 12, 18, 14.3);
    const Json ranks = h.post("airRank", {{"rankType", "AQI"}})["b"]["airRank"]["rankList"];
    ASSERT_GT(ranks.size(), 100u);
    for (const char* city : {"福州", "北京", "厦门"}) {
        const Json a = h.post("airIndex", {{"city", city}})["b"]["airIndex"];
        const int aqi = std::stoi(a["aqi"].get<std::string>());
        const long worse = std::count_if(ranks.begin(), ranks.end(), [&](const Json& r) { return std::stoi(r["num"].get<std::string>()) > aqi; });
        EXPECT_EQ(std::stoi(a["ranking"].get<std::string>()), worse) << city << " " << aqi;
    }
}

// The wind map's stations and the province's five strongest winds are the same stations at the
// same hour; a prefecture's row of the table is its trend's last hour.
TEST(ServiceWeatherState, WindMapAndTablesAgree) {
    PackagedService h;
    int strong = 0;
    for (int day = 0; day < 364; day += 13) {
        h.now = chinaTime(2026, 1, 2, 9.5 + (day % 3) * 4) + day * 86400.0;
        SCOPED_TRACE(day);
        Json stations = h.plugged("fk", Json::object(), "200")["b"]["fk"]["stations"];
        ASSERT_GE(stations.size(), 20u);
        std::vector<std::pair<double, int>> winds;
        for (const Json& s : stations) {
            const int scale = s["windscale"].is_number() ? s["windscale"].get<int>() : std::stoi(s["windscale"].get<std::string>());
            winds.push_back({number(s["windpower"]), scale});
            if (scale > 6) ++strong;
        }
        std::stable_sort(winds.begin(), winds.end(), [](auto& a, auto& b) { return a.first > b.first; });
        const Json y = h.plugged("yqwd", {{"areaName", "福州"}}, "200")["b"]["yqwd"];
        const Json top = y["fkMax_tab"]["tab"];
        ASSERT_EQ(top.size(), 6u);
        for (std::size_t i = 0; i < 5; ++i) {
            const auto c = cells(top[i + 1]);
            EXPECT_NEAR(number(c.at(1)), winds[i].first, 1e-9) << top[i + 1].dump();
            EXPECT_EQ(c.at(3), std::to_string(winds[i].second) + "级") << top[i + 1].dump();
        }
        const auto fuzhou = cells(y["fk_tab"]["tab"][1]);
        ASSERT_EQ(fuzhou.at(0), "福州");
        EXPECT_EQ(fuzhou.at(1), h.post("qst", {{"areaName", "福州"}})["b"]["qst"]["windpower"][23]["y"]);
    }
    EXPECT_GT(strong, 0) << "a gale now and then";
}

// Cities 80 km apart share their rain areas: a downpour in one never comes with a dry day
// in the other, and most days they are wet or dry together.
TEST(ServiceWeatherState, NeighbouringCitiesShareTheirWeather) {
    PackagedService h;
    const std::pair<const char*, const char*> pairs[] = {{"泉州", "厦门"}, {"福州", "莆田"}, {"漳州", "厦门"}};
    for (const auto& [a, b] : pairs) {
        int same = 0, days = 0, downpours = 0;
        for (int week = 0; week < 61; ++week) {
            h.now = chinaTime(2026, 1, 1, 7) + week * 6 * 86400.0;
            const Json fa = h.post("index", {{"area", a}})["b"]["index"]["cts"][0]["fc"];
            const Json fb = h.post("index", {{"area", b}})["b"]["index"]["cts"][0]["fc"];
            ASSERT_EQ(fa.size(), 6u);
            for (std::size_t i = 0; i < 6; ++i) {
                const std::string da = fa[i]["wd_daytime_ico"], na = fa[i]["wd_night_ico"], db = fb[i]["wd_daytime_ico"],
                                  nb = fb[i]["wd_night_ico"];
                const bool wetA = isPrecipitation(da) || isPrecipitation(na), wetB = isPrecipitation(db) || isPrecipitation(nb);
                ++days;
                if (wetA == wetB) ++same;
                if (heavy(da) || heavy(na) || heavy(db) || heavy(nb)) ++downpours;
                EXPECT_FALSE((heavy(da) || heavy(na)) && !wetB) << a << " " << fa[i].dump() << " / " << b << " " << fb[i].dump();
                EXPECT_FALSE((heavy(db) || heavy(nb)) && !wetA) << a << " " << fa[i].dump() << " / " << b << " " << fb[i].dump();
            }
        }
        EXPECT_GT(same, days * 3 / 4) << a << "/" << b;
        EXPECT_GT(downpours, 0) << a << "/" << b;
    }
}

// The windows of the night show the night's art, those of the morning the day's: 20–02 lies
// in the night everywhere, 02–08 in the night of the cold half of the year.
TEST(ServiceWeatherState, SixHourWindowsShowTheSkyOfTheirTime) {
    PackagedService h;
    for (int day = 0; day < 360; day += 9) {
        for (double hour : {3.0, 9.0, 15.0, 21.0}) {
            h.now = chinaTime(2026, 1, 1, hour) + day * 86400.0;
            for (const char* city : {"福州", "哈尔滨", "乌鲁木齐"}) {
                const Json rows = h.post("sixhyb", {{"city", city}})["b"]["sixhyb"]["dataList"];
                for (const Json& row : rows) {
                    const std::string when = row["time_str"], icon = row["icon"];
                    SCOPED_TRACE(std::string(city) + " " + when + " " + icon);
                    const int from = std::stoi(when.substr(when.find("日") + 3, 2));
                    const int month = localTimeOf(h.now).day.month;
                    if (from == 20 || (from == 2 && (month >= 10 || month <= 3))) {
                        EXPECT_EQ(icon.substr(0, 1), "n");
                    } else if (from == 8) {
                        EXPECT_NE(icon.substr(0, 1), "n");
                    }
                    const std::string code = icon.substr(icon.size() - 2);
                    EXPECT_EQ(row["wt"], weatherName(code));
                    EXPECT_EQ(isPrecipitation(code), row["rainfall"] != "0.0mm");
                }
            }
        }
    }
}

// Articles are dated in the past, newest first, and open with the date their list shows.
TEST(ServiceWeatherState, ArticlesAreDatedInThePast) {
    PackagedService h;
    for (double hour : {0.5, 8.99, 10.58, 16.0, 23.9}) {
        h.now = chinaTime(2026, 12, 18, hour);
        for (const char* channel : {"1", "2", "3", "4"}) {
            const Json titles = h.post("art_title", {{"channel", channel}, {"page", "1"}, {"count", "23"}})["b"]["art_title"]["titles"];
            ASSERT_EQ(titles.size(), 23u);
            std::string previous = "9999";
            std::set<std::string> tids;
            for (const Json& t : titles) {
                const std::string pubt = t["pubt"];
                SCOPED_TRACE(std::to_string(hour) + " " + t.dump());
                const LocalTime at = localTimeOf(h.now);
                char nowText[32];
                std::snprintf(nowText, sizeof nowText, "%04d-%02d-%02d %02d:%02d", at.day.year, at.day.month, at.day.day,
                              static_cast<int>(at.hours), static_cast<int>(std::fmod(at.hours, 1.0) * 60 + 1e-6));
                EXPECT_LE(pubt, std::string(nowText));
                EXPECT_LT(pubt, previous);
                previous = pubt;
                EXPECT_TRUE(tids.insert(t["tid"]).second);
                const Json text = h.post("art_txt", {{"tid", t["tid"]}})["b"]["art_txt"];
                EXPECT_EQ(text["pubt"], pubt);
                EXPECT_EQ(text["title"], t["title"]);
            }
        }
    }
    // An article keeps its tid, title and time when newer ones come out.
    h.now = chinaTime(2026, 12, 18, 15.5);
    const Json before = h.post("art_title", {{"channel", "2"}, {"count", "2"}})["b"]["art_title"]["titles"];
    h.now = chinaTime(2026, 12, 18, 16.5);
    const Json after = h.post("art_title", {{"channel", "2"}, {"count", "2"}})["b"]["art_title"]["titles"];
    EXPECT_EQ(after[1], before[0]);
    EXPECT_EQ(h.post("art_txt", {{"tid", "art2-99999999"}})["h"]["is"], "-3");
}

// The lunar month is named as the calendar names it: 十一月, not 冬月.
TEST(ServiceWeatherState, LunarMonthsAsTheCalendarNamesThem) {
    // std::regex reads bytes: each character is a group, never a bracket set or a bare "?".
    const std::string digit = "(一|二|三|四|五|六|七|八|九)";
    const std::regex form("(闰)?(正月|二月|三月|四月|五月|六月|七月|八月|九月|十月|十一月|腊月)(初" + digit + "|初十|十" + digit +
                          "|二十|廿" + digit + "|三十)");
    for (long n = localTimeOf(chinaTime(2026, 1, 1, 12)).day.number; n < localTimeOf(chinaTime(2028, 1, 1, 12)).day.number; ++n) {
        const LocalDay d = localDayFromNumber(n);
        const std::string text = lunarDateText(d.year, d.month, d.day);
        ASSERT_TRUE(std::regex_match(text, form)) << d.year << "-" << d.month << "-" << d.day << " " << text;
    }
    PackagedService h;
    h.now = chinaTime(2026, 12, 18, 10.5);
    EXPECT_EQ(h.post("index", {{"area", "福州"}})["b"]["index"]["cts"][0]["cc"]["ldt"], "十一月初十");
}
