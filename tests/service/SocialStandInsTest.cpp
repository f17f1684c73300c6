// The social-network stand-ins: authorization redirects with the echoed state, Sina's
// single-use codes, posts that check the token and are kept, and the failure controls.
#include "ServiceHarness.h"
#include "NSString.h"
#include "SocialStandIns.h"

#include <gtest/gtest.h>

namespace {

struct Social : ::testing::Test {
    ServiceHarness h;
    // Members are initialized in declaration order, so h must stay above cli: the port is known
    // only after the harness has started the service.
    httplib::Client cli{"127.0.0.1", h.service->port()};
    // Nothing needs to listen on this address: httplib does not follow redirects by default, and
    // the tests only read the Location header.
    std::string redirect(const std::string& net) { return "http://127.0.0.1:1/social/" + net + "/callback"; }

    // The Location of a grant (or deny) of the network's authorization.
    std::string decide(const std::string& path, const std::string& clientId, const std::string& redirectUri, bool grant,
                       const std::string& state = "s1") {
        httplib::Params p{{"client_id", clientId}, {"redirect_uri", redirectUri}, {"state", state}};
        auto res = cli.Post((path + (grant ? "/grant" : "/deny")).c_str(), p);
        // A failed connection and any status but 302 both come back as an empty string, which
        // callers treat as no grant.
        if (!res || res->status != 302) return "";
        return res->get_header_value("Location");
    }
    std::string sinaCode() {
        const std::string loc = decide("/social/sina/oauth2/authorize", SocialStandIns::kSinaAppKey, redirect("sina"), true);
        // Skips the five characters of "code=" and takes the 32 of the code, which leaves out
        // parameters such as the state that follow it. An empty Location has no match and gives
        // "".
        const auto at = loc.find("code=");
        return at == std::string::npos ? "" : loc.substr(at + 5, 32);
    }
    httplib::Result exchange(const std::string& code, const std::string& secret = SocialStandIns::kSinaAppSecret) {
        return cli.Post("/social/sina/oauth2/access_token",
                        httplib::Params{{"client_id", SocialStandIns::kSinaAppKey}, {"client_secret", secret},
                                        {"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", redirect("sina")}});
    }
    std::string sinaToken() {
        auto res = exchange(sinaCode());
        // Every call spends a fresh code, because a code works for one exchange only.
        return res && res->status == 200 ? JSONParse(res->body)->value("access_token", "") : "";
    }
};

TEST_F(Social, AuthorizationPagesOfferOneGrantAndOneDenyFormWithWhatTheAppAsks) {
    // The query is part of the path here, so the redirect address is percent-encoded by hand;
    // elsewhere httplib encodes the Params.
    auto res = cli.Get(("/social/sina/oauth2/authorize?client_id=" + std::string(SocialStandIns::kSinaAppKey) +
                        "&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2Fsocial%2Fsina%2Fcallback&state=abc")
                           .c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const std::string& page = res->body;
    auto count = [&](const std::string& what) {
        int n = 0;
        for (auto at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<form "), 2);
    EXPECT_EQ(count("action=\"/social/sina/oauth2/authorize/grant\""), 1);
    EXPECT_EQ(count("action=\"/social/sina/oauth2/authorize/deny\""), 1);
    EXPECT_EQ(count("type=\"submit\" value=\"授权\""), 1);
    EXPECT_EQ(count("type=\"submit\" value=\"拒绝\""), 1);
    EXPECT_EQ(count("<a "), 0) << "no second pair of links";
    EXPECT_EQ(count("name=\"userId\""), 1);
    EXPECT_EQ(count("type=\"password\" name=\"password\""), 1);
    EXPECT_EQ(count("value=\"abc\""), 2) << "the state rides in both forms";
    EXPECT_NE(page.find("晴屿"), std::string::npos);
    EXPECT_NE(page.find("<li>以你的帐号发布内容（文字和图片）</li>"), std::string::npos);
    // Renren's page is reached by a POST and lists the scopes asked; an unknown one stands as
    // it is, escaped; an unknown app gets no page.
    auto renren = cli.Post("/social/renren/auth/oauth/authorize",
                           httplib::Params{{"client_id", SocialStandIns::kRenrenAppKey}, {"redirect_uri", redirect("renren")},
                                           {"scope", "status_update,photo_upload publish_feed,<b>"}});
    ASSERT_TRUE(renren);
    EXPECT_EQ(renren->status, 200);
    // The scope string mixes commas and a space, and both must separate: it yields four items, the
    // last one unknown and therefore shown as escaped text.
    EXPECT_NE(renren->body.find("<ul><li>发布状态</li><li>上传照片</li><li>发布新鲜事</li><li>&lt;b&gt;</li></ul>"), std::string::npos);
    auto unknown = cli.Get("/social/tencent/cgi-bin/oauth2/authorize/ios?client_id=1&redirect_uri=http%3A%2F%2Fa%2F");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 400);
}

TEST_F(Social, RedirectsCarryTheOutcomeAndTheState) {
    const std::string sina = decide("/social/sina/oauth2/authorize", SocialStandIns::kSinaAppKey, redirect("sina"), true, "st");
    // rfind with position 0 can match only at the start, so this is a prefix test. Sina's result
    // sits in the query, after '?', where the two others below use the fragment, after '#'.
    EXPECT_EQ(sina.rfind(redirect("sina") + "?code=", 0), 0u) << sina;
    EXPECT_NE(sina.find("state=st"), std::string::npos);
    const std::string tencent =
        decide("/social/tencent/cgi-bin/oauth2/authorize/ios", SocialStandIns::kTencentAppKey, redirect("tencent"), true, "st");
    EXPECT_EQ(tencent.rfind(redirect("tencent") + "#access_token=", 0), 0u) << tencent;
    for (const char* key : {"expires_in=604800", "openid=", "openkey=", "state=st"})
        EXPECT_NE(tencent.find(key), std::string::npos) << key;
    const std::string renren = decide("/social/renren/auth/oauth/authorize", SocialStandIns::kRenrenAppKey, redirect("renren"), true);
    // The HTTP client hands the Location header over percent-decoded ("%7C" arrives as "|").
    EXPECT_EQ(renren.rfind(redirect("renren") + "#access_token=300000|", 0), 0u) << renren;
    const std::string denied = decide("/social/sina/oauth2/authorize", SocialStandIns::kSinaAppKey, redirect("sina"), false, "st");
    EXPECT_NE(denied.find("error=access_denied"), std::string::npos);
    EXPECT_NE(denied.find("state=st"), std::string::npos);
}

TEST_F(Social, SinaCodesAreSingleUseAndNeedTheSecret) {
    const std::string code = sinaCode();
    ASSERT_EQ(code.size(), 32u);
    auto wrongSecret = exchange(code, "00000000000000000000000000000000");
    ASSERT_TRUE(wrongSecret);
    EXPECT_EQ(wrongSecret->status, 400);
    auto again = exchange(code); // the refused exchange used the code up
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 400);
    // Needs a new code, since the first one is spent; only now are code and secret both right.
    auto good = exchange(sinaCode());
    ASSERT_TRUE(good);
    ASSERT_EQ(good->status, 200);
    const Json reply = *JSONParse(good->body);
    EXPECT_FALSE(reply.value("access_token", "").empty());
    EXPECT_EQ(reply.value("uid", ""), "1900000001");
    // Refused exchanges count too: the wrong secret, the reused code and the good one make 3.
    EXPECT_EQ(h.service->social().tokenExchanges(), 3);
}

TEST_F(Social, PostsCheckTheTokenAndAreKept) {
    const std::string token = sinaToken();
    ASSERT_FALSE(token.empty());
    // Each item is name, content, file name and content type; plain text fields leave the last two
    // empty. The picture begins with a byte that is not valid UTF-8 text, so it must pass through
    // as raw bytes, and its length of 10 is given explicitly.
    httplib::MultipartFormDataItems upload{{"access_token", token, "", ""},
                                           {"status", "多云", "", ""},
                                           {"pic", std::string("\x89PNG-bytes", 10), "file.png", "image/png"}};
    auto res = cli.Post("/social/sina/2/statuses/upload.json", upload);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    auto refused = cli.Post("/social/sina/2/statuses/update.json", httplib::Params{{"access_token", "nope"}, {"status", "x"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(JSONParse(refused->body)->value("error_code", 0), 21327);
    const auto posts = h.service->socialPosts();
    // Only the upload is kept; the post with the unknown token left nothing behind.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].network, "sina");
    EXPECT_EQ(posts[0].endpoint, "statuses/upload.json");
    EXPECT_EQ(posts[0].text, "多云");
    EXPECT_EQ(posts[0].picture, std::string("\x89PNG-bytes", 10));

    // A token expires on the service's clock.
    h.now = h.now.load() + 86401;
    // The same token was accepted by the upload before the clock moved on by a day and one second,
    // so its age alone causes the 401.
    auto late = cli.Post("/social/sina/2/statuses/update.json", httplib::Params{{"access_token", token}, {"status", "x"}});
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 401);
}

TEST_F(Social, ControlsFailTheNextPostsOfOneNetwork) {
    const std::string token = sinaToken();
    struct Case {
        const char* kind;
        int status, code;
    } cases[] = {{"duplicate", 400, 20019}, {"ratelimit", 400, 20016}, {"expired", 401, 21327}, {"badrequest", 400, 0}};
    for (const auto& c : cases) {
        // Set again before each post, because one call fails a single post: the plain post after
        // the loop succeeds.
        h.service->social().failNextPosts("sina", c.kind);
        auto res = cli.Post("/social/sina/2/statuses/update.json", httplib::Params{{"access_token", token}, {"status", "x"}});
        ASSERT_TRUE(res) << c.kind;
        EXPECT_EQ(res->status, c.status) << c.kind;
        auto body = JSONParse(res->body);
        // A body that is not JSON and one without error_code both read as 0, which is what the
        // "badrequest" row expects.
        EXPECT_EQ(body ? body->value("error_code", 0) : 0, c.code) << c.kind;
    }
    // The token still works after the "expired" case, so the control only imitates that answer and
    // does not touch the token.
    auto ok = cli.Post("/social/sina/2/statuses/update.json", httplib::Params{{"access_token", token}, {"status", "x"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    // The four failed posts are not kept, only this last one.
    EXPECT_EQ(h.service->socialPosts().size(), 1u);
}

TEST_F(Social, RenrenAnswersItsErrorCodesAndTheUserId) {
    const std::string loc = decide("/social/renren/auth/oauth/authorize", SocialStandIns::kRenrenAppKey, redirect("renren"), true);
    // 13 is the length of "access_token="; the token runs from there to the next '&'. Without an
    // '&' the computed length is huge and substr simply stops at the end of the string.
    const auto from = loc.find("access_token=") + 13;
    const std::string token = percentDecode(loc.substr(from, loc.find('&', from) - from));
    // Renren has one address for all calls and picks the action by the "method" field. The
    // parameters are taken by value so that the token can be added to each call.
    auto api = [&](httplib::Params p) {
        p.emplace("access_token", token);
        auto res = cli.Post("/social/renren/api/restserver.do", p);
        return res ? *JSONParse(res->body) : Json();
    };
    EXPECT_EQ(api({{"method", "users.getLoggedInUser"}}).value("uid", ""), "880001");
    EXPECT_EQ(api({{"method", "status.set"}, {"status", "晴"}}).value("result", 0), 1);
    // For Renren the control takes the error code itself, as a string, and the reply carries it
    // back as a number; Sina's controls take words.
    h.service->social().failNextPosts("renren", "20102");
    EXPECT_EQ(api({{"method", "status.set"}, {"status", "晴"}}).value("error_code", 0), 20102);
    ASSERT_EQ(h.service->socialPosts().size(), 1u);
    EXPECT_EQ(h.service->socialPosts()[0].endpoint, "status.set");
}

} // namespace

namespace {

// Picture uploads take what the networks take (5 MiB, in a multipart form) and refuse more with
// 413; the weather envelope keeps its own small bound.
TEST_F(Social, PictureUploadsTakeFiveMebibytesAndRefuseSix) {
    // The networks name the text and picture fields differently, and some need further parts; a
    // row holds what differs so that one loop can serve them all.
    struct Upload {
        const char* network;
        const char* path;
        const char* textField;
        const char* fileField;
        httplib::MultipartFormDataItems extra;
    };
    const std::vector<Upload> uploads = {
        {"sina", "/social/sina/2/statuses/upload.json", "status", "pic", {}},
        {"tencent", "/social/tencent/api/t/add_pic", "content", "pic", {{"openid", "0A1B2C3D4E5F", "", ""}, {"clientip", "127.0.0.1", "", ""}}},
        {"renren", "/social/renren/api/restserver.do", "caption", "upload", {{"method", "photos.upload", "", ""}}},
    };
    // Five MiB is 5,242,880 bytes of picture alone. The form around it makes the request larger
    // still, so the bound on the request must lie somewhat above the picture size.
    const std::string five(5u << 20, 'j'), six(6u << 20, 'j');
    cli.set_write_timeout(30, 0);
    cli.set_read_timeout(30, 0);
    for (const auto& u : uploads) {
        SCOPED_TRACE(u.network);
        const std::string token = h.service->social().issueToken(u.network, "1", 3600);
        for (const std::string* picture : {&five, &six}) {
            // Starts from a fresh copy for each picture; otherwise the second request would also
            // carry the parts of the first.
            httplib::MultipartFormDataItems items = u.extra;
            items.push_back({"access_token", token, "", ""});
            items.push_back({u.textField, "今天晴", "", ""});
            items.push_back({u.fileField, *picture, "share.jpg", "image/jpeg"});
            auto res = cli.Post(u.path, items);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, picture == &five ? 200 : 413);
        }
    }
    const auto posts = h.service->socialPosts();
    // One picture per network was accepted, and the 413 answers stored nothing.
    ASSERT_EQ(posts.size(), 3u);
    for (const auto& p : posts) {
        EXPECT_EQ(p.picture.size(), five.size()) << p.network;
        EXPECT_EQ(p.pictureType, "image/jpeg");
    }

    // The envelope: 60 KB is read (and found to be no envelope), 70 KB is refused unread.
    for (const auto& [bytes, status] : std::vector<std::pair<std::size_t, int>>{{60000, 200}, {70000, 413}}) {
        auto res = cli.Post("/fuv_dz_client/service", std::string(bytes, 'x'), "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, status) << bytes;
        // Both sizes answer with an envelope holding "-1", so a client can read the refusal the
        // same way although the HTTP status differs.
        EXPECT_EQ(code(JSONParse(res->body).value_or(Json())), "-1") << bytes;
    }
}

// Codes wait for their exchange at most 600 s and at most so many at once, oldest dropped;
// the kept posts are bounded the same way.
TEST_F(Social, CodesAndPostsAreBoundedOldestFirst) {
    // The loops below send very many small requests; one kept connection without Nagle's delay
    // spares a new connection and a wait for each.
    cli.set_keep_alive(true);
    cli.set_tcp_nodelay(true);
    const std::string oldest = sinaCode();
    ASSERT_FALSE(oldest.empty());
    // With the code drawn before the loop this makes kMaxCodes + 1 waiting codes, so exactly one
    // has to go.
    for (std::size_t i = 0; i < SocialStandIns::kMaxCodes; ++i) ASSERT_FALSE(sinaCode().empty());
    auto res = exchange(oldest);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << "the oldest code made room";
    // Both codes are drawn at the same clock time. The first is exchanged at once and works, the
    // second only after 601 s, just past the 600 s limit, so waiting is the only difference
    // between them.
    const std::string recent = sinaCode(), late = sinaCode();
    res = exchange(recent);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    h.now = h.now + 601;
    res = exchange(late);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << "expired";

    // Issued after the clock was moved, and the clock then stands still, so the token cannot
    // expire during the loop.
    const std::string token = h.service->social().issueToken("sina", "1", 3600);
    // Sends p0 up to p(kMaxPosts + 2), three more than are kept. p0, p1 and p2 are dropped, which
    // leaves p3 at the front and the newest post at the back.
    for (std::size_t i = 0; i < SocialStandIns::kMaxPosts + 3; ++i) {
        res = cli.Post("/social/sina/2/statuses/update.json", httplib::Params{{"access_token", token}, {"status", "p" + std::to_string(i)}});
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
    }
    const auto posts = h.service->socialPosts();
    ASSERT_EQ(posts.size(), SocialStandIns::kMaxPosts);
    EXPECT_EQ(posts.front().text, "p3");
    EXPECT_EQ(posts.back().text, "p" + std::to_string(SocialStandIns::kMaxPosts + 2));
}

} // namespace
