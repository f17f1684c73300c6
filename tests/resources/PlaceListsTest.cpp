// The packaged province, city and scenic-spot lists, read by position as the pickers read them.
#include "ResourceFiles.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

using namespace resources_test;

namespace {

using Row = std::vector<std::string>; // field texts by position

struct List {
    std::vector<Row> rows;
    std::string problem; // "" when every row is elements holding text only
};

List readList(const std::string& name) {
    List list;
    pugi::xml_document doc;
    const auto parsed = doc.load_file(packaged(name + ".xml").c_str());
    if (!parsed) {
        list.problem = name + ": " + parsed.description();
        return list;
    }
    for (auto row : doc.document_element().children()) {
        if (row.type() != pugi::node_element) continue;
        Row fields;
        for (auto field : row.children()) {
            if (field.type() == pugi::node_pcdata) continue;
            if (field.type() != pugi::node_element || field.first_child().type() == pugi::node_element) {
                list.problem = name + ": a row holds something other than text fields";
                return list;
            }
            fields.push_back(field.text().get());
        }
        list.rows.push_back(fields);
    }
    return list;
}

const List& provinces() { static const List l = readList("provinceList"); return l; }
const List& cities() { static const List l = readList("cityList"); return l; }
const List& spots() { static const List l = readList("landscapeList"); return l; }

const std::set<std::string> kSpotModeHidden = {"国际城市", "自动定位", "钓鱼岛"};

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isInteger(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool isLowerLatin(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 'a' && c <= 'z'; });
}

// The names a picker lists when the search text is `text` (name as typed, romanised forms in any case).
std::vector<std::string> search(const List& list, const std::string& text) {
    std::vector<std::string> out;
    for (const auto& r : list.rows)
        if (r[2].find(text) != std::string::npos || upper(r[3]).find(upper(text)) != std::string::npos ||
            upper(r[4]).find(upper(text)) != std::string::npos)
            out.push_back(r[2]);
    return out;
}

// Checks the fields that city and spot rows share; returns the first problem or "".
std::string checkPlaceRow(const Row& r, const std::set<std::string>& provinceIds, const std::set<std::string>& cityNames) {
    if (r.size() < 8) return "too few fields";
    if (!isInteger(r[1]) || !provinceIds.count(r[1])) return "unknown province id " + r[1];
    if (r[2].empty()) return "no name";
    if (!isLowerLatin(r[3]) || !isLowerLatin(r[4])) return "romanised forms " + r[3] + "/" + r[4];
    if (r[3][0] != r[4][0] || r[4].size() > r[3].size()) return "initials " + r[4] + " do not fit " + r[3];
    if (!cityNames.count(r[5])) return "parent city " + r[5] + " is not a row";
    char* end = nullptr;
    const double lat = std::strtod(r[6].c_str(), &end);
    if (end == r[6].c_str() || lat < -90 || lat > 90) return "latitude " + r[6];
    const double lon = std::strtod(r[7].c_str(), &end);
    if (end == r[7].c_str() || lon < -180 || lon > 180) return "longitude " + r[7];
    return "";
}

} // namespace

TEST(PlaceLists, LoadAsRowsOfTextFields) {
    for (const List* l : {&provinces(), &cities(), &spots()}) {
        EXPECT_EQ(l->problem, "");
        EXPECT_FALSE(l->rows.empty());
    }
}

TEST(PlaceLists, ProvinceRowsKeepThePositionsThePickersMapSectionsTo) {
    const auto& rows = provinces().rows;
    ASSERT_GT(rows.size(), 12u);
    std::set<std::string> ids, names;
    for (const auto& r : rows) {
        ASSERT_GE(r.size(), 3u);
        EXPECT_TRUE(isInteger(r[0])) << r[0];
        EXPECT_TRUE(ids.insert(r[0]).second) << "repeated id " << r[0];
        EXPECT_TRUE(names.insert(r[2]).second) << "repeated name " << r[2];
    }
    // Row 0 is the location entry; row 10 and the last row are the two other skipped names.
    EXPECT_EQ(rows[0][2], "自动定位");
    EXPECT_TRUE(kSpotModeHidden.count(rows[10][2]) && rows[10][2] != "自动定位") << rows[10][2];
    EXPECT_TRUE(kSpotModeHidden.count(rows.back()[2]) && rows.back()[2] != rows[10][2]) << rows.back()[2];

    // Family mode lists every name but the location entry; section s reads row s + 1.
    std::vector<std::string> family, spot;
    for (const auto& r : rows) {
        if (r[2] != "自动定位") family.push_back(r[2]);
        if (!kSpotModeHidden.count(r[2])) spot.push_back(r[2]);
    }
    for (size_t s = 0; s < family.size(); ++s) {
        EXPECT_EQ(rows[s + 1][2], family[s]) << "family section " << s;
    }
    // Spot mode skips all three; section s reads row s + 1 up to 8 and row s + 2 from 9 on.
    for (size_t s = 0; s < spot.size(); ++s) {
        EXPECT_EQ(rows[s <= 8 ? s + 1 : s + 2][2], spot[s]) << "spot section " << s;
    }
}

