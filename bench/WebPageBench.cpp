// Web pages from load to first paint: a 1 MB page of paragraphs, an article and a plug-in page,
// each through the web view (parsing, scripts, layout and painting in the page process, the
// painting blitted here; see webView for the page processes it is measured on) and, as
// references, through litehtml alone with a minimal container drawing the same page to cairo
// at the same scale, with the font-metrics and word-width caches the web view's container
// keeps, and through litehtml with the web view's own container in this process (its caches
// warm between pages, as the page process keeps them), and through the floor of this design: a
// kept child process doing the layout and painting alone, the parent blitting its painting
// (pageProcessFloor). Besides: a warm page process's start
// (taken from the spare until it answers) and the memory of the page process that showed the
// plug-in page.
#include "ArticlePage.h"
#include "CGContext.h"
#include "JSBridge.h"
#include "ProductReplies.h"
#include "RunLoop.h"
#include "UIScreen.h"
#include "UIWebView.h"
#include "UIWindow.h"
#include "WebDOM.h"
#include "WebLayout.h"
#include "WebLayoutContainer.h"
#include "WebPageProcess.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <litehtml/litehtml.h>
#include <pango/pangocairo.h>

PangoContext* textMeasureContext(); // the text measuring context of the drawing layer

namespace {

std::string megabytePage() {
    std::string page = "<html><body>";
    const std::string sentence = "今天白天到夜间全省多云，西北部有小雨；沿海风力四到五级，阵风六级。";
    while (page.size() < (1u << 20)) {
        page += "<p>";
        for (int i = 0; i < 3; ++i) page += sentence;
        page += "</p>\n";
    }
    return page + "</body></html>";
}

std::string articlePage() {
    auto model = make<artTextModel>();
    model->setTitles("春季天气展望");
    model->setPubt("2013-03-01 10:00");
    std::string body;
    for (int i = 0; i < 12; ++i) body += "<p>预计三月全省气温偏高，降水偏少，<b>中北部</b>可能出现阶段性干旱。</p>";
    model->setTxt(body);
    auto tmpl = ArticlePage::readTemplate();
    return ArticlePage::render(tmpl ? tmpl : std::optional<std::string>("<html><body><h3>{$title}</h3><p>{$ptime}</p>{$content}</body></html>"),
                               model.get())
        .value_or("");
}

std::string pluginPage() { return ProductReplies::pluginPage("qxwb", "http://127.0.0.1:8099"); }

const std::string& pageFor(int which) {
    static const std::string pages[] = {megabytePage(), articlePage(), pluginPage()};
    return pages[which];
}

// The pixels a page is drawn into, at the screen's scale, made once for the whole run and
// cleared for each page: the references paint the page into it, and the web view's case draws
// the view into it as the screen draws its window into the frame it keeps. (A surface made for
// each page took its 2.3 MB from the top of the heap or a mapping of its own, which glibc gave
// back and the kernel faulted in again page by page on some runs and not on others, as the
// heap lay: the article's reference took 1.3 ms in one run and 5 ms in the next, with
// processor time, system time and page faults to match.)
class Canvas {
public:
    static constexpr int kWidth = 320, kHeight = 460; // page points, the web view's size
    Canvas()
        : m_scale(UIScreen::mainScreen()->scale()),
          m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * m_scale), int(kHeight * m_scale))) {}
    ~Canvas() { cairo_surface_destroy(m_surface); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    double scale() const { return m_scale; }
    // Cleared, scaled to page points; the caller destroys it.
    cairo_t* begin() {
        cairo_surface_flush(m_surface);
        std::memset(cairo_image_surface_get_data(m_surface), 0,
                    size_t(cairo_image_surface_get_stride(m_surface)) * size_t(cairo_image_surface_get_height(m_surface)));
        cairo_surface_mark_dirty(m_surface);
        cairo_t* cr = cairo_create(m_surface);
        cairo_scale(cr, m_scale, m_scale);
        return cr;
    }

private:
    double m_scale;
    cairo_surface_t* m_surface;
};

// A page process ready for the next page, as when a page opens a while after the last one
// (the spare starts when one is taken and opens its fonts in a few hundred milliseconds).
void readySpare() {
    WebPageProcess::prepareSpare();
    RunLoop::main().runUntil([] { return WebPageProcess::spareReady(); }, 30);
}

