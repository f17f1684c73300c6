#pragma once
// What the web view's parts share: its limits, codes and small helpers.
#include "CGGeometry.h"
#include "NSString.h"
#include "NSURLConnection.h"
#include "WebPageProcess.h"
#include "WebPageLimits.h"
#include "WebPageProtocol.h"
#include "WebURL.h"

#include <string>
#include <vector>

namespace UIWebViewParts {

// The platform's codes for a local file that is missing or may not be read.
constexpr int kFileDoesNotExist = -1100;
constexpr int kNoPermissionsToReadFile = -1102;

// A page (or one of its scripts or style sheets) bigger than this is cut: the view is for
// pages, not downloads.
inline size_t maxPage() { return WebPageLimits::shared().pageBytes; }

// What a request that runs the page's scripts may take of the page process's time: its
// scripts' own limit on top of a layout's budget.
constexpr double kScriptBudget = WebPageProcess::kBudget + WebPageBounds::kScriptSeconds;
// How long the main thread waits for an evaluation, in real time, whatever the page or its
// process does: past it the answer is "" and the client goes on (the request keeps its
// budget in the page process).
constexpr double kEvalWait = 0.5;

// Failures of the network in the client's language; the web view's own errors already are.
inline NSError inClientLanguage(const NSError& e) {
    if (e.domain != NSURLErrorDomain) return e;
    const char* text = nullptr;
    switch (e.code) {
    case NSURLErrorTimedOut: text = "连接超时，请稍后再试"; break;
    case NSURLErrorCannotFindHost: text = "找不到服务器"; break;
    case NSURLErrorCannotConnectToHost: text = "无法连接服务器，请检查网络连接"; break;
    case NSURLErrorNetworkConnectionLost: text = "网络连接已中断"; break;
    case NSURLErrorBadServerResponse: text = "服务器的回应无效"; break;
    case NSURLErrorBadURL: text = "网址无效"; break;
    case NSURLErrorUnknown: text = "无法载入网页"; break;
    default: break;
    }
    if (!text) return e;
    NSError out = e;
    out.description = text;
    return out;
}

// Set-Cookie values that arrived as one header (joined with ", "): a part starts a new
// cookie when its text before the first ";" holds a "=" (an Expires date's comma does not).
inline std::vector<std::string> splitSetCookie(const std::string& joined) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= joined.size()) {
        size_t comma = joined.find(',', from);
        std::string part = joined.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        std::string head = part.substr(0, part.find(';'));
        if (out.empty() || head.find('=') != std::string::npos) out.push_back(part);
        else out.back() += "," + part;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    for (auto& c : out) {
        size_t a = c.find_first_not_of(' ');
        c = a == std::string::npos ? std::string() : c.substr(a);
    }
    std::erase_if(out, [](const std::string& c) { return c.empty(); });
    return out;
}

inline std::string extensionOf(const std::string& path) {
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    for (auto& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

inline bool isImageType(const std::string& ext) { return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif"; }

// What decides which page process serves a page: pages of one origin share one in turn.
inline std::string originOf(const std::string& url) {
    const std::string scheme = WebSchemeOf(url);
    if (scheme != "http" && scheme != "https") return scheme + ":";
    size_t from = url.find("//");
    from = from == std::string::npos ? scheme.size() + 1 : from + 2;
    size_t to = url.find_first_of("/?#", from);
    return scheme + "://" + lowercaseString(url.substr(from, to == std::string::npos ? std::string::npos : to - from));
}

// Whether `outer` holds `inner` (to half a point: paintings are whole pixels).
inline bool contains(CGRect outer, CGRect inner) {
    return inner.origin.x >= outer.origin.x - 0.5 && inner.origin.y >= outer.origin.y - 0.5 &&
           CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) + 0.5 && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer) + 0.5;
}

inline CGRect rectFrom(const WebPageRect& r) { return CGRectMake(r.x, r.y, r.width, r.height); }

} // namespace UIWebViewParts
