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

// What a request that runs the page's scripts may take of the page process's time: its
// scripts' own limit on top of a layout's budget.
constexpr double kScriptBudget = WebPageProcess::kBudget + WebScript::kTimeLimit;
// How long the main thread waits for an evaluation, in real time, whatever the page or its
// process does: past it the answer is "" and the client goes on (the request keeps its
// budget in the page process).
constexpr double kEvalWait = 0.5;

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

// What decides which page process serves a page: pages of one origin share one in turn.
std::string originOf(const std::string& url) {
    const std::string scheme = WebSchemeOf(url);
    if (scheme != "http" && scheme != "https") return scheme + ":";
    size_t from = url.find("//");
    from = from == std::string::npos ? scheme.size() + 1 : from + 2;
    size_t to = url.find_first_of("/?#", from);
    return scheme + "://" + lowercaseString(url.substr(from, to == std::string::npos ? std::string::npos : to - from));
}

// Whether `outer` holds `inner` (to half a point: paintings are whole pixels).
bool contains(CGRect outer, CGRect inner) {
    return inner.origin.x >= outer.origin.x - 0.5 && inner.origin.y >= outer.origin.y - 0.5 &&
           CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) + 0.5 && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer) + 0.5;
}

CGRect rectFrom(const WebPageRect& r) { return CGRectMake(r.x, r.y, r.width, r.height); }

// A painted part of the page, in a memory file of the page process mapped here.
struct WebPainting {
    CGRect rect = CGRectZero; // page points
    double scale = 1;         // pixels per page point
    std::uint64_t id = 0;     // the page process's name for it
    int pid = 0;              // of that page process
    WebPagePaintPart described; // the part, as the page process described it
    std::shared_ptr<WebPageMapping> file;
    cairo_surface_t* surface = nullptr;
    bool aroundVisible = false; // the screens around the visible part, not that part alone
    ~WebPainting() {
        if (surface) cairo_surface_destroy(surface);
    }
};

} // namespace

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
        if (auto w = web.lock()) {
            if (!covered) w->requestPaint();
            else w->requestRest(); // once the visible part is shown
        }
    }
    CGRect toView(CGRect r) const {
        return CGRectMake(r.origin.x * scale, r.origin.y * scale, r.size.width * scale, r.size.height * scale);
    }
    CGRect toPage(CGRect r) const {
        return CGRectMake(r.origin.x / scale, r.origin.y / scale, r.size.width / scale, r.size.height / scale);
    }
};

