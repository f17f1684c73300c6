// What the social clients share: the redirect test of a login, address parameters, log-safe
// addresses, keychain logins; and the cookie store the login popups clear.
#include "ClientTestSupport.h"
#include "Keychain.h"
#include "NSHTTPCookieStorage.h"
#include "SocialSupport.h"
#include "TCWeibo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SocialSupport, RedirectMustMatchSchemeHostPortAndPath) {
    const std::string r = "http://127.0.0.1:8099/social/sina/callback";
    struct Case {
        std::string address;
        bool match;
    } cases[] = {{r + "?code=1&state=s", true},
                 {r + "#access_token=t", true},
                 {"HTTP://127.0.0.1:8099/social/sina/callback?x", true},
                 {"https://127.0.0.1:8099/social/sina/callback?code=1", false},
                 {"http://127.0.0.1:8098/social/sina/callback?code=1", false},
                 {"http://127.0.0.2:8099/social/sina/callback?code=1", false},
                 {r + "/more?code=1", false},
                 {"http://127.0.0.1:8099/social/sina/callbackX?code=1", false},
                 {"http://evil.example/?u=" + r, false},
                 {"http://127.0.0.1:8099@evil.example/social/sina/callback", false},
                 {"", false}};
    for (const auto& c : cases) EXPECT_EQ(social::isRedirectTo(c.address, r), c.match) << c.address;
    EXPECT_TRUE(social::isRedirectTo("http://a.example/cb?x=1", "http://a.example:80/cb"));
    EXPECT_FALSE(social::isRedirectTo("http://a.example/cb", ""));
}

