#include "UIWebView.h"

#include "CGContext.h"
#include "NSHTTPCookieStorage.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "UIGestureRecognizer.h"
#include "WebDOM.h"
#include "ImageLoader.h"
#include "UIScreen.h"
#include "WebLayout.h"
#include "WebPageProcess.h"
#include "WebScript.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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

// One thread that parses big pages and frees replaced ones, one job at a time. A job whose
// token was set by a newer load is skipped; what a job builds is handed to the main thread
// through its run loop.
class WebPageBuilder {
public:
    using Job = std::function<void()>;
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
        post([&] {
            std::lock_guard<std::mutex> lock(done);
            ran = true;
            cv.notify_one();
        });
        std::unique_lock<std::mutex> lock(done);
        cv.wait(lock, [&] { return ran; });
    }

private:
    WebPageBuilder() { std::thread([this] { run(); }).detach(); }
    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }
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

// Frees a big page's tree on the builder's thread.
template <class T>
void discardOffThread(std::shared_ptr<T>&& page) {
    if (!page) return;
    WebPageBuilder::shared().post([old = std::move(page)]() mutable { old.reset(); });
}

// What decides which page process serves a page: pages of one origin share one in turn.
std::string originOf(const std::string& url) {
    const std::string scheme = WebSchemeOf(url);
    if (scheme != "http" && scheme != "https") return scheme + ":";
    size_t from = url.find("//");
    from = from == std::string::npos ? scheme.size() + 1 : from + 2;
    size_t to = url.find_first_of("/?#", from);
    return scheme + "://" + lower(url.substr(from, to == std::string::npos ? std::string::npos : to - from));
}

// Whether `outer` holds `inner` (to half a point: paintings are whole pixels).
bool contains(CGRect outer, CGRect inner) {
    return inner.origin.x >= outer.origin.x - 0.5 && inner.origin.y >= outer.origin.y - 0.5 &&
           CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) + 0.5 && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer) + 0.5;
}

CGRect rectFrom(const Json& j) {
    if (!j.is_array() || j.size() != 4) return CGRectZero;
    auto num = [&](size_t i) { return j[i].is_number() ? j[i].get<double>() : 0.0; };
    return CGRectMake(num(0), num(1), num(2), num(3));
}

// A painted part of the page, mapped from the page process's memory file (read only).
struct WebPainting {
    CGRect rect = CGRectZero; // page points
    double scale = 1;         // pixels per page point
    void* map = nullptr;
    size_t bytes = 0;
    cairo_surface_t* surface = nullptr;
    ~WebPainting() {
        if (surface) cairo_surface_destroy(surface);
        if (map) munmap(map, bytes);
    }
};

} // namespace

