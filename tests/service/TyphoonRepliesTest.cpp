// The map products' replies: typhoon list and tracks, sea areas and fishing grounds by edition.
#include "ServiceHarness.h"

#include <gtest/gtest.h>

namespace {

// Builds the request envelope by hand so that "plug" can be set per call or, when empty, left out
// of the head altogether. A failed connection, a status other than 200 or unparsable text all give
// a null Json, which has no typhoon object, so the caller's assertions fail.
Json postWithPlug(ServiceHarness& h, const std::string& name, const Json& body, const std::string& plug) {
    Json head{{"pt", name}, {"dt", "1"}, {"n", "0"}, {"p", h.key()}};
    if (!plug.empty()) head["plug"] = plug;
    auto res = h.postBody("p=" + JSONWrite(Json{{"h", head}, {"b", body}}));
    if (!res || res->status != 200) return Json();
    return JSONParse(res->body).value_or(Json());
}

TEST(TyphoonReplies, ThreeTyphoonsWithTracksAcrossTheWarningLines) {
    ServiceHarness h;
    const Json list = h.post("tf_list", Json::object())["b"]["tf_list"]["typhoons"];
    ASSERT_EQ(list.size(), 3u);
    // A set drops duplicates, so three codes left from three typhoons means they are distinct.
    std::set<std::string> codes;
    for (auto& t : list) {
        EXPECT_TRUE(t["name"].is_string() && t["date"].is_string());
        codes.insert(t["code"].get<std::string>());
    }
    EXPECT_EQ(codes.size(), 3u);
    EXPECT_EQ(h.post("tf_list", Json::object()), h.post("tf_list", Json::object())); // the same all day

    // Each code from the list is sent back as the query, so the two replies must agree on it.
    for (auto& t : list) {
        SCOPED_TRACE(t.dump());
        const Json ty = postWithPlug(h, "tf_points", {{"code", t["code"]}}, "100")["b"]["tf_points"]["typhoon"];
        ASSERT_TRUE(ty.is_object());
        EXPECT_EQ(ty["code"], t["code"]);
        const Json& track = ty["ful_points"];
        ASSERT_GE(track.size(), 20u);
        ASSERT_LE(track.size(), 40u);
        // From east of the first warning line (132°E) to west of the second (127°E).
        EXPECT_GT(std::stod(track.front()["jd"].get<std::string>()), 132);
        EXPECT_LT(std::stod(track.back()["jd"].get<std::string>()), 127);
        for (auto& p : track) {
            // The force comes as text; stoi throws on text that is not a number, which also fails
            // the test.
            int fl = std::stoi(p["fl"].get<std::string>());
            EXPECT_GE(fl, 6);
            EXPECT_LE(fl, 17);
            EXPECT_EQ(p["time"].get<std::string>().size(), 6u);
            for (auto key : {"fl_10", "fl_7", "fs", "fs_max", "qy", "tip", "wd"}) EXPECT_TRUE(p[key].is_string()) << key;
        }
        // Comparing whole vectors checks count and order together: a missing, extra or swapped
        // point fails.
        for (auto key : {"dotted_points", "dotted_1_points", "dotted_2_points"}) {
            std::vector<std::string> tips;
            for (auto& p : ty[key]) tips.push_back(p["tip"]);
            EXPECT_EQ(tips, (std::vector<std::string>{"0", "12", "24", "48", "72", "96"})) << key;
        }
    }
    // An unknown code must give an empty object; a null would not compare equal.
    EXPECT_EQ(postWithPlug(h, "tf_points", {{"code", "1999"}}, "100")["b"]["tf_points"], Json::object());
}

// The three requests differ only in "plug", which therefore selects the lists; 203 gets two empty
// ones.
TEST(TyphoonReplies, SeaAreasAndFishingGroundsByEdition) {
    ServiceHarness h;
    const Json fujian = postWithPlug(h, "hy", Json::object(), "200")["b"]["hy"];
    const Json hainan = postWithPlug(h, "hy", Json::object(), "201")["b"]["hy"];
    ASSERT_GE(fujian["seas"].size(), 5u);
    ASSERT_GE(fujian["fishing"].size(), 3u);
    ASSERT_GE(hainan["seas"].size(), 5u);
    EXPECT_NE(fujian["seas"][0]["area"], hainan["seas"][0]["area"]);
    // "latitude" carries the longitude, "longitude" the latitude.
    bool strait = false;
    for (auto& e : fujian["seas"]) {
        // The bounds catch a swap of the axes: with 119.5 and 24.5 exchanged, 24.5 > 100 fails.
        EXPECT_GT(std::stod(e["latitude"].get<std::string>()), 100);
        EXPECT_LT(std::stod(e["longitude"].get<std::string>()), 40);
        // One entry must hold both values, matched as exact text; |= keeps an earlier match
        // through later entries.
        strait |= e["latitude"] == "119.5" && e["longitude"] == "24.5";
        for (auto key : {"area", "gdt", "waterT", "waveHeight", "wd", "wd_ico", "wind"}) EXPECT_TRUE(e[key].is_string()) << key;
    }
    EXPECT_TRUE(strait);
    const Json other = postWithPlug(h, "hy", Json::object(), "203")["b"]["hy"];
    EXPECT_TRUE(other["seas"].empty() && other["fishing"].empty());
}

} // namespace
