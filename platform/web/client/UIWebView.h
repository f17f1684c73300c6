#pragma once
// A web view: it loads a page (an http or https address through URL connections, a file from
// disk, or an HTML string with a base address) and shows it as its page process laid it out
// and painted it; the page scrolls when it is taller than the view. Inline and
// src scripts run in order before did-finish, one script heap per page (see WebScript.h); a
// change they make to the page is laid out again in the next pass. A tapped link asks the
// delegate's should-start with "link clicked" and, when allowed, loads the link (relative
// addresses against the page's); a script's assignment to location.href asks with "other".
// A tapped submit button of a form asks with "form submitted" and sends the form's fields (GET:
// as the query; POST: as a form body). Before a redirect is followed, should-start is asked
// again with the type of the load that led there; a refused redirect is never fetched, and the
// load ends with the error kWebKitErrorDomain / kWebKitErrorFrameLoadInterrupted.
// A page loaded over http(s) never loads or navigates to a file: address (refused with the
// failure callback and a log line); a local page reads only regular files of the application's
// folders. Every page is cut to the bounds of WebPageLimits. Pages are parsed, run, laid out and painted in a page process (see
// WebPageProcess.h and WebPageServer.h): the view shows what it last received, so no page can
// stop or crash the client; a page process that takes more than its budget is stopped, and a
// lost one fails the load ("网页无响应"; the next load gets a fresh one). The page's timers run
// there on this process's run-loop clock. The delegate's callbacks come on the main thread; a
// newer load drops an older one's work. Cookies that pages set are kept
// per host in the process's NSHTTPCookieStorage and sent back to their host. Network failures
// reach the delegate described in the client's language.
#include "Json.h"
#include "NSURLConnection.h"
#include "NSURLRedirects.h"
#include "UIScrollView.h"
#include "WebPageProtocol.h"
#include "WebURL.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unordered_set>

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
class WebPageProcess;

class UIWebView : public UIView, public NSURLConnectionDelegate, public NSURLConnectionFollowsNoRedirects {
public:
    // The error of a load that the delegate interrupted by refusing a redirect.
    static constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
    static constexpr int kWebKitErrorFrameLoadInterrupted = 102;
    static constexpr int kMaxRedirects = 16;
    // The error of a load whose page process did not answer in time, crashed or exited.
    static constexpr int kWebKitErrorPageUnresponsive = 300;

    UIWebView() : UIWebView(CGRectZero) {}
    explicit UIWebView(CGRect frame);
    ~UIWebView() override;
    // Pages change as they load and as their scripts run: drawn again in every frame.
    bool redrawsEveryFrame() const override { return true; }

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
    // Tests: the page process laying out this view's page (0 when none).
    int pageProcessID() const;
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
    // Runs a script in the page and answers String(result): "" for undefined, null, an
    // error, or when no page is shown. The main thread waits for the page process's answer
    // (behind what it was asked before) at most half a second; past it the answer is "" and
    // the page goes on (a process that never answers is stopped by its budget).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    // The text of the page's body and the addresses of its pictures, as the page stands now
    // (empty before the first page).
    std::string pageText() const;
    std::vector<std::string> pageImages() const;
    // The page's text as it is laid out, a string per line (tests and the headless driver).
    std::vector<std::string> pageLines();

