#pragma once
// A web view without a browser engine: it loads a page (an http or https address through
// URL connections, a file from disk, or an HTML string with a base address), reads it with a
// small tolerant HTML reader and draws its readable content: the title, headings, paragraphs
// and list items with their links, and images as framed boxes naming their address. The page
// scrolls when it is taller than the view. A tapped link asks the delegate's should-start
// with "link clicked" and, when allowed, loads the link (relative addresses against the
// page's). Scripts do not run: stringByEvaluatingJavaScriptFromString hands the script to the
// view's script handler (a test or a page model), which answers the text.
#include "NSURLConnection.h"
#include "UIScrollView.h"
#include "WebDocument.h"

#include <functional>

enum UIWebViewNavigationType {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5,
};

class UIWebView;

class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    // false: the load does not happen (nothing else is reported for it).
    virtual bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                                   UIWebViewNavigationType type) {
        return true;
    }
    virtual void webViewDidStartLoad(UIWebView*) {}
    virtual void webViewDidFinishLoad(UIWebView*) {}
    virtual void webView_didFailLoadWithError(UIWebView*, const NSError& error) {}
};

class WebPageView;

class UIWebView : public UIView, public NSURLConnectionDelegate {
public:
    UIWebView() : UIWebView(CGRectZero) {}
    explicit UIWebView(CGRect frame);
    ~UIWebView() override;

    Ref<UIWebViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<UIWebViewDelegate>& d) { m_delegate = d; }

    // Loading. Each asks should-start (navigation type "other"); a refused load changes
    // nothing. http(s) loads arrive on the run loop; file and string loads finish in the
    // next pass. Any other scheme fails with NSURLErrorUnsupportedURL.
    void loadRequest(const NSURLRequest& request);
    void loadHTMLString_baseURL(const std::string& html, const std::string& baseURL);
    // A file on disk (a path or a file:// address).
    void loadFile(const std::string& path);
    void stopLoading();
    void reload();
    bool isLoading() const { return m_loading; }
    // The request of the page shown or loading.
    const NSURLRequest& request() const { return m_request; }

    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool s);
    Ref<UIScrollView> scrollView();

    // Page scripts on or off (on by default). Off: no script of the page or of a
    // "javascript:" address runs, and evaluating a script answers "" without running it.
    bool scriptsEnabled() const { return m_scriptsEnabled; }
    void setScriptsEnabled(bool on) { m_scriptsEnabled = on; }
    // Scripts: the handler answers each script (nothing when there is none).
    using ScriptHandler = std::function<std::string(UIWebView*, const std::string& script)>;
    void setScriptHandler(ScriptHandler h) { m_scriptHandler = std::move(h); }
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    // Every script evaluated, in order (tests and diagnostics).
    const std::vector<std::string>& evaluatedScripts() const { return m_scripts; }

    // The page as read (empty before the first page).
    const WebDocument& document() const { return m_document; }
    // What a tap on the link does: should-start "link clicked", then the load if allowed.
    // False when the page has no such link.
    bool activateLink(const std::string& href);
    // Links on screen, in page order, with their rectangles in this view's coordinates.
    std::vector<std::pair<std::string, CGRect>> visibleLinks();
    // Where the visible link showing the text is (exactly, else containing it), in this view's
    // coordinates; empty when none is on screen. The headless driver taps links by their text.
    CGRect rectOfLinkWithText(const std::string& text);

    void setFrame(CGRect f) override;
    void setBackgroundColor(const Ref<UIColor>& c) override;
    void layoutSubviews() override;
    std::string visibleText() const override;
    std::string description() const override { return "<UIWebView " + m_request.URL() + ">"; }

    // NSURLConnectionDelegate
    void connection_didReceiveResponse(NSURLConnection*, const NSHTTPURLResponse& response) override;
    void connection_didReceiveData(NSURLConnection*, const std::string& data) override;
    void connectionDidFinishLoading(NSURLConnection*) override;
    void connection_didFailWithError(NSURLConnection*, const NSError& error) override;

private:
    friend class WebPageView;
    void build(); // the scroll view and page, once the view is owned
    bool begin(const NSURLRequest& request, UIWebViewNavigationType type);
    void finishWithHTML(const std::string& html, const std::string& baseURL);
    void finishWithDocument(const WebDocument& doc);
    void failWith(const NSError& e);
    void navigate(const NSURLRequest& request, UIWebViewNavigationType type, bool ask);
    Weak<UIWebViewDelegate> m_delegate;
    NSURLRequest m_request;
    Ref<NSURLConnection> m_connection;
    NSHTTPURLResponse m_response;
    std::string m_received;
    RunLoop::TimerId m_pending = 0;
    bool m_loading = false;
    bool m_scalesPageToFit = false;
    std::string m_lastHTML, m_lastBase; // for reload of a string load
    bool m_lastWasString = false;
    WebDocument m_document;
    Ref<UIScrollView> m_scroll;
    Ref<WebPageView> m_page;
    ScriptHandler m_scriptHandler;
    bool m_scriptsEnabled = true;
    std::vector<std::string> m_scripts;
};
