// The service's protocol: every request name with the shapes the client's readers expect,
// client keys, and error replies for bad input.
#include "ServiceHarness.h"

#include "NSPaths.h"
#include "NSString.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

// Numbers must come as text too, so a JSON number fails here. The failure is recorded inside, with
// the whole object printed, so callers can ignore the result; it does not stop the test, and the
// first bad member ends the search.
bool allText(const Json& object, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (!object.contains(k) || !object[k].is_string()) {
            ADD_FAILURE() << "member " << k << " missing or not text in " << object.dump();
            return false;
        }
    return true;
}

// The whole string has to match, so empty text, a decimal point or a unit after the digits is
// refused.
bool isInteger(const std::string& s) { return std::regex_match(s, std::regex("-?[0-9]+")); }

} // namespace

TEST(ServiceProtocol, InitGivesAKeyAndTheFileServerBase) {
    ServiceHarness h;
    // The empty key is deliberate: init is the request that hands out keys, so it has to work
    // without one.
    const Json r = h.post("init", Json{{"hw", "abc"}}, "");
    EXPECT_EQ(code(r), "1");
    EXPECT_EQ(r["h"]["pt"], "init");
    const std::string key = r["b"]["init"].value("p", "");
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(r["b"]["init"]["fs"], h.service->fileServerBase());
    EXPECT_NE(h.initKey("other"), key) << "keys are random";
}

