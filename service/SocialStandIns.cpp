/*
 * Imitates in memory the sign-in and posting endpoints of three social networks and records what
 * is posted to them. The authorization page's forms lead to decide, which redirects back with a
 * code (sina) or with a token at once; sinaToken swaps the code for a token, and post and
 * renrenApi take the posts made with it. Queued faults make coming posts fail in a chosen way. One
 * mutex, m_mutex, guards tokens, codes, posts, faults and the exchange count; the keep helpers and
 * dropExpired expect their caller to hold it.
 */
#include "SocialStandIns.h"

#include "NSString.h"

#include <httplib.h>

#include <algorithm>
#include <random>

namespace {

// Returns n lowercase hex digits. The generator is shared by the threads that serve requests and
// has a lock of its own. That lock is taken last and nothing is called back under it, so calling
// this with m_mutex held, as sinaToken does, cannot deadlock.
std::string randomHex(int n) {
    static std::mt19937_64 gen{std::random_device{}()};
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    std::uniform_int_distribution<int> d(0, 15);
    std::string s;
    for (int i = 0; i < n; ++i) s += "0123456789abcdef"[d(gen)];
    return s;
}

// A field of a form or multipart body, or of the query.
std::string field(const httplib::Request& req, const std::string& name) {
    // A parameter wins over a multipart part of the same name. A missing field and an empty one
    // both come back as "", so callers cannot tell them apart.
    if (req.has_param(name)) return req.get_param_value(name);
    if (req.has_file(name)) return req.get_file_value(name).content;
    return "";
}

// Joins the pairs as an escaped query string and leaves out those with an empty value, so a
// request without a state gets none back: code "ab" with state "" gives "code=ab". The separator
// depends on what was written, not on the index, so a skipped first pair leaves no leading "&".
std::string encode(const std::vector<std::pair<std::string, std::string>>& params) {
    std::string out;
    for (const auto& [k, v] : params) {
        if (v.empty()) continue;
        if (!out.empty()) out += '&';
        out += percentEscape(k) + "=" + percentEscape(v);
    }
    return out;
}

void json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(JSONWrite(body), "application/json; charset=utf-8");
}

// Title and body go into the markup as they are, so callers pass fixed text or escape it first.
void page(httplib::Response& res, int status, const std::string& title, const std::string& body) {
    res.status = status;
    res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                        "</title></head><body style=\"font-family:sans-serif;padding:12px\"><h2>" + title + "</h2>" + body +
                        "</body></html>",
                    "text/html; charset=utf-8");
}

struct NetworkInfo {
    const char* authorizePath;
    const char* name;
    bool fragment;      // the outcome rides in the fragment (token) rather than the query (code)
    const char* colour; // of the page's bar and its grant button
};

// The entries are static, so the pointer stays valid for the life of the process. An unknown
// network gives null, which the callers do not test: they rely on install registering just these
// three names.
const NetworkInfo* infoFor(const std::string& network) {
    static const NetworkInfo sina{"/social/sina/oauth2/authorize", "新浪微博", false, "#D52B2B"};
    static const NetworkInfo tencent{"/social/tencent/cgi-bin/oauth2/authorize/ios", "腾讯微博", true, "#1A6FC9"};
    static const NetworkInfo renren{"/social/renren/auth/oauth/authorize", "人人网", true, "#005EAC"};
    if (network == "sina") return &sina;
    if (network == "tencent") return &tencent;
    if (network == "renren") return &renren;
    return nullptr;
}

// Whatever is neither sina nor tencent gets the renren key, so a network added to infoFor needs
// its own case here too.
const char* appKeyFor(const std::string& network) {
    if (network == "sina") return SocialStandIns::kSinaAppKey;
    if (network == "tencent") return SocialStandIns::kTencentAppKey;
    return SocialStandIns::kRenrenAppKey;
}

bool httpAddress(const std::string& a) { return hasPrefix(a, "http://") || hasPrefix(a, "https://"); }

