#pragma once
// The process's cookie store: cookies that pages set (Set-Cookie), sent back to their host.
// It keeps the bounds browsers keep: at most kMaxPerHost cookies a host and kMaxCookies in
// all (the oldest set goes first), none bigger than kMaxCookieBytes, and none holding a
// control character. Thread-safe.
#include "NSObject.h"
#include "NSURLRequest.h"

#include <mutex>
#include <string>
#include <vector>

struct NSHTTPCookie {
    std::string name, value, domain, path = "/";
    bool operator==(const NSHTTPCookie&) const = default;
};

class NSHTTPCookieStorage : public NSObject {
public:
    static constexpr std::size_t kMaxPerHost = 50;
    static constexpr std::size_t kMaxCookies = 3000;
    static constexpr std::size_t kMaxCookieBytes = 4096; // name, value and path together

    static Ref<NSHTTPCookieStorage> sharedHTTPCookieStorage();

    std::vector<NSHTTPCookie> cookies() const;
    // The cookies whose host is the address's host and whose path is a prefix of its path.
    std::vector<NSHTTPCookie> cookiesForURL(const std::string& url) const;
    // Replaces a cookie of the same name, domain and path (the new one is the newest); false,
    // nothing stored, for a cookie past the size bound or holding a control character.
    bool setCookie(const NSHTTPCookie& cookie);
    void deleteCookie(const NSHTTPCookie& cookie);
    // Every cookie of the host of the address (or of the bare host name).
    void deleteCookiesForHost(const std::string& urlOrHost);
    void deleteAllCookies();

    // The Set-Cookie headers of a response from the address (a header value holding one
    // cookie; attributes other than Path are ignored).
    void setCookiesFromResponseHeader(const std::string& setCookie, const std::string& url);
    // The Cookie header value for a request to the address ("" for none).
    std::string cookieHeaderForURL(const std::string& url) const;

    // The host (lower case) and path of an address.
    static std::string hostOf(const std::string& url);
    static std::string pathOf(const std::string& url);

private:
    mutable std::mutex m_mutex;
    std::vector<NSHTTPCookie> m_cookies;
};