TEST(ServiceProtocol, EveryRequestNameAnswersWithItsPayload) {
    ServiceHarness h;
    // These requests go out without an edition in the header. yjxx appears twice to cover both its
    // full and its city-only form, and tf_points shows that an unknown code still gets an answer
    // with "1".
    const struct {
        const char* name;
        Json body;
    } cases[] = {
        {"load_img", {{"area", "福建-福州"}}},
        {"check", Json::object()},
        {"checkInfo", {{"area", "福州"}, {"px", "3"}}},
        {"index_img", Json::object()},
        {"index", {{"area", "福州"}}},
        {"yjxx", {{"area", "福建-福州"}}},
        {"yjxx", {{"area", "福建-厦门"}, {"onlyCity", "1"}}},
        {"static_info", {{"key", "info_shareWeather"}}},
        {"setCity", {{"area", "福建-福州"}}},
        {"sixhyb", {{"city", "福州"}}},
        {"yuyin", Json::object()},
        {"lx", {{"days", "6"}, {"area", "鼓浪屿"}}},
        {"airIndex", {{"city", "北京"}}},
        {"airRank", {{"rankType", "AQI"}}},
        {"airInfo", {{"type", "1"}, {"city", "北京"}}},
        {"sugg", {{"msg", "很好用"}}},
        {"tf_list", Json::object()},
        {"tf_points", {{"code", "none"}}},
        {"hy", Json::object()},
        {"fk", Json::object()},
        {"plug", Json::object()},
    };
    // Names are collected as they are answered and compared at the end with the service's own
    // list, so a request added there without a case here makes the test fail.
    std::set<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json r = h.post(c.name, c.body);
        ASSERT_EQ(code(r), "1") << r.dump();
        EXPECT_EQ(r["h"]["pt"], c.name);
        ASSERT_TRUE(r["b"][c.name].is_object());
        seen.insert(c.name);
    }
    EXPECT_EQ(h.post("pushStatus", {{"token", "ab12"}, {"status", "1"}}, h.key(), {{"plug", "100"}})["b"]["pushStatus"]["rs"], "1");
    seen.insert("pushStatus");
    seen.insert("init");
    // The product and article requests, over the wire with an edition in the header.
    const Json plug = {{"plug", "201"}};
    // Returns the payload so that a later request can use an id from it. The checks inside are
    // EXPECT because an ASSERT returns without a value and cannot be used in a lambda that returns
    // one.
    const auto answered = [&](const std::string& name, const Json& body) {
        SCOPED_TRACE(name);
        const Json r = h.post(name, body, h.key(), plug);
        EXPECT_EQ(code(r), "1") << r.dump();
        EXPECT_TRUE(r["b"][name].is_object());
        seen.insert(name);
        return r["b"][name];
    };
    answered("szyb", {{"lm", "10302"}});
    answered("yqwd_img", {{"type", "R"}});
    answered("qst", {{"areaName", "厦门"}});
    answered("qs", Json::object());
    // The content request needs a real topic id, so it is taken from the list just received; an
    // empty list has to stop the test before topics[0] is read.
    const Json topics = answered("ztyb_title", Json::object())["titles"];
    ASSERT_FALSE(topics.empty());
    answered("ztyb_content", {{"tid", topics[0]["tid"]}});
    // The same chain for articles: a channel id leads to titles, and a title's tid to the text.
    // The order of the calls matters, since each one uses the answer before it.
    const Json channels = answered("art_channel", Json::object())["channels"];
    ASSERT_FALSE(channels.empty());
    const Json titles = answered("art_title", {{"channel", channels[0]["id"]}, {"page", "1"}, {"count", "10"}})["titles"];
    ASSERT_FALSE(titles.empty());
    answered("art_txt", {{"tid", titles[0]["tid"]}});
    // The statistics, for 福建's edition.
    const Json fujian = {{"plug", "200"}};
    // The two rainSum times are year, month, day and hour in ten digits: from 00 to 10 o'clock on
    // 15 July 2026.
    for (const auto& [name, body] : std::vector<std::pair<std::string, Json>>{
             {"yqwd", {{"areaName", "福州"}}},
             {"yltj_station", {{"area", "闽侯"}}},
             {"jsl", {{"area", "福建-福州"}}},
             {"rainSum", {{"begTime", "2026071500"}, {"endTime", "2026071510"}, {"city", "福州"}}},
             {"ylfb_img", Json::object()}}) {
        SCOPED_TRACE(name);
        const Json r = h.post(name, body, h.key(), fujian);
        EXPECT_EQ(code(r), "1") << r.dump();
        EXPECT_TRUE(r["b"][name].is_object());
        seen.insert(name);
    }
    // Equality works both ways: a name the service lists but nobody asked for fails, and so does
    // one asked for but not listed. The two iterators come from separate calls, so requestNames()
    // has to return the same container each time.
    EXPECT_EQ(seen, std::set<std::string>(ReplyBuilder::requestNames().begin(), ReplyBuilder::requestNames().end()));

    const Json check = h.post("check", Json::object())["b"]["check"]["version"];
    allText(check, {"nv", "file", "size", "des"});
    EXPECT_EQ(check["nv"], "10007") << "no update prompt by default";
    // Takes effect on the running service: the next check reply carries the new number without a
    // restart.
    h.service->replies().setNewestVersion("10008");
    EXPECT_EQ(h.post("check", Json::object())["b"]["check"]["version"]["nv"], "10008");

    EXPECT_EQ(h.post("checkInfo", Json{{"area", "福州"}})["b"]["checkInfo"]["load"]["file"], "/img/start.jpg");
    EXPECT_EQ(h.post("setCity", Json{{"area", "福建-福州"}})["b"]["setCity"]["rs"], "1");
    const Json share = h.post("static_info", Json{{"key", "info_shareWeather"}})["b"]["static_info"];
    // Two parts mean that the separator occurs exactly once in the shared text, with the weather's
    // place between them.
    EXPECT_EQ(componentsSeparatedByString(share.value("value", ""), "-weather-。").size(), 2u);
    const Json yuyin = h.post("yuyin", Json::object())["b"]["yuyin"];
    EXPECT_EQ(yuyin["file_name"], "yy_ios.zip");
    EXPECT_EQ(yuyin["url"], "/yuyin/yy_ios.zip");
    EXPECT_TRUE(isInteger(yuyin.value("version", "")));
}

