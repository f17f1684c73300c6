/*
 * Lays out and paints web pages with litehtml, measuring words with pango and drawing with cairo.
 * load() limits costly selectors and parses the markup; litehtml then calls back into
 * WebLayoutContainer for fonts, word widths, style sheets, picture sizes and drawing. layout() has
 * to run before draw() and before the queries that go by position, which walk the placed element
 * tree. A page can also be built on another thread with its own measuring context; its pictures
 * are then put off until adopt() takes it over on the main thread.
 */
#include "WebLayout.h"

#include "CGContext.h"
#include "ImageLoader.h"
#include "WebDOM.h"
#include "WebURL.h"

#include <litehtml/litehtml.h>
#include <litehtml/el_text.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

PangoContext* qyMeasureContext(); // the text measuring context of the drawing layer

namespace {

// The default look of elements, before the page's own style sheets.
const char* const kDefaultStyle = R"(
html { display: block; }
head, script, style, title, meta, link, base, template, noscript, area, param { display: none; }
body { display: block; margin: 8px; }
p, div, section, article, header, footer, nav, aside, main, address, blockquote, figure, figcaption,
form, fieldset, center, dl, dt, dd, details, summary, hgroup, legend { display: block; }
p, blockquote, dl, figure, pre { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
center { text-align: center; }
h1, h2, h3, h4, h5, h6 { display: block; font-weight: bold; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; }
ul, ol, menu, dir { display: block; margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small, sub, sup { font-size: 0.83em; }
a[href] { color: #1a5acc; text-decoration: underline; }
pre, code, kbd, samp, tt { font-family: monospace; }
pre { display: block; white-space: pre; }
hr { display: block; margin-top: 0.5em; margin-bottom: 0.5em; border-top: 1px solid #b0b0b0; height: 0; }
table { display: table; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
img { display: inline-block; }
.web-button { display: inline-block; padding: 3px 12px; border: 1px solid #8c8c8c; border-radius: 4px;
  background-color: #ececec; color: #000000; }
.web-field { display: inline-block; width: 160px; padding: 2px 4px; border: 1px solid #9a9a9a;
  background-color: #ffffff; color: #000000; white-space: nowrap; overflow: hidden; }
.web-check { display: inline-block; width: 12px; padding: 0 1px; border: 1px solid #8c8c8c;
  background-color: #ffffff; color: #000000; font-size: 11px; text-align: center; }
)";

// In pixels. Pango takes sizes multiplied by PANGO_SCALE, so the largest value passed on is 1000 *
// 1024 = 1,024,000 units, well inside an int.
constexpr int kMaxFontSize = 1000;

// What a litehtml font handle points to: create_font returns the address as a uint_ptr and the
// text callbacks cast it back. The container's m_fonts owns it, and the struct owns its
// description and the layouts in its map.
struct Font {
    PangoFontDescription* desc = nullptr;
    unsigned decoration = 0;
    litehtml::font_metrics metrics;
    // Widths of the words measured in this font: a page repeats its words (and a Chinese
    // page its few thousand characters, each a word), and pango's measuring is the cost.
    std::unordered_map<std::string, int> widths;
    // The words' shaped layouts, drawn again as they are (small pages only, see below).
    std::unordered_map<std::string, PangoLayout*> layouts;
    // Drops the one reference text_width left in the map for each word; a layout being drawn holds
    // a further one of its own.
    ~Font() {
        for (auto& [word, layout] : layouts) g_object_unref(layout);
        if (desc) pango_font_description_free(desc);
    }
};

// A font's word widths beyond this are measured afresh (a page of unrepeated words).
constexpr size_t kMaxCachedWidths = 1 << 16;
// Pages of at most this much markup keep their words' layouts for drawing. They are built,
// drawn and freed on the main thread only (bigger pages may be freed off it), and they are
// small enough that the layouts cost little memory.
constexpr size_t kLayoutCachePageBytes = 48u << 10;
constexpr size_t kMaxCachedLayouts = 2048;

void setColor(cairo_t* cr, const litehtml::web_color& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// Leaves an outline as the current path for the caller to fill or clip, and drops the path that
// was there. Only the horizontal radii are read, so corners are circular. The outline runs
// clockwise from the top left, since cairo's angles grow towards positive y, which points down.
void roundedRect(cairo_t* cr, const litehtml::position& p, const litehtml::border_radiuses& r) {
    double x = p.x, y = p.y, w = p.width, h = p.height;
    // A radius is held to half the shorter side, so that neighbouring arcs cannot overlap: 50 on a
    // 40 by 20 box becomes 10.
    auto clampR = [&](int v) { return std::max(0.0, std::min<double>(v, std::min(w, h) / 2)); };
    double tl = clampR(r.top_left_x), tr = clampR(r.top_right_x), br = clampR(r.bottom_right_x), bl = clampR(r.bottom_left_x);
    cairo_new_path(cr);
    if (tl + tr + br + bl == 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_move_to(cr, x + tl, y);
    cairo_line_to(cr, x + w - tr, y);
    if (tr > 0) cairo_arc(cr, x + w - tr, y + tr, tr, -M_PI / 2, 0);
    cairo_line_to(cr, x + w, y + h - br);
    if (br > 0) cairo_arc(cr, x + w - br, y + h - br, br, 0, M_PI / 2);
    cairo_line_to(cr, x + bl, y + h);
    if (bl > 0) cairo_arc(cr, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
    cairo_line_to(cr, x, y + tl);
    if (tl > 0) cairo_arc(cr, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

CGRect toRect(const litehtml::position& p) { return CGRectMake(p.x, p.y, p.width, p.height); }

} // namespace

// A font's ascent and descent in pixels. Asking pango loads the font set, the main cost of a
// small page's fonts, so the answers are kept for the process (per measuring context: one
// for each thread that lays pages out).
static std::pair<int, int> fontMetrics(PangoContext* context, const PangoFontDescription* desc) {
    static std::mutex mutex;
    static std::map<std::pair<PangoContext*, std::string>, std::pair<int, int>> known;
    char* name = pango_font_description_to_string(desc);
    // The description's text form carries family, style, weight and size, so equal fonts of
    // different pages share an entry.
    std::pair<PangoContext*, std::string> key(context, name ? name : "");
    g_free(name);
    {
        // The lock is let go before pango is asked, so a slow font lookup on one thread does not
        // hold up the others. Should a key be worked out twice meanwhile, emplace keeps the first
        // entry.
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = known.find(key); it != known.end()) return it->second;
    }
    // Pango answers in units of 1/PANGO_SCALE pixel. Rounding up leaves room for the whole glyph:
    // 15000 units are 14.65 pixels and give 15.
    PangoFontMetrics* m = pango_context_get_metrics(context, desc, nullptr);
    std::pair<int, int> metrics(int(std::ceil(double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE)),
                                int(std::ceil(double(pango_font_metrics_get_descent(m)) / PANGO_SCALE)));
    pango_font_metrics_unref(m);
    std::lock_guard<std::mutex> lock(mutex);
    if (known.size() < 1024) known.emplace(std::move(key), metrics); // pages naming endless fonts are measured afresh
    return metrics;
}

// The default style sheet, parsed once: documents only read it.
static litehtml::context& defaultContext() {
    // Never freed, as documents are given its address. A local static is built once even when two
    // threads arrive together.
    static auto* context = [] {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(kDefaultStyle);
        return c;
    }();
    return *context;
}

// The side of a page that litehtml talks to: it supplies fonts, pictures, sheets and the view
// size, and paints what litehtml asks for. It also owns the parsed document, so exchanging the
// containers of two WebLayouts moves whole pages.
class WebLayoutContainer : public litehtml::document_container {
public:
    // `measure`: the measuring context of the thread that builds the page (null: the main
    // thread's). A page built on another thread asks for no pictures until it is adopted.
    explicit WebLayoutContainer(PangoContext* measure) : m_pango(measure ? measure : qyMeasureContext()), m_offThread(measure) {
        m_measure = pango_layout_new(m_pango);
    }
    // The document goes first, while the container can still answer it: litehtml gives fonts back
    // through delete_font as it is destroyed. Whatever is left in m_fonts after that is deleted
    // here.
    ~WebLayoutContainer() {
        m_document.reset();
        for (auto* f : m_fonts) delete f;
        g_object_unref(m_measure);
    }

    litehtml::document::ptr m_document;
    std::string m_base;
    // Keyed by resolved address, which is how import_css looks them up, so load() must be given
    // keys of that form.
    std::map<std::string, std::string> m_styleSheets;
    std::map<std::string, Ref<UIImage>> m_images; // null: loading or failed
    // Called after a picture fetched by load_image has been stored. It belongs to the WebLayout
    // and not to the page, so swapPage puts it back.
    std::function<void()> m_imageDidLoad;
    // When set, load_image hands it the address in place of fetching, and the picture comes back
    // through provideImage.
    std::function<void(const std::string&)> m_imageRequest;
    // Requests under way hold a weak reference to this. Destroying the container, or giving it a
    // new value in swapPage, makes them expire, so a late answer touches nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<Font*> m_fonts;
    PangoContext* m_pango;
    // Scratch layout for measuring, reused word after word. It is bound to m_pango, so adopt()
    // replaces the two together.
    PangoLayout* m_measure;
    bool m_offThread;
    std::vector<std::pair<std::string, std::string>> m_deferredImages; // src, base: asked for once adopted
    std::map<std::string, CGSize> m_knownSizes; // of pictures, for a page laid out off the main thread
    // The clip rectangles in force, pushed and popped by litehtml during a draw and applied by the
    // drawing callbacks.
    std::vector<litehtml::position> m_clips;
    // Has values before the first layout(), as parsing may already ask for the view size to judge
    // media queries.
    int m_viewWidth = 320, m_viewHeight = 480;
    bool m_rendered = false; // laid out for the view size above
    std::size_t m_bytes = 0;  // of the page's markup
    bool m_localFiles = false;

    // The answer can turn to true in adopt(), which clears m_offThread and sets the main context.
    // Words measured after that may get layouts; those measured before have only their widths.
    bool keepsLayouts() const { return !m_offThread && m_pango == qyMeasureContext() && m_bytes <= kLayoutCachePageBytes; }

    // A base given by the caller wins over the page's own. Nothing can be relative to about:blank,
    // so that base counts as empty.
    std::string resolve(const char* src, const char* base) const {
        std::string b = base && *base ? base : m_base;
        return WebResolveURL(b == "about:blank" ? "" : b, src ? src : "");
    }

    // Cairo intersects successive clips, so drawing ends up limited to the area common to the
    // whole stack. It must be called between cairo_save and cairo_restore, or the clips would stay
    // for whatever is drawn next.
    void applyClips(cairo_t* cr) {
        for (auto& c : m_clips) {
            cairo_rectangle(cr, c.x, c.y, c.width, c.height);
            cairo_clip(cr);
        }
    }

    // document_container
    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        // The handle returned is the Font's own address, valid until delete_font or the
        // container's destructor frees it. `fm` receives the metrics that litehtml places lines
        // with.
        auto* f = new Font;
        std::string family = faceName && *faceName ? faceName : "sans-serif";
        // Quotes around family names are CSS, not part of the name.
        std::string clean;
        for (char c : family)
            if (c != '"' && c != '\'') clean += c;
        f->desc = pango_font_description_from_string("sans");
        // Pango reads the family as a comma separated list, so sans-serif at the end is the
        // fallback when the page's font is not installed.
        pango_font_description_set_family(f->desc, (clean + ",sans-serif").c_str());
        // Sizes from the page's CSS are clamped before they reach pango (no overflow, no
        // glyphs bigger than any screen).
        pango_font_description_set_absolute_size(f->desc, double(std::clamp(size, 1, kMaxFontSize)) * PANGO_SCALE);
        pango_font_description_set_weight(f->desc, PangoWeight(std::clamp(weight, 100, 1000)));
        pango_font_description_set_style(f->desc, italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        f->decoration = decoration;
        const auto [ascent, descent] = fontMetrics(m_pango, f->desc);
        f->metrics.ascent = ascent;
        f->metrics.descent = descent;
        f->metrics.height = f->metrics.ascent + f->metrics.descent;
        // Pango is not asked for an x-height; half the ascent stands in, at least 1. An ascent of
        // 16 gives 8, which draw_text uses to place the strike-through.
        f->metrics.x_height = std::max(1, f->metrics.ascent / 2);
        if (fm) *fm = f->metrics;
        m_fonts.push_back(f);
        return litehtml::uint_ptr(f);
    }
    void delete_font(litehtml::uint_ptr h) override {
        auto* f = reinterpret_cast<Font*>(h);
        // A handle that is not in the list is ignored, so only fonts this container still owns are
        // deleted.
        auto it = std::find(m_fonts.begin(), m_fonts.end(), f);
        if (it == m_fonts.end()) return;
        m_fonts.erase(it);
        delete f;
    }
    // Gives the width in whole pixels. The font's cache is tried first; on a miss the word is
    // measured, either in a layout kept for draw_text or in the shared m_measure.
    int text_width(const char* text, litehtml::uint_ptr h) override {
        auto* f = reinterpret_cast<Font*>(h);
        if (!f || !text) return 0;
        std::string word(text);
        if (auto it = f->widths.find(word); it != f->widths.end()) return it->second;
        int w = 0, hh = 0;
        if (keepsLayouts() && f->layouts.size() < kMaxCachedLayouts) {
            // Measured in a layout of its own, kept for drawing the word.
            PangoLayout* l = pango_layout_new(m_pango);
            pango_layout_set_font_description(l, f->desc);
            pango_layout_set_text(l, text, -1);
            pango_layout_get_pixel_size(l, &w, &hh);
            // The reference from pango_layout_new passes to the map. The width lookup above keeps
            // a word from coming here twice, as long as its width was stored.
            f->layouts.emplace(word, l);
        } else {
            pango_layout_set_font_description(m_measure, f->desc);
            pango_layout_set_text(m_measure, text, -1);
            pango_layout_get_pixel_size(m_measure, &w, &hh);
        }
        if (f->widths.size() < kMaxCachedWidths) f->widths.emplace(std::move(word), w);
        return w;
    }
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr h, litehtml::web_color color,
                   const litehtml::position& pos) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        auto* f = reinterpret_cast<Font*>(h);
        if (!cr || !f || !text) return;
        cairo_save(cr);
        applyClips(cr);
        PangoLayout* l = nullptr;
        // The extra reference matches the unref below, so a kept layout and a new one are treated
        // alike from here on.
        if (auto it = f->layouts.find(text); it != f->layouts.end()) {
            l = PANGO_LAYOUT(g_object_ref(it->second));
        } else {
            l = pango_layout_new(qyMeasureContext());
            pango_layout_set_font_description(l, f->desc);
            pango_layout_set_text(l, text, -1);
        }
        // The baseline lies the font's descent above the bottom of the box, and the text is
        // shifted so that pango's own baseline meets it. With y 100, height 20 and descent 4 the
        // baseline is 116; a pango baseline of 15 then puts the top at 101.
        double baseline = pos.y + pos.height - f->metrics.descent;
        double top = baseline - double(pango_layout_get_baseline(l)) / PANGO_SCALE;
        setColor(cr, color);
        cairo_move_to(cr, pos.x, top);
        pango_cairo_show_layout(cr, l);
        int w = 0, hh = 0;
        pango_layout_get_pixel_size(l, &w, &hh);
        g_object_unref(l);
        // A decoration line is one pixel thick and as wide as the text. Its y is floored to a
        // whole row: an underline at 116 + 1.5 = 117.5 is drawn at 117.
        auto line = [&](double y) {
            cairo_rectangle(cr, pos.x, std::floor(y), w, 1);
            cairo_fill(cr);
        };
        if (f->decoration & litehtml::font_decoration_underline) line(baseline + 1.5);
        if (f->decoration & litehtml::font_decoration_linethrough) line(baseline - f->metrics.x_height / 2.0 - 1);
        if (f->decoration & litehtml::font_decoration_overline) line(baseline - f->metrics.ascent);
        cairo_restore(cr);
    }
    // CSS counts 72 points and 96 pixels to the inch: 12pt give 16px, and 10pt give 13px, rounded
    // from 13.33.
    int pt_to_px(int pt) const override { return int(std::lround(pt * 96.0 / 72.0)); }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return "sans-serif"; }
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr) return;
        cairo_save(cr);
        applyClips(cr);
        setColor(cr, marker.color);
        const auto& p = marker.pos;
        if (!marker.image.empty()) {
            if (auto img = imageFor(marker.image.c_str(), marker.baseurl)) {
                CGContext ctx(cr, 1);
                ctx.drawImage(toRect(p), img.get());
            }
        } else if (marker.marker_type == litehtml::list_style_type_circle) {
            // The radius is half a pixel short because the stroke lies on both sides of the
            // outline: a box 8 wide gives radius 3.5 and an outer edge at 4, just inside the box.
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0 - 0.5, 0, 2 * M_PI);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        } else if (marker.marker_type == litehtml::list_style_type_square) {
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
            cairo_fill(cr);
        } else if (marker.marker_type != litehtml::list_style_type_none) {
            // Any type not named above is drawn as a filled dot, the disc among them.
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
    // Only looks up what is there and starts no request. Null means the picture is unknown, still
    // loading or failed.
    Ref<UIImage> imageFor(const char* src, const char* base) {
        auto it = m_images.find(resolve(src, base));
        return it == m_images.end() ? nullptr : it->second;
    }
    void load_image(const char* src, const char* base, bool redraw) override {
        if (m_offThread) {
            // Noted with src and base as they came; adopt() resolves them later against m_base,
            // which travels with the container.
            m_deferredImages.emplace_back(src ? src : "", base ? base : "");
            return;
        }
        std::string url = resolve(src, base);
        // An address already in the map is not asked for again, even when its entry is null: a
        // picture used fifty times causes one request, and a failed one is not retried.
        if (url.empty() || m_images.count(url)) return;
        // The mark goes in before the request, so a picture delivered at once replaces it and not
        // the other way round.
        m_images[url] = nullptr;
        if (m_imageRequest) {
            m_imageRequest(url);
            return;
        }
        std::string scheme = WebSchemeOf(url);
        if (scheme == "http" || scheme == "https") {
            // The callback holds a bare `this`, so it must test the weak reference before it
            // touches a member.
            std::weak_ptr<bool> alive = m_alive;
            ImageLoader::shared()->loadImageWithURL(url, [this, alive, url](const Ref<UIImage>& img) {
                if (alive.expired() || !img) return;
                m_images[url] = img;
                if (m_imageDidLoad) m_imageDidLoad();
            });
        } else if ((scheme == "file" || scheme.empty()) && m_localFiles) {
            // Only a local page's pictures, and only files of the application.
            bool refused = false;
            std::string path = WebFilePath(url);
            // A refused path keeps its null entry and so is not tried again.
            if (WebReadLocalFile(path, 0, &refused) || !refused) m_images[url] = UIImage::imageWithContentsOfFile(path);
        }
    }
    // An unknown picture gets 0 by 0, so the page has to be laid out again once its size is known.
    // Off the main thread the image map is not consulted, only the sizes set by
    // setKnownImageSizes.
    void get_image_size(const char* src, const char* base, litehtml::size& sz) override {
        CGSize s = CGSizeZero;
        if (m_offThread) {
            // Laid out again off the main thread: the sizes of the pictures the page had.
            if (auto it = m_knownSizes.find(resolve(src, base)); it != m_knownSizes.end()) s = it->second;
        } else if (auto img = imageFor(src, base)) {
            s = img->size();
        }
        sz.width = int(std::lround(s.width));
        sz.height = int(std::lround(s.height));
    }
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr) return;
        cairo_save(cr);
        applyClips(cr);
        roundedRect(cr, bg.clip_box, bg.border_radius);
        cairo_clip(cr);
        if (bg.color.alpha) {
            setColor(cr, bg.color);
            cairo_paint(cr);
        }
        if (!bg.image.empty()) {
            auto img = imageFor(bg.image.c_str(), bg.baseurl.c_str());
            // Zero sizes are kept out, as the pattern's scale below divides by them.
            if (img && img->surface() && bg.image_size.width > 0 && bg.image_size.height > 0) {
                const double w = bg.image_size.width, h = bg.image_size.height;
                const double x0 = bg.position_x, y0 = bg.position_y;
                const bool rx = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
                const bool ry = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
                if (!rx && !ry) {
                    CGContext ctx(cr, 1);
                    ctx.drawImage(CGRectMake(x0, y0, w, h), img.get());
                } else {
                    // Repeated: one fill with the picture as a repeating pattern, over the band
                    // it repeats in, so that only what lies in the clip is drawn (a box of
                    // millions of tiles costs what its visible part does).
                    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(img->surface());
                    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                    cairo_matrix_t m;
                    cairo_matrix_init_scale(&m, img->pixelWidth() / w, img->pixelHeight() / h);
                    // The matrix leads from page coordinates to picture pixels, with the
                    // translation applied before the scale. A picture 32 pixels wide, shown 16
                    // wide from x0 = 10, maps x = 26 to (26 - 10) * 2 = 32, the start of the
                    // second tile.
                    cairo_matrix_translate(&m, -x0, -y0);
                    cairo_pattern_set_matrix(pattern, &m);
                    const auto& c = bg.clip_box;
                    // Along an axis that does not repeat, the band is one tile thick: repeat-x
                    // fills the width of the clip box but only the height h from y0.
                    cairo_rectangle(cr, rx ? c.x : x0, ry ? c.y : y0, rx ? c.width : w, ry ? c.height : h);
                    cairo_set_source(cr, pattern);
                    cairo_fill(cr);
                    cairo_pattern_destroy(pattern);
                }
            }
        }
        cairo_restore(cr);
    }
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr) return;
        cairo_save(cr);
        applyClips(cr);
        auto visible = [](const litehtml::border& s) {
            return s.width > 0 && s.style != litehtml::border_style_none && s.style != litehtml::border_style_hidden;
        };
        const auto& r = b.radius;
        bool rounded = r.top_left_x || r.top_right_x || r.bottom_right_x || r.bottom_left_x;
        if (rounded && visible(b.top) && b.top.width == b.left.width && b.top.width == b.right.width &&
            b.top.width == b.bottom.width) {
            // A rounded frame of one width: the band between the outer and the inner outline.
            litehtml::position inner(p.x + b.top.width, p.y + b.top.width, p.width - 2 * b.top.width, p.height - 2 * b.top.width);
            litehtml::border_radiuses ir = r;
            // The inner corner shares the outer one's centre, so its radius is less by the
            // border's width: 6 with a border of 2 gives 4. A radius smaller than the border gives
            // a square inner corner.
            for (int* v : {&ir.top_left_x, &ir.top_right_x, &ir.bottom_right_x, &ir.bottom_left_x}) *v = std::max(0, *v - b.top.width);
            roundedRect(cr, p, r);
            // roundedRect starts a new path each time, so the two outlines are copied out and then
            // joined into one path.
            cairo_path_t* outer = cairo_copy_path(cr);
            roundedRect(cr, inner, ir);
            cairo_path_t* in = cairo_copy_path(cr);
            cairo_new_path(cr);
            cairo_append_path(cr, outer);
            cairo_append_path(cr, in);
            cairo_path_destroy(outer);
            cairo_path_destroy(in);
            // Under the even-odd rule a point inside both outlines counts as outside and stays
            // unpainted, which leaves just the band.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            setColor(cr, b.top.color);
            cairo_fill(cr);
        } else {
            // Each side is a straight bar. Left and right are drawn last and run the full height,
            // so they cover the ends of the top and bottom bars.
            auto side = [&](const litehtml::border& s, double x, double y, double w, double h) {
                if (!visible(s)) return;
                setColor(cr, s.color);
                cairo_rectangle(cr, x, y, w, h);
                cairo_fill(cr);
            };
            side(b.top, p.x, p.y, p.width, b.top.width);
            side(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
            side(b.left, p.x, p.y, b.left.width, p.height);
            side(b.right, p.right() - b.right.width, p.y, b.right.width, p.height);
        }
        cairo_restore(cr);
    }
    void set_caption(const char*) override {}
    void set_base_url(const char* url) override {
        // The page's base may itself be relative, so it is resolved against the base in force
        // until now.
        if (url && *url) m_base = resolve(url, nullptr);
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        if (tt == litehtml::text_transform_none || text.empty()) return;
        gchar* out = nullptr;
        if (tt == litehtml::text_transform_uppercase) out = g_utf8_strup(text.c_str(), -1);
        else if (tt == litehtml::text_transform_lowercase) out = g_utf8_strdown(text.c_str(), -1);
        else if (tt == litehtml::text_transform_capitalize) {
            // Only an ASCII letter at the start is raised, in place; a word beginning with an
            // accented letter is left as it is.
            if (text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
            return;
        }
        if (out) {
            text = out;
            g_free(out);
        }
    }
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override {
        // Nothing is fetched here: the sheets given to load() are looked up, and a missing one
        // leaves `text` as it came. The new baseurl makes addresses inside the sheet resolve
        // against the sheet and not the page.
        std::string address = resolve(url.c_str(), baseurl.c_str());
        auto it = m_styleSheets.find(address);
        if (it != m_styleSheets.end()) text = WebClampCSSNumbers(it->second);
        baseurl = address;
    }
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override { m_clips.push_back(pos); }
    void del_clip() override {
        if (!m_clips.empty()) m_clips.pop_back();
    }
    // layout() stores the view size before it renders, so this and the media features below agree
    // with the width being rendered.
    void get_client_rect(litehtml::position& client) const override { client = litehtml::position(0, 0, m_viewWidth, m_viewHeight); }
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        // Null leaves the choice to litehtml, which then makes its own element for the tag.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = m_viewWidth;
        media.height = media.device_height = m_viewHeight;
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = 96;
    }
    // Words for line breaking: runs between spaces, and, in Chinese and Japanese text, each
    // character, except that closing punctuation stays with the character before it and
    // opening punctuation with the one after it, so neither starts or ends a line wrongly.
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override {
        // Gathers characters until a blank or an allowed break; each blank goes to on_space by
        // itself, even in a run of several. In 好，abc the comma stays with 好 because it closes, and
        // the break comes before the a, so the words are 好， and abc.
        std::string word;
        char32_t prev = 0;
        const char* p = text;
        while (p && *p) {
            const char* start = p;
            char32_t c = decodeUTF8(p);
            std::string ch(start, size_t(p - start));
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                if (!word.empty()) on_word(word.c_str());
                word.clear();
                on_space(ch.c_str());
                prev = 0;
                continue;
            }
            if (!word.empty() && breakBetween(prev, c)) {
                on_word(word.c_str());
                word.clear();
            }
            word += ch;
            prev = c;
        }
        if (!word.empty()) on_word(word.c_str());
    }
    // Reads one character and moves p past it, by at least one byte, so split_text gets on with
    // malformed text too. For the bytes E4 B8 AD the first gives 4 with two to follow; then, in
    // hex, 4 << 6 | 38 = 138 and 138 << 6 | 2D = 4E2D.
    static char32_t decodeUTF8(const char*& p) {
        auto b = static_cast<unsigned char>(*p++);
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
        // Stops at a byte that is not a continuation byte. The terminating zero is one such, so a
        // character cut short does not lead past the end of the text.
        for (int i = 0; i < extra && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++i) c = (c << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
        return c;
    }
    // Characters that allow a line break beside them without a space. Kana and the common
    // ideographs lie in the first range, Hangul syllables in the second. Fullwidth punctuation
    // counts too, but breakBetween deals with it before asking here.
    static bool isWide(char32_t c) {
        return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
               (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
    }
    static bool isClosing(char32_t c) {
        static const char32_t marks[] = {U'，', U'。', U'、', U'；', U'：', U'？', U'！', U'）', U'」', U'』', U'】', U'》', U'〉',
                                         U'〕', U'〗', U'’', U'”', U'…', U'．', U'～', U',', U'.', U';', U':', U'!', U'?', U')', U']', U'}'};
        return std::find(std::begin(marks), std::end(marks), c) != std::end(marks);
    }
    static bool isOpening(char32_t c) {
        static const char32_t marks[] = {U'（', U'「', U'『', U'【', U'《', U'〈', U'〔', U'〖', U'‘', U'“', U'(', U'[', U'{'};
        return std::find(std::begin(marks), std::end(marks), c) != std::end(marks);
    }
    // The punctuation test has to come first: 好 and 。 are both wide, yet no break may part them.
    // Two Latin letters are neither wide nor punctuation, so a Latin word stays whole.
    static bool breakBetween(char32_t before, char32_t after) {
        if (isClosing(after) || isOpening(before)) return false;
        return isWide(before) || isWide(after);
    }

    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "zh";
        culture = "CN";
    }
};

namespace {

// Tells text() where a line ends. Table cells are not counted while rows are, so the cells of one
// row stay on one line.
bool isBlockish(litehtml::style_display d) {
    switch (d) {
    case litehtml::display_inline:
    case litehtml::display_inline_block:
    case litehtml::display_inline_table:
    case litehtml::display_inline_text:
    case litehtml::display_table_cell:
        return false;
    default:
        return true;
    }
}

// Walks the laid-out elements in document order without recursion.
template <class F>
void walk(const litehtml::element::ptr& root, F&& visit) {
    // visit(el, leaving) is called on the way in and, if that returned true, again after the
    // children. Returning false on the way in skips both the children and the second call. The
    // explicit stack keeps deeply nested markup from using up the call stack.
    if (!root) return;
    struct Item {
        litehtml::element::ptr el;
        bool leaving;
    };
    std::vector<Item> stack{{root, false}};
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.leaving) {
            visit(it.el, true);
            continue;
        }
        if (!visit(it.el, false)) continue;
        // Pushed before the children, so it comes off after them; the children go on in reverse,
        // so the first is visited first.
        stack.push_back({it.el, true});
        for (size_t i = it.el->get_children_count(); i-- > 0;) stack.push_back({it.el->get_child(int(i)), false});
    }
}

// Structural pseudo-classes (:nth-child, :last-child, :first-of-type, ...) cost litehtml a
// walk over an element's siblings each time one is tried on it: a few hundred of them over a
// few thousand siblings hold layout for many seconds. A page keeps as many as its markup
// affords (their number times the sum over elements of their element children's count
// squared stays within kStructuralWork); the rules of the rest are left out.
constexpr double kStructuralWork = 1e7;

// Compares without regard to ASCII case, but folds only `s`, so `word` must be given in lower
// case. Text that ends too early does not match.
bool lowerEquals(const std::string& s, size_t at, const char* word) {
    for (size_t i = 0; word[i]; ++i)
        if (at + i >= s.size() || std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return true;
}

// Calls f(position of the colon) for each structural pseudo-class in the CSS text.
template <class F>
void forEachStructural(const std::string& css, F&& f) {
    for (size_t i = css.find(':'); i != std::string::npos; i = css.find(':', i + 1)) {
        size_t j = i + 1;
        while (j < css.size() && (std::isalnum(static_cast<unsigned char>(css[j])) || css[j] == '-')) ++j;
        // The name stops at the bracket, so :nth-child(2n+1) yields nth-child, which ends as
        // looked for. In :not(:first-child) the inner colon is found on a later turn of the loop.
        const std::string name = css.substr(i + 1, j - i - 1);
        auto endsWith = [&](const char* tail) {
            const size_t n = std::strlen(tail);
            return name.size() > n && lowerEquals(name, name.size() - n, tail);
        };
        if (endsWith("-child") || endsWith("-of-type")) f(i);
    }
}

// Leaves out the rules of the CSS text whose selectors hold structural pseudo-classes past
// the first `allowed` (which goes down by those kept).
void dropStructural(std::string& css, size_t& allowed) {
    std::vector<std::pair<size_t, size_t>> rules; // to leave out, in order
    // Ranges are collected first and erased afterwards, as the positions passed in refer to the
    // unchanged text. With none allowed, a{color:red} li:nth-child(2){top:0} p{} loses the range
    // from 12 to 35 and becomes a{color:red} p{}.
    forEachStructural(css, [&](size_t i) {
        if (allowed > 0) {
            --allowed;
            return;
        }
        if (!rules.empty() && i < rules.back().second) return; // in a rule left out already
        const size_t open = css.find('{', i);
        // The rule starts after the last brace or semicolon before the colon. Inside an @media
        // block that is no further back than the block's own opening brace, so the block itself
        // stays.
        const size_t start = css.find_last_of("{};", i);
        if (open != std::string::npos && css.find('}', i) < open) return; // in a declaration, not a selector
        size_t end = css.size();
        if (open != std::string::npos) {
            int depth = 0;
            // Counting the depth finds the matching brace even when blocks are nested in the rule.
            // Without a match the rule is taken to run to the end of the text.
            for (size_t k = open; k < css.size(); ++k) {
                if (css[k] == '{') ++depth;
                else if (css[k] == '}' && --depth == 0) {
                    end = k + 1;
                    break;
                }
            }
        }
        rules.emplace_back(start == std::string::npos ? 0 : start + 1, end);
    });
    // From the last to the first, so that erasing one range does not shift those still to go.
    for (size_t k = rules.size(); k-- > 0;) css.erase(rules[k].first, rules[k].second - rules[k].first);
}

// The ranges of the style elements' text in the markup.
std::vector<std::pair<size_t, size_t>> styleTexts(const std::string& html) {
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t i = html.find('<'); i != std::string::npos; i = html.find('<', i + 1)) {
        // The character after the name must not be a letter or digit, so a longer tag name that
        // merely begins with style is not taken.
        if (!lowerEquals(html, i + 1, "style") || i + 6 >= html.size() || std::isalnum(static_cast<unsigned char>(html[i + 6]))) continue;
        const size_t open = html.find('>', i);
        if (open == std::string::npos) break;
        size_t close = open + 1;
        while ((close = html.find("</", close)) != std::string::npos && !lowerEquals(html, close + 2, "style")) close += 2;
        if (close == std::string::npos) close = html.size();
        out.emplace_back(open + 1, close);
        // Going on from the end tag keeps the ranges in order and apart, which load() needs when
        // it copies the markup between them.
        i = close;
    }
    return out;
}

// The sum over elements of their element children's count squared, read from markup as the
// page's tree writes it (every element closed).
double siblingWork(const std::string& html) {
    static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"};
    // A stack of the open elements, each with its element children counted so far. The bottom
    // entry stands for the document itself and is never popped, even when there are too many end
    // tags.
    std::vector<double> counts{0};
    double sum = 0;
    for (size_t i = html.find('<'); i != std::string::npos && i + 1 < html.size(); i = html.find('<', i + 1)) {
        if (html.compare(i, 4, "<!--") == 0) {
            const size_t e = html.find("-->", i + 4);
            if (e == std::string::npos) break;
            i = e + 2;
            continue;
        }
        const bool closing = html[i + 1] == '/';
        size_t j = i + (closing ? 2 : 1);
        std::string name;
        while (j < html.size() && std::isalnum(static_cast<unsigned char>(html[j]))) name += char(std::tolower(static_cast<unsigned char>(html[j++])));
        if (name.empty()) continue;
        if (closing) {
            if (counts.size() > 1) {
                // An element's count is final when it closes. A lone list with two items gives 0
                // for each item, 2 * 2 = 4 for the list and 1 for the document's single child, 5
                // in all.
                sum += counts.back() * counts.back();
                counts.pop_back();
            }
            continue;
        }
        counts.back() += 1;
        if (std::any_of(std::begin(kVoid), std::end(kVoid), [&](const char* v) { return name == v; })) continue;
        // Their content is text and opens no elements, so the search jumps to the matching end
        // tag. They have been counted as children above.
        if (name == "script" || name == "style" || name == "title" || name == "textarea") {
            size_t end = html.find("</", j);
            while (end != std::string::npos && !lowerEquals(html, end + 2, name.c_str())) end = html.find("</", end + 2);
            if (end == std::string::npos) break;
            i = end;
            continue; // its end tag closes nothing: it was not opened
        }
        counts.push_back(0);
    }
    for (double c : counts) sum += c * c;
    return sum;
}

} // namespace

WebLayout::WebLayout(PangoContext* measure) : m_container(std::make_unique<WebLayoutContainer>(measure)) {}
WebLayout::~WebLayout() = default;

// Exchanges whole pages by exchanging containers. Swapping two members back leaves the callback
// and the file permission with the WebLayout that had them.
void WebLayout::swapPage(WebLayout& other) {
    std::swap(m_container, other.m_container);
    std::swap(m_container->m_imageDidLoad, other.m_container->m_imageDidLoad);
    std::swap(m_container->m_localFiles, other.m_container->m_localFiles);
    // Pictures still on their way to the page that left find it gone.
    other.m_container->m_alive = std::make_shared<bool>(true);
}

// Must be called on the main thread, once no other thread uses `built`, which is left holding the
// page shown before. Returns true when a picture was read at once: the layout was made without its
// size, so the caller has to lay the page out again.
bool WebLayout::adopt(WebLayout& built) {
    swapPage(built);
    auto& c = *m_container;
    // From now on measured and drawn on this thread.
    g_object_unref(c.m_measure);
    c.m_pango = qyMeasureContext();
    c.m_measure = pango_layout_new(c.m_pango);
    // From here on load_image requests pictures and no longer puts them off, which the loop below
    // depends on.
    c.m_offThread = false;
    auto deferred = std::move(c.m_deferredImages);
    c.m_deferredImages.clear();
    // Pictures of the page shown so far whose sizes the page was laid out with are kept.
    auto& before = built.m_container->m_images;
    for (auto& [src, base] : deferred) {
        const std::string url = c.resolve(src.c_str(), base.c_str());
        auto old = before.find(url);
        // Only a picture whose size the layout used is carried over, since the page already has
        // room for it. One that arrived later goes through load_image instead.
        if (c.m_knownSizes.count(url) && old != before.end() && old->second) c.m_images[url] = old->second;
    }
    bool fresh = false;
    for (auto& [src, base] : deferred) {
        const std::string url = c.resolve(src.c_str(), base.c_str());
        // Passes over the pictures carried over above and the sources repeated within the page.
        if (c.m_images.count(url)) continue;
        c.load_image(src.c_str(), base.c_str(), false);
        // A local picture is read at once: the page is laid out again with its size.
        if (auto it = c.m_images.find(url); it != c.m_images.end() && it->second) fresh = true;
    }
    c.m_knownSizes.clear();
    return fresh;
}

// Parses only; placing is left to layout(). m_images is not cleared, so pictures already fetched
// serve the new markup too. Parsing calls back for sheets and pictures, so the base and the sheets
// are stored before it starts.
void WebLayout::load(const std::string& html, const std::string& baseURL, const std::map<std::string, std::string>& styleSheets) {
    auto& c = *m_container;
    c.m_document.reset();
    c.m_base = baseURL;
    c.m_styleSheets = styleSheets;
    c.m_bytes = html.size();
    // The structural pseudo-classes of the page's style elements and sheets, bounded.
    size_t structural = 0;
    const auto styles = styleTexts(html);
    for (auto& [from, to] : styles) forEachStructural(html.substr(from, to - from), [&](size_t) { ++structural; });
    for (auto& [url, css] : styleSheets) forEachStructural(css, [&](size_t) { ++structural; });
    const double work = structural ? siblingWork(html) : 0;
    if (structural && double(structural) * work > kStructuralWork) {
        // How many pseudo-classes fit the limit. A list of 3000 items has a work of about 9e6;
        // with 300 pseudo-classes the product is 2.7e9, above 1e7, so 1e7 / 9e6 leaves 1.
        size_t allowed = size_t(kStructuralWork / std::max(1.0, work));
        std::string bounded;
        size_t copied = 0;
        // Puts the markup together again with the shortened style texts in place; `copied` marks
        // how far the original has been taken over. `allowed` is shared, so style elements draw on
        // it before the separate sheets do.
        for (auto& [from, to] : styles) {
            std::string css = html.substr(from, to - from);
            dropStructural(css, allowed);
            bounded.append(html, copied, from - copied);
            bounded += css;
            copied = to;
        }
        bounded.append(html, copied, std::string::npos);
        // Changes the container's copies, which import_css reads during the parse below.
        for (auto& [url, css] : c.m_styleSheets) dropStructural(css, allowed);
        c.m_document = litehtml::document::createFromUTF8(bounded.c_str(), &c, &defaultContext());
    } else {
        c.m_document = litehtml::document::createFromUTF8(html.c_str(), &c, &defaultContext());
    }
    // The new document has no placement yet, so the next layout() must not take its shortcut.
    c.m_rendered = false;
}

std::size_t WebLayout::loadedBytes() const { return m_container->m_bytes; }

// Does no work now: the next layout() renders again even at the same size.
void WebLayout::setNeedsLayout() { m_container->m_rendered = false; }

// Cuts the size to whole pixels just as layout() does, so the two agree on whether there is work
// to do.
bool WebLayout::isLaidOutFor(double width, double height) const {
    auto& c = *m_container;
    return c.m_rendered && std::max(1, int(width)) == c.m_viewWidth && std::max(1, int(height)) == c.m_viewHeight;
}

// Pictures still loading or failed are left out. Passed to setKnownImageSizes of a page built on
// another thread, the sizes let it reserve the same room before it has the pictures.
std::map<std::string, CGSize> WebLayout::imageSizes() const {
    std::map<std::string, CGSize> sizes;
    for (auto& [url, image] : m_container->m_images)
        if (image) sizes[url] = image->size();
    return sizes;
}

void WebLayout::setKnownImageSizes(std::map<std::string, CGSize> sizes) { m_container->m_knownSizes = std::move(sizes); }

// To be set before load() or adopt(): a file picture met while this is off gets a null entry and
// is not asked for again.
void WebLayout::setLocalFilesAllowed(bool allowed) { m_container->m_localFiles = allowed; }

// Returns the data-web-node number of the innermost element under the point, or 0 for none. A
// parent that misses the point still has its children tried, since they may stick out of its box.
std::uint64_t WebLayout::nodeAt(CGPoint p) const {
    auto& d = m_container->m_document;
    if (!d) return 0;
    std::uint64_t found = 0;
    // Children come after their parents, so the last hit is the deepest.
    walk(d->root(), [&](const litehtml::element::ptr& el, bool leaving) {
        if (leaving || el->get_display() == litehtml::display_none) return false;
        if (!CGRectContainsPoint(toRect(el->get_placement()), p)) return true;
        // Words carry no attributes: their element is the nearest tagged ancestor.
        for (auto e = el; e; e = e->parent())
            if (const char* n = e->get_attr("data-web-node")) {
                found = std::strtoull(n, nullptr, 10);
                break;
            }
        return true;
    });
    return found;
}

void WebLayout::setImageDidLoad(std::function<void()> f) { m_container->m_imageDidLoad = std::move(f); }

void WebLayout::setImageRequest(std::function<void(const std::string& url)> request) {
    m_container->m_imageRequest = std::move(request);
}

void WebLayout::provideImage(const std::string& url, const Ref<UIImage>& image) {
    // Null leaves the entry as it was. Nothing is laid out or announced here; the caller has to
    // call setNeedsLayout() if the picture's size matters to the layout.
    if (image) m_container->m_images[url] = image;
}

bool WebLayout::empty() const { return !m_container->m_document; }

// Returns at once when neither size nor content has changed. Sizes are cut to whole pixels and are
// at least 1: 320.7 becomes 320 and 0 becomes 1.
CGSize WebLayout::layout(double width, double height) {
    auto& c = *m_container;
    const int w = std::max(1, int(width)), h = std::max(1, int(height));
    if (c.m_rendered && w == c.m_viewWidth && h == c.m_viewHeight) return size();
    // Stored even without a document, so that a later load() already sees this view size.
    c.m_viewWidth = w;
    c.m_viewHeight = h;
    if (!c.m_document) return CGSizeZero;
    // Media queries are judged anew before rendering, as the rules that apply depend on the size
    // just stored.
    c.m_document->media_changed();
    c.m_document->render(c.m_viewWidth);
    c.m_rendered = true;
    return size();
}

CGSize WebLayout::size() const {
    auto& d = m_container->m_document;
    return d ? CGSizeMake(d->width(), d->height()) : CGSizeZero;
}

void WebLayout::draw(cairo_t* cr, CGRect clip) {
    auto& c = *m_container;
    if (!c.m_document) return;
    // Rounded outwards so that no edge is missed. From x 10.9 with width 5.2 the clip ends at
    // 16.1; 10 plus 6 would stop short at 16, and the added 1 takes it to 17.
    litehtml::position p(int(std::floor(clip.origin.x)), int(std::floor(clip.origin.y)), int(std::ceil(clip.size.width)) + 1,
                         int(std::ceil(clip.size.height)) + 1);
    // Starts with an empty clip stack, so that nothing left from an earlier draw limits this one.
    c.m_clips.clear();
    c.m_document->draw(litehtml::uint_ptr(cr), 0, 0, &p);
}

std::string WebLayout::text(const std::string& title) const {
    std::vector<std::string> lines;
    std::string line;
    bool space = false;
    // Ends the current line. Empty lines are not kept, so nested blocks that open together leave
    // no blank lines.
    auto flush = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
        space = false;
    };
    if (!title.empty()) lines.push_back(title);
    auto& d = m_container->m_document;
    if (d)
        walk(d->root(), [&](const litehtml::element::ptr& el, bool leaving) {
            if (!leaving && el->get_display() == litehtml::display_none) return false;
            if (auto* t = dynamic_cast<litehtml::el_text*>(el.get())) {
                if (leaving) return true;
                std::string s;
                t->get_text(s);
                bool pre = el->get_white_space() == litehtml::white_space_pre || el->get_white_space() == litehtml::white_space_pre_wrap;
                for (char ch : s) {
                    if (ch == '\n' && pre) {
                        flush();
                    } else if (ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r') {
                        // A run of blanks is only remembered, and written as one space before the
                        // next visible character. So no line ends with a blank, and none starts
                        // with one, because an empty line does not remember it.
                        space = !line.empty();
                    } else {
                        if (space) line += ' ';
                        space = false;
                        line += ch;
                    }
                }
                return true;
            }
            // Reached on the way in and on the way out, so a block's text is set apart from what
            // comes before and after it.
            if (el->is_break() || isBlockish(el->get_display())) flush();
            return true;
        });
    flush();
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

// Gives the lines as they stand on the laid-out page, told apart by the y of their words, so
// layout() must have run. Words are compared with the first of the line: if that is at 100, one at
// 101 joins it and one at 120 starts a new line.
std::vector<std::string> WebLayout::lines() const {
    std::vector<std::string> out;
    auto& d = m_container->m_document;
    if (!d) return out;
    double y = -1e9;
    walk(d->root(), [&](const litehtml::element::ptr& el, bool leaving) {
        if (leaving) return true;
        if (el->get_display() == litehtml::display_none) return false;
        auto* t = dynamic_cast<litehtml::el_text*>(el.get());
        if (!t) return true;
        litehtml::position p = el->get_placement();
        if (p.width <= 0) return true;
        std::string s;
        t->get_text(s);
        if (out.empty() || std::abs(p.y - y) > 1) {
            out.emplace_back();
            y = p.y;
        }
        out.back() += s;
        return true;
    });
    for (auto& l : out) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
        while (!l.empty() && l.front() == ' ') l.erase(0, 1);
    }
    std::erase_if(out, [](const std::string& l) { return l.empty(); });
    return out;
}

// Lists visible links and controls in document order. The outer walk finds them and an inner one
// gathers the text and rectangles of their words and pictures; those in which nothing has a size
// are left out.
std::vector<WebLayout::Link> WebLayout::links() const {
    std::vector<Link> out;
    auto& d = m_container->m_document;
    if (!d) return out;
    walk(d->root(), [&](const litehtml::element::ptr& a, bool leaving) {
        if (leaving) return true;
        if (a->get_display() == litehtml::display_none) return false;
        const char* tag = a->get_tagName();
        const char* href = a->get_attr("href");
        const char* control = a->get_attr("data-web-control");
        bool isLink = tag && std::string(tag) == "a" && href;
        if (!isLink && !control) return true;
        Link link;
        if (isLink) link.href = href;
        else link.control = std::strtoull(control, nullptr, 10);
        walk(a, [&](const litehtml::element::ptr& el, bool leaving2) {
            if (leaving2) return true;
            if (el->get_display() == litehtml::display_none) return false;
            const char* t = el->get_tagName();
            bool image = t && std::string(t) == "img";
            auto* text = dynamic_cast<litehtml::el_text*>(el.get());
            if (!image && !text) return true;
            litehtml::position p = el->get_placement();
            if (p.width <= 0 || p.height <= 0) return true;
            if (text) {
                std::string s;
                text->get_text(s);
                link.text += s;
            } else if (const char* alt = el->get_attr("alt")) {
                link.text += alt;
            }
            CGRect r = toRect(p);
            // One rectangle for each word or picture, so a link broken across lines does not cover
            // the empty space beside it. firstLine joins those whose top is less than a pixel from
            // the first one's.
            link.rects.push_back(r);
            if (link.rects.size() == 1) link.firstLine = r;
            else if (std::abs(r.origin.y - link.firstLine.origin.y) < 1) link.firstLine = CGRectUnion(link.firstLine, r);
            return !image;
        });
        // Trim the blanks the words carry.
        while (!link.text.empty() && link.text.back() == ' ') link.text.pop_back();
        while (!link.text.empty() && link.text.front() == ' ') link.text.erase(0, 1);
        if (!link.rects.empty()) out.push_back(link);
        // The inner walk has covered the children, so a control inside a link is not listed by
        // itself.
        return false;
    });
    return out;
}

// Each rectangle is grown by 2 pixels on every side, so one from 10 to 50 is hit from 8 on. The
// first match in document order wins, and controls are left to controlAt.
std::string WebLayout::linkAt(CGPoint p) const {
    for (auto& l : links())
        for (auto& r : l.rects)
            if (!l.control && CGRectContainsPoint(CGRectInset(r, -2, -2), p)) return l.href;
    return "";
}

// Returns the number of the first control in document order whose box, grown by 2 pixels, holds
// the point. 0 means none, so controls need other numbers.
std::uint64_t WebLayout::controlAt(CGPoint p) const {
    auto& d = m_container->m_document;
    if (!d) return 0;
    std::uint64_t found = 0;
    // The whole box of a control counts, not only its words.
    walk(d->root(), [&](const litehtml::element::ptr& el, bool leaving) {
        if (leaving || found || el->get_display() == litehtml::display_none) return false;
        if (const char* c = el->get_attr("data-web-control")) {
            if (CGRectContainsPoint(CGRectInset(toRect(el->get_placement()), -2, -2), p)) found = std::strtoull(c, nullptr, 10);
            return false;
        }
        return true;
    });
    return found;
}
