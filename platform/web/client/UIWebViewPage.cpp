// A web view's conversation with its page process: requests, answers, paintings, pictures,
// scripts.
#include "UIWebView.h"

#include "CGContext.h"
#include "ImageLoader.h"
#include "NSHTTPCookieStorage.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "UIGestureRecognizer.h"
#include "UIScreen.h"
#include "UIWebViewParts.h"
#include "WebPagePictures.h"
#include "WebPageProcess.h"
#include "WebPageView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace UIWebViewParts;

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
    m_largestSize = CGSizeZero;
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
    // (What its paintings may take: the largest the view was while it asked this process.)
    m_largestSize = CGSizeMake(std::max(m_largestSize.width, bounds().size.width), std::max(m_largestSize.height, bounds().size.height));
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
    const CGSize size = CGSizeMake(std::max({bounds().size.width, m_sentSize.width, m_largestSize.width}),
                                   std::max({bounds().size.height, m_sentSize.height, m_largestSize.height}));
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
        WebPageView::Link link;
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
    // Each address once, at most kMaxPageImages a page, at most kImagesInFlight fetched (or on
    // their way into the page process) at a time, the others waiting their turn: no page floods
    // the client or its page process with picture requests.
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
    // A picture is decoded and its pixels written into the request's memory file off the main
    // thread (WebPagePrepare); here it is only sent. It is in flight until then.
    Weak<UIWebView> weak = selfRef<UIWebView>();
    const unsigned generation = m_generation;
    auto* process = m_process.get();
    auto current = [weak, generation, process]() -> Ref<UIWebView> {
        auto self = weak.lock();
        return self && self->m_generation == generation && self->m_process.get() == process ? self : nullptr;
    };
    const bool http = WebSchemeOf(url) == "http" || WebSchemeOf(url) == "https";
    auto ready = [current, url, http](std::optional<WebPagePicture>& picture) {
        auto self = current();
        if (!self) return;
        if (picture && http && picture->image) ImageLoader::shared()->keepImageForURL(url, picture->image);
        if (picture && self->m_pageInProcess && self->m_process) {
            // In flight until the page process has taken it in: no more requests wait for a
            // slow page process than pictures may be in flight.
            WebPageRequest r;
            r.op = WebPageOp::Image;
            r.url = url;
            r.pixelWidth = picture->pixelWidth;
            r.pixelHeight = picture->pixelHeight;
            r.stride = picture->stride;
            r.scale = picture->scale;
            r.paint = self->paintRequest(self->bounds().size.height);
            r.bodyFile = picture->fd;
            self->askPage(r, [self = self.get(), generation = self->m_generation](WebPageAnswer& m) {
                const bool same = generation == self->m_generation; // (else another page's pictures are in flight)
                if (same && self->m_imagesInFlight > 0) --self->m_imagesInFlight;
                self->pageAnswered(m);
                if (same) self->startPageImages();
            });
            return;
        }
        if (self->m_imagesInFlight > 0) --self->m_imagesInFlight;
        self->startPageImages();
    };
    if (http) {
        // From the picture cache (kept in memory, else its file), else from the network.
        auto loader = ImageLoader::shared();
        ++m_imagesInFlight;
        if (auto kept = loader->memoryImageForURL(url); kept && kept->surface()) {
            cairo_surface_flush(kept->surface());
            WebPagePrepare({kept, std::nullopt, "", "", 0}, ready);
            return;
        }
        const std::string file = loader->cachePathForURL(url);
        auto download = [current, url, file, ready] {
            NSURLConnection::sendAsynchronousRequest(
                NSURLRequest(url), [current, file, ready](const NSHTTPURLResponse& response, const std::string& data, const std::optional<NSError>& error) {
                    if (!current()) return;
                    std::optional<std::string> bytes;
                    if (!error && response.statusCode == 200) bytes = data;
                    WebPagePrepare({nullptr, std::move(bytes), file, "", ImageLoader::shared()->memoryBudget()}, ready);
                });
        };
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) {
            download();
            return;
        }
        // (A cache file that is no picture any more: fetched again.)
        WebPagePrepare({nullptr, std::nullopt, "", file, loader->memoryBudget()}, [ready, download](std::optional<WebPagePicture>& picture) {
            if (picture) ready(picture);
            else download();
        });
    } else if (WebSchemeOf(url) == "file" || WebSchemeOf(url).empty()) {
        // Only a local page's pictures, and only files of the application.
        if (!WebIsLocalPage(m_shownURL)) return;
        std::string path = WebFilePath(url);
        bool refused = false;
        if (!WebReadLocalFile(path, 0, &refused) && refused) return;
        ++m_imagesInFlight;
        WebPagePrepare({nullptr, std::nullopt, "", path, 0}, ready);
    }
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
