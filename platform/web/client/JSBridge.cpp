/*
 * Passes events both ways between native code and a web page by running short scripts in the page
 * and by catching the page's own addresses before they load. An outgoing event becomes a script
 * that runs at once or waits in a queue kept for that web view, and the page's ready command
 * empties the queue. For an incoming event the address carries just an id; the bridge then asks
 * the page for the JSON behind it and hands that to the delegate. Other loads, and the start,
 * finish and failure callbacks, go on to the delegate unchanged.
 */
#include "JSBridge.h"

#include "NSLog.h"
#include "NSString.h"

#include <algorithm>

namespace {

// JSON text that is also a valid script literal (U+2028 and U+2029 end lines in scripts).
std::string scriptLiteral(const Json& value) {
    std::string text = JSONWrite(value);
    // In UTF-8 both separators are three bytes long and differ just in the last, which picks the
    // escape. The search goes on behind the six characters written.
    for (const char* sep : {"\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        const std::string escaped = sep[2] == '\xA8' ? "\\u2028" : "\\u2029";
        for (std::size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, at + escaped.size()))
            text.replace(at, 3, escaped);
    }
    return text;
}

// The scheme of an address in lower case, "" when it has none.
std::string schemeOf(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    return lowercaseString(url.substr(0, colon));
}

// What follows "scheme://" up to the first "/", "?" or "#".
std::string hostOf(const std::string& url) {
    std::size_t from = url.find(':');
    if (from == std::string::npos) return "";
    ++from;
    if (url.compare(from, 2, "//") == 0) from += 2;
    const std::size_t end = url.find_first_of("/?#", from);
    return url.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

} // namespace

std::string JSBridge::triggerScript(const std::string& name, const std::optional<Json>& userInfo) {
    // Without details the page's function gets one argument; details that hold a JSON null are
    // still passed, as a second argument null.
    if (!userInfo) return "jsBridge.trigger(" + scriptLiteral(name) + ")";
    return "jsBridge.trigger(" + scriptLiteral(name) + "," + scriptLiteral(*userInfo) + ")";
}

std::optional<std::string> JSBridge::postedIdOf(const std::string& host) {
    static const std::string prefix = "postnotificationwithid";
    if (!hasPrefix(lowercaseString(host), prefix)) return std::nullopt;
    const std::size_t dash = host.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::string id = host.substr(dash + 1);
    // popNotification pastes the id into a script without quotes, so digits alone may pass.
    // "PostNotificationWithId-12" gives "12"; "-12a", an empty id and ten digits give nothing.
    if (id.empty() || id.size() > 9 || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return id;
}

// Entries of destroyed views go first, because a new view may get the address of an old one and
// would otherwise inherit its events. The reference returned holds only until m_queues next gains
// or loses an entry.
JSBridge::Queue& JSBridge::queueFor(const Ref<UIWebView>& webView) {
    std::erase_if(m_queues, [](const Queue& q) { return q.webView.expired(); });
    for (auto& q : m_queues)
        if (q.key == webView.get()) return q;
    m_queues.push_back(Queue{webView, webView.get(), {}});
    return m_queues.back();
}

std::size_t JSBridge::queuedCount(const UIWebView* webView) const {
    for (const auto& q : m_queues)
        if (q.key == webView && !q.webView.expired()) return q.scripts.size();
    return 0;
}

void JSBridge::postNotificationName_userInfo_toWebView(const std::string& name, const std::optional<Json>& userInfo,
                                                       const Ref<UIWebView>& webView) {
    if (!webView) return;
    const std::string script = triggerScript(name, userInfo);
    Queue& q = queueFor(webView);
    // Earlier events go first, so a ready page still waits for its ready call when some wait.
    if (q.scripts.empty() && webView->stringByEvaluatingJavaScriptFromString("window['jsBridge']?'true':'false'") == "true") {
        // The result is not looked at: an event whose script fails in the page is not queued
        // again.
        webView->stringByEvaluatingJavaScriptFromString(script);
        return;
    }
    // Dropping one before adding one keeps the queue at kMaxQueued. The flag limits the log to one
    // line until pageReady clears it.
    if (q.scripts.size() >= kMaxQueued) {
        q.scripts.pop_front();
        if (!q.dropping) NSLog("JSBridge: %zu events wait for the page; the oldest are dropped", kMaxQueued);
        q.dropping = true;
    }
    q.scripts.push_back(script);
}

// The events are moved out before the first one runs, so an event posted meanwhile meets an empty
// queue and the loop never walks a deque that is changing. The locked reference keeps the view
// alive until the last script has run.
void JSBridge::pageReady(UIWebView* webView) {
    for (auto& q : m_queues) {
        if (q.key != webView) continue;
        auto web = q.webView.lock();
        if (!web) return;
        std::deque<std::string> scripts;
        scripts.swap(q.scripts);
        q.dropping = false;
        for (const auto& s : scripts) web->stringByEvaluatingJavaScriptFromString(s);
        return;
    }
}

void JSBridge::popNotification(UIWebView* webView, const std::string& id) {
    const std::string text = webView->stringByEvaluatingJavaScriptFromString("jsBridge.popNotificationObject(" + id + ")");
    const std::optional<Json> object = JSONParse(text);
    const Json* name = object && object->is_object() ? jsonMember(*object, "name") : nullptr;
    // A script that failed or timed out answers "", which ends here too, as does a name that is
    // not a string. Missing details are no error and reach the delegate as a null Json.
    if (!name || !name->is_string()) {
        NSLog("JSBridge: notification %s could not be read", id.c_str());
        return;
    }
    const Json* info = jsonMember(*object, "userInfo");
    const Json details = info ? *info : Json();
    // The delegate may release its last reference to the bridge during the callback; this one
    // keeps it alive until the call returns.
    auto keep = selfRef<JSBridge>();
    if (auto d = delegate())
        d->jsBridge_didReceivedNotificationName_userInfo_fromWebView(this, name->get<std::string>(), details, webView);
}

void JSBridge::command(UIWebView* webView, const std::string& url) {
    const std::string host = hostOf(url);
    if (lowercaseString(host) == "notificationready") {
        pageReady(webView);
        return;
    }
    if (const auto id = postedIdOf(host)) {
        popNotification(webView, *id);
        return;
    }
    NSLog("JSBridge: unknown command %s", url.c_str());
}

bool JSBridge::webView_shouldStartLoadWithRequest_navigationType(UIWebView* webView, const NSURLRequest& request,
                                                                 UIWebViewNavigationType type) {
    // False is returned even without a web view or for an unknown command, so no address of this
    // scheme is ever loaded. With no delegate, other loads are allowed.
    if (schemeOf(request.URL()) == "jsbridge") {
        if (webView) command(webView, request.URL());
        return false;
    }
    if (auto d = delegate()) return d->webView_shouldStartLoadWithRequest_navigationType(webView, request, type);
    return true;
}

void JSBridge::webViewDidStartLoad(UIWebView* webView) {
    if (auto d = delegate()) d->webViewDidStartLoad(webView);
}

void JSBridge::webViewDidFinishLoad(UIWebView* webView) {
    if (auto d = delegate()) d->webViewDidFinishLoad(webView);
}

void JSBridge::webView_didFailLoadWithError(UIWebView* webView, const NSError& error) {
    if (auto d = delegate()) d->webView_didFailLoadWithError(webView, error);
}