    // What a tap on the link does: should-start "link clicked", then the load if allowed.
    // False when the page has no such link.
    bool activateLink(const std::string& href);
    // Links on screen, in page order, with their rectangles in this view's coordinates.
    std::vector<std::pair<std::string, CGRect>> visibleLinks();
    // Where the visible link showing the text is (exactly, else containing it), in this view's
    // coordinates; empty when none is on screen. Links come first, then form buttons and
    // fields. The headless driver taps links and buttons by their text.
    CGRect rectOfLinkWithText(const std::string& text);
    // What a tap on the form's submit button showing the text does. False when the page shows
    // no such button.
    bool submitForm(const std::string& buttonText);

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
    // The load path: should-start, then the load in the next pass (start, fetch), then the
    // page: parsed, its style sheets and scripts fetched and run in order, laid out, finished.
    bool begin(const NSURLRequest& request, UIWebViewNavigationType type);
    // `byPage`: asked for by the shown page (a link, a form, a script), which the rules of
    // its origin bound; the application's own loads are not.
    void navigate(const NSURLRequest& request, UIWebViewNavigationType type, bool ask, bool byPage = true);
    void startLoad(const NSURLRequest& request);
    void fetch();
    // The page goes to the page process of its origin, which parses it and tells which
    // scripts and style sheets to fetch; fetched, they run there, the page is laid out and
    // the load finishes.
    void pageArrived(const std::string& html, const std::string& url);
    void fetchResources();
    void finishPage();
    void failWith(const NSError& e);
    // A change by a script is laid out in the next pass.
    void scriptsDidRun();
    void relayoutPage();
    void startLayout();
    // A request's head with the view's size, clock and the part to paint.
    WebPageRequest pageHead(WebPageOp op, double height) const;
    // The page process for the page's origin (a fresh one when the origin changed or it was
    // lost); false when none could be started.
    bool ensureProcess(const std::string& origin);
    // `paintingShown`: the view goes on showing the process's last painting.
    void dropProcess(bool paintingShown = true);
    // `budget`: the page process's processor seconds for it (0: a layout's).
    void askPage(const WebPageRequest& head, std::function<void(WebPageAnswer&)> then, double budget = 0);
    // What every answer may bring: the page's log lines, its state (title, text, pictures,
    // links), a location assigned, when its next timer is due, whether it changed, its
    // layout. False when the answer broke its bounds (the process is being stopped).
    bool pageAnswered(WebPageAnswer& answer);
    // False when the answer's painting broke its bounds (the process is being stopped).
    bool pageLaidOut(WebPageAnswer& answer);
    void scheduleTick(std::optional<double> due);
    void locationAssigned(const std::string& address);
    // False when the painting is not one the view asked for (bigger than the view, or its
    // file does not hold it): the process is stopped.
    bool paintArrived(const WebPagePainted& painted, int fd);
    bool paintingFits(const WebPagePainted& painted) const;
    void pageMisbehaved(const char* what);
    // The part of the page to paint now: the painting held again, else the visible part. A new
    // page (`newPage`) gets the visible part alone: the painting held shows the page before.
    WebPagePaintPart paintRequest(double height, bool newPage = false) const;
    // A part from (x, y) of the view's width and at most kPaintScreens of its height.
    WebPagePaintPart paintPart(double x, double y, double height, double scale) const;
    static constexpr double kPaintScreens = 6;
    // The painting shown, when it is of the page process at hand (0: none).
    std::uint64_t shownPainting() const;
    // A part to paint, with the painting shown and those no view shows.
    WebPagePaintPart withShown(WebPagePaintPart paint) const;
    void askPaint(const WebPagePaintPart& paint);
    // A few screens around what is visible, for what scrolled out of the painting.
    void requestPaint();
    // The screens around the visible part, once a painting of the visible part alone is shown.
    void requestRest();
    void processGone(bool timedOut);
    // A picture the page asked for, fetched or read by the rules of the shown page's origin.
    void loadPageImage(const std::string& url);
    void startPageImages();
    void fetchPageImage(const std::string& url);
    // A tap on the page: "click" to the element under the finger, then its control or link.
    void tapAt(CGPoint p);
    // A file: address asked for by a page that is not a local one (an http page, a string
    // page): refused with the failure callback.
    bool refusedLocal(const NSURLRequest& request);
    // Submits a form as the page described it for its button (null: not a submit button).
    bool submitControl(const std::optional<WebPageForm>& form);
    void followRedirect(int status, const std::string& location);
    Weak<UIWebViewDelegate> m_delegate;
    NSURLRequest m_request;
    Ref<NSURLConnection> m_connection;    // the page
    Ref<NSURLConnection> m_subresource;   // a script or style sheet of the page
    NSHTTPURLResponse m_response;
    std::string m_received;
    RunLoop::TimerId m_pending = 0;
    RunLoop::TimerId m_relayout = 0;
    RunLoop::TimerId m_locationChange = 0;
    RunLoop::TimerId m_tick = 0; // the page's next timer
    unsigned m_generation = 0; // which load an asynchronous step belongs to
    UIWebViewNavigationType m_navigationType = UIWebViewNavigationTypeOther; // of the load in progress
    int m_redirects = 0;
    bool m_loading = false;
    bool m_scalesPageToFit = false;
    std::string m_lastHTML, m_lastBase; // for reload of a string load
    bool m_lastWasString = false;
    std::optional<std::string> m_stringHTML; // the page of a string load in progress
    std::vector<std::string> m_resources; // the page's scripts and style sheets to fetch
    std::vector<std::optional<std::string>> m_resourceTexts; // fetched so far (nothing: failed)
    Ref<UIScrollView> m_scroll;
    Ref<WebPageView> m_page;
    bool m_scriptsEnabled = true;
    bool m_hasPage = false; // a page went to the page process (its scripts may run)
    // The page as its newest answer described it.
    std::uint64_t m_answerSeq = 0;
    std::string m_title, m_bodyText;
    std::vector<std::string> m_images, m_anchors;
    std::map<std::uint64_t, WebPageForm> m_forms; // by control: what its submission sends
    bool m_pageChanged = false;    // by its scripts since it was laid out
    // The page process and what it holds: the origin it serves, whether the shown page is
    // laid out there, for which view size; a lost process leaves the page as last painted.
    std::shared_ptr<WebPageProcess> m_process;
    std::string m_processOrigin;
    bool m_pageInProcess = false;
    bool m_pageBroken = false;
    bool m_paintAsked = false;
    CGSize m_sentSize = CGSizeZero;
    CGSize m_largestSize = CGSizeZero; // the view's, since this process was taken
    std::unordered_set<std::string> m_imagesAsked;
    std::deque<std::string> m_imageQueue; // asked, waiting their turn
    std::size_t m_imagesInFlight = 0;
    static constexpr std::size_t kMaxPageImages = 256;
    static constexpr std::size_t kImagesInFlight = 8;
    // The address of the page shown: what it may open follows its origin, not that of a load
    // that is still pending or failed.
    std::string m_shownURL;
};
