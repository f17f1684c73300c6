#include "WebPageServer.h"

#include "NSLog.h"
#include "NSString.h"
#include "RunLoop.h"
#include "UIImage.h"
#include "WebPageProtocol.h"
#include "WebURL.h"

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

// A painting holds at most this many pixels (a few screens at scale 2).
constexpr double kMaxPaintPixels = 8e6;

#if defined(MADV_POPULATE_WRITE)
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23; // (Linux 5.14; older kernels refuse it, and pages fault in)
#endif

bool isScriptType(const std::string* type) {
    if (!type) return true;
    std::string t = lowercaseString(*type);
    return t.empty() || t == "text/javascript" || t == "application/javascript" || t == "application/x-javascript" ||
           t == "text/ecmascript";
}

bool isStyleSheetLink(const WebNode* n) {
    const std::string* rel = n->attribute("rel");
    return rel && n->attribute("href") && lowercaseString(*rel).find("stylesheet") != std::string::npos;
}

} // namespace

WebPageServer::WebPageServer(int socket) : m_socket(socket) {
    m_layout.setKeepsOldPage(true); // (freed in settle(), once the new page has answered)
    m_layout.setImageRequest([this](const std::string& url) { m_asked.push_back(url); });
    if (pipe2(m_layoutDone, O_CLOEXEC) == 0) {
        try {
            m_layoutThread = std::thread([this] { layoutThread(); });
        } catch (const std::system_error&) { // no thread: layouts run on this one
            close(m_layoutDone[0]);
            close(m_layoutDone[1]);
            m_layoutDone[0] = m_layoutDone[1] = -1;
        }
    }
}

WebPageServer::~WebPageServer() {
    if (m_layoutThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_layoutMutex);
            m_stopLayout = true; // (after the job at work, if any)
        }
        m_layoutWake.notify_one();
        m_layoutThread.join();
        close(m_layoutDone[0]);
        close(m_layoutDone[1]);
    }
    finishClearing();
    if (m_clearer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_clearMutex);
            m_clearerEnds = true;
        }
        m_clearCv.notify_all();
        m_clearer.join();
    }
    m_script.reset();
    m_nextScript.reset();
    while (!m_buffers.empty()) dropBuffer(m_buffers.size() - 1);
}

void WebPageServer::addLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_logMutex);
    if (m_logs.size() < kMaxLogLines) m_logs.push_back(line.substr(0, kMaxLogLine));
}

void WebPageServer::layoutThread() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_layoutMutex);
            m_layoutWake.wait(lock, [this] { return m_stopLayout || m_layoutJob; });
            if (!m_layoutJob) return;
            job = std::move(m_layoutJob);
            m_layoutJob = nullptr;
        }
        job();
        const char done = 1;
        while (write(m_layoutDone[1], &done, 1) < 0 && errno == EINTR) {
        }
    }
}