UIWebView::UIWebView(CGRect frame) : UIView(frame) {
    UIView::setBackgroundColor(UIColor::whiteColor());
    WebPageProcess::prepareSpareSoon(); // (the first page of a run finds one ready)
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
    dropProcess(false);
    auto& loop = RunLoop::main();
    if (m_connection) m_connection->cancel();
    if (m_subresource) m_subresource->cancel();
    for (auto t : {m_pending, m_relayout, m_locationChange, m_tick})
        if (t) loop.cancel(t);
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
    if (m_pageChanged && !m_loading && m_pageInProcess) {
        startLayout(); // (a load lays its page out when it finishes)
    } else if (m_pageInProcess && (size.width != m_sentSize.width || size.height != m_sentSize.height)) {
        // Laid out for the new size in the page process; until then it shows as it was.
        m_sentSize = size;
        WebPageRequest resize;
        resize.op = WebPageOp::Resize;
        resize.width = size.width;
        resize.height = size.height;
        resize.paint = paintRequest(size.height);
        askPage(resize, [this](WebPageAnswer& m) { pageAnswered(m); });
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
    if (m_pageChanged || !m_page) self->layoutSubviews();
    if (!m_page) return "";
    const std::string title = m_title;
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
    if (m_process && origin == m_processOrigin && m_process->current()) return true;
    dropProcess();
    m_process = WebPageProcess::take(origin);
    m_processOrigin = origin;
    m_answerSeq = 0;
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

void UIWebView::dropProcess(bool paintingShown) {
    m_answerSeq = 0; // a process of its own counts its answers
    scheduleTick(std::nullopt);
    m_pageInProcess = false;
    m_paintAsked = false;
    m_imagesAsked.clear();
    m_imageQueue.clear();
    m_imagesInFlight = 0;
    if (!m_process) return;
    auto process = std::move(m_process);
    m_process.reset();
    WebPageProcess::giveBack(std::move(process), m_processOrigin, paintingShown); // (a busy one is stopped instead)
}

void UIWebView::askPage(const WebPageRequest& head, std::function<void(WebPageAnswer&)> then, double budget) {
    if (!m_process) return;
    Weak<UIWebView> weak = selfRef<UIWebView>();
    m_process->request(head, [weak, process = m_process.get(), then = std::move(then)](std::optional<WebPageAnswer>& m) {
        auto self = weak.lock();
        // Nothing: the process is gone, which its gone handler reports.
        if (!self || !m || self->m_process.get() != process) return;
        then(*m);
    }, budget > 0 ? budget : WebPageProcess::kBudget);
}

void UIWebView::processGone(bool timedOut) {
    auto keep = selfRef<UIWebView>();
    NSLog("web view: page process %s (%s)", timedOut ? "stopped: no answer within its budget" : "lost", m_shownURL.c_str());
    dropProcess();
    // The page stays as last painted; its scripts stop, and nothing is laid out for it again.
    m_pageBroken = true;
    if (m_loading && !m_pending) { // (a load not started yet gets a fresh process)
        stopLoading();
        failWith({kWebKitErrorDomain, kWebKitErrorPageUnresponsive, "网页无响应"});
    }
}

WebPagePaintPart UIWebView::withShown(WebPagePaintPart paint) const {
    paint.shown = shownPainting();
    if (m_process) paint.released = m_process->released();
    return paint;
}

std::uint64_t UIWebView::shownPainting() const {
    const WebPainting* p = m_page ? m_page->painting.get() : nullptr;
    return p && p->surface && m_process && p->pid == m_process->pid() ? p->id : 0;
}

WebPagePaintPart UIWebView::paintRequest(double height, bool newPage) const {
    CGPoint off = m_scroll ? m_scroll->contentOffset() : CGPointZero;
    const double scale = m_page ? m_page->scale : 1, device = m_page ? m_page->deviceScale : 1;
    const double h = std::max(1.0, height) / scale;
    // The painting held still covers what is visible: the same part again, of which the page
    // process writes only what changed into the memory this process maps.
    const WebPainting* held = m_page ? m_page->painting.get() : nullptr;
    const CGRect visible = CGRectMake(off.x / scale, off.y / scale, bounds().size.width / scale, h);
    const std::uint64_t shown = shownPainting();
    if (shown && !newPage && std::abs(held->scale - device * scale) < 0.01 && contains(held->rect, visible)) {
        WebPagePaintPart again = held->described;
        again.held = held->id;
        return withShown(again);
    }
    // Else the visible part alone, to be shown soonest; the rest around it follows once it is
    // on screen (requestRest).
    return withShown(paintPart(visible.origin.x, visible.origin.y, h, device * scale));
}

WebPagePaintPart UIWebView::paintPart(double x, double y, double height, double scale) const {
    // Never wider than the view, nor taller than kPaintScreens of it: what a painting may
    // take is bounded by the view, not by the page.
    const double pageScale = m_page ? m_page->scale : 1;
    const double width = std::max(1.0, bounds().size.width / pageScale);
    const double tall = std::max(1.0, bounds().size.height / pageScale) * kPaintScreens;
    WebPagePaintPart p;
    p.x = std::max(0.0, x);
    p.y = std::max(0.0, y);
    p.width = width;
    p.height = std::min(std::max(1.0, height), tall);
    p.scale = scale;
    return p;
}

bool UIWebView::paintingFits(const WebPagePainted& p) const {
    // At most the view's size (the largest it had for this page process) at the painting's
    // scale, at most the device's pixels per point, kPaintScreens tall.
    const CGSize size = CGSizeMake(std::max(bounds().size.width, m_sentSize.width), std::max(bounds().size.height, m_sentSize.height));
    const double device = std::max(m_page ? m_page->deviceScale : 1.0, UIScreen::mainScreen()->scale());
    const double pageScale = m_page ? m_page->scale : 1;
    if (p.scale > device * std::max(1.0, pageScale) + 0.01) return false;
    const double maxWidth = std::ceil(size.width / pageScale * p.scale) + 1, maxHeight = std::ceil(size.height / pageScale * kPaintScreens * p.scale) + 1;
    return p.pixelWidth <= maxWidth && p.pixelHeight <= maxHeight && p.stride == cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, p.pixelWidth);
}

void UIWebView::askPaint(const WebPagePaintPart& paint) {
    m_paintAsked = true;
    WebPageRequest r;
    r.op = WebPageOp::Paint;
    r.paint = paint;
    askPage(r, [this](WebPageAnswer& m) {
        m_paintAsked = false;
        if (!paintArrived(m.painted, m.fd)) return;
        if (m_page && m_page->painting) m_page->painting->aroundVisible = true;
    });
}

void UIWebView::requestPaint() {
    if (m_paintAsked || !m_pageInProcess || !m_process) return;
    // The whole width, a few screens around what is visible (the page process bounds the pixels).
    CGPoint off = m_scroll->contentOffset();
    const double scale = m_page->scale, h = bounds().size.height / scale;
    askPaint(withShown(paintPart(off.x / scale, off.y / scale - 2 * h, h * kPaintScreens, m_page->deviceScale * scale)));
}

void UIWebView::requestRest() {
    if (m_paintAsked || !m_pageInProcess || !m_process || m_loading || !m_page->painting || m_page->painting->aroundVisible) return;
    // Half a screen above what is visible and a screen below, so that scrolling finds it painted.
    CGPoint off = m_scroll->contentOffset();
    const double scale = m_page->scale, h = bounds().size.height / scale;
    const WebPagePaintPart part = paintPart(off.x / scale, off.y / scale - h / 2, h * 2.5, m_page->painting->scale);
    const CGSize page = m_page->pageSize;
    const CGRect rest = CGRectIntersection(CGRectMake(part.x, part.y, part.width, part.height), CGRectMake(0, 0, page.width, page.height));
    if (CGRectIsEmpty(rest) || contains(m_page->painting->rect, rest)) return;
    askPaint(withShown(part));
}

bool UIWebView::paintArrived(const WebPagePainted& painted, int fd) {
    if (!m_page || !painted.present) return true;
    if (!paintingFits(painted)) {
        pageMisbehaved("a painting larger than its view");
        return false;
    }
    if (painted.damage && fd < 0) {
        // Written into the painting shown: what changed is drawn again.
        auto& held = m_page->painting;
        if (!held || !held->surface || !m_process || held->pid != m_process->pid() || painted.id != held->id) return true;
        if (painted.damage->empty()) return true;
        cairo_surface_mark_dirty(held->surface);
        m_page->setNeedsDisplay(); // (the view blits what is visible of it)
        return true;
    }
    if (fd < 0) return true;
    // Mapped only when the file can neither shrink under the mapping nor is too small for it,
    // and only as much of it as the painting needs.
    const size_t needed = size_t(painted.stride) * size_t(painted.pixelHeight);
    auto file = m_process ? m_process->mapping(fd, needed) : nullptr;
    if (!file) {
        if (m_process) pageMisbehaved("a painting whose file does not hold it");
        return false;
    }
    auto p = std::make_unique<WebPainting>();
    p->file = file;
    p->scale = painted.scale;
    p->rect = CGRectMake(painted.x, painted.y, painted.width, painted.height);
    p->id = painted.id;
    p->pid = m_process ? int(m_process->pid()) : 0;
    p->described.x = painted.x;
    p->described.y = painted.y;
    p->described.width = painted.width;
    p->described.height = painted.height;
    p->described.scale = painted.scale;
    p->surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(file->map), CAIRO_FORMAT_ARGB32, painted.pixelWidth,
                                                     painted.pixelHeight, painted.stride);
    m_page->painting = std::move(p);
    m_page->setNeedsDisplay();
    return true;
}