// What the app asks for, a line each: the scopes named in the request (comma- or blank-separated;
// an unknown one as it stands), or posting for a request that names none.
std::vector<std::string> scopeLines(const std::string& scope) {
    static const std::pair<const char*, const char*> known[] = {
        {"status_update", "发布状态"}, {"photo_upload", "上传照片"}, {"publish_feed", "发布新鲜事"}, {"all", "使用你的全部帐号功能"}};
    std::vector<std::string> lines;
    std::string word;
    // Ends the current word and adds its line once. An empty word is skipped, so ", " between two
    // scopes makes no blank line. Duplicates are compared after translation:
    // "photo_upload,status_update photo_upload" gives two lines, in the order first seen.
    auto flush = [&] {
        if (word.empty()) return;
        std::string line = word;
        for (const auto& [name, text] : known)
            if (word == name) line = text;
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
        word.clear();
    };
    for (char c : scope) {
        if (c == ',' || c == ' ') flush();
        else word += c;
    }
    // The last word has no separator after it, so it is added here.
    flush();
    if (lines.empty()) lines.push_back("以你的帐号发布内容（文字和图片）");
    return lines;
}

// The authorization page as a phone shows it, for a web view 300 points wide: the network's bar,
// the app and what it asks for, the account and password, one grant button and a deny button.
// The page's own rules style the form controls as the page engine draws them (.web-field,
// .web-button) and as a browser does (input).
std::string authorizeHTML(const NetworkInfo& info, const std::string& hidden, const std::string& scope) {
    // Copied into std::string so that the literals below can be joined to them with "+". `hidden`
    // is inserted as it stands and must arrive escaped, while the scope lines are escaped here
    // because an unknown scope is the request's own text.
    const std::string c = info.colour, name = info.name, base = info.authorizePath;
    std::string scopes;
    for (const std::string& line : scopeLines(scope)) scopes += "<li>" + escapeHTML(line) + "</li>";
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
           "<title>" + name + "授权</title><style>"
           "html,body{background-color:#F0F1F4}body{margin:0;font-family:sans-serif;color:#222222}"
           ".bar{background-color:" + c + ";color:#FFFFFF;font-size:18px;font-weight:bold;text-align:center;padding:11px 0}"
           ".card{background-color:#FFFFFF;margin:10px 10px 0 10px;padding:12px 14px;border-radius:8px}"
           ".app{font-size:19px;font-weight:bold;margin:0}"
           ".ask{font-size:14px;color:#555555;margin:4px 0 6px 0}"
           "ul{margin:0;padding-left:18px;font-size:14px;color:#333333}"
           "li{margin:2px 0}"
           ".name{display:block;font-size:13px;color:#555555;margin:8px 0 4px 0}"
           ".card .web-field,.card input{display:block;width:auto;height:20px;padding:7px 8px;font-size:16px;color:#222222;"
           "background-color:#FFFFFF;border:1px solid #C4C7CC;border-radius:5px}"
           ".grant .web-button,.grant input[type=submit]{display:block;text-align:center;margin:14px 0 0 0;padding:10px 0;"
           "font-size:17px;font-weight:bold;color:#FFFFFF;background-color:" + c + ";border:1px solid " + c + ";border-radius:6px}"
           ".deny{margin-top:10px}.deny .web-button,.deny input[type=submit]{display:block;text-align:center;padding:9px 0;"
           "font-size:16px;color:#444444;background-color:#FFFFFF;border:1px solid #C4C7CC;border-radius:6px}"
           ".note{font-size:12px;color:#767676;margin:10px 14px}"
           "</style></head><body>"
           "<div class=\"bar\">" + name + "</div>"
           "<div class=\"card\"><p class=\"app\">晴屿</p><p class=\"ask\">申请使用你的" + name + "帐号：</p><ul>" + scopes + "</ul></div>"
           "<div class=\"card\"><form class=\"grant\" method=\"post\" action=\"" + base + "/grant\">" + hidden +
           "<span class=\"name\">帐号</span><input type=\"text\" name=\"userId\" value=\"demo\">"
           "<span class=\"name\">密码</span><input type=\"password\" name=\"password\" value=\"\">"
           "<input type=\"submit\" value=\"授权\"></form>"
           "<form class=\"deny\" method=\"post\" action=\"" + base + "/deny\">" + hidden +
           "<input type=\"submit\" value=\"拒绝\"></form></div>"
           "<p class=\"note\">授权后晴屿可用你的帐号发布内容，你可随时在" + name + "的帐号设置中取消。</p>"
           "</body></html>";
}

} // namespace