void WebPageServer::serve() {
    for (;;) {
        if (!m_laying && !m_waiting.empty()) { // what waited behind the layout, in order
            WebPageRequest request = std::move(m_waiting.front());
            m_waiting.pop_front();
            if (!begin(request)) return;
            if (!m_laying) settle();
            continue;
        }
        // The socket is read unless a request already waits behind the layout (those after it
        // wait in the socket); the layout's end is watched while it works.
        const bool reading = m_waiting.empty();
        struct pollfd p[2] = {{m_socket, POLLIN, 0}, {m_layoutDone[0], POLLIN, 0}};
        const int n = poll(reading ? p : p + 1, nfds_t(reading) + nfds_t(m_laying), !m_laying && !m_nextScript ? kQuietBeforeHeap : -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        if (n == 0) {
            prepareScript();
            continue;
        }
        if (m_laying && p[1].revents) {
            if (!finishLayout()) return;
            settle();
            continue;
        }
        if (!reading || !p[0].revents) continue;
        auto message = WebPageReceive(m_socket);
        if (!message) return;
        std::string error;
        auto request = WebPageDecodeRequest(*message, error);
        if (!request) {
            NSLog("web view: not a request: %s", error.c_str());
            return;
        }
        if (m_laying && request->op != WebPageOp::Eval) {
            m_waiting.push_back(std::move(*request));
            continue;
        }
        if (!begin(*request)) return;
        if (!m_laying) settle();
    }
}

void WebPageServer::settle() {
    m_oldScript.reset();
    m_layout.releaseOldPage();
    auto requestWaiting = [this] {
        struct pollfd p {
            m_socket, POLLIN, 0
        };
        return poll(&p, 1, 0) != 0;
    };
    // The next page's heap is made now, while the view shows this page: a page that fits its
    // view asks for nothing more, and the next page would otherwise wait for its heap.
    if (!m_nextScript && !requestWaiting()) prepareScript();
    // A page's first painting is being taken and shown by the view, which may ask for the
    // part around it next: the memory of paintings it let go of is cleared after that.
    if (m_answeredPage) return;
    finishClearing();
    // A slice at a time from its end, until a request comes (what is left is cleared when
    // the memory is painted into, or after a later answer).
    for (auto& b : m_buffers) {
        if (b.id == 0 || !isFree(b)) continue;
        while (b.dirty) {
            if (requestWaiting()) return;
            const size_t slice = std::min(b.dirty, kClearSlice);
            std::memset(static_cast<unsigned char*>(b.map) + b.dirty - slice, 0, slice);
            b.dirty -= slice;
        }
    }
}

bool WebPageServer::handle(const Json& head, const std::string& data) {
    WebPageMessage message{head, data, -1};
    std::string error;
    auto request = WebPageDecodeRequest(message, error);
    if (!request) NSLog("web view: not a request: %s", error.c_str());
    return request && handle(*request);
}

bool WebPageServer::handle(const WebPageRequest& h) { return begin(h) && (!m_laying || finishLayout()); }

bool WebPageServer::begin(const WebPageRequest& h) {
    const WebPageOp op = h.op;
    if (m_laying) { // an evaluation beside the layout: the page's tree, its timers and its heap are this thread's
        if (op != WebPageOp::Eval) return false;
        setClock(h);
        return evaluate(h.body);
    }
    m_answeredPage = op == WebPageOp::Parse || op == WebPageOp::Run;
    if (op == WebPageOp::Parse) {
        // A new page: the old one's timers go (its heap once this is answered), and the clock
        // is the view's (a process kept idle for its origin may come from a view whose clock
        // differed).
        m_oldScript = std::move(m_script);
        RunLoop::main().reset();
        if (h.now) RunLoop::main().useManualClock(*h.now);
    }
    setClock(h);
    // Scripts switched on or off in the view since: followed from the next layout on.
    if (h.scripts && op != WebPageOp::Parse && *h.scripts != m_scripts) {
        m_scripts = *h.scripts;
        m_laidOut = false;
    }
    const WebPagePaintPart* paint = h.paint ? &*h.paint : nullptr;
    if (m_answeredPage && paint) clearAhead(*paint);
    switch (op) {
    case WebPageOp::Parse: return parse(h);
    case WebPageOp::Run: return run(h);
    case WebPageOp::Layout:
    case WebPageOp::Resize: return startLayout(h.width.value_or(m_width), h.height.value_or(m_height), paint);
    case WebPageOp::Image: return image(h);
    case WebPageOp::Paint: {
        int fd = -1;
        WebPageAnswer a = answerOf(WebPageOp::Painted);
        a.painted = painting(h.paint.value_or(WebPagePaintPart{0, 0, 0, 0, 1, 0, 0, 0}), fd);
        return WebPageSendAnswer(m_socket, a, fd);
    }
    case WebPageOp::Hit: return hit(h);
    case WebPageOp::Eval: return evaluate(h.body);
    case WebPageOp::Tick: return answer(answerOf(WebPageOp::Ticked));
    default: return false; // not a request of this protocol
    }
}

WebPageAnswer WebPageServer::answerOf(WebPageOp op) {
    WebPageAnswer a;
    a.op = op;
    return a;
}

// The page's timers run on the view's clock: time moves to what the request says (the
// timers due by then fire in order), never back.
void WebPageServer::setClock(const WebPageRequest& h) {
    if (!h.now) return;
    const double now = *h.now;
    auto& loop = RunLoop::main();
    if (!loop.hasManualClock()) loop.useManualClock(now);
    if (now > loop.now()) loop.advance(now - loop.now());
    else loop.runUntilIdle(); // (timers due now)
    // A timer that the view's clock reached but for rounding is due as well.
    if (loop.timerCount() > 0 && loop.waitBeforeNextWork(1) < 1e-6) loop.advance(1e-6);
}

WebScript& WebPageServer::script() {
    // Pages without scripts never take a heap; the others take the one made ahead.
    if (!m_script) {
        if (m_nextScript) {
            m_script = std::move(m_nextScript);
            m_script->beginPage(m_base);
        } else {
            m_script = make<WebScript>(this, m_base);
        }
    }
    return *m_script;
}

void WebPageServer::prepareScript() {
    if (!m_nextScript) m_nextScript = make<WebScript>(this, std::string());
}

void WebPageServer::webScriptSetLocation(const std::string& href) {
    // The view asks its delegate in its next pass; the last assignment wins.
    m_navigate = WebResolveURL(m_base == "about:blank" ? std::string() : m_base, href);
}

bool WebPageServer::parse(const WebPageRequest& h) {
    const std::string& html = h.body;
    m_script.reset(); // the old page's timers go with its heap
    m_base = h.base;
    m_scripts = h.scripts.value_or(true);
    m_width = std::clamp(h.width.value_or(320.0), 1.0, 10000.0);
    m_height = std::clamp(h.height.value_or(480.0), 1.0, 10000.0);
    m_navigate.reset();
    m_sheets.clear();
    m_laidOut = false;
    m_dom.parse(html);
    m_hasPage = true;
    if (m_dom.cut()) NSLog("web view: page cut to its bounds (%s)", m_base.c_str());
    collectResources();
    WebPageAnswer parsed = answerOf(WebPageOp::Parsed);
    for (auto& r : m_resources)
        if (!r.url.empty()) parsed.resources.push_back({r.url, r.sheet});
    if (!parsed.resources.empty()) return answer(std::move(parsed));
    // Nothing to fetch: the page runs and is laid out at once.
    runPage({});
    return startLayout(m_width, m_height, h.paint ? &*h.paint : nullptr);
}

void WebPageServer::collectResources() {
    m_resources.clear();
    std::vector<WebNode*> stack{m_dom.root()};
    const std::string base = m_base == "about:blank" ? std::string() : m_base;
    while (!stack.empty()) { // scripts and linked style sheets, in document order
        WebNode* n = stack.back();
        stack.pop_back();
        if (n->kind != WebNode::Element) continue;
        const bool isScript = m_scripts && n->tag == "script" && isScriptType(n->attribute("type"));
        if (isScript || (n->tag == "link" && isStyleSheetLink(n))) {
            const std::string* src = isScript ? n->attribute("src") : n->attribute("href");
            m_resources.push_back({n->id, src ? WebResolveURL(base, *src) : std::string(), !isScript});
        }
        for (size_t i = n->children.size(); i-- > 0;) stack.push_back(n->children[i].get());
    }
}

bool WebPageServer::run(const WebPageRequest& h) {
    runPage(h.texts);
    return startLayout(h.width.value_or(m_width), h.height.value_or(m_height), h.paint ? &*h.paint : nullptr);
}

void WebPageServer::runPage(const std::vector<std::optional<std::string>>& texts) {
    m_texts = texts;
    m_nextResource = 0;
    m_fetched = 0;
    runResources();
}

void WebPageServer::runResources() {
    while (m_nextResource < m_resources.size()) {
        const Resource& r = m_resources[m_nextResource];
        std::optional<std::string> text;
        if (!r.url.empty()) {
            if (m_fetched < m_texts.size()) text = m_texts[m_fetched];
        }
        WebNode* n = m_dom.node(r.node);
        const bool runs = n && !r.sheet && (r.url.empty() || text);
        // A page over its share of time runs its next script once it has paid it back.
        if (runs && m_script && !m_script->hasShare()) return waitForShare();
        ++m_nextResource;
        if (!r.url.empty()) ++m_fetched;
        if (!n) continue; // removed by an earlier script
        if (r.url.empty()) {
            script().run(WebDOM::textContent(n));
        } else if (!text) {
            NSLog("web view: could not load %s", r.url.c_str());
        } else if (r.sheet) {
            m_sheets[r.url] = *text;
        } else {
            script().run(*text);
        }
    }
    WebNode* body = m_dom.body();
    const bool load = m_scripts && (m_script || (body && body->attribute("onload")));
    if (load && m_script && !m_script->hasShare()) return waitForShare();
    m_resources.clear();
    m_texts.clear();
    if (load) script().dispatchLoad();
}

void WebPageServer::waitForShare() {
    WebScript* page = m_script.get();
    m_script->waitForShare([this, page] {
        if (m_script.get() == page) runResources();
    });
}

bool WebPageServer::startLayout(double width, double height, const WebPagePaintPart* paint) {
    m_width = std::clamp(width, 1.0, 10000.0);
    m_height = std::clamp(height, 1.0, 10000.0);
    if (!m_hasPage) return answer(answerOf(WebPageOp::LaidOut));
    // What the layout thread needs of the page is taken now: the markup of its tree, its
    // address and style sheets (scripts may change them while it works).
    std::optional<std::string> html;
    if (m_dom.changed() || !m_laidOut) {
        html = m_dom.layoutHTML(m_scripts);
        m_dom.clearChanged();
        m_laidOut = true;
    }
    std::optional<WebPagePaintPart> part;
    if (paint) part = *paint;
    auto sheets = html ? m_sheets : std::map<std::string, std::string>{};
    auto job = [this, html = std::move(html), base = m_base, sheets = std::move(sheets), width = m_width, height = m_height, part] {
        if (html) {
            m_asked.clear();
            m_layout.load(*html, base, sheets);
        }
        m_layout.layout(width, height);
        LaidOut& laid = m_laid;
        laid = LaidOut{};
        laid.size = m_layout.size();
        laid.links = m_layout.links();
        laid.text = m_layout.text("");
        laid.lines = m_layout.lines();
        laid.images = std::move(m_asked);
        m_asked.clear();
        if (part) laid.painted = painting(*part, laid.fd);
    };
    m_laying = true;
    if (!m_layoutThread.joinable()) {
        job();
        return finishLayout();
    }
    {
        std::lock_guard<std::mutex> lock(m_layoutMutex);
        m_layoutJob = std::move(job);
    }
    m_layoutWake.notify_one();
    return true;
}

bool WebPageServer::finishLayout() {
    if (!m_laying) return true;
    if (m_layoutThread.joinable()) {
        char done = 0;
        ssize_t n;
        while ((n = read(m_layoutDone[0], &done, 1)) < 0 && errno == EINTR) {
        }
        if (n != 1) return false;
    }
    m_laying = false;
    LaidOut laid = std::move(m_laid);
    m_laid = LaidOut{};
    return answer(answerOf(WebPageOp::LaidOut), &laid);
}

bool WebPageServer::image(const WebPageRequest& h) {
    const std::string& pixels = h.body;
    const int w = h.pixelWidth, ht = h.pixelHeight, stride = h.stride;
    const double scale = h.scale;
    if (w > 0 && ht > 0 && w <= 16384 && ht <= 16384 && stride >= w * 4 && pixels.size() >= size_t(stride) * size_t(ht) &&
        scale > 0 && scale <= 8) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, ht);
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(s);
            unsigned char* to = cairo_image_surface_get_data(s);
            const int toStride = cairo_image_surface_get_stride(s);
            for (int y = 0; y < ht; ++y)
                std::memcpy(to + size_t(y) * size_t(toStride), pixels.data() + size_t(y) * size_t(stride), size_t(w) * 4);
            cairo_surface_mark_dirty(s);
            m_layout.provideImage(h.url, make<UIImage>(s, scale));
        } else {
            cairo_surface_destroy(s);
        }
    }
    m_layout.setNeedsLayout();
    return startLayout(m_width, m_height, h.paint ? &*h.paint : nullptr);
}

