// Web pages from load to first paint: a 1 MB page of paragraphs, an article and a plug-in page,
// each through the web view (parsing, scripts, layout and painting in the page process, the
// painting blitted here) and, as references, through litehtml alone with a minimal container
// drawing the same page to cairo at the same scale, with the font-metrics and word-width
// caches the web view's container keeps, and through litehtml with the web view's own
// container in this process (its caches warm between pages, as the page process keeps them). Besides: a warm page process's start (taken from the spare
// until it answers) and the memory of the page process that showed the plug-in page.
#include "ArticlePage.h"
#include "ProductReplies.h"
#include "RunLoop.h"
#include "UIWebView.h"
#include "UIWindow.h"
#include "WebDOM.h"
#include "WebLayout.h"
#include "WebPageProcess.h"

#include <fstream>
#include <map>
#include <unordered_map>
#include <thread>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <litehtml/litehtml.h>
#include <pango/pangocairo.h>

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

void webView(benchmark::State& state) {
    const std::string& html = pageFor(int(state.range(0)));
    auto window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    for (auto _ : state) {
        auto web = make<UIWebView>(CGRectMake(0, 0, 320, 460));
        window->addSubview(web);
        web->loadHTMLString_baseURL(html, "http://127.0.0.1:8099/p.html");
        // Parsed, run and laid out in the page process: until it is shown.
        RunLoop::main().runUntil([&] { return !web->isLoading(); }, 60);
        auto shot = UIViewCaptureImage(web.get());
        benchmark::DoNotOptimize(shot);
        web->removeFromSuperview();
    }
}

// Kilobytes of a process's status field (VmHWM: its peak resident memory).
double statusKB(int pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1);
    return 0;
}

void webViewPageProcessMemory(benchmark::State& state) {
    const std::string& html = pageFor(2);
    auto window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    double peak = 0, resident = 0;
    for (auto _ : state) {
        auto web = make<UIWebView>(CGRectMake(0, 0, 320, 460));
        window->addSubview(web);
        web->loadHTMLString_baseURL(html, "http://127.0.0.1:8099/p.html");
        RunLoop::main().runUntil([&] { return !web->isLoading(); }, 60);
        UIViewCaptureImage(web.get());
        peak = statusKB(web->pageProcessID(), "VmHWM");
        resident = statusKB(web->pageProcessID(), "VmRSS");
        web->removeFromSuperview();
    }
    state.counters["peak_MB"] = peak / 1024;
    state.counters["resident_MB"] = resident / 1024;
}

// A warm page process: taken from the spare, until it answers its first request.
void pageProcessStart(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        WebPageProcess::prepareSpare();
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its fonts opened: warm
        state.ResumeTiming();
        auto process = WebPageProcess::take("bench-" + std::to_string(state.iterations()));
        bool answered = false;
        process->request({{"op", "hit"}, {"x", 0}, {"y", 0}}, {}, [&](std::optional<WebPageMessage>& m) { answered = bool(m); });
        RunLoop::main().runUntil([&] { return answered; }, 10);
        benchmark::DoNotOptimize(answered);
    }
}

// litehtml with the web view's container in this process, its caches warm.
void webLayoutInProcess(benchmark::State& state) {
    const std::string& html = pageFor(int(state.range(0)));
    WebDOM dom;
    for (auto _ : state) {
        dom.parse(html);
        WebLayout layout;
        layout.load(dom.layoutHTML(true), "http://127.0.0.1:8099/p.html", {});
        layout.layout(320, 460);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 920);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
        layout.draw(cr, CGRectMake(0, 0, 320, 460));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

// The reference: litehtml with the least a container needs to measure and draw text and boxes,
// keeping what the web view's container keeps: each font's metrics for the process and, for
// each font of a page, the widths of the words it measured.
class MinimalContainer : public litehtml::document_container {
public:
    MinimalContainer() : m_fontMap(pango_cairo_font_map_get_default()), m_context(pango_font_map_create_context(m_fontMap)) {
        m_layout = pango_layout_new(m_context);
    }
    ~MinimalContainer() {
        g_object_unref(m_layout);
        g_object_unref(m_context);
    }
    struct Font {
        PangoFontDescription* desc;
        std::unordered_map<std::string, int> widths;
    };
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
        pango_font_description_free(f->desc);
        delete f;
    }
    int text_width(const char* text, litehtml::uint_ptr h) override {
        auto* f = reinterpret_cast<Font*>(h);
        if (auto it = f->widths.find(text); it != f->widths.end()) return it->second;
        pango_layout_set_font_description(m_layout, f->desc);
        pango_layout_set_text(m_layout, text, -1);
        int w = 0, ht = 0;
        pango_layout_get_pixel_size(m_layout, &w, &ht);
        f->widths.emplace(text, w);
        return w;
    }
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr h, litehtml::web_color c, const litehtml::position& p) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        PangoLayout* l = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(l, reinterpret_cast<Font*>(h)->desc);
        pango_layout_set_text(l, text, -1);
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
    void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override {}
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
    PangoFontMap* m_fontMap;
    PangoContext* m_context;
    PangoLayout* m_layout;
};

void litehtmlAlone(benchmark::State& state) {
    const std::string& html = pageFor(int(state.range(0)));
    litehtml::context context;
    context.load_master_stylesheet("html,body,div,p,h2,h3{display:block} head,script,style,title{display:none} body{margin:8px}"
                                   "p{margin:1em 0} b{font-weight:bold} h2{font-size:1.5em;font-weight:bold}");
    MinimalContainer container;
    for (auto _ : state) {
        auto doc = litehtml::document::createFromUTF8(html.c_str(), &container, &context);
        doc->render(320);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 920);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2); // the web view's scale
        litehtml::position clip(0, 0, 320, 460);
        doc->draw(litehtml::uint_ptr(cr), 0, 0, &clip);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        benchmark::DoNotOptimize(doc);
    }
}

} // namespace

// 0: the 1 MB page of paragraphs, 1: an article, 2: the 气象微博 plug-in page.
BENCHMARK(webView)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(litehtmlAlone)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(webLayoutInProcess)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(pageProcessStart)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(webViewPageProcessMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