SocialStandIns::SocialStandIns(std::function<double()> clock) : m_clock(std::move(clock)) {}

// The handlers capture `this`, so this object must outlive the server's use of them. They copy
// `network` and `grant`, because the loop variables are gone by the time a request arrives. Each
// authorization path and its grant and deny paths answer both GET and POST.
void SocialStandIns::install(httplib::Server& server) {
    for (const std::string network : {"sina", "tencent", "renren"}) {
        const std::string path = infoFor(network)->authorizePath;
        auto show = [this, network](const httplib::Request& req, httplib::Response& res) { authorizePage(req, res, network); };
        server.Get(path, show);
        server.Post(path, show);
        for (const bool grant : {true, false}) {
            auto act = [this, network, grant](const httplib::Request& req, httplib::Response& res) { decide(req, res, network, grant); };
            server.Get(path + (grant ? "/grant" : "/deny"), act);
            server.Post(path + (grant ? "/grant" : "/deny"), act);
        }
    }
    auto landing = [](const httplib::Request&, httplib::Response& res) { page(res, 200, "晴屿", "<p>授权已完成，可以关闭本页。</p>"); };
    server.Get("/social/sina/callback", landing);
    server.Get("/social/tencent/callback", landing);
    server.Get("/social/renren/widget/callback.html", landing);
    server.Post("/social/sina/oauth2/access_token", [this](const httplib::Request& req, httplib::Response& res) { sinaToken(req, res); });
    // The group captures the part after the version, so matches[1] is for example
    // "statuses/upload.json". post compares that text to decide whether a picture is required, and
    // repeats it in sina's error replies.
    server.Post(R"(/social/sina/2/(statuses/update\.json|statuses/upload\.json))",
                [this](const httplib::Request& req, httplib::Response& res) { post(req, res, "sina", req.matches[1]); });
    server.Post(R"(/social/tencent/api/(t/add|t/add_pic))",
                [this](const httplib::Request& req, httplib::Response& res) { post(req, res, "tencent", req.matches[1]); });
    server.Post("/social/renren/api/restserver.do", [this](const httplib::Request& req, httplib::Response& res) { renrenApi(req, res); });
}

// Shows the page only for the network's own app key and an http or https redirect address. A
// refusal is shown as a page here and not sent as a redirect, since the address to return to is
// not accepted at that point.
void SocialStandIns::authorizePage(const httplib::Request& req, httplib::Response& res, const std::string& network) {
    const NetworkInfo* info = infoFor(network);
    const std::string clientId = field(req, "client_id"), redirect = field(req, "redirect_uri");
    if (clientId != appKeyFor(network)) {
        page(res, 400, info->name, "<p>应用不存在（client_id 无效）。</p>");
        return;
    }
    if (!httpAddress(redirect)) {
        page(res, 400, info->name, "<p>回调地址无效。</p>");
        return;
    }
    // These values travel through the page as hidden inputs, in both the grant and the deny form,
    // because nothing is stored between showing the page and deciding. Values come from the
    // request, so they are escaped; the names are fixed.
    const std::vector<std::pair<std::string, std::string>> carried{
        {"client_id", clientId}, {"redirect_uri", redirect}, {"state", field(req, "state")}, {"scope", field(req, "scope")}};
    std::string hidden;
    for (const auto& [k, v] : carried)
        if (!v.empty()) hidden += "<input type=\"hidden\" name=\"" + k + "\" value=\"" + escapeHTML(v) + "\">";
    res.status = 200;
    res.set_content(authorizeHTML(*info, hidden, field(req, "scope")), "text/html; charset=utf-8");
}