std::optional<WebPageForm> WebPageServer::formOf(std::uint64_t control) const {
    WebNode* button = m_dom.node(control);
    if (!WebDOM::isSubmitButton(button)) return std::nullopt;
    WebPageForm out;
    WebNode* form = m_dom.formOf(button);
    if (!form) return out; // a button outside a form submits nothing
    out.inForm = true;
    for (auto& [name, value] : WebDOM::formFields(form, button)) out.fields.emplace_back(name, value);
    if (const std::string* action = form->attribute("action")) out.action = *action;
    if (const std::string* method = form->attribute("method")) out.method = *method;
    return out;
}

bool WebPageServer::hit(const WebPageRequest& h) {
    const CGPoint p = CGPointMake(h.x, h.y);
    const std::uint64_t node = m_layout.nodeAt(p), control = m_layout.controlAt(p);
    const std::string link = m_layout.linkAt(p);
    // The click's listeners run first; the control is read after them.
    if (h.click && m_hasPage && node) script().dispatchClick(node);
    WebPageAnswer a = answerOf(WebPageOp::HitAnswer);
    a.node = node;
    a.control = control;
    a.link = link;
    if (control) a.form = formOf(control);
    return answer(std::move(a));
}

bool WebPageServer::evaluate(const std::string& source) {
    std::string result;
    if (m_hasPage) result = script().evaluate(source); // (the view evaluates nothing while scripts are off)
    WebPageAnswer a = answerOf(WebPageOp::Result);
    a.result = std::move(result);
    return answer(std::move(a));
}