// What the page's scripts reach of the view.
class WebPageHost : public WebScriptHost {
public:
    explicit WebPageHost(UIWebView* web) : m_web(web) {}
    WebDOM& webScriptDOM() override { return *m_web->m_dom; }
    std::string webScriptLocation() override { return m_web->m_shownURL; }
    void webScriptSetLocation(const std::string& href) override {
        // Asked of the delegate in the next pass, as a load of type "other"; the last
        // assignment of a run wins.
        const std::string& shown = m_web->m_shownURL;
        std::string base = shown == "about:blank" ? std::string() : shown;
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

// The laid-out page as the page process last described and painted it, drawn in the scroll
// view; scaled down to the view's width when it is wider and the view scales pages to fit.
class WebPageView : public UIView {
public:
    WebPageView() : UIView(CGRectZero) { setBackgroundColor(UIColor::clearColor()); }

    Weak<UIWebView> web;
    CGSize pageSize = CGSizeZero;
    bool laidOut = false;
    std::string text;
    std::vector<std::string> lines;
    std::vector<WebLayout::Link> links;
    std::unique_ptr<WebPainting> painting;
    double scale = 1;
    double deviceScale = 1; // pixels per view point, as last drawn

    void drawRect(CGRect rect) override {
        CGContext* ctx = UIGraphicsGetCurrentContext();
        if (!ctx || !laidOut) return;
        cairo_t* cr = ctx->cairo();
        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        if (cairo_status(cr) == CAIRO_STATUS_SUCCESS)
            rect = CGRectIntersection(rect, CGRectMake(x0, y0, x1 - x0, y1 - y0));
        double dx = 1, dy = 0;
        cairo_user_to_device_distance(cr, &dx, &dy);
        const double device = std::hypot(dx, dy);
        if (device > 0 && std::abs(device - deviceScale) > 0.01) deviceScale = device;
        if (CGRectIsEmpty(rect)) return;
        const CGRect wanted = CGRectIntersection(toPage(rect), CGRectMake(0, 0, pageSize.width, pageSize.height));
        if (painting && painting->surface) {
            cairo_save(cr);
            cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
            cairo_clip(cr);
            cairo_scale(cr, scale, scale);
            cairo_translate(cr, painting->rect.origin.x, painting->rect.origin.y);
            cairo_scale(cr, 1 / painting->scale, 1 / painting->scale);
            cairo_set_source_surface(cr, painting->surface, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        // What is on screen but not painted (or painted for another scale) is asked for.
        const bool covered = painting && std::abs(painting->scale - deviceScale * scale) < 0.01 &&
                             (CGRectIsEmpty(wanted) || contains(painting->rect, wanted));
        if (!covered)
            if (auto w = web.lock()) w->requestPaint();
    }
    CGRect toView(CGRect r) const {
        return CGRectMake(r.origin.x * scale, r.origin.y * scale, r.size.width * scale, r.size.height * scale);
    }
    CGRect toPage(CGRect r) const {
        return CGRectMake(r.origin.x / scale, r.origin.y / scale, r.size.width / scale, r.size.height / scale);
    }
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
    m_page->web = selfRef<UIWebView>();
    m_page->deviceScale = UIScreen::mainScreen()->scale();
    m_scroll->addSubview(m_page);
    Weak<UIWebView> weak = selfRef<UIWebView>();
    auto tap = make<UITapGestureRecognizer>();
    tap->addAction([weak](UIGestureRecognizer* g) {
        auto self = weak.lock();
        if (!self) return;
        self->tapAt(g->locationInView(self->m_page.get()));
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
    dropProcess();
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
    if (m_dom->changed() && !m_loading && m_hasPage) {
        startLayout(nullptr); // (a load lays its page out when it finishes)
    } else if (m_pageInProcess && (size.width != m_sentSize.width || size.height != m_sentSize.height)) {
        // Laid out for the new size in the page process; until then it shows as it was.
        m_sentSize = size;
        askPage({{"op", "resize"}, {"width", size.width}, {"height", size.height}, {"paint", paintRequest(size.height)}}, {},
                [this](WebPageMessage& m) { pageLaidOut(m); });
    }
    CGSize page = m_page->pageSize;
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
    const std::string title = m_dom->title();
    if (title.empty()) return m_page->text;
    return m_page->text.empty() ? title : title + "\n" + m_page->text;
}

int UIWebView::pageProcessID() const { return m_process ? int(m_process->pid()) : 0; }

// ---- The page process ----

bool UIWebView::ensureProcess(const std::string& origin) {
    if (m_process && !m_process->alive()) { // lost, and its gone handler not run yet
        processGone(false);
        return false;
    }
    if (m_process && origin == m_processOrigin) return true;
    dropProcess();
    m_process = WebPageProcess::take(origin);
    m_processOrigin = origin;
    if (!m_process) {
        processGone(false);
        return false;
    }
    Weak<UIWebView> weak = selfRef<UIWebView>();
    m_process->setGone([weak, process = m_process.get()](bool timedOut) {
        auto self = weak.lock();
        if (self && self->m_process.get() == process) self->processGone(timedOut);
    });
    return true;
}

void UIWebView::dropProcess() {
    m_pageInProcess = false;
    m_paintAsked = false;
    m_imagesAsked.clear();
    if (!m_process) return;
    auto process = std::move(m_process);
    m_process.reset();
    WebPageProcess::giveBack(std::move(process), m_processOrigin); // (a busy one is stopped instead)
}

void UIWebView::askPage(const Json& head, const std::string& data, std::function<void(WebPageMessage&)> then) {
    if (!m_process) return;
    Weak<UIWebView> weak = selfRef<UIWebView>();
    m_process->request(head, data, [weak, process = m_process.get(), then = std::move(then)](std::optional<WebPageMessage>& m) {
        auto self = weak.lock();
        // Nothing: the process is gone, which its gone handler reports.
        if (!self || !m || self->m_process.get() != process) return;
        then(*m);
    });
}

void UIWebView::processGone(bool timedOut) {
    auto keep = selfRef<UIWebView>();
    NSLog("web view: page process %s (%s)", timedOut ? "stopped: no answer within its budget" : "lost", m_shownURL.c_str());
    dropProcess();
    // The page stays as last painted; its scripts stop, and nothing is laid out for it again.
    m_pageBroken = true;
    m_script.reset();
    if (m_loading && !m_pending) { // (a load not started yet gets a fresh process)
        stopLoading();
        failWith({kWebKitErrorDomain, kWebKitErrorPageUnresponsive, "网页无响应"});
    }
}

Json UIWebView::paintRequest(double height) const {
    // The visible part and a screen beyond it; more follows once it is shown.
    CGPoint off = m_scroll ? m_scroll->contentOffset() : CGPointZero;
    const double scale = m_page ? m_page->scale : 1, device = m_page ? m_page->deviceScale : 1;
    const double h = std::max(1.0, height) / scale;
    return {{"x", 0}, {"y", std::max(0.0, off.y / scale - h / 2)}, {"width", std::max(1.0, bounds().size.width / scale) + std::max(0.0, off.x / scale)},
            {"height", h * 2.5}, {"scale", device * scale}};
}

void UIWebView::requestPaint() {
    if (m_paintAsked || !m_pageInProcess || !m_process) return;
    m_paintAsked = true;
    // The whole width, a few screens around what is visible (the page process bounds the pixels).
    CGPoint off = m_scroll->contentOffset();
    const double scale = m_page->scale, h = bounds().size.height / scale;
    Json paint = {{"x", 0}, {"y", std::max(0.0, off.y / scale - 2 * h)}, {"width", m_page->pageSize.width}, {"height", h * 6},
                  {"scale", m_page->deviceScale * scale}};
    askPage({{"op", "paint"}, {"paint", paint}}, {}, [this](WebPageMessage& m) {
        m_paintAsked = false;
        paintArrived(m.head.value("painted", Json::object()), m.fd);
    });
}

void UIWebView::paintArrived(const Json& painted, int fd) {
    if (!m_page || fd < 0 || !painted.is_object()) return;
    const int pw = painted.value("pixelWidth", 0), ph = painted.value("pixelHeight", 0), stride = painted.value("stride", 0);
    const double scale = painted.value("scale", 0.0);
    if (pw <= 0 || ph <= 0 || pw > 32768 || ph > 32768 || stride != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pw) ||
        !(scale > 0))
        return;
    // Mapped only when the file can neither shrink under the mapping nor is too small for it.
    const size_t bytes = size_t(stride) * size_t(ph);
    struct stat st {};
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || fstat(fd, &st) != 0 || st.st_size < off_t(bytes)) return;
    void* map = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return;
    auto p = std::make_unique<WebPainting>();
    p->map = map;
    p->bytes = bytes;
    p->scale = scale;
    p->rect = CGRectMake(painted.value("x", 0.0), painted.value("y", 0.0), painted.value("width", 0.0), painted.value("height", 0.0));
    p->surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(map), CAIRO_FORMAT_ARGB32, pw, ph, stride);
    m_page->painting = std::move(p);
    m_page->setNeedsDisplay();
}

void UIWebView::pageLaidOut(WebPageMessage& m) {
    if (!m_page) return;
    auto found = JSONParse(m.data);
    if (!found || !found->is_object()) return;
    m_page->laidOut = true;
    m_page->pageSize = CGSizeMake(std::max(0.0, m.head.value("width", 0.0)), std::max(0.0, m.head.value("height", 0.0)));
    m_page->text = found->value("text", "");
    m_page->lines.clear();
    if (auto it = found->find("lines"); it != found->end() && it->is_array())
        for (auto& l : *it)
            if (l.is_string()) m_page->lines.push_back(l.get<std::string>());
    m_page->links.clear();
    if (auto it = found->find("links"); it != found->end() && it->is_array())
        for (auto& l : *it) {
            if (!l.is_object()) continue;
            WebLayout::Link link;
            link.href = l.value("href", "");
            link.text = l.value("text", "");
            link.control = l.value("control", std::uint64_t(0));
            link.firstLine = rectFrom(l.value("first", Json()));
            if (auto r = l.find("rects"); r != l.end() && r->is_array())
                for (auto& rect : *r) link.rects.push_back(rectFrom(rect));
            m_page->links.push_back(std::move(link));
        }
    if (m.fd >= 0) paintArrived(m.head.value("painted", Json::object()), m.fd);
    setNeedsLayout();
    layoutIfNeeded();
    if (auto it = found->find("images"); it != found->end() && it->is_array())
        for (auto& url : *it)
            if (url.is_string()) loadPageImage(url.get<std::string>());
}

void UIWebView::loadPageImage(const std::string& url) {
    if (std::find(m_imagesAsked.begin(), m_imagesAsked.end(), url) != m_imagesAsked.end()) return;
    m_imagesAsked.push_back(url);
    auto send = [this](const std::string& address, const Ref<UIImage>& image) {
        if (!image || !image->surface() || !m_pageInProcess) return;
        cairo_surface_t* s = image->surface();
        cairo_surface_flush(s);
        if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return;
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s), stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        if (!data || w <= 0 || h <= 0) return;
        std::string pixels(reinterpret_cast<const char*>(data), size_t(stride) * size_t(h));
        CGSize size = bounds().size;
        askPage({{"op", "image"}, {"url", address}, {"width", w}, {"height", h}, {"stride", stride}, {"scale", image->scale()},
                 {"paint", paintRequest(size.height)}},
                pixels, [this](WebPageMessage& m) { pageLaidOut(m); });
    };
    const std::string scheme = WebSchemeOf(url);
    if (scheme == "http" || scheme == "https") {
        Weak<UIWebView> weak = selfRef<UIWebView>();
        const unsigned generation = m_generation;
        auto* process = m_process.get();
        ImageLoader::shared()->loadImageWithURL(url, [weak, generation, process, url, send](const Ref<UIImage>& image) {
            auto self = weak.lock();
            if (!self || self->m_generation != generation || self->m_process.get() != process) return;
            send(url, image);
        });
    } else if ((scheme == "file" || scheme.empty()) && WebIsLocalPage(m_shownURL)) {
        // Only a local page's pictures, and only files of the application.
        std::string path = WebFilePath(url);
        bool refused = false;
        if (WebReadLocalFile(path, 0, &refused) || !refused) send(url, UIImage::imageWithContentsOfFile(path));
    }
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
    navigate(request, UIWebViewNavigationTypeOther, true, false);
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
    // The page shown decides, not a load that is pending or failed; only local pages open
    // local files.
    const std::string page = m_shownURL;
    if (WebIsLocalPage(page)) return false;
    NSLog("web view: refused %s from %s", request.URL().c_str(), page.c_str());
    // Reported as a failed load; a load in progress (the page's own) goes on.
    auto keep = selfRef<UIWebView>();
    if (auto d = delegate()) d->webView_didFailLoadWithError(this, {NSURLErrorDomain, kNoPermissionsToReadFile, "网页不能打开本地文件"});
    return true;
}

void UIWebView::navigate(const NSURLRequest& request, UIWebViewNavigationType type, bool ask, bool byPage) {
    if (byPage && refusedLocal(request)) return;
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
    // A page process is at hand while the page is fetched (the shown page's, or one taken
    // warm); the page gets one for its origin when it is laid out.
    if (m_process && !m_process->alive()) dropProcess();
    if (!m_process) ensureProcess(originOf(request.URL()));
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
    // A big page is parsed off the main thread; the old page's scripts stop now.
    m_script.reset();
    m_hasPage = false;
    auto token = m_build = std::make_shared<std::atomic<bool>>(false);
    const unsigned generation = m_generation;
    const std::uint64_t firstId = m_dom->nextId();
    Weak<UIWebView> weak = selfRef<UIWebView>();
    WebPageBuilder::shared().post([=] {
        if (*token) return;
        auto dom = std::make_shared<WebDOM>(firstId);
        dom->parse(html);
        RunLoop::main().post([weak, token, generation, dom]() mutable {
            auto self = weak.lock();
            if (!self || *token || generation != self->m_generation) return;
            self->m_build.reset();
            std::swap(*self->m_dom, *dom);
            discardOffThread(std::move(dom)); // the page shown before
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
    m_shownURL = url;
    m_pageBroken = false;
    m_pageInProcess = false;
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
        if (scheme == "file" && WebIsLocalPage(m_shownURL)) use(WebReadLocalFile(WebFilePath(address), maxPage()));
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
    loadLayoutThen([this, generation] {
        if (generation != m_generation || !m_loading) return;
        m_loading = false;
        if (m_scroll) m_scroll->setContentOffset(CGPointZero);
        // Scripts that changed the page while it was being laid out (the app's answers
        // through the bridge) have it laid out again.
        scriptsDidRun();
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
        navigate(m_request, UIWebViewNavigationTypeReload, true, false);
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
    if (m_page && m_hasPage && !m_pageBroken && (m_dom->changed() || !m_pageInProcess)) {
        startLayout(std::move(then));
        return;
    }
    setNeedsLayout();
    layoutIfNeeded();
    then();
}

void UIWebView::startLayout(std::function<void()> then) {
    std::string html = m_dom->layoutHTML(m_scriptsEnabled);
    m_dom->clearChanged();
    // A newer page replaces one still being laid out: the busy process is stopped.
    if (m_loading && m_process && m_process->busy()) dropProcess();
    if (m_pageBroken || !ensureProcess(originOf(m_shownURL))) return;
    Json sheets = Json::object();
    for (auto& [address, text] : m_styleSheets) sheets[address] = text;
    const Json page = {{"html", std::move(html)}, {"sheets", std::move(sheets)}};
    const CGSize size = bounds().size;
    m_sentSize = size;
    m_pageInProcess = true;
    m_imagesAsked.clear();
    askPage({{"op", "load"}, {"base", m_shownURL}, {"width", size.width}, {"height", size.height}, {"paint", paintRequest(size.height)}},
            page.dump(-1, ' ', false, Json::error_handler_t::replace), [this, then = std::move(then)](WebPageMessage& m) {
                pageLaidOut(m);
                if (then) then();
            });
}

void UIWebView::tapAt(CGPoint p) {
    if (!m_page || !m_pageInProcess) return;
    const unsigned generation = m_generation;
    const double scale = m_page->scale;
    askPage({{"op", "hit"}, {"x", p.x / scale}, {"y", p.y / scale}}, {}, [this, generation](WebPageMessage& m) {
        if (generation != m_generation) return; // another page by now
        auto keep = selfRef<UIWebView>();
        const std::uint64_t node = m.head.value("node", std::uint64_t(0)), control = m.head.value("control", std::uint64_t(0));
        const std::string href = m.head.value("link", "");
        if (m_scriptsEnabled && m_hasPage && node) {
            pageScript()->dispatchClick(node);
            scriptsDidRun();
            if (generation != m_generation) return; // a listener went on to another page
        }
        if (control) submitControl(control);
        else if (!href.empty()) activateLink(href);
    });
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
    return m_page ? m_page->lines : std::vector<std::string>{};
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
    for (auto& l : m_page->links) {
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
    const auto& links = m_page->links;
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
    const std::string scheme = WebSchemeOf(next.URL());
    if (scheme != "http" && scheme != "https") { // (a redirect to file: among them)
        failWith({NSURLErrorDomain, NSURLErrorUnsupportedURL, "不支持的网址：" + next.URL()});
        return;
    }
    m_request = next;
    fetch();
}
// ---- Forms ----

bool UIWebView::submitForm(const std::string& buttonText) {
    build();
    if (!m_page) return false;
    layoutIfNeeded();
    for (auto& l : m_page->links)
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