// Takes m_mutex itself, so it must not be called with the lock held: std::mutex is not recursive.
// sinaToken, which already holds it, goes to keepToken directly. The lifetime is added to
// m_clock's time, and the empty last member is filled in by keepToken.
std::string SocialStandIns::issueToken(const std::string& network, const std::string& uid, double lifetime) {
    std::string token = network == "renren" ? "300000|6." + randomHex(24) + "|" + randomHex(16) : "2.00" + randomHex(30);
    std::lock_guard<std::mutex> lock(m_mutex);
    keepToken(token, Token{network, uid, m_clock() + lifetime, {}});
    return token;
}

void SocialStandIns::decide(const httplib::Request& req, httplib::Response& res, const std::string& network, bool grant) {
    const std::string clientId = field(req, "client_id"), redirect = field(req, "redirect_uri"), state = field(req, "state");
    // The checks are repeated because this path can be requested without the page. A "#" is
    // refused as well, since the outcome is appended to the address: after an existing fragment, a
    // query would become part of that fragment.
    if (clientId != appKeyFor(network) || !httpAddress(redirect) || redirect.find('#') != std::string::npos) {
        page(res, 400, infoFor(network)->name, "<p>请求无效。</p>");
        return;
    }
    std::vector<std::pair<std::string, std::string>> out;
    if (!grant) {
        // A denial takes the same way back as a grant, so it too lands in the fragment or the
        // query according to the network.
        out = {{"error", "access_denied"}, {"error_code", "21330"}, {"state", state}};
    } else if (network == "sina") {
        const std::string code = randomHex(32);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The code is stored with the redirect address it was issued for, and sinaToken
            // demands the same address again. It is valid until 600 past the current clock value.
            keepCode(code, Code{clientId, redirect, m_clock() + 600, {}});
        }
        out = {{"code", code}, {"state", state}};
    } else if (network == "tencent") {
        // The lifetime stored with the token and the "expires_in" told to the client are written
        // separately; change both together, here and in the renren branch.
        out = {{"access_token", issueToken(network, "", 604800)}, {"expires_in", "604800"}, {"openid", "0A1B2C3D4E5F"},
               {"openkey", randomHex(32)}, {"name", "qingyu_demo"}, {"refresh_token", randomHex(32)}, {"state", state}};
    } else {
        out = {{"access_token", issueToken(network, "880001", 2592000)}, {"expires_in", "2592000"}, {"state", state}};
    }
    const bool fragment = infoFor(network)->fragment;
    // With a query outcome the separator depends on the address: "cb" becomes "cb?code=..." and
    // "cb?k=1" becomes "cb?k=1&code=...". With a fragment outcome it is "cb#access_token=...", and
    // a query already in the address stays in front.
    std::string location = redirect;
    if (fragment) location += "#" + encode(out);
    else location += std::string(redirect.find('?') == std::string::npos ? "?" : "&") + encode(out);
    res.status = 302;
    res.set_header("Location", location);
    res.set_content("", "text/plain");
}

void SocialStandIns::sinaToken(const httplib::Request& req, httplib::Response& res) {
    const std::string code = field(req, "code");
    // Held from the lookup to the erase, so two simultaneous exchanges of one code cannot both
    // succeed.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted before the checks, so tokenExchanges includes failed attempts.
    ++m_exchanges;
    auto it = m_codes.find(code);
    // Worked out in full before the erase below, because it reads the entry. The test against
    // end() must stay ahead of the two that use `it`.
    const bool ok = field(req, "client_id") == kSinaAppKey && field(req, "client_secret") == kSinaAppSecret &&
                    field(req, "grant_type") == "authorization_code" && it != m_codes.end() &&
                    it->second.redirect == field(req, "redirect_uri") && m_clock() < it->second.expires;
    if (it != m_codes.end()) { // single use, also when the exchange fails
        // The order entry goes first, as its iterator is stored in the map entry that the next
        // line destroys.
        m_codeOrder.erase(it->second.order);
        m_codes.erase(it);
    }
    if (!ok) {
        json(res, 400, {{"error", "invalid_grant"}, {"error_code", 21325}, {"request", "/oauth2/access_token"}});
        return;
    }
    const std::string token = "2.00" + randomHex(30);
    keepToken(token, Token{"sina", "1900000001", m_clock() + 86400, {}});
    json(res, 200, {{"access_token", token}, {"expires_in", 86400}, {"remind_in", "86400"}, {"uid", "1900000001"}});
}