bool WebPageServer::answer(WebPageAnswer a, LaidOut* laid) {
    a.seq = ++m_seq;
    a.changed = m_hasPage && m_dom.changed();
    a.navigate = std::move(m_navigate);
    m_navigate.reset();
    // The page's next timer on the view's clock.
    auto& loop = RunLoop::main();
    const double wait = loop.waitBeforeNextWork(1e9);
    if (loop.timerCount() > 0 && wait < 1e9) a.next = loop.now() + wait;
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        a.logs = std::move(m_logs);
        m_logs.clear();
    }
    if (m_dom.revision() != m_sentRevision) {
        m_sentRevision = m_dom.revision();
        WebPageState state;
        for (auto* img : m_dom.elementsByTag("img"))
            if (const std::string* src = img->attribute("src")) state.images.push_back(*src);
        for (auto* anchor : m_dom.elementsByTag("a"))
            if (const std::string* href = anchor->attribute("href")) state.anchors.push_back(*href);
        // The text of the body as a reader sees it: scripts and style sheets are not text.
        std::vector<const WebNode*> stack;
        if (WebNode* body = m_dom.body()) stack.push_back(body);
        while (!stack.empty()) {
            const WebNode* n = stack.back();
            stack.pop_back();
            if (n->kind == WebNode::Text) state.text += n->text;
            if (n->kind != WebNode::Element || n->tag == "script" || n->tag == "style") continue;
            for (size_t i = n->children.size(); i-- > 0;) stack.push_back(n->children[i].get());
        }
        state.title = m_dom.title();
        a.page = std::move(state);
    }
    int fd = -1;
    if (laid) {
        a.width = laid->size.width;
        a.height = laid->size.height;
        WebPageFound found;
        auto rect = [](CGRect r) { return WebPageRect{r.origin.x, r.origin.y, r.size.width, r.size.height}; };
        for (auto& l : laid->links) {
            WebPageLink link{std::move(l.href), std::move(l.text), l.control, {}, rect(l.firstLine)};
            for (auto& r : l.rects) link.rects.push_back(rect(r));
            found.links.push_back(std::move(link));
            // (Read from the tree as it is now: a form a script changed meanwhile is sent as
            // it is, and the page is laid out again for the change.)
            if (l.control)
                if (auto form = formOf(l.control)) found.forms[l.control] = std::move(*form);
        }
        found.text = std::move(laid->text);
        found.lines = std::move(laid->lines);
        found.images = std::move(laid->images);
        a.found = std::move(found);
        a.painted = laid->painted;
        fd = laid->fd;
    }
    return WebPageSendAnswer(m_socket, a, fd);
}