TEST(PlaceLists, EveryCityHasProvinceRomanisedFormsParentAndCoordinates) {
    std::set<std::string> provinceIds;
    for (const auto& r : provinces().rows)
        if (r[2] != "自动定位") provinceIds.insert(r[0]);
    std::set<std::string> names;
    for (const auto& r : cities().rows) {
        ASSERT_GE(r.size(), 3u);
        EXPECT_TRUE(names.insert(r[2]).second) << "repeated city name " << r[2];
    }
    std::map<std::string, std::string> provinceOf;
    for (const auto& r : cities().rows) provinceOf[r[2]] = r[1];
    for (const auto& r : cities().rows) {
        EXPECT_EQ(checkPlaceRow(r, provinceIds, names), "") << r[2];
        if (r.size() > 5 && provinceOf.count(r[5])) {
            EXPECT_EQ(provinceOf[r[5]], r[1]) << r[2] << " has a parent elsewhere";
        }
    }
}

TEST(PlaceLists, CitySearchFindsNamesAndReadingsAsThePickersMatchThem) {
    // Place names with readings a plain dictionary gets wrong, and a fragment of a name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"xiamen", "厦门"}, {"XM", "厦门"}, {"chongqing", "重庆"}, {"changsha", "长沙"}, {"chengdu", "成都"},
        {"kashi", "喀什"}, {"yueqing", "乐清"}, {"Bengbu", "蚌埠"}, {"fuz", "福州"}, {"武夷", "武夷山"},
    };
    for (const auto& [text, name] : cases) {
        const auto found = search(cities(), text);
        EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << text << " does not find " << name;
    }
    EXPECT_TRUE(search(cities(), "福州").size() >= 1);
    EXPECT_TRUE(search(cities(), "zzzz").empty());
}

TEST(PlaceLists, LocatedAndSpokenCityNamesAreRows) {
    std::set<std::string> names;
    for (const auto& r : cities().rows) names.insert(r[2]);
    // A located locality loses its final "市"; the municipalities and capitals are rows.
    for (const char* n : {"北京", "上海", "天津", "重庆", "福州", "广州", "香港", "台北"}) {
        EXPECT_TRUE(names.count(n)) << n;
    }
    // The voice pack speaks these city names; each is a city the user can pick.
    const auto table = phraseTable();
    ASSERT_GE(table.size(), 292u);
    for (size_t row = 221; row <= 292; ++row) {
        EXPECT_TRUE(names.count(table[row - 1].first)) << table[row - 1].first;
    }
}

TEST(PlaceLists, SpotsSitInShownProvincesWithParentCities) {
    std::set<std::string> shownIds, cityNames, spotNames, provincesWithSpots;
    for (const auto& r : provinces().rows)
        if (!kSpotModeHidden.count(r[2])) shownIds.insert(r[0]);
    for (const auto& r : cities().rows) cityNames.insert(r[2]);
    for (const auto& r : spots().rows) {
        EXPECT_EQ(checkPlaceRow(r, shownIds, cityNames), "") << (r.size() > 2 ? r[2] : "?");
        if (r.size() < 3) continue;
        EXPECT_TRUE(spotNames.insert(r[2]).second) << "repeated spot " << r[2];
        // Both spot pickers hand on the same name only when it holds no "-".
        EXPECT_EQ(r[2].find('-'), std::string::npos) << r[2];
        provincesWithSpots.insert(r[1]);
    }
    EXPECT_EQ(provincesWithSpots, shownIds) << "a shown province has no scenic spot";
}

TEST(PlaceLists, ProductListsGiveCountiesByCityAndCitiesWithPinyin) {
    // The service directory's grid opens the counties of these nine cities (field 1 city, 2 county).
    const List fujian = readList("fujiandiqu");
    ASSERT_EQ(fujian.problem, "");
    std::map<std::string, int> countiesOf;
    for (const auto& r : fujian.rows) {
        ASSERT_GE(r.size(), 3u);
        EXPECT_FALSE(r[2].empty());
        ++countiesOf[r[1]];
    }
    const std::set<std::string> grid = {"福州", "厦门", "宁德", "莆田", "泉州", "漳州", "龙岩", "三明", "南平"};
    for (const auto& city : grid) EXPECT_GT(countiesOf[city], 0) << city;
    EXPECT_EQ(countiesOf.size(), grid.size());

    // The air-quality search reads field 1 (name) and field 2 (pinyin).
    const List pm = readList("pm25city");
    ASSERT_EQ(pm.problem, "");
    ASSERT_GT(pm.rows.size(), 300u);
    for (const auto& r : pm.rows) {
        ASSERT_GE(r.size(), 3u);
        EXPECT_FALSE(r[1].empty());
        EXPECT_TRUE(isLowerLatin(r[2])) << r[1];
    }
}
