#include "ServiceHarness.h"
#include <gtest/gtest.h>

// "lx" for the travel screens: a city as well as a spot, the forecast days asked for, one
// description and picture for a name all day, and the unknown-area error.
TEST(ServiceTravel, ACityIsAnsweredLikeASpotUnderItsListName) {
    ServiceHarness h;
    const Json e = h.post("lx", Json{{"days", "6"}, {"area", "福建-福州"}})["b"]["lx"]["cts"][0];
    EXPECT_EQ(e["nm"], "福州");
    EXPECT_EQ(e["fc"].size(), 6u);
    EXPECT_FALSE(e.value("des", "").empty());
    EXPECT_EQ(e["imgs"].size(), 1u);
    for (const char* key : {"is_night", "is_early", "higt", "lowt", "wd", "wd_ico"}) EXPECT_TRUE(e["cc"][key].is_string()) << key;
}

TEST(ServiceTravel, DescriptionAndPictureStayTheSameAllDay) {
    ServiceHarness h;
    h.now = chinaTime(2026, 7, 15, 0.5);
    const Json early = h.post("lx", Json{{"days", "6"}, {"area", "武夷山"}})["b"]["lx"]["cts"][0];
    h.now = chinaTime(2026, 7, 15, 23.5);
    const Json late = h.post("lx", Json{{"days", "6"}, {"area", "武夷山"}})["b"]["lx"]["cts"][0];
    EXPECT_EQ(early["des"], late["des"]);
    EXPECT_EQ(early["imgs"], late["imgs"]);
    EXPECT_EQ(early["nm"], "武夷山");
}

TEST(ServiceTravel, AnUnknownNameIsMinus4WithAnEmptyBody) {
    ServiceHarness h;
    const Json r = h.post("lx", Json{{"days", "6"}, {"area", "不存在的景点"}});
    EXPECT_EQ(code(r), "-4");
    EXPECT_TRUE(r["b"].empty());
}