// Paints the part of the page. The same part at the same scale as the painting the view
// holds is painted aside and only the tiles that differ are written into the shared memory:
// the answer names them (page points) and comes without a file. Anything else is painted into
// a memory file the view does not show (one it showed before, else a new one), which it maps
// in place of the last.
WebPagePainted WebPageServer::painting(const WebPagePaintPart& p, int& fd) {
    finishClearing();
    if (!m_hasPage || !m_laidOut) return {};
    const double scale = std::clamp(p.scale, 0.25, 8.0);
    CGSize size = m_layout.size();
    double x = std::max(0.0, p.x), y = std::max(0.0, p.y);
    double w = std::min(p.width, std::max(0.0, size.width - x));
    double h = std::min(p.height, std::max(0.0, size.height - y));
    if (!(w > 0 && h > 0)) return {};
    if (w * h * scale * scale > kMaxPaintPixels) h = std::floor(kMaxPaintPixels / (w * scale * scale));
    const int pw = int(std::ceil(w * scale)), ph = int(std::ceil(h * scale));
    if (pw <= 0 || ph <= 0) return {};
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pw);
    const size_t bytes = size_t(stride) * size_t(ph);
    WebPagePainted described;
    described.present = true;
    described.x = x;
    described.y = y;
    described.width = w;
    described.height = h;
    described.scale = scale;
    described.pixelWidth = pw;
    described.pixelHeight = ph;
    described.stride = stride;
    auto draw = [&](unsigned char* pixels) {
        cairo_surface_t* s = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, pw, ph, stride);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, -x, -y);
        m_layout.draw(cr, CGRectMake(x, y, w, h));
        cairo_destroy(cr);
        cairo_surface_finish(s);
        cairo_surface_destroy(s);
    };
    auto& held = m_painting;
    const std::uint64_t heldId = p.held;
    if (Buffer* shown = heldId == m_lastId ? bufferOf(heldId) : nullptr;
        shown && held.bytes == bytes && held.x == x && held.y == y && held.width == w && held.height == h && held.scale == scale && held.pixelWidth == pw) {
        m_aside.assign(bytes, 0);
        draw(m_aside.data());
        described.damage = writeChangedTiles(m_aside.data(), static_cast<unsigned char*>(shown->map), pw, ph, stride, x, y, scale);
        described.id = heldId;
        return described;
    }
    Buffer* buffer = freeBuffer(bytes, p.shown, p.released);
    if (!buffer) return {};
    draw(static_cast<unsigned char*>(buffer->map));
    buffer->dirty = std::max(buffer->dirty, bytes);
    buffer->id = ++m_lastId;
    held = {x, y, w, h, scale, pw, bytes};
    fd = buffer->fd;
    described.id = buffer->id;
    return described;
}

