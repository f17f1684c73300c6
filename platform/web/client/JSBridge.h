#pragma once
// A bridge between a web view's page and native code. It sits between the web view and its
// delegate: the web view's delegate is the bridge, which passes every load on to its own
// delegate except the page's commands, addresses of the scheme "jsbridge" (any case), which
// are never loaded:
//   jsbridge://NotificationReady         the page's script side is ready: events queued for
//                                        this web view are delivered in order;
//   jsbridge://PostNotificationWithId-N  the page posted an event; N (1 to 9 decimal digits)
//                                        is handed back as jsBridge.popNotificationObject(N),
//                                        whose JSON {"name": text, "userInfo": details} goes
//                                        to the delegate.
// Anything else of the scheme is logged as an unknown command. Native events reach the page
// as jsBridge.trigger(name, details) with name and details written as JSON; a page counts as
// ready when window['jsBridge'] exists, and events posted before that wait for its ready call.
// At most kMaxQueued events wait for one web view; past that the oldest is dropped and logged.
#include "Json.h"
#include "NSObject.h"
#include "UIWebView.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

class JSBridge;

class JSBridgeDelegate : public UIWebViewDelegate {
public:
    virtual void jsBridge_didReceivedNotificationName_userInfo_fromWebView(JSBridge* bridge, const std::string& name,
                                                                           const Json& userInfo, UIWebView* webView) {}
};

class JSBridge : public NSObject, public UIWebViewDelegate {
public:
    static constexpr std::size_t kMaxQueued = 256;

    explicit JSBridge(const Ref<JSBridgeDelegate>& delegate) : m_delegate(delegate) {}

    Ref<JSBridgeDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<JSBridgeDelegate>& d) { m_delegate = d; }

    // Sends an event to the page of the web view, or queues it until the page is ready.
    void postNotificationName_userInfo_toWebView(const std::string& name, const std::optional<Json>& userInfo,
                                                 const Ref<UIWebView>& webView);
    // Events waiting for the page of the web view to become ready.
    std::size_t queuedCount(const UIWebView* webView) const;

    // The script that delivers an event to the page.
    static std::string triggerScript(const std::string& name, const std::optional<Json>& userInfo);
    // The id of a "PostNotificationWithId-<id>" command, when it is 1 to 9 decimal digits.
    static std::optional<std::string> postedIdOf(const std::string& host);

    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView* webView, const NSURLRequest& request,
                                                           UIWebViewNavigationType type) override;
    void webViewDidStartLoad(UIWebView* webView) override;
    void webViewDidFinishLoad(UIWebView* webView) override;
    void webView_didFailLoadWithError(UIWebView* webView, const NSError& error) override;

    std::string description() const override { return "<JSBridge>"; }

private:
    struct Queue {
        Weak<UIWebView> webView;
        const UIWebView* key = nullptr;
        std::deque<std::string> scripts;
        bool dropping = false; // logged once until the page takes its events
    };
    void command(UIWebView* webView, const std::string& url);
    void pageReady(UIWebView* webView);
    void popNotification(UIWebView* webView, const std::string& id);
    Queue& queueFor(const Ref<UIWebView>& webView);

    Weak<JSBridgeDelegate> m_delegate;
    std::vector<Queue> m_queues;
};