TEST(ServiceProtocol, IndexCarriesConditionsForecastTipsAndIndices) {
    ServiceHarness h;
    // The reply wraps its places in a list even when one area is asked for, so the conditions are
    // read from the first entry.
    const Json e = h.post("index", Json{{"area", "福州"}})["b"]["index"]["cts"][0];
    EXPECT_EQ(e["nm"], "福州");
    const Json& cc = e["cc"];
    allText(cc, {"ct", "gdt", "ldt", "higt", "lowt", "upt", "wd", "wd_ico", "week", "wind", "wd_daytime", "wd_night",
                 "is_night", "humidity", "sixhtq", "is_early"});
    EXPECT_EQ(cc["gdt"], "07/15");
    EXPECT_EQ(cc["upt"], "2026-07-15 10:00");
    // 15 July 2026 is a Wednesday; the weekday has to agree with the date checked above.
    EXPECT_EQ(cc["week"], "星期三");
    EXPECT_EQ(cc["is_night"], "0");
    EXPECT_EQ(cc["sixhtq"], "1");
    EXPECT_TRUE(isInteger(cc["ct"]) && isInteger(cc["higt"]) && isInteger(cc["lowt"]));
    EXPECT_GE(cc.value("humidity", "").size(), 2u);

    ASSERT_EQ(e["fc"].size(), 6u);
    for (const auto& d : e["fc"])
        allText(d, {"gdt", "week", "wd_ico", "wd", "higt", "lowt", "wd_daytime", "wd_daytime_ico", "wd_night", "wd_night_ico", "wind"});
    EXPECT_EQ(e["fc"][0]["higt"], cc["higt"]) << "by day the conditions are today's forecast";
    EXPECT_EQ(e["fc"][0]["wd_ico"], cc["wd_ico"]);
    // The first forecast day is today, so the second is the 16th, one day after the conditions'
    // date.
    EXPECT_EQ(e["fc"][1]["gdt"], "07/16");
    // One degree of slack: with a current temperature of 24 a low of 25 passes and a low of 26
    // fails.
    EXPECT_LE(std::stoi(cc.value("lowt", "0")), std::stoi(cc.value("ct", "0")) + 1);
    EXPECT_TRUE(isInteger(e.value("pm25", "")));

    // The life-index icons are the paths of the client's icon table.
    static const std::set<std::string> icons = {"/ico/shzs/ssdzs.png", "/ico/shzs/life_run.png", "/ico/shzs/life_clothes.png",
                                                "/ico/shzs/life_fire.png", "/ico/shzs/mbzs.png", "/ico/shzs/zwxzs.png",
                                                "/ico/shzs/jyzs.png", "/ico/shzs/zszs.png"};
    // The size check together with the membership check below refuses a missing entry as well as
    // an icon path the client does not know. The paths must match to the letter.
    ASSERT_EQ(e["idx"].size(), icons.size());
    for (const auto& i : e["idx"]) {
        allText(i, {"type", "ico", "nm", "lv", "desc", "info"});
        EXPECT_TRUE(icons.count(i.value("ico", ""))) << i.dump();
    }
    ASSERT_FALSE(e["tip"].empty());
    for (const auto& t : e["tip"]) allText(t, {"desc", "info", "ico", "color", "url", "pt", "et", "type", "put_str"});
}

