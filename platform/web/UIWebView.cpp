#include "UIWebView.h"

#include "CGContext.h"
#include "NSHTTPCookieStorage.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "UIGestureRecognizer.h"
#include "WebDOM.h"
#include "WebLayout.h"
#include "WebScript.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

PangoContext* qyMeasureContext(); // the text measuring context of the drawing layer

namespace {

// A page (or one of its scripts or style sheets) bigger than this is cut: the view is for
// pages, not downloads.
// The platform's codes for a local file that is missing or may not be read.
constexpr int kFileDoesNotExist = -1100;
constexpr int kNoPermissionsToReadFile = -1102;

size_t maxPage() { return WebPageLimits::shared().pageBytes; }

// Pages (and their laid-out markup) bigger than this are parsed and laid out off the main
// thread, the page appearing when ready; smaller ones take a few milliseconds and are done
// at once.
constexpr size_t kOffThreadBytes = 48u << 10;
// Pages of more nodes than this are freed off the main thread when they are replaced.
constexpr size_t kOffThreadNodes = 4000;

// One thread that parses and lays out big pages, one at a time, with a text measuring context
// of its own (pango's objects belong to one thread at a time). A job whose token was set by a
// newer load is skipped; what a job builds is handed to the main thread through its run loop.
class WebPageBuilder {
public:
    using Job = std::function<void(PangoContext*)>;
    static WebPageBuilder& shared() {
        static auto* builder = new WebPageBuilder; // lives as long as the process, like its thread
        return *builder;
    }
    void post(Job job) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_cv.notify_one();
    }
    // Blocks until every job posted so far has run.
    void drain() {
        std::mutex done;
        std::condition_variable cv;
        bool ran = false;
        post([&](PangoContext*) {
            std::lock_guard<std::mutex> lock(done);
            ran = true;
            cv.notify_one();
        });
        std::unique_lock<std::mutex> lock(done);
        cv.wait(lock, [&] { return ran; });
    }

private:
    WebPageBuilder() {
        if (const cairo_font_options_t* o = pango_cairo_context_get_font_options(qyMeasureContext())) m_options = cairo_font_options_copy(o);
        std::thread([this] { run(); }).detach();
    }
    void run() {
        PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        if (m_options) pango_cairo_context_set_font_options(context, m_options); // measured as the main thread measures
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job(context);
        }
    }
    cairo_font_options_t* m_options = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_jobs;
};