// A token counts only for the network it was issued to. It is already invalid at the very moment
// of expiry: with expires at 100, it holds at 99.9 and not at 100. dropExpired draws the line at
// the same point.
bool SocialStandIns::tokenValid(const std::string& token, const std::string& network) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tokens.find(token);
    return it != m_tokens.end() && it->second.network == network && m_clock() < it->second.expires;
}

// Uses up one failure of the oldest fault queued for this network and returns its kind, or "" when
// none is queued. A fault with a count of 2 answers two calls and is then removed. Faults of other
// networks are passed over and keep their place.
std::string SocialStandIns::takeFault(const std::string& network) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->network != network) continue;
        // Copied before the erase, which destroys the entry; the return straight after it keeps
        // the loop from advancing an invalid iterator.
        std::string kind = it->kind;
        if (--it->remaining <= 0) m_faults.erase(it);
        return kind;
    }
    return "";
}

void SocialStandIns::post(const httplib::Request& req, httplib::Response& res, const std::string& network,
                          const std::string& endpoint) {
    // The queued fault is taken before the token is looked at, so it is used up even by a request
    // whose token is invalid. A token that is unknown, expired or of another network ends in the
    // same reply as an "expired" fault.
    std::string fault = takeFault(network);
    if (fault.empty() && !tokenValid(field(req, "access_token"), network)) fault = "expired";
    const bool sina = network == "sina";
    if (fault == "badrequest") {
        page(res, 400, "400", "<p>Bad Request</p>");
        return;
    }
    if (fault == "expired") {
        // The two networks report errors differently: sina uses an HTTP error status, while
        // tencent answers 200 and puts the failure in "ret" and "errcode". The error replies below
        // follow the same split.
        if (sina) json(res, 401, {{"error", "expired_token"}, {"error_code", 21327}, {"request", "/2/" + endpoint}});
        else json(res, 200, {{"ret", 3}, {"errcode", 37}, {"msg", "access token expired"}, {"data", nullptr}});
        return;
    }
    if (fault == "ratelimit") {
        if (sina) json(res, 400, {{"error", "out of rate limit"}, {"error_code", 20016}, {"request", "/2/" + endpoint}});
        else json(res, 200, {{"ret", 4}, {"errcode", 10}, {"msg", "发表太快"}, {"data", nullptr}});
        return;
    }
    if (fault == "duplicate") {
        if (sina) json(res, 400, {{"error", "repeat content!"}, {"error_code", 20019}, {"request", "/2/" + endpoint}});
        else json(res, 200, {{"ret", 4}, {"errcode", 13}, {"msg", "重复发表"}, {"data", nullptr}});
        return;
    }
    const std::string text = field(req, sina ? "status" : "content");
    SocialPost p{network, endpoint, text, "", ""};
    const char* picField = sina || network == "tencent" ? "pic" : "upload";
    if (req.has_file(picField)) {
        const auto f = req.get_file_value(picField);
        p.picture = f.content;
        p.pictureType = f.content_type;
    }
    // Text is required at both endpoints of a network, a picture only at the upload ones. A
    // picture sent to a text endpoint is still recorded.
    if (text.empty() || ((endpoint == "statuses/upload.json" || endpoint == "t/add_pic") && p.picture.empty())) {
        if (sina) json(res, 400, {{"error", "content is null!"}, {"error_code", 20008}, {"request", "/2/" + endpoint}});
        else json(res, 200, {{"ret", 1}, {"errcode", 0}, {"msg", "参数错误"}, {"data", nullptr}});
        return;
    }
    const std::string id = randomHex(16);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // `p` is given away here; the reply below uses `text`, which is a separate copy.
        keepPost(std::move(p));
    }
    if (sina) json(res, 200, {{"id", id}, {"text", text}, {"created_at", "now"}});
    else json(res, 200, {{"ret", 0}, {"errcode", 0}, {"msg", "ok"}, {"data", {{"id", id}, {"time", static_cast<long long>(m_clock())}}}});
}

