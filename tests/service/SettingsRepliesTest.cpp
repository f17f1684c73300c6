// The settings page's requests: warning pushes per device token and suggestions, each kept
// for tests to read back.
#include "NSString.h"
#include "ServiceHarness.h"

#include <gtest/gtest.h>

namespace {

// Posts settings requests over HTTP through the harness, then reads what was stored directly from
// the service's settings object, so both the reply and its effect are checked. Push requests are
// accepted only with the plug header built here, while suggestions are posted without it. In both
// tests a table of requests runs against one service, and the stored state is compared at the end
// to show that refused rows left no trace.
Json plug100() { return Json{{"plug", "100"}}; }

TEST(SettingsReplies, PushStatusKeepsTheStatePerTokenAndRefusesBadRequests) {
    ServiceHarness h;
    auto& settings = h.service->replies().settings();
    Json r = h.post("pushStatus", {{"token", "aa"}, {"status", "0"}}, h.key(), plug100());
    EXPECT_EQ(code(r), "1");
    EXPECT_EQ(r["h"]["pt"], "pushStatus");
    EXPECT_EQ(r["b"]["pushStatus"]["rs"], "1");
    EXPECT_EQ(code(h.post("pushStatus", {{"token", "bb"}, {"status", "1"}}, h.key(), plug100())), "1");
    EXPECT_EQ(settings.pushStatusOf("aa"), "0");
    EXPECT_EQ(settings.pushStatusOf("bb"), "1");
    // A token that never posted reads as no value, which differs from a stored "0".
    EXPECT_EQ(settings.pushStatusOf("cc"), std::nullopt);

    // Each row breaks one thing and keeps the rest valid, so a refusal can only come from that one
    // fault.
    const struct {
        const char* why;
        Json body, header;
    } refused[] = {
        {"no token", {{"status", "1"}}, plug100()},
        {"empty token", {{"token", ""}, {"status", "1"}}, plug100()},
        {"failed registration", {{"token", "999"}, {"status", "1"}}, plug100()},
        {"status 2", {{"token", "aa"}, {"status", "2"}}, plug100()},
        {"status as a number", {{"token", "aa"}, {"status", 1}}, plug100()},
        {"no plug", {{"token", "aa"}, {"status", "1"}}, Json::object()},
        {"another plug", {{"token", "aa"}, {"status", "1"}}, {{"plug", "200"}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        const Json e = h.post("pushStatus", c.body, h.key(), c.header);
        EXPECT_EQ(code(e), "-3") << e.dump();
        EXPECT_EQ(e["h"]["pt"], "pushStatus");
    }
    // The refused rows for "aa" carried 1 or 2, so accepting one would show here.
    EXPECT_EQ(settings.pushStatusOf("aa"), "0") << "a refused request changes nothing";
}

TEST(SettingsReplies, SuggestionsWithinTheLimitsAreKeptInOrder) {
    ServiceHarness h;
    std::string msg500, msg501, contact50, contact51;
    // Each character is three bytes in UTF-8 but one UTF-16 unit, so the longest accepted message
    // has 1500 bytes and a limit counted in bytes would refuse it.
    for (int i = 0; i < 500; ++i) msg500 += "好";
    msg501 = msg500 + "a";
    for (int i = 0; i < 50; ++i) contact50 += "1";
    contact51 = contact50 + "1";
    ASSERT_EQ(utf16Length(msg500), 500u);

    const struct {
        Json body;
        const char* code;
    } cases[] = {
        {{{"msg", "好用"}}, "1"},
        {{{"msg", "\n\n"}}, "1"},
        {{{"msg", msg500}, {"email", "a@b"}}, "1"},
        {{{"msg", "x"}, {"phone", contact50}}, "1"},
        {{{"msg", ""}}, "-3"},
        {Json::object(), "-3"},
        {{{"msg", 5}}, "-3"},
        {{{"msg", msg501}}, "-3"},
        {{{"msg", "x"}, {"phone", contact51}}, "-3"},
        {{{"msg", "x"}, {"email", "a@b"}, {"phone", "1"}}, "-3"},
        {{{"msg", "x"}, {"email", 7}}, "-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const Json r = h.post("sugg", c.body);
        EXPECT_EQ(code(r), c.code) << r.dump();
        EXPECT_EQ(r["h"]["pt"], "sugg");
        // Only accepted replies are looked into: indexing a const Json needs the key to exist.
        if (std::string(c.code) == "1") {
            EXPECT_EQ(r["b"]["sugg"]["rs"], "1");
        }
    }
    const auto kept = h.service->replies().settings().suggestions();
    // Four rows of the table expect "1"; their bodies must come back in posting order, with no
    // field added or lost.
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0], (Json{{"msg", "好用"}}));
    EXPECT_EQ(kept[1], (Json{{"msg", "\n\n"}}));
    EXPECT_EQ(kept[2], (Json{{"msg", msg500}, {"email", "a@b"}}));
    EXPECT_EQ(kept[3], (Json{{"msg", "x"}, {"phone", contact50}}));
}

} // namespace