void UIWebView::pageMisbehaved(const char* what) {
    // Not this protocol: the process may be compromised. It is stopped, and the load fails.
    NSLog("web view: page process stopped: %s (%s)", what, m_shownURL.c_str());
    if (m_process) m_process->stop();
}

bool UIWebView::pageAnswered(WebPageAnswer& m) {
    auto keep = selfRef<UIWebView>();
    for (auto& line : m.logs) NSLogText(line);
    // Answers waited for on the main thread overtake those still on the run loop: the page's
    // state is taken from the newest only.
    const bool newest = m.seq > m_answerSeq;
    if (newest) {
        m_answerSeq = m.seq;
        if (m.page) {
            m_title = std::move(m.page->title);
            m_bodyText = std::move(m.page->text);
            m_images = std::move(m.page->images);
            m_anchors = std::move(m.page->anchors);
        }
        scheduleTick(m.next);
    }
    if (m.navigate) locationAssigned(*m.navigate);
    if (m.found && !pageLaidOut(m)) return false;
    if (m.changed) {
        m_pageChanged = true;
        scriptsDidRun();
    }
    return true;
}

bool UIWebView::pageLaidOut(WebPageAnswer& m) {
    WebPageFound& found = *m.found;
    m_pageChanged = m.changed;
    m_forms = std::move(found.forms);
    if (!m_page) return true;
    m_page->laidOut = true;
    m_page->pageSize = CGSizeMake(m.width, m.height);
    m_page->text = std::move(found.text);
    m_page->lines = std::move(found.lines);
    m_page->links.clear();
    for (auto& l : found.links) {
        WebLayout::Link link;
        link.href = std::move(l.href);
        link.text = std::move(l.text);
        link.control = l.control;
        link.firstLine = rectFrom(l.first);
        for (auto& rect : l.rects) link.rects.push_back(rectFrom(rect));
        m_page->links.push_back(std::move(link));
    }
    if (!paintArrived(m.painted, m.fd)) return false;
    setNeedsLayout();
    layoutIfNeeded();
    for (auto& url : found.images) loadPageImage(url);
    return true;
}

