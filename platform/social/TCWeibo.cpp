/*
 * Keeps one login and posts text and picture tweets with it. The authorization view's token text
 * goes through takeLogin into m_login and the keychain, and the constructor and openid() load it
 * from there, so several clients share a login through the stored item. Posts use m_login as it
 * stands in memory; only openid() reloads it and checks its expiry. Replies come back through
 * social::sendForJson, and one that refuses the token clears both copies by logOut.
 */
#include "TCWeibo.h"

#include "NSLog.h"
#include "NSString.h"
#include "RunLoop.h"

#include <cmath>

const char* const TCWeiboErrorDomain = "TCWBErrorDomain";
const char* const TCWeiboErrorCodeKey = "TCWBErrorCodeKey";

namespace {
// "ret" 3 is the network's authorization failure; these codes say the token is no longer good.
bool isTokenError(const Json& reply) {
    // Missing entries read as 0, which neither test accepts, so an unrelated failure keeps the
    // login. "ret" 3 with "errcode" 36 passes; "ret" 3 with 42, or "ret" 1 with 36, does not.
    const int code = social::jsonInt(reply, "errcode", 0);
    return social::jsonInt(reply, "ret", 0) == 3 && code >= 36 && code <= 41;
}
std::string number(double v) {
    // Fixed notation with six decimals avoids exponents: 116.4 becomes "116.400000" and 0.00001
    // becomes "0.000010".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}
} // namespace

TCWeibo::TCWeibo(std::string appKey, std::string appSecret, std::string redirectURI)
    : m_appKey(std::move(appKey)), m_appSecret(std::move(appSecret)), m_redirectURI(std::move(redirectURI)) {
    // Makes a stored login usable at once; its expiry is not looked at here.
    load();
}

TCWeibo::~TCWeibo() = default;

void TCWeibo::load() {
    const Json item = social::readLogin(kKeychainAccount);
    // The whole login is replaced, so one that was deleted elsewhere disappears here too. A
    // missing "expires" reads as 0 and counts as long past.
    m_login = {};
    m_login.accessToken = social::jsonString(item, "access_token");
    m_login.openid = social::jsonString(item, "openid");
    m_login.openkey = social::jsonString(item, "openkey");
    m_login.name = social::jsonString(item, "name");
    m_login.refreshToken = social::jsonString(item, "refresh_token");
    m_login.expires = social::jsonDouble(item, "expires", 0);
}

std::string TCWeibo::openid() {
    load(); // another screen's client may have logged in or out since
    if (m_login.openid.empty() || m_login.accessToken.empty()) return "";
    // Both sides are seconds since 1970. A login whose lifetime was 0 is already expired here,
    // because equality counts.
    if (NSDate::date().timeIntervalSince1970() >= m_login.expires) {
        NSLog("TCWeibo: the login has expired");
        // Deletes the stored item as well, so other clients lose the expired login at their next
        // load.
        logOut();
        return "";
    }
    return m_login.openid;
}

void TCWeibo::setLoginHandlers(std::function<void()> onSuccess, std::function<void(const NSError&)> onFailure) {
    // The handlers stay set after a login ends and serve the next one; empty functions remove
    // them.
    m_onLoginSuccess = std::move(onSuccess);
    m_onLoginFailure = std::move(onFailure);
}

bool TCWeibo::takeLogin(const std::string& tokenText) {
    const auto p = social::parseQuery(tokenText);
    auto value = [&](const char* k) { auto it = p.find(k); return it == p.end() ? std::string() : it->second; };
    // Checked before anything is assigned, so a reply lacking either value leaves the earlier
    // login untouched.
    if (value("access_token").empty() || value("openid").empty()) return false;
    m_login.accessToken = value("access_token");
    m_login.openid = value("openid");
    m_login.openkey = value("openkey");
    m_login.name = value("name");
    m_login.refreshToken = value("refresh_token");
    // The reply gives a duration, but a point in time is kept so that it still holds after a
    // relaunch: 7200 received at 1000000 is stored as 1007200.
    m_login.expires = NSDate::date().timeIntervalSince1970() + social::tokenLifetime(value("expires_in"));
    Json item{{"access_token", m_login.accessToken}, {"openid", m_login.openid}, {"expires", m_login.expires}};
    // Optional values are stored only when present; load() reads a missing entry as an empty text,
    // so the result is the same.
    if (!m_login.openkey.empty()) item["openkey"] = m_login.openkey;
    if (!m_login.name.empty()) item["name"] = m_login.name;
    if (!m_login.refreshToken.empty()) item["refresh_token"] = m_login.refreshToken;
    social::writeLogin(kKeychainAccount, item);
    return true;
}

void TCWeibo::logOut() {
    // Both copies must go: with only the memory cleared, the next load() would bring the login
    // back. No handler is called.
    m_login = {};
    social::deleteLogin(kKeychainAccount);
}

void TCWeibo::authorize_didSucceedWithAccessToken(UIView*, const std::string& tokenText) {
    // A handler may drop the last reference to this client; this one keeps the object alive until
    // the method returns.
    auto keep = selfRef<TCWeibo>();
    if (takeLogin(tokenText)) {
        NSLog("TCWeibo: logged in");
        if (m_onLoginSuccess) m_onLoginSuccess();
        return;
    }
    // The authorization came back but takeLogin found no token or no openid in it, so the caller
    // hears of a failure.
    NSError e{TCWeiboErrorDomain, 101, "no token in the authorization reply"};
    if (m_onLoginFailure) m_onLoginFailure(e);
}

void TCWeibo::authorize_didFailuredWithError(UIView*, const NSError& error) {
    auto keep = selfRef<TCWeibo>();
    NSLog("TCWeibo: login failed (%s %d)", error.domain.c_str(), error.code);
    if (m_onLoginFailure) m_onLoginFailure(error);
}

social::Params TCWeibo::common(const std::string& format, const std::string& content, const std::string& clientIP,
                               const std::optional<double>& lon, const std::optional<double>& lat,
                               const Json& reserved) const {
    social::Params p{{"format", format},          {"content", content},        {"clientip", clientIP},
                     {"oauth_consumer_key", m_appKey}, {"access_token", m_login.accessToken}, {"openid", m_login.openid},
                     {"oauth_version", "2.a"},   {"scope", "all"}};
    // An absent coordinate is left out instead of sent as 0, which would be a real position.
    if (lon) p["longitude"] = number(*lon);
    if (lat) p["latitude"] = number(*lat);
    // Applied last, so a reserved entry replaces a parameter of the same name set above. Texts go
    // in without quotes, other values as JSON text: 5 becomes "5" and true becomes "true".
    if (reserved.is_object())
        for (const auto& [k, v] : reserved.items()) p[k] = v.is_string() ? v.get<std::string>() : JSONWrite(v);
    return p;
}

void TCWeibo::postTextTweetWithFormat_content_clientIP_longitude_latitude_parReserved_delegate_onSucess_onFailure(
    const std::string& format, const std::string& content, const std::string& clientIP, const std::optional<double>& longitude,
    const std::optional<double>& latitude, const Json& reserved, Success onSuccess, Failure onFailure) {
    // The parameters are built now from the login in memory, so a logOut before the reply does not
    // change the request under way.
    send(social::formRequest(m_endpoints.textPostURL, common(format, content, clientIP, longitude, latitude, reserved)),
         std::move(onSuccess), std::move(onFailure));
}

void TCWeibo::postPictureTweetWithFormat_content_clientIP_pic_compatibleFlag_longitude_latitude_parReserved_delegate_onSucess_onFailure(
    const std::string& format, const std::string& content, const std::string& clientIP, const std::string& jpegBytes,
    const std::string& compatibleFlag, const std::optional<double>& longitude, const std::optional<double>& latitude,
    const Json& reserved, Success onSuccess, Failure onFailure) {
    std::vector<social::Part> parts;
    // An empty file name and content type make these plain form fields in the multipart body.
    for (const auto& [k, v] : common(format, content, clientIP, longitude, latitude, reserved)) parts.push_back({k, v, "", ""});
    parts.push_back({"compatibleflag", compatibleFlag, "", ""});
    // The file name turns this part into a file. The type is fixed and the bytes are not examined,
    // so the caller must pass JPEG data.
    parts.push_back({"pic", jpegBytes, "pic.jpg", "image/jpeg"});
    send(social::multipartRequest(m_endpoints.picturePostURL, parts), std::move(onSuccess), std::move(onFailure));
}

void TCWeibo::send(const NSURLRequest& request, Success onSuccess, Failure onFailure) {
    // A 2xx status is not enough: "ret" must be 0, and a reply without it reads as -1 and goes to
    // the failure path.
    social::sendForJson(
        m_connections, selfRef<TCWeibo>(), "TCWeibo", request,
        [](const Json& reply) { return social::jsonInt(reply, "ret", -1) == 0; },
        [](TCWeibo& self, const NSHTTPURLResponse& response, const std::optional<Json>& parsed,
           const std::optional<NSError>& failure) {
            // The HTTP status is only the starting value; a connection failure replaces it
            // entirely, and a JSON object supplies the network's own code.
            NSError e{TCWeiboErrorDomain, response.statusCode, "HTTP " + std::to_string(response.statusCode)};
            if (failure) e = *failure;
            else if (parsed && parsed->is_object()) {
                // "errcode" comes first, then "ret", then -1: {"ret": 1} alone gives code 1.
                e.code = social::jsonInt(*parsed, "errcode", social::jsonInt(*parsed, "ret", -1));
                if (!social::jsonString(*parsed, "msg").empty()) e.description = social::jsonString(*parsed, "msg");
                // Runs before sendForJson calls onFailure, so the failure handler already finds
                // the client logged out and can start a new login.
                if (isTokenError(*parsed)) self.logOut();
            }
            return e;
        },
        std::move(onSuccess), std::move(onFailure));
}
