// The air-quality replies: the ranking of the pm25city cities by each index, the detail of a
// city and its stations with the last 24 hours, their agreement with "airIndex", and the
// refused bodies.
#include "ServiceHarness.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::string codeOf(const Json& reply) { return reply["h"].value("is", ""); }

int num(const Json& v, const char* key) { return std::stoi(v.value(key, "-1")); }

} // namespace

TEST(AirReplies, RankingOfTheKnownCitiesBestFirstForEachType) {
    ServiceHarness h;
    h.now = chinaTime(2026, 1, 12, 10.5);
    for (const char* type : {"AQI", "PM2_5", "PM10"}) {
        SCOPED_TRACE(type);
        const Json reply = h.post("airRank", Json{{"rankType", type}});
        ASSERT_EQ(codeOf(reply), "1");
        const Json& r = reply["b"]["airRank"];
        // Unknown names, scenic spots, empty names and repeats of the file are left out.
        std::vector<std::string> cities;
        for (const Json& e : r["rankList"]) cities.push_back(e.value("city", ""));
        EXPECT_EQ(std::set<std::string>(cities.begin(), cities.end()),
                  (std::set<std::string>{"北京", "福州", "厦门", "拉萨"}));
        ASSERT_EQ(cities.size(), 4u);
        for (std::size_t i = 1; i < r["rankList"].size(); ++i)
            EXPECT_LE(num(r["rankList"][i - 1], "num"), num(r["rankList"][i], "num")) << "best first";
        // The values agree with the city air index.
        const char* key = std::string(type) == "AQI" ? "aqi" : std::string(type) == "PM2_5" ? "pm2_5" : "pm10";
        for (const Json& e : r["rankList"]) {
            EXPECT_EQ(e.value("num", ""), h.post("airIndex", Json{{"city", e.value("city", "")}})["b"]["airIndex"].value(key, "?"));
            EXPECT_FALSE(e.value("province", "").empty());
        }
        ASSERT_EQ(r["dicList"].size(), 3u);
        std::vector<std::string> types;
        for (const Json& d : r["dicList"]) {
            types.push_back(d.value("rankType", ""));
            for (const char* k : {"name", "des", "questions"}) EXPECT_FALSE(d.value(k, "").empty()) << k;
        }
        EXPECT_EQ(types, (std::vector<std::string>{"AQI", "PM2_5", "PM10"}));
        // The city list is in the file's order.
        ASSERT_EQ(r["areaList"].size(), 4u);
        EXPECT_EQ(r["areaList"][0], (Json{{"province", r["areaList"][0].value("province", "")}, {"city", "北京"}}));
        EXPECT_EQ(r["areaList"][2].value("city", ""), "厦门");
    }
    EXPECT_EQ(codeOf(h.post("airRank", Json{{"rankType", "SO2"}})), "-3");
    EXPECT_EQ(codeOf(h.post("airRank", Json{{"rankType", "PM2.5"}})), "-3") << "the shown name is not a type";
    EXPECT_EQ(codeOf(h.post("airRank", Json::object())), "-3");
    EXPECT_EQ(codeOf(h.post("airRank", Json{{"rankType", 1}})), "-3");
}

TEST(AirReplies, CityDetailAgreesWithAirIndexAndListsItsStations) {
    ServiceHarness h;
    h.now = chinaTime(2026, 1, 12, 0.25); // 00:15: the last 24 hours reach into yesterday
    const Json index = h.post("airIndex", Json{{"city", "福州"}})["b"]["airIndex"];
    const Json reply = h.post("airInfo", Json{{"type", "1"}, {"city", "福州"}});
    ASSERT_EQ(codeOf(reply), "1");
    const Json& info = reply["b"]["airInfo"];
    for (const char* k : {"area", "updateTime", "aqi", "quality", "pm2_5", "pm10", "no2", "co", "o3", "o3_8h", "so2"})
        EXPECT_EQ(info.value(k, "?"), index.value(k, "!")) << k;
    ASSERT_EQ(info["AQIList"].size(), 24u);
    EXPECT_EQ(info["AQIList"][0].value("time_hour", ""), "01");
    EXPECT_EQ(info["AQIList"][22].value("time_hour", ""), "23");
    EXPECT_EQ(info["AQIList"][23], (Json{{"time_hour", "00"}, {"aqi", index.value("aqi", "")}}));
    const Json& stations = info["positionList"];
    ASSERT_GE(stations.size(), 3u);
    ASSERT_LE(stations.size(), 6u);

    // Each station answers type "2" with its name as the area, values of its own, no stations.
    std::set<std::string> codes;
    for (const Json& s : stations) {
        const std::string code = s.value("station_code", "");
        codes.insert(code);
        const Json r = h.post("airInfo", Json{{"type", "2"}, {"city", code}});
        ASSERT_EQ(codeOf(r), "1") << code;
        const Json& st = r["b"]["airInfo"];
        EXPECT_EQ(st.value("area", ""), s.value("posName", "?"));
        EXPECT_FALSE(st.contains("positionList"));
        EXPECT_EQ(st["AQIList"].size(), 24u);
        EXPECT_EQ(st["AQIList"][23].value("aqi", ""), st.value("aqi", "?"));
        EXPECT_EQ(st.value("updateTime", ""), index.value("updateTime", "?"));
    }
    EXPECT_EQ(codes.size(), stations.size()) << "codes are distinct";

    // The same hour gives the same reply; the next hour moves the list on by one.
    EXPECT_EQ(h.post("airInfo", Json{{"type", "1"}, {"city", "福州"}})["b"]["airInfo"], info);
    h.now = chinaTime(2026, 1, 12, 1.25);
    const Json later = h.post("airInfo", Json{{"type", "1"}, {"city", "福州"}})["b"]["airInfo"];
    EXPECT_EQ(later["AQIList"][21], info["AQIList"][22]);

    struct Bad {
        Json body;
        const char* code;
    };
    for (const Bad& b : {Bad{{{"type", "1"}, {"city", "火星城"}}, "-4"}, Bad{{{"type", "1"}, {"city", "鼓浪屿"}}, "-4"},
                         Bad{{{"type", "2"}, {"city", "福州"}}, "-4"}, Bad{{{"type", "2"}, {"city", "99999A1"}}, "-4"},
                         Bad{{{"type", "2"}, {"city", "2A9"}}, "-4"}, Bad{{{"type", "2"}, {"city", "A1"}}, "-4"},
                         Bad{{{"type", "2"}, {"city", "123456789012345A1"}}, "-4"},
                         Bad{{{"type", "3"}, {"city", "福州"}}, "-3"}, Bad{{{"type", "1"}}, "-3"},
                         Bad{{{"city", "福州"}}, "-3"}})
        EXPECT_EQ(codeOf(h.post("airInfo", b.body)), b.code) << b.body.dump();
}