TEST(ServiceProtocol, NightConditionsFollowTheClockAndTheNightsForecast) {
    ServiceHarness h;
    // Hours are fractions, so 22.5 is 22:30. Both flags are "1" at 03:00, but at 22:30 only the
    // night flag is: "early" marks the part of the night after midnight.
    const struct {
        double hour;
        const char* night;
        const char* early;
    } cases[] = {{3.0, "1", "1"}, {12.0, "0", "0"}, {22.5, "1", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour);
        // The service reads this clock for each reply, so moving it is enough and no restart is
        // needed.
        h.now = chinaTime(2026, 1, 10, c.hour);
        const Json e = h.post("index", Json{{"area", "北京"}})["b"]["index"]["cts"][0];
        const Json& cc = e["cc"];
        EXPECT_EQ(cc["is_night"], c.night);
        EXPECT_EQ(cc["is_early"], c.early);
        if (std::string(c.night) == "0") {
            // By day the icon is today's own, without the "n" that marks a night picture.
            EXPECT_EQ(cc["wd_ico"], e["fc"][0]["wd_ico"]);
        } else if (std::string(c.early) == "0") {
            // Evening: tonight's code and low, tomorrow's daytime and high.
            EXPECT_EQ(cc["wd_ico"], "n" + e["fc"][0].value("wd_night_ico", ""));
            EXPECT_EQ(cc["lowt"], e["fc"][0]["lowt"]);
            EXPECT_EQ(cc["higt"], e["fc"][1]["higt"]);
            EXPECT_EQ(cc["wd_daytime"], e["fc"][1]["wd_daytime"]);
        } else {
            // Early hours: the night that began yesterday, today's daytime.
            h.now = chinaTime(2026, 1, 9, 12.0);
            // The 03:00 reply has no forecast for the 9th, as its list starts on the 10th. Asking
            // again at noon on the 9th gives that day as the first entry, with the night that runs
            // into the early hours. The values in cc belong to the earlier reply and do not
            // change.
            const Json yesterday = h.post("index", Json{{"area", "北京"}})["b"]["index"]["cts"][0]["fc"][0];
            EXPECT_EQ(cc["wd_ico"], "n" + yesterday.value("wd_night_ico", ""));
            EXPECT_EQ(cc["higt"], e["fc"][0]["higt"]);
        }
    }
}

TEST(ServiceProtocol, SameAreaAndDayGiveTheSameForecastAllDayAndAfterARestart) {
    ServiceHarness h;
    h.now = chinaTime(2026, 4, 2, 8.0);
    const Json morning = h.post("index", Json{{"area", "厦门"}})["b"]["index"]["cts"][0];
    h.now = chinaTime(2026, 4, 2, 16.0);
    const Json afternoon = h.post("index", Json{{"area", "厦门"}})["b"]["index"]["cts"][0];
    // Only the parts that belong to the day are compared. The current conditions are left out
    // because they may change between 08:00 and 16:00.
    EXPECT_EQ(morning["fc"], afternoon["fc"]);
    EXPECT_EQ(morning["idx"], afternoon["idx"]);
    EXPECT_EQ(morning["pm25"], afternoon["pm25"]);
    h.restart();
    // The clock still stands at 16:00, so here the whole entry must be equal, current conditions
    // included. A forecast that relied on random state held in memory would fail.
    EXPECT_EQ(h.post("index", Json{{"area", "厦门"}})["b"]["index"]["cts"][0], afternoon);
}

TEST(ServiceProtocol, WarningsRepliesListTheProvincesCitiesAndTheirGroups) {
    ServiceHarness h;
    const Json y = h.post("yjxx", Json{{"area", "福建-福州"}})["b"]["yjxx"];
    EXPECT_EQ(y["citys"], "福州;厦门;莆田;") << "prefecture cities, each followed by \";\"";
    EXPECT_EQ(y["dws_city"]["dws_name"], "福州预警信息");
    EXPECT_TRUE(y["dws_city"]["dws"].is_array());
    EXPECT_EQ(y["dws_province"]["dws_name"], "福建省预警信息");
    EXPECT_TRUE(y["dws_province"]["dws"].is_array());
    ASSERT_EQ(y["dws_sh"]["dws"].size(), 2u);
    for (const auto& s : y["dws_sh"]["dws"]) allText(s, {"desc", "type", "url"});

    const Json only = h.post("yjxx", Json{{"area", "福建-厦门"}, {"onlyCity", "1"}})["b"]["yjxx"];
    EXPECT_EQ(only["dws_city"]["dws_name"], "厦门预警信息");
    // With onlyCity the province part is left out altogether, not sent as an empty list.
    EXPECT_FALSE(only.contains("dws_province"));
}