WebPageServer::Buffer* WebPageServer::bufferOf(std::uint64_t id) {
    for (auto& b : m_buffers)
        if (b.id == id) return &b;
    return nullptr;
}

bool WebPageServer::isFree(const Buffer& b) const { return b.id == 0 || b.id < m_shown || b.id <= m_released; }

WebPageServer::Buffer* WebPageServer::freeBuffer(size_t bytes, std::uint64_t shown, std::uint64_t released) {
    // The view shows none of its paintings, nor any older than one it shows (it only goes on
    // to newer ones), nor those given up (a view gone); one never sent is no view's.
    m_shown = shown > m_lastId ? 0 : shown;
    m_released = released > m_lastId ? 0 : released;
    // A view that shows none of this process's paintings may be another view than the one
    // the buffers went to (an idle process serves the next page of its origin): those it may
    // show are never written again.
    if (m_shown == 0)
        for (size_t i = m_buffers.size(); i-- > 0;)
            if (!isFree(m_buffers[i])) dropBuffer(i);
    Buffer* best = nullptr;
    for (auto& b : m_buffers)
        if (isFree(b) && b.bytes >= bytes && (!best || b.bytes < best->bytes)) best = &b;
    if (best) {
        // (Cleared after the answer that let it go, unless a request came first.)
        if (best->dirty) std::memset(best->map, 0, std::min(best->dirty, bytes));
        return best;
    }
    // Kept: the newest few. The oldest goes, and one too small for what is painted now.
    for (size_t i = m_buffers.size(); i-- > 0;)
        if (isFree(m_buffers[i]) && m_buffers[i].bytes < bytes) dropBuffer(i);
    while (m_buffers.size() >= kKeptBuffers) {
        size_t oldest = 0;
        for (size_t i = 1; i < m_buffers.size(); ++i)
            if (m_buffers[i].id < m_buffers[oldest].id) oldest = i;
        dropBuffer(oldest);
    }
    return newBuffer(bytes);
}

void WebPageServer::adoptBuffer(int fd) {
    struct stat st {};
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || fstat(fd, &st) != 0 || st.st_size <= 0 || size_t(st.st_size) > size_t(kMaxPaintPixels) * 4) {
        close(fd);
        return;
    }
    Buffer b;
    b.fd = fd;
    b.bytes = size_t(st.st_size);
    b.map = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b.map == MAP_FAILED) {
        close(fd);
        return;
    }
    // Written once now, while the page process waits, so that painting finds every page.
    std::memset(b.map, 0, b.bytes);
    m_buffers.push_back(b);
}

WebPageServer::Buffer* WebPageServer::newBuffer(size_t bytes) {
    Buffer b;
    b.bytes = bytes;
    b.fd = WebPageMemoryFile(bytes);
    if (b.fd < 0) return nullptr;
    b.map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, b.fd, 0);
    if (b.map == MAP_FAILED) {
        close(b.fd);
        return nullptr;
    }
    // Its pages made at once, not by a fault each as it is painted (where the kernel can).
    madvise(b.map, bytes, kPopulateWrite);
    // The view maps it while it shows it: the file may not shrink under it.
    fcntl(b.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    m_buffers.push_back(b);
    return &m_buffers.back();
}

