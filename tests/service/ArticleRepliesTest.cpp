// The product and article payloads: every numerical column answers, special forecasts of
// each type, article channels growing by ten, and the errors of bad bodies.
#include "ArticleReplies.h"
#include "ServiceHarness.h"

#include <gtest/gtest.h>

#include <set>
#include "TestDataDir.h"

namespace {

// Each test gets its own directory of places, loaded from the test data before it runs. The tests
// on this fixture call the payload code directly, with no HTTP service, and pass ids from one
// reply into the next request as a client would.
class ArticleRepliesTest : public ::testing::Test {
protected:
    // A fatal failure here also keeps the test body from running, so no test goes on with an
    // unloaded directory.
    void SetUp() override { ASSERT_TRUE(places.loadFromFolder(std::string(QINGYU_TEST_DATA) + "/lists")); }
    // A name that is not answered records a failure and gives back an empty result, so a caller
    // can go on to its own checks. Reply codes are left to the caller, since many tests expect an
    // error code.
    ReplyResult build(const std::string& name, const Json& body, const std::string& plug = "200") {
        ReplyContext ctx;
        // The time is fixed, so the expected values do not depend on the day the tests run.
        ctx.now = chinaTime(2026, 12, 15, 10.5);
        ctx.serverBase = "http://127.0.0.1:1";
        ctx.plug = plug;
        auto r = ArticleReplies::build(name, body, ctx, places, std::string(QINGYU_TEST_DATA) + "/files");
        EXPECT_TRUE(r) << name;
        return r ? *r : ReplyResult{};
    }
    PlaceDirectory places;
};

// The 11 text columns and 16 image columns are asked for in each of three editions, 81 requests,
// so a column missing from just one edition is seen.
TEST_F(ArticleRepliesTest, EveryColumnOfEveryEditionAnswers) {
    const char* text[] = {"10302", "10303", "10304", "10501", "10502", "10503", "10504", "10505", "10601", "10602", "10603"};
    const char* image[] = {"10301", "10506", "10401", "10402", "10403", "10404", "10405", "10406", "10407", "10408",
                           "10101", "10102", "10103", "10104", "10105", "10106"};
    for (const char* plug : {"200", "201", "203"}) {
        for (const char* lm : text) {
            const auto r = build("szyb", Json{{"lm", lm}}, plug);
            ASSERT_EQ(r.code, ReplyCode::ok) << lm;
            EXPECT_EQ(r.payload["lmArr"][0]["content_type"], "1") << lm;
            // titleArr is nested: the outer index goes with the entry of lmArr, the inner one
            // picks a title within that column.
            EXPECT_FALSE(r.payload["titleArr"][0][0]["str"].get<std::string>().empty()) << lm;
        }
        for (const char* lm : image) {
            const auto r = build("szyb", Json{{"lm", lm}}, plug);
            ASSERT_EQ(r.code, ReplyCode::ok) << lm;
            EXPECT_EQ(r.payload["lmArr"][0]["content_type"], "2") << lm;
            const auto n = r.payload["titleArr"][0].size();
            EXPECT_GE(n, 3u) << lm;
            EXPECT_LE(n, 6u) << lm;
            EXPECT_NE(r.payload["lmArr"][0]["pName"].get<std::string>().find("->"), std::string::npos);
        }
        // Unlike the columns above, this one request answers three columns at once, and both
        // arrays must have the same length to stay paired.
        const auto japan = build("szyb", Json{{"lm", "102"}}, plug);
        EXPECT_EQ(japan.payload["lmArr"].size(), 3u);
        EXPECT_EQ(japan.payload["titleArr"].size(), 3u);
    }
    EXPECT_EQ(build("szyb", Json{{"lm", "999"}}).code, ReplyCode::badField);
    // The column is one that the loop above accepts, so the error here can only come from the
    // empty edition.
    EXPECT_EQ(build("szyb", Json{{"lm", "10301"}}, "").code, ReplyCode::badField);
    // The same day gives the same products.
    EXPECT_EQ(build("szyb", Json{{"lm", "10401"}}).payload, build("szyb", Json{{"lm", "10401"}}).payload);
}

TEST_F(ArticleRepliesTest, StatisticsImagesSpecialForecastsTrendsAndSummary) {
    EXPECT_EQ(build("yqwd_img", Json{{"type", "R"}}).payload["yqwd_list"].size(), 4u);
    EXPECT_EQ(build("yqwd_img", Json{{"type", "T"}}).payload["yqwd_list"][0]["channel_des"], "日最高气温");
    EXPECT_EQ(build("yqwd_img", Json{{"type", "X"}}).code, ReplyCode::badField);

    const Json titles = build("ztyb_title", Json::object(), "201").payload["titles"];
    // Collecting the types in a set checks two things at once: each of the three occurs at least
    // once, and no other type does.
    std::set<std::string> types;
    for (const Json& t : titles) {
        types.insert(t["type"].get<std::string>());
        if (t["type"] == "1") {
            EXPECT_EQ(t["url"], "http://127.0.0.1:1/sh/ztyb.html");
        }
    }
    EXPECT_EQ(types, (std::set<std::string>{"0", "1", "2"}));
    // The id comes from the title list of the same edition, which ties the two requests together.
    const auto article = build("ztyb_content", Json{{"tid", titles[0]["tid"]}}, "201").payload;
    const std::string txt = article["txt"];
    for (const char* piece : {"\n", "<-img->", "<", "&"}) EXPECT_NE(txt.find(piece), std::string::npos) << piece;
    EXPECT_EQ(article["icos"].size(), 1u);
    EXPECT_EQ(build("ztyb_content", Json{{"tid", "nope"}}, "201").code, ReplyCode::badField);

    const auto trend = build("qst", Json{{"areaName", "厦门"}}).payload;
    for (const char* key : {"ct", "windpower", "rainfall", "humidity"}) EXPECT_EQ(trend[key].size(), 24u) << key;
    // An empty name is a bad field, while a well-formed name that matches no place has its own
    // code.
    EXPECT_EQ(build("qst", Json{{"areaName", ""}}).code, ReplyCode::badField);
    EXPECT_EQ(build("qst", Json{{"areaName", "无此地"}}).code, ReplyCode::unknownArea);

    EXPECT_NE(build("qs", Json::object()).payload["qsyb"]["txt"].get<std::string>().find("福建"), std::string::npos);
    EXPECT_EQ(build("qs", Json::object(), "999").code, ReplyCode::badField);
}

TEST_F(ArticleRepliesTest, ChannelListsGrowByTenUpToTheChannelsArticles) {
    const Json channels = build("art_channel", Json::object()).payload["channels"];
    ASSERT_EQ(channels.size(), 4u);
    for (const Json& c : channels) {
        // Every channel answers its titles.
        ASSERT_TRUE(c["name"].is_string() && c["id"].is_string());
        // The page is left out here, so a request without it must work too.
        EXPECT_EQ(build("art_title", Json{{"channel", c["id"]}, {"count", "1"}}).payload["titles"].size(), 1u) << c["name"];
    }
    const std::string id = channels[0]["id"];
    std::vector<std::size_t> sizes;
    // The page stays at 1 while the count grows, so each reply holds the whole list so far. This
    // channel has 23 articles, so asking for 30 gives 23.
    for (const char* count : {"10", "20", "30"})
        sizes.push_back(build("art_title", Json{{"channel", id}, {"page", "1"}, {"count", count}}).payload["titles"].size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 20, 23}));
    // Held by value: the reply it is taken from is a temporary that is gone after this line.
    const Json first = build("art_title", Json{{"channel", id}, {"count", "10"}}).payload["titles"][0];
    const auto text = build("art_txt", Json{{"tid", first["tid"]}}).payload;
    EXPECT_EQ(text["title"], first["title"]);
    EXPECT_FALSE(text["imgs"].empty());
    EXPECT_EQ(build("art_txt", Json{{"tid", "art9-1-1"}}).code, ReplyCode::badField);
    EXPECT_EQ(build("art_title", Json{{"channel", "77"}}).code, ReplyCode::badField);
    // Called directly because the fixture's helper counts an unanswered name as a failure. Here no
    // result is the right outcome: the name is not one of this class's, which differs from an
    // error reply.
    EXPECT_FALSE(ArticleReplies::build("index", Json::object(), ReplyContext{}, places, ""));
}

TEST(ArticleRepliesService, NamesAreServedAndTheEditionComesFromTheHeader) {
    ServiceHarness h;
    h.now = chinaTime(2026, 12, 15, 10);
    const std::string key = h.key();
    // The edition travels in the head beside the client key, and the body stays empty.
    auto res = h.postBody("p=" + JSONWrite(Json{{"h", {{"pt", "qs"}, {"p", key}, {"dt", "1"}, {"plug", "203"}}}, {"b", Json::object()}}));
    ASSERT_TRUE(res);
    const Json reply = JSONParse(res->body).value_or(Json());
    EXPECT_EQ(reply["h"]["is"], "1");
    // The fixture's default edition names 福建 in this text, so finding 吉林 shows that the header's
    // edition reached the payload.
    EXPECT_NE(reply["b"]["qs"]["qsyb"]["txt"].get<std::string>().find("吉林"), std::string::npos);
    for (const auto& name : ArticleReplies::names()) EXPECT_TRUE(ReplyBuilder::knows(name)) << name;
}

} // namespace