TEST(ServiceProtocol, SixHourWindowsFourRowsWithTheFieldsTheClientShows) {
    ServiceHarness h;
    h.now = chinaTime(2026, 7, 15, 15.0);
    const Json s = h.post("sixhyb", Json{{"city", "福州"}})["b"]["sixhyb"];
    // Issue times lie on the six-hour grid 02, 08, 14, 20: at 15:00 the latest is 14:00, and the
    // first window starts there.
    EXPECT_EQ(s["pub_str"], "15日14时");
    ASSERT_EQ(s["dataList"].size(), 4u);
    EXPECT_EQ(s["dataList"][0]["time_str"], "15日14时至20时");
    // A window that crosses midnight names both days, while one within a day names it once. Four
    // windows of six hours cover a full day from 14:00.
    EXPECT_EQ(s["dataList"][1]["time_str"], "15日20时至16日02时");
    for (const auto& row : s["dataList"]) {
        allText(row, {"time_str", "wt", "icon", "minWD", "maxWD", "rainfall"});
        EXPECT_LE(std::stoi(row.value("minWD", "0")), std::stoi(row.value("maxWD", "0")));
        // The client shows "w%@.png": w00.png by day, wn00.png for a window in the night.
        EXPECT_TRUE(std::regex_match(row.value("icon", ""), std::regex("n?[0-9]{2}"))) << row.dump();
    }
}

TEST(ServiceProtocol, TravelSpotHasWeatherDescriptionAndAPictureThatExists) {
    ServiceHarness h;
    // The number of forecast days comes as text in the request: "6" gives six entries, and the "3"
    // at the end of the test gives three.
    const Json e = h.post("lx", Json{{"days", "6"}, {"area", "鼓浪屿"}})["b"]["lx"]["cts"][0];
    EXPECT_EQ(e["nm"], "鼓浪屿");
    allText(e["cc"], {"gdt", "ldt", "higt", "lowt", "wd", "wd_ico", "week", "wind", "is_early", "is_night"});
    // A spot answers "0" where the city in the index test answers "1".
    EXPECT_EQ(e["cc"]["sixhtq"], "0");
    EXPECT_EQ(e["fc"].size(), 6u);
    // The spot's description has to name its parent city, 厦门.
    EXPECT_NE(e.value("des", "").find("厦门"), std::string::npos);
    ASSERT_EQ(e["imgs"].size(), 1u);
    const std::string img = e["imgs"][0].value("img", "");
    EXPECT_TRUE(img == "/img/travel/1.jpg" || img == "/img/travel/2.jpg") << img;
    EXPECT_EQ(h.post("lx", Json{{"days", "3"}, {"area", "鼓浪屿"}})["b"]["lx"]["cts"][0]["fc"].size(), 3u);
}

TEST(ServiceProtocol, AirIndexAgreesWithTheHomePm25) {
    ServiceHarness h;
    const Json a = h.post("airIndex", Json{{"city", "北京"}})["b"]["airIndex"];
    allText(a, {"so2", "updateTime", "o3", "health_advice", "pm2_5", "impact", "co", "area", "no2", "aqi", "quality", "pm10", "o3_8h", "ranking"});
    // Two different requests must give the same PM2.5 for the same city and time, or the client's
    // home page and air page would contradict each other.
    EXPECT_EQ(a["pm2_5"], h.post("index", Json{{"area", "北京"}})["b"]["index"]["cts"][0]["pm25"]);
    // The name is worked out again from the reply's own index, so the two members cannot drift
    // apart.
    EXPECT_EQ(a["quality"], airQualityName(std::stoi(a.value("aqi", "0"))));
    // A missing ranking reads as -1 and fails the lower bound. The allowed range is 0 up to one
    // less than the number of cities.
    const int ranking = std::stoi(a.value("ranking", "-1"));
    EXPECT_GE(ranking, 0);
    EXPECT_LT(ranking, static_cast<int>(h.service->places().cities().size()));
}

