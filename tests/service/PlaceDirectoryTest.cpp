// Reading the place lists by field position, on the fixture and on the packaged lists.
#include "PlaceDirectory.h"

#include <gtest/gtest.h>
#include "TestDataDir.h"

// The packaged resources of the source tree (QINGYU_TEST_DATA is tests/service/data).
#ifndef QINGYU_SOURCE_RESOURCES
#define QINGYU_SOURCE_RESOURCES QINGYU_TEST_DATA "/../../../resources"
#endif

TEST(PlaceRecords, FixtureListsByPosition) {
    PlaceDirectory dir;
    // The lookups below dereference records from these lists, so a failed load has to end the test
    // here.
    ASSERT_TRUE(dir.loadFromFolder(std::string(QINGYU_TEST_DATA) + "/lists"));
    const PlaceRecord* fuzhou = dir.find("福州");
    ASSERT_TRUE(fuzhou);
    EXPECT_EQ(fuzhou->province, "福建");
    EXPECT_TRUE(fuzhou->hasCoordinates);
    EXPECT_NEAR(fuzhou->lat, 26.08, 1e-9);

    // Rows without coordinates borrow their parent city's, else their province's mean.
    const PlaceRecord* minhou = dir.find("闽侯");
    ASSERT_TRUE(minhou);
    EXPECT_DOUBLE_EQ(minhou->lat, fuzhou->lat);
    const PlaceRecord* putian = dir.find("莆田");
    ASSERT_TRUE(putian);
    // 厦门's 24.48 and 福州's 26.08 give 25.28. The latitude 闽侯 borrowed from 福州 must not count again:
    // with it the mean would be about 25.55.
    EXPECT_NEAR(putian->lat, (26.08 + 24.48) / 2, 1e-9);

    // The altitude is optional; value_or turns a missing one into 0, which fails the comparison.
    EXPECT_EQ(dir.find("拉萨")->altitude.value_or(0), 3650);
    const PlaceRecord* spot = dir.find("福建-鼓浪屿");
    ASSERT_TRUE(spot);
    EXPECT_TRUE(spot->isSpot);
    EXPECT_EQ(spot->parentCity, "厦门");

    // A null name means the lookup must find nothing. A province may carry 省, spaces around the
    // area are dropped, and an unknown province before the dash does not stop the place name from
    // matching.
    const struct {
        const char* area;
        const char* name;
    } lookups[] = {{"福建省-厦门", "厦门"}, {" 福州 ", "福州"}, {"北京-朝阳", "朝阳"}, {"火星-朝阳", "朝阳"},
                   {"福建-", nullptr},    {"", nullptr},        {"火星", nullptr},   {"-", nullptr}};
    for (const auto& l : lookups) {
        const PlaceRecord* p = dir.find(l.area);
        if (!l.name) {
            EXPECT_FALSE(p) << l.area;
        } else {
            ASSERT_TRUE(p) << l.area;
            EXPECT_EQ(p->name, l.name);
        }
    }
    std::vector<std::string> prefectures;
    for (const PlaceRecord* p : dir.prefecturesOf("福建省")) prefectures.push_back(p->name);
    // Compared as a vector, so order counts too. 闽侯, a place under 福州, must stay out.
    EXPECT_EQ(prefectures, (std::vector<std::string>{"福州", "厦门", "莆田"}));
}

TEST(PlaceRecords, PackagedListsLoadWithProvincesAndCoordinates) {
    PlaceDirectory dir;
    ASSERT_TRUE(dir.loadFromFolder(QINGYU_SOURCE_RESOURCES));
    EXPECT_GT(dir.cities().size(), 1000u);
    EXPECT_GT(dir.spots().size(), 50u);
    for (const auto* list : {&dir.cities(), &dir.spots()})
        for (const auto& p : *list) {
            // The latitude bounds also catch a column mix-up: a longitude in China is above 70 and
            // would fail.
            EXPECT_FALSE(p.province.empty()) << p.name;
            EXPECT_TRUE(p.lat > -60 && p.lat < 70) << p.name;
        }
    ASSERT_TRUE(dir.find("福建-福州"));
    EXPECT_NEAR(dir.find("福建-福州")->lat, 26.1, 0.5);
    EXPECT_GE(dir.prefecturesOf("福建").size(), 9u);
}