void UIWebView::scheduleTick(std::optional<double> due) {
    auto& loop = RunLoop::main();
    if (m_tick) loop.cancel(m_tick);
    m_tick = 0;
    if (!due) return;
    Weak<UIWebView> weak = selfRef<UIWebView>();
    const double at = *due;
    m_tick = loop.schedule(std::max(0.0, at - loop.now()), [weak, at] {
        auto self = weak.lock();
        if (!self) return;
        self->m_tick = 0;
        // The page's timers due by now run in the page process.
        const double now = std::max(RunLoop::main().now(), at);
        WebPageRequest tick;
        tick.op = WebPageOp::Tick;
        tick.now = now;
        self->askPage(tick, [self = self.get()](WebPageAnswer& m) { self->pageAnswered(m); }, kScriptBudget);
    });
}

void UIWebView::locationAssigned(const std::string& address) {
    // Asked of the delegate in the next pass, as a load of type "other"; the last
    // assignment wins.
    NSURLRequest req(address);
    auto& loop = RunLoop::main();
    if (m_locationChange) loop.cancel(m_locationChange);
    Weak<UIWebView> weak = selfRef<UIWebView>();
    m_locationChange = loop.schedule(0, [weak, req] {
        auto self = weak.lock();
        if (!self) return;
        self->m_locationChange = 0;
        self->m_lastWasString = false;
        self->navigate(req, UIWebViewNavigationTypeOther, true);
    });
}

void UIWebView::loadPageImage(const std::string& url) {
    // Each address once, at most kMaxPageImages a page, at most kImagesInFlight fetched at a
    // time (the others wait their turn): no page floods the client with picture requests.
    if (m_imagesAsked.size() >= kMaxPageImages || !m_imagesAsked.insert(url).second) return;
    m_imageQueue.push_back(url);
    startPageImages();
}

void UIWebView::startPageImages() {
    while (m_imagesInFlight < kImagesInFlight && !m_imageQueue.empty()) {
        std::string url = std::move(m_imageQueue.front());
        m_imageQueue.pop_front();
        fetchPageImage(url);
    }
}