TEST(ServiceProtocol, UnknownOrSupersededKeysGetMinus101) {
    ServiceHarness h;
    // The key is checked before the parameters: names such as szyb get no usable body here and
    // would otherwise answer with a parameter error instead of "-101".
    for (const auto& name : ReplyBuilder::requestNames()) {
        if (name == "init") continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(code(h.post(name, Json{{"area", "福州"}, {"city", "福州"}}, "not-a-key")), "-101");
        EXPECT_EQ(code(h.post(name, Json{{"area", "福州"}, {"city", "福州"}}, "")), "-101") << "no key at all";
    }
    const std::string first = h.initKey("phone");
    const std::string other = h.initKey("tablet");
    // The order matters: the second key for "phone" must retire the first one, while the key
    // issued to "tablet" in between stays valid. Keys are replaced per device, not across the
    // service.
    const std::string second = h.initKey("phone");
    EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}}, first)), "-101") << "a new key supersedes the device's old one";
    EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}}, second)), "1");
    EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}}, other)), "1");
}

TEST(ServiceProtocol, KeysSurviveARestart) {
    ServiceHarness h;
    const std::string key = h.key();
    h.restart();
    // yuyin takes no parameters, so its code depends on the key alone.
    EXPECT_EQ(code(h.post("yuyin", Json::object(), key)), "1");

    // A damaged key file is set aside; the service still starts and issues keys.
    h.service.reset();
    // The service was stopped first so that nothing holds or rewrites the file while it is
    // replaced. The restart above had folded the key into this snapshot, so damaging the one file
    // is enough to lose it: the old key then gets "-101".
    ASSERT_TRUE(writeFileAtomically(h.dataDir() + "/clientKeys.json", "{not json"));
    h.startService();
    EXPECT_EQ(code(h.post("yuyin", Json::object(), key)), "-101");
    EXPECT_EQ(h.initKey("x").size(), 32u);
}

