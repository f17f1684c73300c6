// The statistics replies: the ten tables and the counties of an area, a county's rain table
// and chart, the rainfall comparison, the rain sum's time checks and the distribution maps.
#include "NSString.h"
#include "ServiceHarness.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::string codeOf(const Json& reply) { return reply["h"].value("is", ""); }

// Pieces of a row's "tds" split on "$$".
std::size_t pieces(const std::string& tds) { return componentsSeparatedByString(tds, "$$").size(); }

} // namespace

TEST(StatsReplies, TablesOfAnAreaWithItsCounties) {
    ServiceHarness h;
    h.now = chinaTime(2026, 7, 15, 10.5);
    const Json r = h.post("yqwd", {{"areaName", "福州"}}, h.key(), {{"plug", "200"}});
    ASSERT_EQ(codeOf(r), "1");
    const Json& p = r["b"]["yqwd"];
    const char* keys[] = {"jyl_tab", "jylMax_tab", "fkMax_tab", "fk_tab", "wdMax_tab", "wdMaxArea_tab",
                          "wdMaxAreaRank_tab", "wdMin_tab", "wdMinArea_tab", "wdMinAreaRank_tab"};
    std::set<int> lens;
    bool lenAsText = false, lenAsNumber = false;
    int mismatched = 0;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(p[key].is_object());
        EXPECT_FALSE(p[key]["tab_name"].get<std::string>().empty());
        ASSERT_TRUE(p[key]["tab"].is_array());
        EXPECT_GE(p[key]["tab"].size(), 2u);
        for (const Json& row : p[key]["tab"]) {
            const int len = row["len"].is_string() ? intValue(row["len"].get<std::string>()) : row["len"].get<int>();
            (row["len"].is_string() ? lenAsText : lenAsNumber) = true;
            lens.insert(len);
            if (pieces(row["tds"]) != std::size_t(len) + 1) ++mismatched;
        }
    }
    EXPECT_TRUE(lenAsText && lenAsNumber);
    EXPECT_EQ(*lens.begin(), 2);
    EXPECT_EQ(*lens.rbegin(), 8);
    // Every row holds the cells its "len" names: a short row shows as an empty line.
    EXPECT_EQ(mismatched, 0);
    // The other places of the prefecture; a county gives its prefecture's others.
    EXPECT_EQ(p["citys"], "闽侯;");
    EXPECT_EQ(h.post("yqwd", {{"areaName", "闽侯"}})["b"]["yqwd"]["citys"], "闽侯;");
    EXPECT_EQ(h.post("yqwd", {{"areaName", "厦门"}})["b"]["yqwd"]["citys"], "");
    // The same area and day give the same tables.
    EXPECT_EQ(h.post("yqwd", {{"areaName", "福州"}})["b"], r["b"]);
    EXPECT_EQ(codeOf(h.post("yqwd", {{"areaName", "无此地"}})), "-4");
    EXPECT_EQ(codeOf(h.post("yqwd", Json::object())), "-3");
}

TEST(StatsReplies, CountyComparisonAndMaps) {
    ServiceHarness h;
    h.now = chinaTime(2026, 7, 15, 10.5);
    const Json station = h.post("yltj_station", {{"area", "闽侯"}})["b"]["yltj_station"];
    EXPECT_EQ(station["title"], "闽侯雨量统计");
    ASSERT_TRUE(station["img"].is_string());
    ASSERT_GE(station["jyl_tab"]["tab"].size(), 2u);
    for (const Json& row : station["jyl_tab"]["tab"]) EXPECT_EQ(pieces(row["tds"]), 4u) << row.dump();
    EXPECT_EQ(codeOf(h.post("yltj_station", Json::object())), "-3");

    const Json jsl = h.post("jsl", {{"area", "福建-福州"}})["b"]["jsl"];
    ASSERT_TRUE(jsl["jyl_time_tab"]["tab"].is_array());
    EXPECT_EQ(pieces(jsl["jyl_time_tab"]["tab"][1]["tds"]), 3u);
    EXPECT_EQ(pieces(jsl["jyl_month_tab"]["tab"][1]["tds"]), 8u);

    const Json maps = h.post("ylfb_img", Json::object(), h.key(), {{"plug", "200"}})["b"]["ylfb_img"];
    ASSERT_EQ(maps["lmArr"].size(), 2u);
    EXPECT_EQ(maps["lmArr"][0]["name"], "福建省雨量分布图");
    ASSERT_EQ(maps["titleArr"].size(), 2u);
    for (const Json& column : maps["titleArr"]) {
        EXPECT_GE(column.size(), 4u);
        EXPECT_LE(column.size(), 6u);
        for (const Json& e : column) EXPECT_EQ(e["img"].get<std::string>().rfind("/img/ylfb/", 0), 0u);
    }
}

TEST(StatsReplies, RainSumOnlyWithinTheLastFourDays) {
    ServiceHarness h;
    h.now = chinaTime(2026, 7, 15, 10.5);
    struct Case {
        const char* beg;
        const char* end;
        const char* city;
        const char* code;
    } cases[] = {
        {"2026071500", "2026071510", "福州", "1"},
        {"2026071200", "2026071523", "福州", "1"},  // the oldest and the last hour asked for
        {"2026071510", "2026071510", "福州", "1"},  // one hour
        {"2026071511", "2026071510", "福州", "-3"}, // a later start
        {"2026071123", "2026071510", "福州", "-3"}, // five days back
        {"2026071600", "2026071600", "福州", "-3"}, // tomorrow
        {"20260715", "2026071510", "福州", "-3"},
        {"2026023100", "2026071510", "福州", "-3"},
        {"2026071524", "2026071510", "福州", "-3"},
        {"2026071500", "2026071510", "", "-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.beg) + " " + c.end + " " + c.city);
        const Json r = h.post("rainSum", {{"begTime", c.beg}, {"endTime", c.end}, {"city", c.city}});
        EXPECT_EQ(codeOf(r), c.code);
        if (std::string(c.code) != "1") continue;
        const std::string sum = r["b"]["rainSum"]["jyzl"];
        EXPECT_EQ(sum.substr(sum.size() - 2), "mm");
        EXPECT_FALSE(r["b"]["rainSum"]["tjsd"].get<std::string>().empty());
    }
    EXPECT_EQ(h.post("rainSum", {{"begTime", "2026071500"}, {"endTime", "2026071510"}, {"city", "福州"}})["b"]["rainSum"]["tjsd"],
              "7月15日00时至7月15日10时");
}