void SocialStandIns::renrenApi(const httplib::Request& req, httplib::Response& res) {
    const std::string method = field(req, "method");
    const bool isPost = method == "status.set" || method == "photos.upload";
    // Only the posting methods use up a fault, so a users.getLoggedInUser call in between does not
    // spend one meant for the next post.
    std::string fault = isPost ? takeFault("renren") : "";
    // The token is checked before the method name, so an unknown method with an invalid token gets
    // 450, not the error 3 further down.
    if (fault.empty() && !tokenValid(field(req, "access_token"), "renren")) fault = "expired";
    if (fault == "badrequest") {
        page(res, 400, "400", "<p>Bad Request</p>");
        return;
    }
    if (fault == "expired") {
        json(res, 200, {{"error_code", 450}, {"error_msg", "Session key expired"}});
        return;
    }
    if (!fault.empty()) {
        // For the remaining kinds the fault's text is read as a number and passed on as the error
        // code when it lies in 20100 to 20105: "20103" replies 20103, while "20200" replies 10.
        // The text itself appears in the message either way.
        const int code = intValue(fault);
        json(res, 200, {{"error_code", code >= 20100 && code <= 20105 ? code : 10}, {"error_msg", "操作失败（" + fault + "）"}});
        return;
    }
    if (method == "users.getLoggedInUser") {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looked up anew because tokenValid released the lock: another request may have dropped
        // the token since, and then the uid is empty.
        const auto it = m_tokens.find(field(req, "access_token"));
        json(res, 200, {{"uid", it == m_tokens.end() ? std::string() : it->second.uid}});
        return;
    }
    if (!isPost) {
        json(res, 200, {{"error_code", 3}, {"error_msg", "No method specified"}});
        return;
    }
    SocialPost p{"renren", method, field(req, method == "status.set" ? "status" : "caption"), "", ""};
    if (req.has_file("upload")) {
        p.picture = req.get_file_value("upload").content;
        p.pictureType = req.get_file_value("upload").content_type;
    }
    // A status needs text; a photo needs its picture, but its caption may be empty.
    if ((method == "status.set" && p.text.empty()) || (method == "photos.upload" && p.picture.empty())) {
        json(res, 200, {{"error_code", 100}, {"error_msg", "参数错误"}});
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        keepPost(std::move(p));
    }
    if (method == "status.set") json(res, 200, {{"result", 1}});
    else json(res, 200, {{"pid", randomHex(8)}, {"aid", "1"}, {"caption", p.text}});
}

// Drops from the oldest end: what has expired, and what is beyond the cap (room for one more).
template <class Map> void SocialStandIns::dropExpired(Map& map, std::list<std::string>& order, std::size_t cap) {
    const double now = m_clock();
    // Stops at the first entry that is live while the map is below the cap. With a cap of 3 and
    // three live entries, the front goes, the size falls to 2 and the loop ends. Tokens of
    // different lifetimes share one order, so an expired one can remain behind a longer-lived one;
    // that is why tokenValid checks the expiry itself.
    while (!order.empty()) {
        auto entry = map.find(order.front());
        // The end() test comes first because the next one reads the entry. A key that has no map
        // entry is simply taken off the order.
        const bool gone = entry == map.end() || entry->second.expires <= now || map.size() >= cap;
        if (!gone) break;
        if (entry != map.end()) map.erase(entry);
        order.pop_front();
    }
}