TEST(SocialSupport, ParametersComeFromTheFragmentElseTheQuery) {
    EXPECT_EQ(social::addressParams("http://h/p?a=1#b=2&c=%E6%99%B4"), (social::Params{{"b", "2"}, {"c", "晴"}}));
    EXPECT_EQ(social::addressParams("http://h/p?a=1+2&e="), (social::Params{{"a", "1 2"}, {"e", ""}}));
    EXPECT_EQ(social::allAddressParams("http://h/p?a=1&b=1#b=2"), (social::Params{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(social::formEncode({{"a b", "晴&"}}), "a%20b=%E6%99%B4%26");
    EXPECT_EQ(social::loggableAddress("http://h/p?access_token=T#code=C"), "http://h/p");
    EXPECT_EQ(social::randomState().size(), 32u);
    EXPECT_NE(social::randomState(), social::randomState());
}

TEST(SocialSupport, ALoginIsOneKeychainItemAndAnEmptyOneIsDeleted) {
    TestHome home;
    EXPECT_EQ(social::readLogin("X"), Json::object());
    ASSERT_TRUE(social::writeLogin("X", Json{{"token", "t1"}}));
    ASSERT_TRUE(social::writeLogin("X", Json{{"token", "t2"}}));
    EXPECT_EQ(social::readLogin("X"), (Json{{"token", "t2"}}));
    social::writeLogin("X", Json::object());
    std::string password;
    EXPECT_EQ(Keychain::copyGenericPassword(social::keychainService(), "X", &password), errSecItemNotFound);
    EXPECT_EQ(social::readLogin("X"), Json::object());
}

TEST(SocialSupport, ReplyReadersTolerateOddTypes) {
    const Json j{{"n", 3}, {"s", "4"}, {"o", Json::object()}, {"t", "x"}};
    EXPECT_EQ(social::jsonInt(j, "n", -1), 3);
    EXPECT_EQ(social::jsonInt(j, "s", -1), 4);
    EXPECT_EQ(social::jsonInt(j, "o", -1), -1);
    EXPECT_EQ(social::jsonInt(Json::array(), "n", -1), -1);
    EXPECT_EQ(social::jsonString(j, "n"), "3");
    EXPECT_EQ(social::jsonString(j, "o"), "");
    // Numbers beyond an int, or not finite, are no code.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Json value;
        int code;
    } cases[] = {{1e300, -1}, {-1e300, -1}, {"1e300", -1}, {"1e999", -1}, {inf, -1}, {std::nan(""), -1},
                 {2147483647, 2147483647}, {2147483648.0, -1}, {-2147483648.0, -2147483647 - 1}, {-2147483649.0, -1}, {21.9, 21}};
    for (const Case& c : cases) EXPECT_EQ(social::jsonInt(Json{{"error_code", c.value}}, "error_code", -1), c.code) << c.value;
    EXPECT_EQ(social::jsonDouble(Json{{"e", inf}}, "e", 5), 5);
    const std::optional<Json> huge = JSONParse(R"({"error_code":1e400})");
    EXPECT_TRUE(!huge || social::jsonInt(*huge, "error_code", -1) == -1);
}

// A token's "expires_in" gives a real lifetime: what is no number, or negative, expires at
// once; what is larger than any token lives (infinity too) is cut to the longest.
TEST(SocialSupport, TokenLifetimesAreRealDurations) {
    const double longest = social::kLongestTokenLifetime, inf = std::numeric_limits<double>::infinity();
    struct Case {
        Json value;
        double seconds;
    } cases[] = {{7200, 7200},  {"7200", 7200},   {"nan", 0},       {"NaN", 0},   {"inf", 0},       {"-5", 0},
                 {-5, 0},       {"", 0},          {Json(), 0},      {"x", 0},     {std::nan(""), 0}, {"1e999", longest},
                 {1e300, longest}, {inf, longest}, {longest + 1, longest}};
    for (const Case& c : cases) {
        EXPECT_EQ(social::tokenLifetime(Json{{"expires_in", c.value}}, "expires_in"), c.seconds) << c.value;
        if (c.value.is_string()) {
            EXPECT_EQ(social::tokenLifetime(c.value.get<std::string>()), c.seconds) << c.value;
        }
    }
    EXPECT_EQ(social::tokenLifetime(Json::object(), "expires_in"), 0);

    // A login given "nan" has expired; one given "1e999" expires after the longest lifetime.
    TestHome home;
    ManualClock clock(1800000000);
    auto tc = make<TCWeibo>("key", "secret", "http://127.0.0.1:8099/cb");
    ASSERT_TRUE(tc->takeLogin("access_token=t&expires_in=nan&openid=o"));
    EXPECT_EQ(tc->openid(), "");
    ASSERT_TRUE(tc->takeLogin("access_token=t&expires_in=1e999&openid=o"));
    EXPECT_EQ(tc->openid(), "o");
    clock.advance(longest + 1);
    EXPECT_EQ(tc->openid(), "");
}

TEST(CookieStorage, CookiesGoBackToTheirHostAndGoWithIt) {
    NSHTTPCookieStorage store;
    store.setCookiesFromResponseHeader("sid=abc; Path=/oauth; HttpOnly", "http://auth.example:8080/oauth/authorize?x=1");
    store.setCookiesFromResponseHeader("lang=zh", "http://widget.example/dialog/feed");
    store.setCookiesFromResponseHeader("sid=def; Path=/oauth", "http://auth.example/oauth/x"); // replaces
    EXPECT_EQ(store.cookies().size(), 2u);
    EXPECT_EQ(store.cookieHeaderForURL("http://auth.example/oauth/authorize"), "sid=def");
    EXPECT_EQ(store.cookieHeaderForURL("http://auth.example/other"), "");
    EXPECT_EQ(store.cookieHeaderForURL("http://widget.example/"), "lang=zh");
    store.deleteCookiesForHost("http://AUTH.example:8080/anything");
    EXPECT_EQ(store.cookies().size(), 1u);
    store.deleteCookiesForHost("widget.example");
    EXPECT_TRUE(store.cookies().empty());
    store.setCookiesFromResponseHeader("=novalue", "http://a.example/");
    store.setCookiesFromResponseHeader("noequals", "http://a.example/");
    EXPECT_TRUE(store.cookies().empty());
}

} // namespace
