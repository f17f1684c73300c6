// The image-loop replies: stations, types and frame lists by edition, their counts and times,
// the pictures that answer frame paths, and the web plug-ins' pages.
#include "ProductReplies.h"
#include "ServiceHarness.h"

#include <set>

#include <gtest/gtest.h>

namespace {

// An empty plug leaves the member out of the header altogether, which lets a case test a request
// without an edition. No answer, a status other than 200 or a body that is not JSON comes back as
// a null Json.
Json postWithPlug(ServiceHarness& h, const std::string& name, const Json& body, const std::string& plug) {
    Json head{{"pt", name}, {"dt", "1"}, {"n", "0"}, {"p", h.key()}};
    if (!plug.empty()) head["plug"] = plug;
    auto res = h.postBody("p=" + JSONWrite(Json{{"h", head}, {"b", body}}));
    if (!res || res->status != 200) return Json();
    return JSONParse(res->body).value_or(Json());
}

// A header without a code reads as "", which equals none of the codes expected here.
std::string codeOf(const Json& reply) { return reply["h"].value("is", ""); }

} // namespace

TEST(ProductReplies, EditionsCountsAndChoices) {
    ServiceHarness h;
    h.now = chinaTime(2026, 7, 15, 9.75); // 09:45 local
    struct Case {
        const char* name;
        Json body;
        const char* plug;
        const char* code;
        int frames; // -1: no frame list
    };
    // A count may run from 1 to 20, so 20 passes while 0, 21, text and a missing count get "-3",
    // as do edition 204 and no edition. A missing or unmatched station or type is no error: the
    // code stays "1" and the list is empty.
    const std::vector<Case> cases = {
        {"wxyt", {{"count", "5"}}, "200", "1", 5},
        {"wxyt_hw", {{"count", 8}}, "201", "1", 8},     // a number reads as text
        {"wxyt", {{"count", "20"}}, "203", "1", 20},
        {"wxyt", {{"count", "21"}}, "200", "-3", -1},
        {"wxyt", {{"count", "0"}}, "200", "-3", -1},
        {"wxyt", {{"count", "x"}}, "200", "-3", -1},
        {"wxyt", Json::object(), "200", "-3", -1},
        {"wxyt", {{"count", "5"}}, "204", "-3", -1},
        {"wxyt", {{"count", "5"}}, "", "-3", -1},
        {"leida", {{"count", "6"}, {"station_id", "9791"}}, "202", "1", 6},
        {"leida", {{"count", "6"}, {"station_id", "9591"}}, "202", "1", 0}, // another province's station
        {"leida", {{"count", "6"}}, "202", "1", 0},
        {"wxyt_by_type", {{"count", "6"}, {"type", "2"}}, "202", "1", 6},
        {"wxyt_by_type", {{"count", "6"}, {"type", ""}}, "202", "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.body.dump() + " plug " + c.plug);
        const Json r = postWithPlug(h, c.name, c.body, c.plug);
        EXPECT_EQ(codeOf(r), c.code);
        // Refused requests have no frame list, so the check must stop before it indexes the
        // payload.
        if (c.frames < 0) continue;
        // The payload sits under the request's own name, and so does each list read below.
        const Json& list = r["b"][c.name]["imgList"];
        ASSERT_TRUE(list.is_array());
        EXPECT_EQ(int(list.size()), c.frames);
    }

    const Json stations = postWithPlug(h, "leida_station", Json::object(), "200")["b"]["leida_station"]["stations"];
    ASSERT_FALSE(stations.empty());
    EXPECT_EQ(stations[0]["station_name"], "福州");
    const Json types = postWithPlug(h, "wxyt_type", Json::object(), "202")["b"]["wxyt_type"]["stations"];
    // The types arrive under "stations" as well, the same member name as the radar list. The size
    // is asserted first because types[0] is read next.
    ASSERT_EQ(types.size(), 3u);
    EXPECT_TRUE(types[0]["type_id"].is_string() && types[0]["type_name"].is_string());
}

TEST(ProductReplies, ListsRunOldestFirstUpToTheServiceClock) {
    ServiceHarness h;
    h.now = chinaTime(2026, 7, 15, 0.25); // 00:15 local: the cloud list reaches back into the day before
    // Cloud frames are half an hour apart and end at the last one not after the clock: at 00:15
    // that is 00:00, so three frames start at 23:00 on the 14th.
    const Json cloud = postWithPlug(h, "wxyt", {{"count", "3"}}, "200")["b"]["wxyt"]["imgList"];
    ASSERT_EQ(cloud.size(), 3u);
    EXPECT_EQ(cloud[0]["time"], "07-14 23:00");
    EXPECT_EQ(cloud[1]["time"], "07-14 23:30");
    EXPECT_EQ(cloud[2]["time"], "07-15 00:00");
    // The path holds the edition, the series, the frame's full date and time, and after the dash
    // its place in the loop, counted from 1 at the oldest frame.
    EXPECT_EQ(cloud[0]["url"], "/yt/200/colour/202607142300-1.jpg");
    EXPECT_EQ(cloud[2]["url"], "/yt/200/colour/202607150000-3.jpg");

    // Radar frames are six minutes apart: at 00:15 the newest is 00:12, since 00:18 is still
    // ahead. Station 9591, which gave no frames under edition 202 above, has them under 200.
    const Json radar = postWithPlug(h, "leida", {{"count", "2"}, {"station_id", "9591"}}, "200")["b"]["leida"]["imgList"];
    ASSERT_EQ(radar.size(), 2u);
    EXPECT_EQ(radar[0]["time"], "07-15 00:06");
    EXPECT_EQ(radar[1]["time"], "07-15 00:12");
    EXPECT_EQ(radar[1]["url"], "/leida/200/9591/202607150012-2.jpg");
}

TEST(ProductReplies, FramePathsMapToTheirSeriesPictures) {
    // A frame's picture is the one of its place in the loop, whatever its time: the fifth of
    // five shows "第 5 帧" as the player reads 5/5.
    EXPECT_EQ(ProductReplies::frameFile("yt/200/colour/202607150000-5.jpg"), "frames/colour/04.jpg");
    EXPECT_EQ(ProductReplies::frameFile("yt/200/colour/202607150630-5.jpg"), "frames/colour/04.jpg");
    // Places count from 1 and picture files from 0 in two digits, so place 1 is 00.jpg and place
    // 20 is 19.jpg.
    EXPECT_EQ(ProductReplies::frameFile("yt/200/colour/202607150000-1.jpg"), "frames/colour/00.jpg");
    EXPECT_EQ(ProductReplies::frameFile("yt/200/infrared/202607150000-20.jpg"), "frames/infrared/19.jpg");
    EXPECT_EQ(ProductReplies::frameFile("leida/200/9591/202607150012-8.jpg"), "frames/radar/07.jpg");
    // The by-type series has its own path form: type2 leads to the visible pictures.
    EXPECT_EQ(ProductReplies::frameFile("yt/202/type2/202607150000-6.jpg"), "frames/visible/05.jpg");
    // An empty result means no picture. Refused here are a missing or non-numeric place, a place
    // outside 1 to 20 or with a leading zero, a time of ten digits instead of twelve, an unknown
    // edition or series, a station that is not the edition's, and a path with "..".
    for (const char* notAFrame : {"yt/200/colour/202607150000.jpg", "yt/200/colour/2026071500-1.jpg", "yt/200/colour/202607150000-0.jpg",
                                  "yt/200/colour/202607150000-21.jpg", "yt/200/colour/202607150000-05.jpg", "yt/200/colour/202607150000-.jpg",
                                  "yt/200/colour/202607150000-x.jpg", "yt/209/colour/202607150000-1.jpg", "leida/200/9791/202607150012-1.jpg",
                                  "yt/200/nothing/202607150000-1.jpg", "yt/200/colour/../202607150000-1.jpg", "icons/a.png", ""})
        EXPECT_EQ(ProductReplies::frameFile(notAFrame), "") << notAFrame;

    // Every frame of a list is served, and each names its place as the player counts it.
    ServiceHarness h;
    h.now = chinaTime(2026, 7, 15, 10.6);
    const Json list = postWithPlug(h, "wxyt_hw", {{"count", "5"}}, "200")["b"]["wxyt_hw"]["imgList"];
    ASSERT_EQ(list.size(), 5u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string url = list[i]["url"];
        // substr(1) drops the leading slash, because frameFile takes paths without one. The single
        // "0" before the index is enough while the list has fewer than ten frames.
        EXPECT_EQ(ProductReplies::frameFile(url.substr(1)), "frames/infrared/0" + std::to_string(i) + ".jpg") << url;
    }
}

TEST(ProductReplies, PluginPagesCarryTheBridgeScript) {
    ServiceHarness h;
    // These pages are fetched with a plain GET: no "p=" envelope and no client key.
    httplib::Client cli("127.0.0.1", h.service->port());
    for (const char* page : {"/sh/qxwb.html", "/sh/fwzq.html"}) {
        auto res = cli.Get(page);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_NE(res->body.find("jsbridge://NotificationReady"), std::string::npos) << page;
        // Links lead to this service, whatever port it listens on.
        const std::string base = "127.0.0.1:" + std::to_string(h.service->port()) + "/sh/";
        // The opening quote in the search text ties the match to the start of a quoted link, so
        // the address merely standing in the page's text would not pass.
        EXPECT_NE(res->body.find("\"http://" + base), std::string::npos) << page;
        EXPECT_EQ(res->body.find(":8099/"), std::string::npos) << page;
    }
    auto res = cli.Get("/sh/nothing.html");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST(ProductReplies, TheCatalogueHoldsProvinceSetsInTheMenusLayout) {
    ServiceHarness h;
    // No edition is sent here; the catalogue answers with the sets of several provinces at once.
    const Json reply = h.post("plug", Json::object());
    ASSERT_EQ(reply["h"]["is"], "1");
    const Json& sets = reply["b"]["plug"]["provincePlugs"];
    ASSERT_TRUE(sets.is_array());
    // Asserted because sets[0] is read right after and again at the end.
    ASSERT_GE(sets.size(), 2u);
    EXPECT_EQ(sets[0]["name"], "福建省");
    std::set<std::string> names;
    for (const Json& set : sets) {
        names.insert(set["name"].get<std::string>());
        for (const char* key : {"id", "name", "title", "title2"}) EXPECT_TRUE(set[key].is_string()) << key;
        // A set needs at least one main channel, while its other channels may be empty; for the
        // first set they are checked separately below.
        ASSERT_FALSE(set["channels"].empty()) << set["name"];
        for (const char* list : {"channels", "channels_other"})
            for (const Json& e : set[list]) {
                for (const char* key : {"id", "name", "url", "ico"}) EXPECT_TRUE(e[key].is_string()) << key;
                // Ids of the set's own edition family (5xxx 福建, 6xxx 海南, 4xxx 江西, 3xxx 吉林).
                EXPECT_EQ(e["id"].get<std::string>().size(), 4u);
            }
    }
    // The names were gathered in a set, so equal sizes mean that no province appears twice.
    EXPECT_EQ(names.size(), sets.size());
    EXPECT_FALSE(sets[0]["channels_other"].empty());
    // The web plug-in's page is this service's own.
    EXPECT_EQ(sets[0]["channels_other"].back()["url"],
              "http://127.0.0.1:" + std::to_string(h.service->port()) + "/sh/qxwb.html");
}

TEST(ProductReplies, TheWeiboAccountPagesAreServed) {
    ServiceHarness h;
    httplib::Client cli("127.0.0.1", h.service->port());
    for (const char* page : {"/sh/sinawb.html", "/sh/tencentwb.html"}) {
        auto res = cli.Get(page);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << page;
        // The account's name in the text tells the real page from some other page that also
        // answers with 200.
        EXPECT_NE(res->body.find("阿屿微博"), std::string::npos) << page;
    }
}