// The caller holds m_mutex. Room is made before the new token is added, so the map stays within
// kMaxTokens and the newcomer is never the one dropped.
void SocialStandIns::keepToken(const std::string& token, Token info) {
    dropExpired(m_tokens, m_tokenOrder, kMaxTokens);
    m_tokenOrder.push_back(token);
    // Points at the element just pushed; a list iterator stays valid until that element itself is
    // erased.
    info.order = std::prev(m_tokenOrder.end());
    m_tokens[token] = std::move(info);
}

// Works as keepToken does, with the caller holding m_mutex. sinaToken uses the stored position to
// take a used code out of the order without searching the list.
void SocialStandIns::keepCode(const std::string& code, Code info) {
    dropExpired(m_codes, m_codeOrder, kMaxCodes);
    m_codeOrder.push_back(code);
    info.order = std::prev(m_codeOrder.end());
    m_codes[code] = std::move(info);
}

void SocialStandIns::keepPost(SocialPost post) {
    const auto bytes = [](const SocialPost& p) { return p.text.size() + p.picture.size(); };
    // Measured before the move, which may leave the post's strings empty.
    m_postBytes += bytes(post);
    m_posts.push_back(std::move(post));
    // The oldest posts go until both the count and the byte total fit, but the newest always
    // stays, even when it alone exceeds kMaxPostBytes. If the byte cap were 100, a post of 30 on
    // top of 90 would make 120, and dropping a front post of 40 would bring it to 80.
    while (m_posts.size() > 1 && (m_posts.size() > kMaxPosts || m_postBytes > kMaxPostBytes)) {
        m_postBytes -= bytes(m_posts.front());
        m_posts.pop_front();
    }
}

// Returns copies, pictures included, so the caller can read them without the lock.
std::vector<SocialPost> SocialStandIns::posts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_posts.begin(), m_posts.end()};
}

// The maps and their order lists are emptied under one lock, since each entry holds a position in
// its list. Tokens already handed out stop working, and queued faults are forgotten.
void SocialStandIns::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posts.clear();
    m_postBytes = 0;
    m_tokens.clear();
    m_codes.clear();
    m_tokenOrder.clear();
    m_codeOrder.clear();
    m_faults.clear();
    m_exchanges = 0;
}

// Adds to the queue without replacing earlier faults, so different kinds for one network are
// served in the order given. A count of zero or less still causes one failure, because takeFault
// lowers the count only after finding the entry.
void SocialStandIns::failNextPosts(const std::string& network, const std::string& kind, int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back({network, kind, count});
}

// Moves each token's expiry into the past but keeps the entries, which dropExpired removes later.
// Codes not yet exchanged are unaffected.
void SocialStandIns::expireTokens() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [t, info] : m_tokens) info.expires = m_clock() - 1;
}

int SocialStandIns::tokenExchanges() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exchanges;
}

// Returns false for an unknown action, so the caller can try it elsewhere. `reply` is written only
// for "posts", which lists the size and type of each picture but not its bytes.
bool SocialStandIns::handleControl(const std::string& action, const httplib::Request& req, Json* reply) {
    if (action == "posts") {
        Json list = Json::array();
        for (const auto& p : posts())
            list.push_back({{"network", p.network}, {"endpoint", p.endpoint}, {"text", p.text},
                            {"pictureBytes", p.picture.size()}, {"pictureType", p.pictureType}});
        (*reply)["posts"] = list;
        return true;
    }
    if (action == "socialfail") {
        // A missing count means 1, and a given one is raised to at least 1, so "0" also causes one
        // failure.
        const int count = req.has_param("count") ? std::max(1, intValue(req.get_param_value("count"))) : 1;
        failNextPosts(field(req, "network"), field(req, "kind"), count);
        return true;
    }
    if (action == "socialclear") {
        clear();
        return true;
    }
    return false;
}