TEST(ServiceProtocol, BadInputGetsAnErrorReply) {
    ServiceHarness h;
    const std::string key = h.key();
    // The envelope is put together as plain text so that the body can be something other than an
    // object. It carries a valid key, so the error code comes from the name or the body and not
    // from the key check.
    auto env = [&](const std::string& name, const std::string& body) {
        return "p={\"b\":" + body + ",\"h\":{\"dt\":\"1\",\"p\":\"" + key + "\",\"pt\":\"" + name + "\"}}";
    };
    // "-1" stands for an envelope that cannot be used, "-2" for an unknown request name, "-3" for
    // a parameter that is missing or has no usable value, and "-4" for a place that is not found.
    // The area 7 is read as the text "7", which names no place, hence "-4"; an array cannot be
    // read as text and counts as missing, hence "-3".
    const struct {
        std::string body;
        const char* code;
    } cases[] = {
        {"", "-1"},
        {"garbage", "-1"},
        {"p=", "-1"},
        {"p=not json", "-1"},
        {"p=[1,2,3]", "-1"},
        {"p={}", "-1"},
        {"p={\"h\":1}", "-1"},
        {"p={\"h\":{\"p\":\"x\"}}", "-1"},
        {"p={\"h\":{\"pt\":5}}", "-1"},
        {env("index", "[]"), "-1"},
        {env("index", "null"), "-1"},
        {env("weather", "{}"), "-2"},
        {env("index", "{}"), "-3"},
        {env("index", "{\"area\":7}"), "-4"},
        {env("index", "{\"area\":[\"福州\"]}"), "-3"},
        {env("static_info", "{\"key\":\"nope\"}"), "-3"},
        {env("lx", "{\"area\":\"鼓浪屿\",\"days\":\"six\"}"), "-3"},
        {env("index", "{\"area\":\"火星\"}"), "-4"},
        {env("yjxx", "{\"area\":\"福建-\"}"), "-4"},
        {"p=%7B%22h%22%3A%7B%7D%7D", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto res = h.postBody(c.body);
        ASSERT_TRUE(res);
        // Errors of the protocol travel in the reply's header code; the HTTP status stays 200.
        EXPECT_EQ(res->status, 200);
        const auto reply = JSONParse(res->body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(code(*reply), c.code);
        EXPECT_TRUE((*reply)["h"]["msg"].is_string());
    }
}

TEST(ServiceProtocol, EnvelopesArriveRawOrFormEncoded) {
    ServiceHarness h;
    // The note holds characters with a meaning in form encoding. In the raw form its "&" must not
    // end the value: cut there, the text would no longer be JSON and the code would be "-1".
    const Json envelope{{"h", {{"pt", "index"}, {"p", h.key()}, {"dt", "1"}}}, {"b", {{"area", "福州"}, {"note", "a+b&c=d 50%"}}}};
    const std::string text = JSONWrite(envelope);
    // The same envelope goes out raw, escaped, and escaped behind another field, so "p" need not
    // come first.
    for (const std::string& body : {"p=" + text, "p=" + percentEscape(text), "x=1&p=" + percentEscape(text)}) {
        SCOPED_TRACE(body);
        auto res = h.postBody(body);
        ASSERT_TRUE(res);
        EXPECT_EQ(code(JSONParse(res->body).value_or(Json())), "1");
    }
}

TEST(ServiceProtocol, GarbageBodiesNeverBreakTheService) {
    ServiceHarness h;
    // The seed is fixed, so each run draws the same sequence of positions, lengths and bytes and a
    // failure can be repeated. The key inside the valid envelope still differs from run to run.
    std::mt19937 rng(7);
    const std::string key = h.key();
    const std::string valid = JSONWrite(Json{{"h", {{"pt", "index"}, {"p", key}}}, {"b", {{"area", "福州"}}}});
    // The remainder picks the kind of body: 0 is a damaged envelope, 1 is random bytes after "p=",
    // and 2 is random bytes alone.
    for (int i = 0; i < 150; ++i) {
        std::string body;
        if (i % 3 == 0) {
            // A valid envelope with a few bytes changed.
            body = "p=" + valid;
            // The position is drawn from the whole body, so the "p=" itself can be hit as well,
            // and two of the three changes may fall on the same byte.
            for (int k = 0; k < 3; ++k) body[rng() % body.size()] = static_cast<char>(rng() % 256);
        } else {
            // Lengths run from 0 to 199, so an empty body is possible.
            body.resize(rng() % 200);
            for (auto& c : body) c = static_cast<char>(rng() % 256);
            if (i % 3 == 1) body = "p=" + body;
        }
        auto res = h.postBody(body);
        ASSERT_TRUE(res) << i;
        EXPECT_EQ(res->status, 200);
        const auto reply = JSONParse(res->body);
        ASSERT_TRUE(reply) << i;
        // The exact code is left open, because a changed envelope can still be valid and be
        // answered normally; what counts is a JSON reply with a code in it.
        EXPECT_NE(code(*reply), "<none>");
    }
    // After 150 such bodies an ordinary request must still succeed, which shows that none of them
    // left the service in a bad state.
    EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}})), "1");
}

TEST(ServiceProtocol, OversizedBodiesGetAReadableErrorReply) {
    ServiceHarness h;
    // The envelope is well formed and only its length is wrong, so the refusal is about size.
    // Unlike the protocol errors above it uses an HTTP status of its own, 413, but the body is
    // still a reply the client can parse.
    auto res = h.postBody("p={\"h\":{\"pt\":\"index\"},\"b\":{\"area\":\"" + std::string(20000, 'x') + "\"}}");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(code(JSONParse(res->body).value_or(Json())), "-1");
    // The refusal must not affect later requests: the next one of normal size is answered as
    // usual.
    EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}})), "1");
}