// Failures of the network in the client's language; the web view's own errors already are.
NSError inClientLanguage(const NSError& e) {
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
std::vector<std::string> splitSetCookie(const std::string& joined) {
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

std::string extensionOf(const std::string& path) {
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    for (auto& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

bool isImageType(const std::string& ext) { return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif"; }

std::string escapeHTML(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isScriptType(const std::string* type) {
    if (!type) return true;
    std::string t = lower(*type);
    return t.empty() || t == "text/javascript" || t == "application/javascript" || t == "application/x-javascript" ||
           t == "text/ecmascript";
}

bool isStyleSheetLink(const WebNode* n) {
    const std::string* rel = n->attribute("rel");
    return rel && n->attribute("href") && lower(*rel).find("stylesheet") != std::string::npos;
}

// Frees a big page's tree or layout on the builder's thread.
template <class T>
void discardOffThread(std::shared_ptr<T>&& page) {
    if (!page) return;
    WebPageBuilder::shared().post([old = std::move(page)](PangoContext*) mutable { old.reset(); });
}

} // namespace

// What the page's scripts reach of the view.
class WebPageHost : public WebScriptHost {
public:
    explicit WebPageHost(UIWebView* web) : m_web(web) {}
    WebDOM& webScriptDOM() override { return *m_web->m_dom; }
    std::string webScriptLocation() override { return m_web->m_request.URL(); }
    void webScriptSetLocation(const std::string& href) override {
        // Asked of the delegate in the next pass, as a load of type "other"; the last
        // assignment of a run wins.
        std::string base = m_web->m_request.URL() == "about:blank" ? std::string() : m_web->m_request.URL();
        NSURLRequest req(WebResolveURL(base, href));
        auto& loop = RunLoop::main();
        if (m_web->m_locationChange) loop.cancel(m_web->m_locationChange);
        Weak<UIWebView> weak = m_web->selfRef<UIWebView>();
        m_web->m_locationChange = loop.schedule(0, [weak, req] {
            auto self = weak.lock();
            if (!self) return;
            self->m_locationChange = 0;
            self->m_lastWasString = false;
            self->navigate(req, UIWebViewNavigationTypeOther, true);
        });
    }
    void webScriptTimerDidRun() override { m_web->scriptsDidRun(); }
    std::pair<double, double> webScriptViewSize() override {
        CGSize size = m_web->bounds().size;
        return {size.width, size.height};
    }

private:
    UIWebView* m_web;
};

// The laid-out page, drawn in the scroll view; scaled down to the view's width when it is
// wider and the view scales pages to fit.
class WebPageView : public UIView {
public:
    WebPageView() : UIView(CGRectZero) { setBackgroundColor(UIColor::clearColor()); }

    WebLayout layout;
    double scale = 1;

    void drawRect(CGRect rect) override {
        CGContext* ctx = UIGraphicsGetCurrentContext();
        if (!ctx || layout.empty()) return;
        cairo_t* cr = ctx->cairo();
        // Only what is on screen: a long page's view is far taller than its window.
        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        if (cairo_status(cr) == CAIRO_STATUS_SUCCESS)
            rect = CGRectIntersection(rect, CGRectMake(x0, y0, x1 - x0, y1 - y0));
        if (CGRectIsEmpty(rect)) return;
        cairo_save(cr);
        cairo_scale(cr, scale, scale);
        layout.draw(cr, CGRectMake(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale, rect.size.height / scale));
        cairo_restore(cr);
    }
    CGRect toView(CGRect r) const {
        return CGRectMake(r.origin.x * scale, r.origin.y * scale, r.size.width * scale, r.size.height * scale);
    }
    std::string linkAt(CGPoint p) const { return layout.linkAt(CGPointMake(p.x / scale, p.y / scale)); }
    std::uint64_t controlAt(CGPoint p) const { return layout.controlAt(CGPointMake(p.x / scale, p.y / scale)); }
    std::uint64_t nodeAt(CGPoint p) const { return layout.nodeAt(CGPointMake(p.x / scale, p.y / scale)); }
};

UIWebView::UIWebView(CGRect frame)
    : UIView(frame), m_dom(std::make_unique<WebDOM>()), m_host(std::make_unique<WebPageHost>(this)) {
    UIView::setBackgroundColor(UIColor::whiteColor());
}

void UIWebView::build() {
    if (m_scroll || !isOwned()) return;
    CGSize size = bounds().size;
    m_scroll = make<UIScrollView>(CGRectMake(0, 0, size.width, size.height));
    m_scroll->setBackgroundColor(UIColor::clearColor());
    addSubview(m_scroll);
    m_page = make<WebPageView>();
    m_scroll->addSubview(m_page);
    Weak<UIWebView> weak = selfRef<UIWebView>();
    m_page->layout.setImageDidLoad([weak] { // the page is laid out again with the picture's size
        auto self = weak.lock();
        if (!self) return;
        if (self->m_page->layout.loadedBytes() > kOffThreadBytes && self->relayoutBigPage()) return; // off the main thread
        self->m_page->layout.setNeedsLayout();
        self->setNeedsLayout();
        self->layoutIfNeeded();
    });
    auto tap = make<UITapGestureRecognizer>();
    tap->addAction([weak](UIGestureRecognizer* g) {
        auto self = weak.lock();
        if (!self) return;
        CGPoint p = g->locationInView(self->m_page.get());
        self->tapAt(p);
        if (std::uint64_t control = self->m_page->controlAt(p)) {
            self->submitControl(control);
            return;
        }
        std::string href = self->m_page->linkAt(p);
        if (!href.empty()) self->activateLink(href);
    });
    m_page->addGestureRecognizer(tap);
    setNeedsLayout();
}

Ref<UIScrollView> UIWebView::scrollView() {
    build();
    return m_scroll;
}

UIWebView::~UIWebView() {
    cancelBuild();
    if (m_layoutBuild) *m_layoutBuild = true;
    auto& loop = RunLoop::main();
    if (m_connection) m_connection->cancel();
    if (m_subresource) m_subresource->cancel();
    for (auto t : {m_pending, m_relayout, m_locationChange})
        if (t) loop.cancel(t);
    m_script.reset(); // its timers go with it
}

void UIWebView::setFrame(CGRect f) {
    UIView::setFrame(f);
    setNeedsLayout();
}

void UIWebView::setBackgroundColor(const Ref<UIColor>& c) { UIView::setBackgroundColor(c); }

void UIWebView::setScalesPageToFit(bool s) {
    if (m_scalesPageToFit == s) return;
    m_scalesPageToFit = s;
    setNeedsLayout();
}

void UIWebView::layoutSubviews() {
    build();
    if (!m_scroll) return;
    CGSize size = bounds().size;
    m_scroll->setFrame(CGRectMake(0, 0, size.width, size.height));
    if (m_dom->changed() && !m_loading) startLayout(nullptr); // (a load lays its page out when it finishes)
    CGSize page;
    if (m_page->layout.loadedBytes() > kOffThreadBytes && !m_page->layout.isLaidOutFor(size.width, size.height) &&
        relayoutBigPage()) {
        // A big page is laid out for the new size off the main thread; until then it shows
        // as it was.
        page = m_page->layout.size();
    } else {
        page = m_page->layout.layout(size.width, size.height);
    }
    m_page->scale = m_scalesPageToFit && page.width > size.width && page.width > 0 ? size.width / page.width : 1;
    double w = std::max(size.width, page.width * m_page->scale), h = page.height * m_page->scale;
    m_page->setFrame(CGRectMake(0, 0, w, std::max(h, size.height)));
    m_page->setNeedsDisplay();
    m_scroll->setContentSize(CGSizeMake(w, h));
}

std::string UIWebView::visibleText() const {
    auto* self = const_cast<UIWebView*>(this);
    if (m_dom->changed() || !m_page) self->layoutSubviews();
    if (!m_page) return "";
    return m_page->layout.text(m_dom->title());
}

// ---- The load path ----

bool UIWebView::begin(const NSURLRequest& request, UIWebViewNavigationType type) {
    auto keep = selfRef<UIWebView>();
    if (auto d = delegate())
        if (!d->webView_shouldStartLoadWithRequest_navigationType(this, request, type)) return false;
    return true;
}

void UIWebView::loadRequest(const NSURLRequest& request) {
    m_lastWasString = false;
    navigate(request, UIWebViewNavigationTypeOther, true);
}

void UIWebView::loadFile(const std::string& path) {
    std::string url = WebSchemeOf(path) == "file" ? path : "file://" + percentEscapeURL(path);
    loadRequest(NSURLRequest(url));
}

void UIWebView::loadHTMLString_baseURL(const std::string& page, const std::string& baseURL) {
    NSURLRequest req(baseURL.empty() ? "about:blank" : baseURL);
    if (!begin(req, UIWebViewNavigationTypeOther)) return;
    // Cut like any page, before it is kept for a reload.
    const std::string html = page.substr(0, maxPage());
    m_navigationType = UIWebViewNavigationTypeOther;
    m_lastWasString = true;
    m_lastHTML = html;
    m_lastBase = baseURL;
    startLoad(req);
    m_stringHTML = html;
}

bool UIWebView::refusedLocal(const NSURLRequest& request) {
    if (WebSchemeOf(request.URL()) != "file") return false;
    const std::string page = m_request.URL();
    const std::string scheme = WebSchemeOf(page);
    if (scheme != "http" && scheme != "https") return false;
    NSLog("web view: refused %s from %s", request.URL().c_str(), page.c_str());
    failWith({NSURLErrorDomain, kNoPermissionsToReadFile, "网页不能打开本地文件"});
    return true;
}

void UIWebView::navigate(const NSURLRequest& request, UIWebViewNavigationType type, bool ask) {
    if (refusedLocal(request)) return;
    if (ask && !begin(request, type)) return;
    if (WebSchemeOf(request.URL()) == "javascript") {
        stringByEvaluatingJavaScriptFromString(percentDecode(request.URL().substr(11)));
        return;
    }
    startLoad(request);
    m_navigationType = type;
}

void UIWebView::startLoad(const NSURLRequest& request) {
    stopLoading();
    if (m_layoutBuild) *m_layoutBuild = true;
    m_layoutBuild.reset();
    ++m_generation;
    m_request = request;
    m_stringHTML.reset();
    m_loading = true;
    m_redirects = 0;
    Weak<UIWebView> w = selfRef<UIWebView>();
    m_pending = RunLoop::main().schedule(0, [w] {
        auto self = w.lock();
        if (!self) return;
        self->m_pending = 0;
        if (auto d = self->delegate()) d->webViewDidStartLoad(self.get());
        if (self->m_loading) self->fetch(); // unless the delegate stopped it
    });
}

void UIWebView::fetch() {
    const std::string url = m_request.URL();
    std::string scheme = WebSchemeOf(url);
    if (m_stringHTML) {
        std::string html = std::move(*m_stringHTML);
        m_stringHTML.reset();
        pageArrived(html, url);
    } else if (scheme == "http" || scheme == "https") {
        m_received.clear();
        m_response = NSHTTPURLResponse{};
        std::string cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookieHeaderForURL(url);
        if (!cookies.empty()) m_request.setValue_forHTTPHeaderField(cookies, "Cookie");
        m_connection = NSURLConnection::connectionWithRequest_delegate(m_request, std::static_pointer_cast<NSURLConnectionDelegate>(selfRef<UIWebView>()));
    } else if (scheme == "file") {
        std::string path = WebFilePath(url);
        std::string ext = extensionOf(path);
        bool refused = false;
        auto bytes = WebReadLocalFile(path, maxPage(), &refused);
        if (refused) {
            NSLog("web view: refused %s (not a file of the application)", url.c_str());
            failWith({NSURLErrorDomain, kNoPermissionsToReadFile, "不能打开这个文件：" + path});
        } else if (!bytes) {
            failWith({NSURLErrorDomain, kFileDoesNotExist, "找不到文件：" + path});
        } else if (isImageType(ext)) {
            pageArrived("<img src=\"" + escapeHTML(url) + "\">", url);
        } else if (ext == "txt") {
            pageArrived("<pre>" + escapeHTML(*bytes) + "</pre>", url);
        } else {
            pageArrived(*bytes, url);
        }
    } else if (url == "about:blank") {
        pageArrived("", url);
    } else {
        failWith({NSURLErrorDomain, NSURLErrorUnsupportedURL, "不支持的网址：" + url});
    }
}

void UIWebView::pageArrived(const std::string& html, const std::string& url) {
    m_connection.reset();
    if (url != m_request.URL()) m_request.setURL(url); // after redirects, links resolve against the page's address
    cancelBuild();
    m_prebuilt.reset();
    if (html.size() <= kOffThreadBytes) {
        if (m_dom->size() > kOffThreadNodes) { // a big page shown so far is freed off the main thread
            auto old = std::make_shared<WebDOM>(m_dom->nextId());
            std::swap(*m_dom, *old);
            discardOffThread(std::move(old));
        }
        m_dom->parse(html);
        pageParsed();
        return;
    }
    // A big page is parsed off the main thread and, unless it links style sheets that have to
    // be fetched first, laid out there too; the old page's scripts stop now.
    m_script.reset();
    m_hasPage = false;
    auto token = m_build = std::make_shared<std::atomic<bool>>(false);
    const unsigned generation = m_generation;
    const std::uint64_t firstId = m_dom->nextId();
    const bool scripts = m_scriptsEnabled;
    const CGSize size = bounds().size;
    Weak<UIWebView> weak = selfRef<UIWebView>();
    WebPageBuilder::shared().post([=](PangoContext* context) {
        if (*token) return;
        auto dom = std::make_shared<WebDOM>(firstId);
        dom->parse(html);
        std::shared_ptr<WebLayout> layout;
        bool sheets = false;
        for (auto* link : dom->elementsByTag("link")) sheets = sheets || isStyleSheetLink(link);
        if (!sheets && !*token) {
            layout = std::make_shared<WebLayout>(context);
            layout->load(dom->layoutHTML(scripts), url, {});
            layout->layout(size.width, size.height);
        }
        RunLoop::main().post([weak, token, generation, dom, layout]() mutable {
            auto self = weak.lock();
            if (!self || *token || generation != self->m_generation) return;
            self->m_build.reset();
            std::swap(*self->m_dom, *dom);
            discardOffThread(std::move(dom)); // the page shown before
            self->m_prebuilt = std::move(layout);
            self->m_prebuiltRevision = self->m_dom->revision();
            self->pageParsed();
        });
    });
}

void UIWebView::cancelBuild() {
    if (m_build) *m_build = true;
    m_build.reset();
}

void UIWebView::pageParsed() {
    const std::string url = m_request.URL();
    m_script.reset(); // the old page's timers go with its heap; the new one's is made when needed
    m_hasPage = true;
    if (m_dom->cut()) NSLog("web view: page cut to its bounds (%s)", url.c_str());
    m_styleSheets.clear();
    m_resources.clear();
    m_resourceIndex = 0;
    std::vector<WebNode*> stack{m_dom->root()};
    while (!stack.empty()) { // scripts and linked style sheets, in document order
        WebNode* n = stack.back();
        stack.pop_back();
        if (n->kind != WebNode::Element) continue;
        if ((m_scriptsEnabled && n->tag == "script" && isScriptType(n->attribute("type"))) ||
            (n->tag == "link" && isStyleSheetLink(n)))
            m_resources.push_back(n->id);
        for (size_t i = n->children.size(); i-- > 0;) stack.push_back(n->children[i].get());
    }
    runPageResources();
}

// Runs the page's scripts in order, fetching src scripts and style sheets on the way; goes
// on asynchronously while an http one loads.
void UIWebView::runPageResources() {
    auto keep = selfRef<UIWebView>();
    unsigned generation = m_generation;
    while (m_resourceIndex < m_resources.size()) {
        WebNode* n = m_dom->node(m_resources[m_resourceIndex]);
        if (!n) { // removed by an earlier script
            ++m_resourceIndex;
            continue;
        }
        const std::string* src = n->tag == "link" ? n->attribute("href") : n->attribute("src");
        if (!src) {
            ++m_resourceIndex;
            pageScript()->run(WebDOM::textContent(n));
            if (generation != m_generation || !m_loading) return;
            continue;
        }
        std::string base = m_request.URL() == "about:blank" ? std::string() : m_request.URL();
        std::string address = WebResolveURL(base, *src);
        bool sheet = n->tag == "link";
        std::string scheme = WebSchemeOf(address);
        auto use = [this, sheet, address](const std::optional<std::string>& text) {
            ++m_resourceIndex;
            if (!text) {
                NSLog("web view: could not load %s", address.c_str());
                return;
            }
            if (sheet) m_styleSheets[address] = text->substr(0, maxPage());
            else pageScript()->run(text->substr(0, maxPage()));
        };
        if (scheme == "http" || scheme == "https") {
            Weak<UIWebView> weak = keep;
            m_subresource = NSURLConnection::sendAsynchronousRequest(
                NSURLRequest(address), [weak, generation, use](const NSHTTPURLResponse& r, const std::string& data,
                                                               const std::optional<NSError>& error) {
                    auto self = weak.lock();
                    if (!self || generation != self->m_generation || !self->m_loading) return;
                    self->m_subresource.reset();
                    bool ok = !error && r.statusCode >= 200 && r.statusCode < 300;
                    use(ok ? std::optional<std::string>(data) : std::nullopt);
                    if (generation == self->m_generation && self->m_loading) self->runPageResources();
                });
            return;
        }
        if (scheme == "file" && WebIsLocalPage(m_request.URL())) use(WebReadLocalFile(WebFilePath(address), maxPage()));
        else use(std::nullopt); // an http page gets nothing local
        if (generation != m_generation || !m_loading) return;
    }
    finishPage();
}

void UIWebView::finishPage() {
    auto keep = selfRef<UIWebView>();
    const unsigned generation = m_generation;
    WebNode* body = m_dom->body();
    if (m_scriptsEnabled && (m_script || (body && body->attribute("onload")))) {
        auto heap = pageScript();
        heap->dispatchLoad();
        if (generation != m_generation || !m_loading) return; // a handler went on to another page
    }
    build();
    // The page laid out with its parsing serves when its scripts left it as it was.
    auto prebuilt = std::move(m_prebuilt);
    m_prebuilt.reset();
    if (prebuilt && m_page && m_dom->revision() == m_prebuiltRevision && m_styleSheets.empty()) {
        m_dom->clearChanged();
        m_page->layout.setLocalFilesAllowed(WebIsLocalPage(m_request.URL()));
        if (m_page->layout.adopt(*prebuilt)) m_page->layout.setNeedsLayout();
        discardOffThread(std::move(prebuilt)); // the page shown before
    }
    loadLayoutThen([this, generation] {
        if (generation != m_generation || !m_loading) return;
        m_loading = false;
        if (m_scroll) m_scroll->setContentOffset(CGPointZero);
        if (auto d = delegate()) d->webViewDidFinishLoad(this);
    });
}

void UIWebView::failWith(const NSError& e) {
    auto keep = selfRef<UIWebView>();
    m_loading = false;
    m_connection.reset();
    if (auto d = delegate()) d->webView_didFailLoadWithError(this, inClientLanguage(e));
}

void UIWebView::stopLoading() {
    cancelBuild();
    if (m_connection) m_connection->cancel();
    m_connection.reset();
    if (m_subresource) m_subresource->cancel();
    m_subresource.reset();
    if (m_pending) RunLoop::main().cancel(m_pending);
    m_pending = 0;
    m_loading = false;
}

void UIWebView::reload() {
    if (m_lastWasString) {
        loadHTMLString_baseURL(m_lastHTML, m_lastBase);
    } else if (!m_request.URL().empty()) {
        navigate(m_request, UIWebViewNavigationTypeReload, true);
    }
}

void UIWebView::waitForBackgroundWork() { WebPageBuilder::shared().drain(); }

// ---- Scripts ----

Ref<WebScript> UIWebView::pageScript() {
    // A heap costs about a millisecond to make: pages without scripts never get one.
    if (!m_script) m_script = make<WebScript>(m_host.get(), m_request.URL());
    return m_script;
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    if (!m_scriptsEnabled || !m_hasPage) return "";
    auto keep = selfRef<UIWebView>();
    auto heap = pageScript();
    std::string result = heap->evaluate(script);
    scriptsDidRun();
    return result;
}

void UIWebView::scriptsDidRun() {
    if (!m_dom->changed() || m_relayout) return;
    Weak<UIWebView> weak = selfRef<UIWebView>();
    m_relayout = RunLoop::main().schedule(0, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_relayout = 0;
        self->relayoutPage();
    });
}

void UIWebView::loadLayoutThen(std::function<void()> then) {
    auto keep = selfRef<UIWebView>();
    if (m_page && m_dom->changed() && !startLayout(then)) return;
    setNeedsLayout();
    layoutIfNeeded();
    then();
}

bool UIWebView::relayoutBigPage() {
    // A build in flight is adopted first (and laid out again then if it no longer fits).
    if (m_layoutBuild) return true;
    // While a page loads, the shown one is laid out here as before.
    if (m_loading || !m_hasPage) return false;
    startLayout(nullptr, true);
    return true;
}

bool UIWebView::startLayout(std::function<void()> then, bool again) {
    std::string html = m_dom->layoutHTML(m_scriptsEnabled);
    m_dom->clearChanged();
    if (m_layoutBuild) *m_layoutBuild = true; // this one is newer
    m_layoutBuild.reset();
    if (html.size() <= kOffThreadBytes && !again) {
        if (m_page->layout.loadedBytes() > kOffThreadBytes) { // a big page shown so far is freed off the main thread
            auto old = std::make_shared<WebLayout>();
            m_page->layout.swapPage(*old);
            discardOffThread(std::move(old));
        }
        m_page->layout.setLocalFilesAllowed(WebIsLocalPage(m_request.URL()));
        m_page->layout.load(html, m_request.URL(), m_styleSheets);
        return true;
    }
    // Laid out off the main thread; the page shown so far stays until it is ready.
    auto token = m_layoutBuild = std::make_shared<std::atomic<bool>>(false);
    const unsigned generation = m_generation;
    const std::string url = m_request.URL();
    const auto sheets = m_styleSheets;
    const CGSize size = bounds().size;
    auto sizes = again ? m_page->layout.imageSizes() : std::map<std::string, CGSize>();
    Weak<UIWebView> weak = selfRef<UIWebView>();
    WebPageBuilder::shared().post([=](PangoContext* context) {
        if (*token) return;
        auto layout = std::make_shared<WebLayout>(context);
        layout->setKnownImageSizes(sizes);
        layout->load(html, url, sheets);
        layout->layout(size.width, size.height);
        RunLoop::main().post([weak, token, generation, layout, then]() mutable {
            auto self = weak.lock();
            if (!self || *token || generation != self->m_generation || !self->m_page) return;
            self->m_layoutBuild.reset();
            self->m_page->layout.setLocalFilesAllowed(WebIsLocalPage(self->m_request.URL()));
            if (self->m_page->layout.adopt(*layout)) self->m_page->layout.setNeedsLayout();
            discardOffThread(std::move(layout)); // the page shown before
            self->setNeedsLayout();
            self->layoutIfNeeded();
            if (then) then();
        });
    });
    return false;
}

void UIWebView::tapAt(CGPoint p) {
    if (!m_scriptsEnabled || !m_hasPage || !m_page) return;
    std::uint64_t node = m_page->nodeAt(p);
    if (!node) return;
    auto keep = selfRef<UIWebView>();
    auto heap = pageScript();
    heap->dispatchClick(node);
    scriptsDidRun();
}

void UIWebView::relayoutPage() {
    if (m_loading) return; // the load lays the page out when it finishes
    loadLayoutThen([] {});
}

std::string UIWebView::pageText() const {
    std::string out;
    WebNode* body = m_dom ? m_dom->body() : nullptr;
    std::vector<const WebNode*> stack;
    if (body) stack.push_back(body);
    while (!stack.empty()) { // the text a reader sees: scripts and style sheets are not text
        const WebNode* n = stack.back();
        stack.pop_back();
        if (n->kind == WebNode::Text) out += n->text;
        if (n->kind != WebNode::Element || n->tag == "script" || n->tag == "style") continue;
        for (size_t i = n->children.size(); i-- > 0;) stack.push_back(n->children[i].get());
    }
    return out;
}

std::vector<std::string> UIWebView::pageLines() {
    build();
    layoutIfNeeded();
    return m_page ? m_page->layout.lines() : std::vector<std::string>{};
}

std::vector<std::string> UIWebView::pageImages() const {
    std::vector<std::string> sources;
    if (!m_dom) return sources;
    for (auto* img : m_dom->elementsByTag("img"))
        if (const std::string* src = img->attribute("src")) sources.push_back(*src);
    return sources;
}

// ---- Links ----

bool UIWebView::activateLink(const std::string& href) {
    bool found = false;
    for (auto* a : m_dom->elementsByTag("a"))
        if (auto* h = a->attribute("href"); h && *h == href) found = true;
    if (!found) return false;
    NSURLRequest req(WebResolveURL(m_request.URL() == "about:blank" ? std::string() : m_request.URL(), href));
    if (!begin(req, UIWebViewNavigationTypeLinkClicked)) return true;
    if (!href.empty() && href[0] == '#') return true; // a place on the same page
    m_lastWasString = false;
    navigate(req, UIWebViewNavigationTypeLinkClicked, false);
    return true;
}

std::vector<std::pair<std::string, CGRect>> UIWebView::visibleLinks() {
    build();
    layoutIfNeeded();
    std::vector<std::pair<std::string, CGRect>> out;
    if (!m_page) return out;
    CGPoint off = m_scroll->contentOffset();
    CGRect visible = bounds();
    for (auto& l : m_page->layout.links()) {
        if (l.control) continue;
        CGRect inView = CGRectOffset(m_page->toView(l.firstLine), -off.x, -off.y);
        if (CGRectIntersectsRect(inView, visible)) out.push_back({l.href, inView});
    }
    return out;
}

CGRect UIWebView::rectOfLinkWithText(const std::string& text) {
    build();
    if (!m_page) return CGRectZero;
    layoutIfNeeded();
    CGPoint off = m_scroll->contentOffset();
    auto links = m_page->layout.links();
    for (bool controls : {false, true})
    for (bool exact : {true, false})
        for (auto& l : links)
            if (bool(l.control) == controls && (exact ? l.text == text : l.text.find(text) != std::string::npos)) {
                CGRect inView = CGRectIntersection(CGRectOffset(m_page->toView(l.firstLine), -off.x, -off.y), bounds());
                if (!CGRectIsEmpty(inView)) return inView;
            }
    return CGRectZero;
}

// ---- The page's connection ----

void UIWebView::connection_didReceiveResponse(NSURLConnection*, const NSHTTPURLResponse& response) {
    m_response = response;
    auto it = response.allHeaderFields.find("Set-Cookie");
    if (it == response.allHeaderFields.end()) return;
    std::string url = response.URL.empty() ? m_request.URL() : response.URL;
    auto store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    for (const auto& cookie : splitSetCookie(it->second)) store->setCookiesFromResponseHeader(cookie, url);
}

void UIWebView::connection_didReceiveData(NSURLConnection*, const std::string& data) {
    const size_t max = maxPage();
    if (m_received.size() < max) m_received += data.substr(0, max - m_received.size());
}

void UIWebView::connectionDidFinishLoading(NSURLConnection*) {
    const int status = m_response.statusCode;
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        auto location = m_response.allHeaderFields.find("Location");
        if (location != m_response.allHeaderFields.end() && !location->second.empty()) {
            followRedirect(status, location->second);
            return;
        }
    }
    std::string type;
    auto it = m_response.allHeaderFields.find("Content-Type");
    if (it != m_response.allHeaderFields.end()) type = lower(it->second);
    std::string url = m_response.URL.empty() ? m_request.URL() : m_response.URL;
    std::string body = std::move(m_received);
    m_received.clear();
    if (type.rfind("image/", 0) == 0) pageArrived("<img src=\"" + escapeHTML(url) + "\">", url);
    else if (type.rfind("text/plain", 0) == 0) pageArrived("<pre>" + escapeHTML(body) + "</pre>", url);
    else pageArrived(body, url);
}

void UIWebView::connection_didFailWithError(NSURLConnection*, const NSError& error) { failWith(error); }

// Asks should-start with the type of the load that led here, then fetches the new address;
// a refused redirect is never fetched.
void UIWebView::followRedirect(int status, const std::string& location) {
    auto keep = selfRef<UIWebView>();
    m_connection.reset();
    m_received.clear();
    if (++m_redirects > kMaxRedirects) {
        failWith({NSURLErrorDomain, NSURLErrorHTTPTooManyRedirects, "重定向次数过多"});
        return;
    }
    NSURLRequest next(WebResolveURL(m_request.URL(), location));
    next.setTimeoutInterval(m_request.timeoutInterval());
    next.setCachePolicy(m_request.cachePolicy());
    // 307 and 308 repeat the request as it was; the others go on with a GET.
    const bool same = status == 307 || status == 308;
    if (same) {
        next.setHTTPMethod(m_request.HTTPMethod());
        next.setHTTPBody(m_request.HTTPBody());
    }
    for (const auto& [name, value] : m_request.allHTTPHeaderFields())
        if (same || (lower(name) != "content-type" && lower(name) != "content-length")) next.setValue_forHTTPHeaderField(value, name);
    const unsigned generation = m_generation;
    if (!begin(next, m_navigationType)) {
        if (generation != m_generation || !m_loading) return; // the delegate went on with something else
        failWith({kWebKitErrorDomain, kWebKitErrorFrameLoadInterrupted, "载入已中断"});
        return;
    }
    if (generation != m_generation || !m_loading) return;
    m_request = next;
    const std::string scheme = WebSchemeOf(next.URL());
    if (scheme != "http" && scheme != "https") {
        failWith({NSURLErrorDomain, NSURLErrorUnsupportedURL, "不支持的网址：" + next.URL()});
        return;
    }
    fetch();
}
// ---- Forms ----

bool UIWebView::submitForm(const std::string& buttonText) {
    build();
    if (!m_page) return false;
    layoutIfNeeded();
    for (auto& l : m_page->layout.links())
        if (l.control && l.text == buttonText && WebDOM::isSubmitButton(m_dom->node(l.control))) return submitControl(l.control);
    return false;
}

bool UIWebView::submitControl(uint64_t id) {
    WebNode* button = m_dom->node(id);
    if (!WebDOM::isSubmitButton(button)) return false;
    WebNode* form = m_dom->formOf(button);
    if (!form) return true; // a button outside a form submits nothing
    std::string body;
    for (auto& [name, value] : WebDOM::formFields(form, button))
        body += (body.empty() ? "" : "&") + percentEscape(name) + "=" + percentEscape(value);
    const std::string base = m_request.URL() == "about:blank" ? std::string() : m_request.URL();
    const std::string* action = form->attribute("action");
    std::string target = action && !action->empty() ? WebResolveURL(base, *action) : m_request.URL();
    const std::string* method = form->attribute("method");
    NSURLRequest req;
    if (method && lower(*method) == "post") {
        req.setURL(target);
        req.setHTTPMethod("POST");
        req.setHTTPBody(body);
        req.setValue_forHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    } else {
        // The fields replace the address's query.
        std::string fragment;
        if (auto hash = target.find('#'); hash != std::string::npos) {
            fragment = target.substr(hash);
            target.erase(hash);
        }
        if (auto q = target.find('?'); q != std::string::npos) target.erase(q);
        req.setURL(target + "?" + body + fragment);
    }
    if (!begin(req, UIWebViewNavigationTypeFormSubmitted)) return true;
    m_lastWasString = false;
    navigate(req, UIWebViewNavigationTypeFormSubmitted, false);
    return true;
}