void UIWebView::fetchPageImage(const std::string& url) {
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
        WebPageRequest r;
        r.op = WebPageOp::Image;
        r.url = address;
        r.pixelWidth = w;
        r.pixelHeight = h;
        r.stride = stride;
        r.scale = image->scale();
        r.paint = paintRequest(size.height);
        r.body = std::move(pixels);
        askPage(r, [this](WebPageAnswer& m) { pageAnswered(m); });
    };
    const std::string scheme = WebSchemeOf(url);
    if (scheme == "http" || scheme == "https") {
        Weak<UIWebView> weak = selfRef<UIWebView>();
        const unsigned generation = m_generation;
        auto* process = m_process.get();
        ++m_imagesInFlight;
        ImageLoader::shared()->loadImageWithURL(url, [weak, generation, process, url, send](const Ref<UIImage>& image) {
            auto self = weak.lock();
            if (!self || self->m_generation != generation || self->m_process.get() != process) return;
            if (self->m_imagesInFlight > 0) --self->m_imagesInFlight;
            send(url, image);
            self->startPageImages();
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
    // The page is parsed and its scripts run in the page process of its origin; a page still
    // at work there (an older load) is stopped for it.
    if (m_process && m_process->busy()) dropProcess();
    m_shownURL = url;
    m_hasPage = true;
    m_pageBroken = false;
    m_pageInProcess = false;
    m_pageChanged = false;
    m_forms.clear();
    scheduleTick(std::nullopt);
    if (!ensureProcess(originOf(url))) return;
    build();
    const CGSize size = bounds().size;
    m_sentSize = size;
    m_pageInProcess = true;
    m_imagesAsked.clear();
    m_imageQueue.clear();
    m_imagesInFlight = 0;
    const unsigned generation = m_generation;
    WebPageRequest parse = pageHead(WebPageOp::Parse, size.height);
    parse.body = html;
    askPage(parse, [this, generation](WebPageAnswer& m) {
        if (generation != m_generation || !m_loading || !pageAnswered(m)) return;
        if (m.op == WebPageOp::LaidOut) {
            finishPage();
            return;
        }
        // Its scripts and style sheets, fetched here by the rules of its origin, in order.
        m_resources.clear();
        for (auto& r : m.resources) m_resources.push_back(r.url);
        m_resourceTexts.clear();
        fetchResources();
    }, kScriptBudget);
}

WebPageRequest UIWebView::pageHead(WebPageOp op, double height) const {
    const CGSize size = bounds().size;
    WebPageRequest head;
    head.op = op;
    head.now = RunLoop::main().now();
    head.width = size.width;
    head.height = size.height;
    head.base = m_shownURL;
    head.scripts = m_scriptsEnabled;
    // (A page parsed or run is a new page: its first paint is of what is visible only.)
    if (m_page) head.paint = paintRequest(height, op == WebPageOp::Parse || op == WebPageOp::Run);
    return head;
}

// Fetches the page's scripts and style sheets one after the other; goes on asynchronously
// while an http one loads, then has the page run them.
void UIWebView::fetchResources() {
    auto keep = selfRef<UIWebView>();
    const unsigned generation = m_generation;
    while (m_resourceTexts.size() < m_resources.size()) {
        const std::string address = m_resources[m_resourceTexts.size()];
        const std::string scheme = WebSchemeOf(address);
        if (scheme == "http" || scheme == "https") {
            Weak<UIWebView> weak = keep;
            m_subresource = NSURLConnection::sendAsynchronousRequest(
                NSURLRequest(address), [weak, generation](const NSHTTPURLResponse& r, const std::string& data, const std::optional<NSError>& error) {
                    auto self = weak.lock();
                    if (!self || generation != self->m_generation || !self->m_loading) return;
                    self->m_subresource.reset();
                    const bool ok = !error && r.statusCode >= 200 && r.statusCode < 300;
                    self->m_resourceTexts.push_back(ok ? std::optional<std::string>(data.substr(0, maxPage())) : std::nullopt);
                    self->fetchResources();
                });
            return;
        }
        std::optional<std::string> text;
        if (scheme == "file" && WebIsLocalPage(m_shownURL)) text = WebReadLocalFile(WebFilePath(address), maxPage()); // an http page gets nothing local
        m_resourceTexts.push_back(std::move(text));
    }
    const CGSize size = bounds().size;
    m_sentSize = size;
    WebPageRequest run = pageHead(WebPageOp::Run, size.height);
    run.texts = std::move(m_resourceTexts);
    m_resourceTexts.clear();
    askPage(run, [this, generation](WebPageAnswer& m) {
        if (generation != m_generation || !m_loading || !pageAnswered(m)) return;
        finishPage();
    }, kScriptBudget);
}

void UIWebView::finishPage() {
    auto keep = selfRef<UIWebView>();
    m_loading = false;
    if (m_scroll) m_scroll->setContentOffset(CGPointZero);
    // Scripts that changed the page while it was being laid out (the app's answers
    // through the bridge) have it laid out again.
    scriptsDidRun();
    if (auto d = delegate()) d->webViewDidFinishLoad(this);
}

void UIWebView::failWith(const NSError& e) {
    auto keep = selfRef<UIWebView>();
    m_loading = false;
    m_connection.reset();
    if (auto d = delegate()) d->webView_didFailLoadWithError(this, inClientLanguage(e));
}

void UIWebView::stopLoading() {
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

// ---- Scripts ----

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    if (!m_scriptsEnabled || !m_hasPage || !m_process || m_pageBroken) return "";
    auto keep = selfRef<UIWebView>();
    // The one wait of the main thread on a page: the interface answers at once. A page that
    // uses more than its script time, or does not answer within kEvalWait, is stopped, and the
    // answer is "".
    auto process = m_process;
    WebPageRequest eval;
    eval.op = WebPageOp::Eval;
    eval.now = RunLoop::main().now();
    eval.body = script;
    // An answer past the wait still brings the page's state and logs.
    Weak<UIWebView> weak = keep;
    auto late = [weak, process = process.get()](std::optional<WebPageAnswer>& m) {
        auto self = weak.lock();
        if (self && m && self->m_process.get() == process) self->pageAnswered(*m);
    };
    auto m = process->requestAndWait(eval, kScriptBudget, kEvalWait, late);
    if (!m || m_process != process) return "";
    pageAnswered(*m);
    return std::move(m->result);
}

void UIWebView::scriptsDidRun() {
    if (!m_pageChanged || m_relayout || m_loading) return;
    Weak<UIWebView> weak = selfRef<UIWebView>();
    m_relayout = RunLoop::main().schedule(0, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_relayout = 0;
        self->relayoutPage();
    });
}

void UIWebView::startLayout() {
    if (!m_pageInProcess || m_pageBroken || !m_process) return;
    m_pageChanged = false;
    const CGSize size = bounds().size;
    m_sentSize = size;
    askPage(pageHead(WebPageOp::Layout, size.height), [this](WebPageAnswer& m) { pageAnswered(m); });
}

void UIWebView::tapAt(CGPoint p) {
    if (!m_page || !m_pageInProcess) return;
    const unsigned generation = m_generation;
    const double scale = m_page->scale;
    // The element under the finger gets its click in the page process; then its control or
    // link is followed here.
    WebPageRequest hit;
    hit.op = WebPageOp::Hit;
    hit.x = p.x / scale;
    hit.y = p.y / scale;
    hit.click = m_scriptsEnabled && m_hasPage;
    hit.now = RunLoop::main().now();
    askPage(hit,
            [this, generation](WebPageAnswer& m) {
                if (generation != m_generation) return; // another page by now
                auto keep = selfRef<UIWebView>();
                if (!pageAnswered(m)) return;
                if (generation != m_generation) return; // a listener went on to another page
                const std::uint64_t control = m.control;
                const std::string href = m.link;
                if (control) submitControl(m.form);
                else if (!href.empty()) activateLink(href);
            },
            kScriptBudget);
}

void UIWebView::relayoutPage() {
    if (m_loading) return; // the load lays the page out when it finishes
    startLayout();
}

std::string UIWebView::pageText() const { return m_bodyText; }

std::vector<std::string> UIWebView::pageLines() {
    build();
    layoutIfNeeded();
    return m_page ? m_page->lines : std::vector<std::string>{};
}

std::vector<std::string> UIWebView::pageImages() const { return m_images; }

// ---- Links ----

bool UIWebView::activateLink(const std::string& href) {
    if (std::find(m_anchors.begin(), m_anchors.end(), href) == m_anchors.end()) return false;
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
    if (it != m_response.allHeaderFields.end()) type = lowercaseString(it->second);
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
        if (same || (lowercaseString(name) != "content-type" && lowercaseString(name) != "content-length")) next.setValue_forHTTPHeaderField(value, name);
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
        if (l.control && l.text == buttonText)
            if (auto form = m_forms.find(l.control); form != m_forms.end()) return submitControl(form->second);
    return false;
}

bool UIWebView::submitControl(const std::optional<WebPageForm>& form) {
    if (!form) return false; // not a submit button
    if (!form->inForm) return true; // a button outside a form submits nothing
    std::string body;
    for (auto& [name, value] : form->fields) body += (body.empty() ? "" : "&") + percentEscape(name) + "=" + percentEscape(value);
    const std::string base = m_request.URL() == "about:blank" ? std::string() : m_request.URL();
    const std::string action = form->action.value_or("");
    std::string target = !action.empty() ? WebResolveURL(base, action) : m_request.URL();
    const std::string method = form->method.value_or("");
    NSURLRequest req;
    if (lowercaseString(method) == "post") {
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