void WebPageServer::clearAhead(const WebPagePaintPart& p) {
    finishClearing();
    // The buffer this request's painting will go into when it fills the part asked for (the
    // smallest that holds it of those the request lets go of, as freeBuffer picks): cleared on
    // a thread of its own while the page is parsed, run and laid out, so that the painting
    // finds its memory clear. Buffers the view may still show are not touched; any other that
    // the painting takes instead is cleared as it is painted into.
    const std::uint64_t shown = p.shown > m_lastId ? 0 : p.shown, released = p.released > m_lastId ? 0 : p.released;
    const double scale = std::clamp(p.scale, 0.25, 8.0), w = std::min(p.width, 10000.0);
    double h = std::min(p.height, 10000.0);
    if (!(w > 0 && h > 0)) return;
    if (w * h * scale * scale > kMaxPaintPixels) h = std::floor(kMaxPaintPixels / (w * scale * scale));
    const int pw = int(std::ceil(w * scale)), ph = int(std::ceil(h * scale));
    if (pw <= 0 || ph <= 0) return;
    const size_t bytes = size_t(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pw)) * size_t(ph);
    Buffer* next = nullptr;
    for (auto& b : m_buffers)
        if ((b.id == 0 || (shown && b.id < shown) || b.id <= released) && b.bytes >= bytes && (!next || b.bytes < next->bytes)) next = &b;
    if (!next || !next->dirty) return;
    if (!m_clearer.joinable()) {
        try {
            m_clearer = std::thread([this] { clearLoop(); });
        } catch (const std::system_error&) {
            return; // (no thread: each is cleared as it is painted into)
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_clearMutex);
        m_clearSpans.emplace_back(static_cast<unsigned char*>(next->map), next->dirty);
        next->dirty = 0;
    }
    m_clearCv.notify_all();
}

void WebPageServer::clearLoop() {
    std::unique_lock<std::mutex> lock(m_clearMutex);
    for (;;) {
        m_clearCv.wait(lock, [this] { return m_clearerEnds || !m_clearSpans.empty(); });
        if (m_clearSpans.empty()) return;
        // (Read in place: nothing changes the list until it is empty again; this thread
        // allocates nothing.)
        lock.unlock();
        for (auto [at, bytes] : m_clearSpans) std::memset(at, 0, bytes);
        lock.lock();
        m_clearSpans.clear();
        m_clearCv.notify_all();
    }
}

void WebPageServer::finishClearing() {
    std::unique_lock<std::mutex> lock(m_clearMutex);
    m_clearCv.wait(lock, [this] { return m_clearSpans.empty(); });
}

void WebPageServer::dropBuffer(size_t index) {
    finishClearing();
    Buffer& b = m_buffers[index];
    munmap(b.map, b.bytes);
    close(b.fd);
    m_buffers.erase(m_buffers.begin() + std::ptrdiff_t(index));
}

std::vector<WebPageRect> WebPageServer::writeChangedTiles(const unsigned char* fresh, unsigned char* shown, int pw, int ph, int stride,
                                                          double x, double y, double scale) {
    std::vector<WebPageRect> damage;
    for (int ty = 0; ty < ph; ty += kTile) {
        const int th = std::min(kTile, ph - ty);
        // A row of tiles: runs of changed tiles become one rectangle.
        int runFrom = -1;
        auto endRun = [&](int to) {
            if (runFrom < 0) return;
            damage.push_back({x + runFrom / scale, y + ty / scale, (to - runFrom) / scale, th / scale});
            runFrom = -1;
        };
        for (int tx = 0; tx < pw; tx += kTile) {
            const int tw = std::min(kTile, pw - tx);
            bool changed = false;
            for (int row = ty; row < ty + th && !changed; ++row) {
                const size_t at = size_t(row) * size_t(stride) + size_t(tx) * 4;
                changed = std::memcmp(fresh + at, shown + at, size_t(tw) * 4) != 0;
            }
            if (!changed) {
                endRun(tx);
                continue;
            }
            for (int row = ty; row < ty + th; ++row) {
                const size_t at = size_t(row) * size_t(stride) + size_t(tx) * 4;
                std::memcpy(shown + at, fresh + at, size_t(tw) * 4);
            }
            if (runFrom < 0) runFrom = tx;
        }
        endRun(pw);
    }
    return damage;
}