// The span timed holds work the reference cannot have: the view and its scroll view made, the
// messages to the page process and back and the painting mapped here. It ends as the
// reference's does: the view drawn into the canvas kept for the run (cleared, then the
// painting's visible pixels blitted once at the screen's scale), as the screen draws the
// window into its frame; the reference paints the page into the same canvas.
// Arg 1, the page process:
// 0, a new view on a ready spare that showed no page (the first page of an origin opened a
//    while after the last page): its fonts are open and its common glyphs drawn, but the
//    page's own words are new to it;
// 1, new views back to back, each waiting for a page process to start;
// 2, the page again in the same view, in the page process that showed it;
// 3, a new view on the page process that showed the page in a view now gone, kept for the
//    page's origin (the page opened again a while after it was left).
// The reference draws the same page over and over in one process: the font faces, their
// glyphs and the shapes of the page's words are warm in pango, cairo and HarfBuzz, and the
// containers' own caches (font metrics for the process, word widths for a document) are the
// web view's. Cases 2 and 3 are like for like with it; case 0 starts from the warm-up's
// words, not the page's, and says what a page process that has shown nothing adds.
enum PageProcessCase { ReadySpare, BackToBack, SameView, SameOrigin };

void webView(benchmark::State& state) {
    const std::string& html = pageFor(int(state.range(0)));
    const auto which = PageProcessCase(state.range(1));
    auto window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    Canvas canvas;
    // The plug-in page's views have a bridge for their delegate, as the app's plug-in screen
    // does: its "jsbridge://NotificationReady" is a command, not a load started in the timed
    // span. The article's have none, as the app's article screen.
    Ref<JSBridge> bridge = state.range(0) == 2 ? make<JSBridge>(nullptr) : nullptr;
    Ref<UIWebView> kept;
    int origins = 0;
    if (which == SameView || which == SameOrigin) {
        // The page shown once before: the page process that showed it is at hand.
        kept = make<UIWebView>(CGRectMake(0, 0, 320, 460));
        kept->setDelegate(bridge);
        window->addSubview(kept);
        kept->loadHTMLString_baseURL(html, "http://127.0.0.1:8099/p.html");
        RunLoop::main().runUntil([&] { return !kept->isLoading(); }, 60);
        RunLoop::main().runUntilIdle();
        if (which == SameOrigin) {
            kept->removeFromSuperview();
            kept.reset();
        }
        readySpare(); // (not started while a page is timed)
    }
    for (auto _ : state) {
        if (which == ReadySpare) {
            state.PauseTiming();
            readySpare();
            state.ResumeTiming();
        }
        // A page process serves one origin: an origin of its own for each page that must not
        // find one that showed it.
        const std::string base = which == ReadySpare || which == BackToBack
                                     ? "http://bench-" + std::to_string(++origins) + ".invalid/p.html"
                                     : "http://127.0.0.1:8099/p.html";
        Ref<UIWebView> web = kept;
        if (!web) {
            web = make<UIWebView>(CGRectMake(0, 0, Canvas::kWidth, Canvas::kHeight));
            web->setDelegate(bridge);
            window->addSubview(web);
        }
        web->loadHTMLString_baseURL(html, base);
        // Parsed, run, laid out and painted in the page process: until it is shown.
        RunLoop::main().runUntil([&] { return !web->isLoading(); }, 60);
        // Shown: the view drawn into the kept canvas.
        cairo_t* cr = canvas.begin();
        {
            CGContext ctx(cr, canvas.scale());
            web->drawHierarchy(&ctx);
        }
        cairo_destroy(cr);
        state.PauseTiming();
        // The screens around the visible part, asked for once it was shown, are painted
        // before the next page comes (the reference has no such work); a page process left
        // busy would be stopped rather than kept for its origin.
        if (which == SameView || which == SameOrigin) RunLoop::main().runUntilIdle();
        if (which == SameView) {
            kept = web;
            state.ResumeTiming();
            continue;
        }
        web->removeFromSuperview();
        web.reset();
        state.ResumeTiming();
    }
}

// Kilobytes of a field of a process's /proc file: status's VmHWM (its peak resident memory) or
// smaps_rollup's Pss (shared pages divided among their users) and Private_Dirty (pages of its
// own: its heap, the page's painting; the shared libraries' code is not counted).
double procKB(int pid, const char* file, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1);
    return 0;
}

