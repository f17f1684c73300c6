/*
 * Keeps cookies in one vector, oldest set first, and picks those that fit an address by host and
 * path. A Set-Cookie value is parsed into a cookie and passed to setCookie, which applies the
 * limits; cookieHeaderForURL joins the matches into one header value. The methods that touch the
 * vector lock the mutex themselves, so none of them may be called with it held.
 */
#include "NSHTTPCookieStorage.h"

#include "NSString.h"

#include <algorithm>

Ref<NSHTTPCookieStorage> NSHTTPCookieStorage::sharedHTTPCookieStorage() {
    static Ref<NSHTTPCookieStorage> s = make<NSHTTPCookieStorage>();
    return s;
}

std::string NSHTTPCookieStorage::hostOf(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return lowercaseString(url.substr(0, url.find_first_of(":/")));
    std::string rest = url.substr(scheme + 3);
    // Cutting at the path first keeps an @ in a path or query from passing for user info. User
    // info goes before the port, as it may hold a colon: "u:p@Host:80" becomes "Host:80", then
    // "host".
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    return lowercaseString(rest.substr(0, rest.find(':')));
}

std::string NSHTTPCookieStorage::pathOf(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return "/";
    std::string rest = url.substr(scheme + 3);
    const auto slash = rest.find('/');
    if (slash == std::string::npos) return "/";
    // In "h/x/y?q" slash is 1 and the ? is at 5, so 4 characters give "/x/y". With no ? or #, the
    // count is huge and substr stops at the end.
    return rest.substr(slash, rest.find_first_of("?#", slash) - slash);
}

std::vector<NSHTTPCookie> NSHTTPCookieStorage::cookies() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cookies;
}

// The host must equal the stored domain exactly, so a cookie is found only if its domain has the
// lower-case form hostOf gives.
std::vector<NSHTTPCookie> NSHTTPCookieStorage::cookiesForURL(const std::string& url) const {
    const std::string host = hostOf(url), path = pathOf(url);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<NSHTTPCookie> out;
    for (const auto& c : m_cookies)
        if (c.domain == host && hasPrefix(path, c.path)) out.push_back(c);
    return out;
}

namespace {
bool hasControl(const std::string& s) {
    // Without the cast, bytes of UTF-8 text are negative where char is signed and would count as
    // below 0x20.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}
} // namespace

bool NSHTTPCookieStorage::setCookie(const NSHTTPCookie& cookie) {
    if (cookie.name.size() + cookie.value.size() + cookie.path.size() > kMaxCookieBytes) return false;
    for (const std::string* part : {&cookie.name, &cookie.value, &cookie.domain, &cookie.path})
        if (hasControl(*part)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Removing the old cookie first keeps a replacement from pushing out another one at a limit.
    std::erase_if(m_cookies, [&](const NSHTTPCookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    // The store is in the order the cookies were set: the oldest of the host, then of all, go.
    const auto ofHost = std::count_if(m_cookies.begin(), m_cookies.end(), [&](const NSHTTPCookie& c) { return c.domain == cookie.domain; });
    // At 50 for the host its oldest goes, leaving 49 before the push. The total has then dropped
    // too, so one call evicts at most one cookie.
    if (std::size_t(ofHost) >= kMaxPerHost)
        m_cookies.erase(std::find_if(m_cookies.begin(), m_cookies.end(), [&](const NSHTTPCookie& c) { return c.domain == cookie.domain; }));
    if (m_cookies.size() >= kMaxCookies) m_cookies.erase(m_cookies.begin());
    m_cookies.push_back(cookie);
    return true;
}

void NSHTTPCookieStorage::deleteCookie(const NSHTTPCookie& cookie) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Compares all four fields, so a copy with an outdated value removes nothing.
    std::erase(m_cookies, cookie);
}

void NSHTTPCookieStorage::deleteCookiesForHost(const std::string& urlOrHost) {
    const std::string host = hostOf(urlOrHost);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_cookies, [&](const NSHTTPCookie& c) { return c.domain == host; });
}

void NSHTTPCookieStorage::deleteAllCookies() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cookies.clear();
}

void NSHTTPCookieStorage::setCookiesFromResponseHeader(const std::string& header, const std::string& url) {
    const auto parts = componentsSeparatedByString(header, ";");
    if (parts.empty()) return;
    const std::string first = trim(parts[0]);
    // Splits at the first =, so "a=b=c" is name "a" with value "b=c".
    const auto eq = first.find('=');
    if (eq == std::string::npos || eq == 0) return;
    NSHTTPCookie c;
    c.name = first.substr(0, eq);
    c.value = first.substr(eq + 1);
    c.domain = hostOf(url);
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string a = trim(parts[i]);
        if (lowercaseString(a.substr(0, 5)) == "path=" && a.size() > 5) c.path = a.substr(5);
    }
    if (!c.domain.empty()) setCookie(c);
}

std::string NSHTTPCookieStorage::cookieHeaderForURL(const std::string& url) const {
    std::string out;
    for (const auto& c : cookiesForURL(url)) {
        if (!out.empty()) out += "; ";
        out += c.name + "=" + c.value;
    }
    return out;
}
