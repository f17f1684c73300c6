#pragma once
// A URL request (address, method, body, header fields, time-out), the HTTP response and the
// error value that URL connections report.
#include <map>
#include <string>

// Errors of URL loading (the platform's NSURLErrorDomain codes).
extern const char* const NSURLErrorDomain;
enum NSURLErrorCode {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorDataLengthExceedsMaximum = -1103,
};

struct NSError {
    std::string domain;
    int code = 0;
    std::string description;
    const std::string& localizedDescription() const { return description; }
};

// There is no local HTTP cache, so every policy loads from the origin; the value is kept
// because callers state it.
enum NSURLRequestCachePolicy {
    NSURLRequestUseProtocolCachePolicy = 0,
    NSURLRequestReloadIgnoringLocalCacheData = 1,
};

// Header names compare without regard to case, as HTTP does.
struct NSCaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using NSHTTPHeaders = std::map<std::string, std::string, NSCaseInsensitiveLess>;

class NSURLRequest {
public:
    static constexpr double kDefaultTimeoutInterval = 60.0;

    NSURLRequest() = default;
    explicit NSURLRequest(std::string url) : m_url(std::move(url)) {}
    static NSURLRequest requestWithURL(const std::string& url) { return NSURLRequest(url); }
    static NSURLRequest requestWithURL_cachePolicy_timeoutInterval(const std::string& url,
                                                                   NSURLRequestCachePolicy policy, double timeout) {
        NSURLRequest r(url);
        r.setCachePolicy(policy);
        r.setTimeoutInterval(timeout);
        return r;
    }

    const std::string& URL() const { return m_url; }
    void setURL(const std::string& url) { m_url = url; }
    // "GET" (the default) or "POST".
    const std::string& HTTPMethod() const { return m_method; }
    void setHTTPMethod(const std::string& method) { m_method = method; }
    const std::string& HTTPBody() const { return m_body; }
    void setHTTPBody(const std::string& bytes) { m_body = bytes; }
    const NSHTTPHeaders& allHTTPHeaderFields() const { return m_headers; }
    void setValue_forHTTPHeaderField(const std::string& value, const std::string& field) { m_headers[field] = value; }
    std::string valueForHTTPHeaderField(const std::string& field) const;
    // Seconds for the whole exchange; 0 or less means the default of 60.
    double timeoutInterval() const { return m_timeout; }
    void setTimeoutInterval(double seconds) { m_timeout = seconds > 0 ? seconds : kDefaultTimeoutInterval; }
    NSURLRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(NSURLRequestCachePolicy p) { m_cachePolicy = p; }

private:
    std::string m_url;
    std::string m_method = "GET";
    std::string m_body;
    NSHTTPHeaders m_headers;
    double m_timeout = kDefaultTimeoutInterval;
    NSURLRequestCachePolicy m_cachePolicy = NSURLRequestUseProtocolCachePolicy;
};

// The response to a request, after any redirects that were followed.
struct NSHTTPURLResponse {
    int statusCode = 0;
    std::string URL;           // the address that answered
    NSHTTPHeaders allHeaderFields;
    long long expectedContentLength = -1; // -1 when unknown
};