// The page process that showed the plug-in page, the page still shown.
void webViewPageProcessMemory(benchmark::State& state) {
    const std::string& html = pageFor(2);
    auto window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    std::map<std::string, double> kb;
    for (auto _ : state) {
        auto web = make<UIWebView>(CGRectMake(0, 0, 320, 460));
        window->addSubview(web);
        web->loadHTMLString_baseURL(html, "http://127.0.0.1:8099/p.html");
        RunLoop::main().runUntil([&] { return !web->isLoading(); }, 60);
        UIViewCaptureImage(web.get());
        RunLoop::main().runUntilIdle();
        const int pid = web->pageProcessID();
        kb["peak_MB"] = procKB(pid, "status", "VmHWM");
        kb["resident_MB"] = procKB(pid, "status", "VmRSS");
        kb["pss_MB"] = procKB(pid, "smaps_rollup", "Pss");
        kb["private_dirty_MB"] = procKB(pid, "smaps_rollup", "Private_Dirty");
        kb["private_MB"] = kb["private_dirty_MB"] + procKB(pid, "smaps_rollup", "Private_Clean");
        web->removeFromSuperview();
    }
    for (auto& [name, value] : kb) state.counters[name] = value / 1024;
}

// A warm page process: taken from the spare, until it answers its first request.
void pageProcessStart(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        readySpare();
        state.ResumeTiming();
        auto process = WebPageProcess::take("bench-" + std::to_string(state.iterations()));
        bool answered = false;
        WebPageRequest hit;
        hit.op = WebPageOp::Hit;
        process->request(hit, [&](std::optional<WebPageAnswer>& m) { answered = bool(m); });
        RunLoop::main().runUntil([&] { return answered; }, 10);
        benchmark::DoNotOptimize(answered);
    }
}

// litehtml with the web view's container in this process, its caches warm.
void webLayoutInProcess(benchmark::State& state) {
    const std::string& html = pageFor(int(state.range(0)));
    WebDOM dom;
    Canvas canvas;
    for (auto _ : state) {
        dom.parse(html);
        WebLayout layout;
        layout.load(dom.layoutHTML(true), "http://127.0.0.1:8099/p.html", {});
        layout.layout(Canvas::kWidth, Canvas::kHeight);
        cairo_t* cr = canvas.begin();
        layout.draw(cr, CGRectMake(0, 0, Canvas::kWidth, Canvas::kHeight));
        cairo_destroy(cr);
    }
}

