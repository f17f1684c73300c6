#pragma once
// Stand-ins of the three social networks under /social/<network>/: authorization pages (the app
// and what it asks for, account and password, a grant form "授权" and a deny form "拒绝"; both
// decisions also answer a GET) that end in a redirect to the redirect address, Sina's
// code-for-token exchange, and the post endpoints, which check the token and keep every post
// for tests. Controls make the next posts fail the way the networks do. Thread-safe.
#include "Json.h"

#include <functional>
#include <deque>
#include <list>
#include <unordered_map>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

struct SocialPost {
    std::string network;  // "sina", "tencent", "renren"
    std::string endpoint; // "statuses/update.json", "t/add_pic", "status.set", "photos.upload", ...
    std::string text;
    std::string picture;     // the picture's bytes ("" for a text post)
    std::string pictureType; // its content type
};

class SocialStandIns {
public:
    // The stand-in app keys and secrets (the packaged settings hold the same values).
    static constexpr const char* kSinaAppKey = "100000001";
    static constexpr const char* kSinaAppSecret = "5a1e0000000000000000000000000001";
    static constexpr const char* kTencentAppKey = "200000002";
    static constexpr const char* kRenrenAppKey = "3e7e0000000000000000000000000003";

    // What is kept is bounded; beyond a cap the oldest goes. Codes and tokens also go once expired.
    static constexpr std::size_t kMaxCodes = 4096;
    static constexpr std::size_t kMaxTokens = 4096;
    static constexpr std::size_t kMaxPosts = 200;
    static constexpr std::size_t kMaxPostBytes = 64u << 20; // pictures and texts of the kept posts

    explicit SocialStandIns(std::function<double()> clock);
    void install(httplib::Server& server);
    // GET /control?action=posts|socialfail|socialclear (network=, kind=, count=); false when
    // the action is none of these.
    bool handleControl(const std::string& action, const httplib::Request& req, Json* reply);

    std::vector<SocialPost> posts() const;
    void clear(); // posts, tokens and controls

    // The next `count` posts of the network fail: "expired" (the token is refused), "ratelimit",
    // "duplicate", "badrequest" (HTTP 400 without a JSON body), or a Renren code "20100".."20105".
    void failNextPosts(const std::string& network, const std::string& kind, int count = 1);
    // Expires every token now.
    void expireTokens();
    int tokenExchanges() const;
    // A token of the network as a finished login would have it (tests).
    std::string issueToken(const std::string& network, const std::string& uid, double lifetime);

private:
    struct Token {
        std::string network, uid;
        double expires;
        std::list<std::string>::iterator order;
    };
    struct Code {
        std::string clientId, redirect;
        double expires;
        std::list<std::string>::iterator order;
    };
    struct Fault {
        std::string network, kind;
        int remaining;
    };
    void authorizePage(const httplib::Request& req, httplib::Response& res, const std::string& network);
    void decide(const httplib::Request& req, httplib::Response& res, const std::string& network, bool grant);
    void sinaToken(const httplib::Request& req, httplib::Response& res);
    void post(const httplib::Request& req, httplib::Response& res, const std::string& network, const std::string& endpoint);
    void renrenApi(const httplib::Request& req, httplib::Response& res);
    bool tokenValid(const std::string& token, const std::string& network);
    std::string takeFault(const std::string& network);
    // m_mutex held.
    void keepToken(const std::string& token, Token info);
    void keepCode(const std::string& code, Code info);
    void keepPost(SocialPost post);
    template <class Map> void dropExpired(Map& map, std::list<std::string>& order, std::size_t cap);

    std::function<double()> m_clock;
    mutable std::mutex m_mutex;
    std::deque<SocialPost> m_posts;
    std::size_t m_postBytes = 0;
    std::unordered_map<std::string, Token> m_tokens;
    std::unordered_map<std::string, Code> m_codes;
    std::list<std::string> m_tokenOrder, m_codeOrder; // oldest first
    std::vector<Fault> m_faults;
    int m_exchanges = 0;
};