// The reference: litehtml with the least a container needs to measure and draw text, boxes and
// borders. Like for like with the web view's container, so that the ratio shows what the page
// process and the web view add, not a cheaper page: the same default style sheet (litehtml's
// style matching grows with its rules), each font's metrics kept for the process, and for each
// font of a page the widths of the words it measured and, on a page of at most 48 KiB, their
// shaped layouts, drawn again as they are. Words are split by litehtml's own rule, which, like
// the web view's, makes each Chinese character a word.
class MinimalContainer : public litehtml::document_container {
public:
    // The web view's measuring context: the same font options.
    MinimalContainer() : m_context(textMeasureContext()) { m_layout = pango_layout_new(m_context); }
    ~MinimalContainer() { g_object_unref(m_layout); }
    struct Font {
        PangoFontDescription* desc;
        std::unordered_map<std::string, int> widths;
        std::unordered_map<std::string, PangoLayout*> layouts;
    };
    static constexpr size_t kKeptLayoutsPageBytes = 48u << 10; // as the web view's container
    bool m_keepsLayouts = true;
    litehtml::uint_ptr create_font(const char*, int size, int weight, litehtml::font_style, unsigned, litehtml::font_metrics* fm) override {
        auto* f = new Font{pango_font_description_from_string("sans"), {}};
        pango_font_description_set_absolute_size(f->desc, std::max(1, size) * PANGO_SCALE);
        pango_font_description_set_weight(f->desc, PangoWeight(weight));
        auto known = m_metrics.find({size, weight});
        if (known == m_metrics.end()) {
            PangoFontMetrics* m = pango_context_get_metrics(m_context, f->desc, nullptr);
            litehtml::font_metrics metrics;
            metrics.ascent = pango_font_metrics_get_ascent(m) / PANGO_SCALE;
            metrics.descent = pango_font_metrics_get_descent(m) / PANGO_SCALE;
            metrics.height = metrics.ascent + metrics.descent;
            metrics.x_height = metrics.ascent / 2;
            pango_font_metrics_unref(m);
            known = m_metrics.emplace(std::make_pair(size, weight), metrics).first;
        }
        *fm = known->second;
        return litehtml::uint_ptr(f);
    }
    void delete_font(litehtml::uint_ptr h) override {
        auto* f = reinterpret_cast<Font*>(h);
        for (auto& [word, layout] : f->layouts) g_object_unref(layout);
        pango_font_description_free(f->desc);
        delete f;
    }
    int text_width(const char* text, litehtml::uint_ptr h) override {
        auto* f = reinterpret_cast<Font*>(h);
        if (auto it = f->widths.find(text); it != f->widths.end()) return it->second;
        PangoLayout* l = m_layout;
        if (m_keepsLayouts && f->layouts.size() < 2048) f->layouts.emplace(text, l = pango_layout_new(m_context));
        pango_layout_set_font_description(l, f->desc);
        pango_layout_set_text(l, text, -1);
        int w = 0, ht = 0;
        pango_layout_get_pixel_size(l, &w, &ht);
        f->widths.emplace(text, w);
        return w;
    }
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr h, litehtml::web_color c, const litehtml::position& p) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        auto* f = reinterpret_cast<Font*>(h);
        PangoLayout* l = nullptr;
        if (auto it = f->layouts.find(text); it != f->layouts.end()) {
            l = PANGO_LAYOUT(g_object_ref(it->second));
        } else {
            l = pango_layout_new(m_context);
            pango_layout_set_font_description(l, f->desc);
            pango_layout_set_text(l, text, -1);
        }
        cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
        cairo_move_to(cr, p.x, p.y);
        pango_cairo_show_layout(cr, l);
        g_object_unref(l);
    }
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "sans-serif"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
    void load_image(const char*, const char*, bool) override {}
    void get_image_size(const char*, const char*, litehtml::size& sz) override { sz.width = sz.height = 0; }
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        if (!bg.color.alpha) return;
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        cairo_set_source_rgba(cr, bg.color.red / 255.0, bg.color.green / 255.0, bg.color.blue / 255.0, bg.color.alpha / 255.0);
        cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
        cairo_fill(cr);
    }
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        auto side = [&](const litehtml::border& s, double x, double y, double w, double h) {
            if (s.width <= 0 || s.style == litehtml::border_style_none || s.style == litehtml::border_style_hidden) return;
            cairo_set_source_rgba(cr, s.color.red / 255.0, s.color.green / 255.0, s.color.blue / 255.0, s.color.alpha / 255.0);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
        };
        side(b.top, p.x, p.y, p.width, b.top.width);
        side(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
        side(b.left, p.x, p.y, b.left.width, p.height);
        side(b.right, p.right() - b.right.width, p.y, b.right.width, p.height);
    }
    void set_caption(const char*) override {}
    void set_base_url(const char*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}
    void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override { client = litehtml::position(0, 0, 320, 460); }
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&, const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = 320;
        media.height = media.device_height = 460;
        media.color = 8;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "zh";
        culture = "CN";
    }

private:
    std::map<std::pair<int, int>, litehtml::font_metrics> m_metrics;
    PangoContext* m_context;
    PangoLayout* m_layout;
};

void litehtmlAlone(benchmark::State& state) {
    const std::string& html = pageFor(int(state.range(0)));
    MinimalContainer container;
    container.m_keepsLayouts = html.size() <= MinimalContainer::kKeptLayoutsPageBytes;
    Canvas canvas;
    for (auto _ : state) {
        auto doc = litehtml::document::createFromUTF8(html.c_str(), &container, &WebLayoutContainer::defaultContext());
        doc->render(Canvas::kWidth);
        cairo_t* cr = canvas.begin();
        litehtml::position clip(0, 0, Canvas::kWidth, Canvas::kHeight);
        doc->draw(litehtml::uint_ptr(cr), 0, 0, &clip);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(doc);
    }
}


// The floor of a page process: a kept child process (forked once, its caches warm between
// pages as a kept page process's are) that is sent the page's markup over a SOCK_SEQPACKET
// pair, builds it with litehtml and the web view's own container (WebLayout: the same default
// style sheet, font metrics, word widths and kept layouts), lays it out and paints the view's
// part at the screen's scale into one of two memory files shared with the parent, and says
// so; the parent blits that painting into its canvas, as the web view draws its painting into
// the screen's frame. Like for like with the web view's kept process (same view, same origin):
// the same page, container, sizes, memory files, socket and blit, without what this design's
// own page side adds (the DOM, the script heap, the protocol's messages, the painting's
// tiles). The memory a painting goes into is cleared after the answer, as the page process
// clears it ahead.
class FloorProcess {
public:
    FloorProcess(double scale) : m_scale(scale) {
        m_width = int(Canvas::kWidth * scale);
        m_height = int(Canvas::kHeight * scale);
        m_stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, m_width);
        m_bytes = size_t(m_stride) * size_t(m_height);
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
        for (int b = 0; b < 2; ++b) {
            m_files[b] = memfd_create("page-floor", MFD_CLOEXEC);
            if (m_files[b] < 0 || ftruncate(m_files[b], off_t(m_bytes)) != 0) std::abort();
            m_maps[b] = static_cast<unsigned char*>(mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_files[b], 0));
            m_surfaces[b] = cairo_image_surface_create_for_data(m_maps[b], CAIRO_FORMAT_ARGB32, m_width, m_height, m_stride);
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(pair[0]);
            serve(pair[1]);
            _exit(0);
        }
        close(pair[1]);
        m_socket = pair[0];
    }
    ~FloorProcess() {
        close(m_socket); // the child ends on it
        waitpid(m_pid, nullptr, 0);
        for (int b = 0; b < 2; ++b) {
            cairo_surface_destroy(m_surfaces[b]);
            munmap(m_maps[b], m_bytes);
            close(m_files[b]);
        }
    }
    FloorProcess(const FloorProcess&) = delete;
    FloorProcess& operator=(const FloorProcess&) = delete;
    // The page painted into the next memory file; that painting.
    cairo_surface_t* paint(const std::string& html) {
        const int b = m_next;
        m_next = 1 - m_next;
        std::string message(1, char(b));
        message += html;
        if (send(m_socket, message.data(), message.size(), 0) != ssize_t(message.size())) std::abort();
        char done = 0;
        if (recv(m_socket, &done, 1, 0) != 1) std::abort();
        cairo_surface_mark_dirty(m_surfaces[b]);
        return m_surfaces[b];
    }

private:
    void serve(int socket) {
        WebLayout layout;
        std::vector<char> message(1u << 20);
        for (;;) {
            const ssize_t n = recv(socket, message.data(), message.size(), 0);
            if (n <= 0) return;
            const int b = message[0] & 1;
            layout.load(std::string(message.data() + 1, size_t(n - 1)), "http://127.0.0.1:8099/p.html", {});
            layout.layout(Canvas::kWidth, Canvas::kHeight);
            cairo_t* cr = cairo_create(m_surfaces[b]);
            cairo_scale(cr, m_scale, m_scale);
            layout.draw(cr, CGRectMake(0, 0, Canvas::kWidth, Canvas::kHeight));
            cairo_destroy(cr);
            cairo_surface_flush(m_surfaces[b]);
            const char done = 1;
            if (send(socket, &done, 1, 0) != 1) return;
            // The other file, painted next, cleared ahead (the parent shows this one).
            std::memset(m_maps[1 - b], 0, m_bytes);
        }
    }
    double m_scale;
    int m_width = 0, m_height = 0, m_stride = 0;
    size_t m_bytes = 0;
    int m_files[2] = {-1, -1};
    unsigned char* m_maps[2] = {nullptr, nullptr};
    cairo_surface_t* m_surfaces[2] = {nullptr, nullptr};
    pid_t m_pid = -1;
    int m_socket = -1;
    int m_next = 0;
};

void pageProcessFloor(benchmark::State& state) {
    const std::string& html = pageFor(int(state.range(0)));
    Canvas canvas;
    FloorProcess floor(canvas.scale());
    floor.paint(html); // shown once before, as the kept process's cases
    for (auto _ : state) {
        cairo_surface_t* painting = floor.paint(html);
        cairo_t* cr = canvas.begin();
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, painting, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
}
} // namespace

// 0: the 1 MB page of paragraphs, 1: an article, 2: the 气象微博 plug-in page.
BENCHMARK(webView)
    ->Args({0, ReadySpare})
    ->Args({1, ReadySpare})
    ->Args({2, ReadySpare})
    ->Args({1, BackToBack})
    ->Args({2, BackToBack})
    ->Args({1, SameView})
    ->Args({2, SameView})
    ->Args({1, SameOrigin})
    ->Args({2, SameOrigin})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(litehtmlAlone)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// (The 1 MB page does not fit the floor's one datagram, nor is it a page of the client's.)
BENCHMARK(pageProcessFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(webLayoutInProcess)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(pageProcessStart)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(webViewPageProcessMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
