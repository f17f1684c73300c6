/*
 * Serves litehtml's callbacks with pango for fonts and text, cairo for painting, and maps for
 * pictures and style sheets. Text passes through split_text, which cuts it into words, then
 * text_width, which measures and caches them, then draw_text, which reuses the cached layouts.
 * load_image asks the page's owner for a picture and leaves a null entry; later lookups find the
 * picture once it has been put there. set_clip and del_clip keep a stack of rectangles that the
 * painting callbacks apply between a cairo_save and a cairo_restore. The container owns the fonts,
 * so its documents must be freed before it is.
 */
#include "WebLayoutContainer.h"

#include "CGContext.h"
#include "WebDOM.h"
#include "WebURL.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

PangoContext* textMeasureContext(); // the text measuring context of the drawing layer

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

// Times PANGO_SCALE (1024) this is 1,024,000, well within an int.
constexpr int kMaxFontSize = 1000;


// A font's word widths beyond this are measured afresh (a page of unrepeated words).
constexpr size_t kMaxCachedWidths = 1 << 16;
// Pages of at most this much markup keep their words' layouts for drawing: they are small
// enough that the layouts cost little memory.
constexpr size_t kLayoutCachePageBytes = 48u << 10;
// Counted per font. Words past it are measured in the shared layout and shaped again each time
// they are drawn.
constexpr size_t kMaxCachedLayouts = 2048;

void setColor(cairo_t* cr, const litehtml::web_color& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// Only sets the current path; the caller fills, clips or copies it. Corners are circular, taken
// from the horizontal radii alone.
void roundedRect(cairo_t* cr, const litehtml::position& p, const litehtml::border_radiuses& r) {
    double x = p.x, y = p.y, w = p.width, h = p.height;
    // A radius is at most half the shorter side, so that neighbouring arcs can't cross: 30 on a
    // box of 100 by 20 becomes 10. A box with a negative side gets 0.
    auto clampR = [&](int v) { return std::max(0.0, std::min<double>(v, std::min(w, h) / 2)); };
    double tl = clampR(r.top_left_x), tr = clampR(r.top_right_x), br = clampR(r.bottom_right_x), bl = clampR(r.bottom_left_x);
    cairo_new_path(cr);
    if (tl + tr + br + bl == 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // The outline runs clockwise from the top left, and each arc starts where the line before it
    // ends.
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

} // namespace

struct WebFont {
    PangoFontDescription* desc = nullptr;
    unsigned decoration = 0;
    litehtml::font_metrics metrics;
    // Widths of the words measured in this font: a page repeats its words (and a Chinese
    // page its few thousand characters, each a word), and pango's measuring is the cost.
    std::unordered_map<std::string, int> widths;
    // The words' shaped layouts, drawn again as they are (small pages only, see below).
    std::unordered_map<std::string, PangoLayout*> layouts;
    // The map holds one reference to each layout, given back here; draw_text takes its own while
    // it paints.
    ~WebFont() {
        for (auto& [word, layout] : layouts) g_object_unref(layout);
        if (desc) pango_font_description_free(desc);
    }
};

// A font's ascent and descent in pixels. Asking pango loads the font set, the main cost of a
// small page's fonts, so the answers are kept for the process (per measuring context: one
// for each thread that lays pages out).
static std::pair<int, int> fontMetrics(PangoContext* context, const PangoFontDescription* desc) {
    static std::mutex mutex;
    static std::map<std::pair<PangoContext*, std::string>, std::pair<int, int>> known;
    // The description as text holds family, style, weight and size, so fonts that differ in one of
    // them get separate entries.
    char* name = pango_font_description_to_string(desc);
    std::pair<PangoContext*, std::string> key(context, name ? name : "");
    g_free(name);
    {
        // The lock is not held while pango measures, so a slow font doesn't stop other threads.
        // Two threads may then measure the same font; emplace keeps the first answer.
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = known.find(key); it != known.end()) return it->second;
    }
    PangoFontMetrics* m = pango_context_get_metrics(context, desc, nullptr);
    // Rounded up so that the line box isn't shorter than the font: 15565 units are 15.2 pixels and
    // become 16.
    std::pair<int, int> metrics(int(std::ceil(double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE)),
                                int(std::ceil(double(pango_font_metrics_get_descent(m)) / PANGO_SCALE)));
    pango_font_metrics_unref(m);
    std::lock_guard<std::mutex> lock(mutex);
    if (known.size() < 1024) known.emplace(std::move(key), metrics); // pages naming endless fonts are measured afresh
    return metrics;
}

// The default style sheet is parsed once, on first use, and shared by all containers. The context
// is never deleted, so documents can refer to it until the process ends.
litehtml::context& WebLayoutContainer::defaultContext() {
    static auto* context = [] {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(kDefaultStyle);
        return c;
    }();
    return *context;
}

// m_measure is one layout reused for words that get no layout of their own. The context is only
// borrowed and isn't released in the destructor.
WebLayoutContainer::WebLayoutContainer() : m_pango(textMeasureContext()) {
    m_measure = pango_layout_new(m_pango);
}

// The documents go first: on destruction they hand their fonts back through delete_font, which
// needs m_fonts intact. Fonts left after that are deleted here.
WebLayoutContainer::~WebLayoutContainer() {
    m_document.reset();
    m_oldDocument.reset();
    for (auto* f : m_fonts) delete f;
    g_object_unref(m_measure);
}

// Goes by the size of the markup given to load(), so up to 49152 bytes.
bool WebLayoutContainer::keepsLayouts() const { return m_bytes <= kLayoutCachePageBytes; }

// A base passed in wins over the page's own. "about:blank" counts as no base, since nothing can be
// relative to it.
std::string WebLayoutContainer::resolve(const char* src, const char* base) const {
    std::string b = base && *base ? base : m_base;
    return WebResolveURL(b == "about:blank" ? "" : b, src ? src : "");
}

// Each cairo_clip narrows the one before: rectangles from 0 to 100 and from 50 to 150 leave 50 to
// 100. A clip can't be widened again, so the caller must have called cairo_save and must restore
// afterwards.
void WebLayoutContainer::applyClips(cairo_t* cr) {
    for (auto& c : m_clips) {
        cairo_rectangle(cr, c.x, c.y, c.width, c.height);
        cairo_clip(cr);
    }
}

// Makes the font and returns its address as litehtml's handle. m_fonts owns it until delete_font
// or the destructor.
litehtml::uint_ptr WebLayoutContainer::create_font(const char* faceName, int size, int weight, litehtml::font_style italic, unsigned int decoration, litehtml::font_metrics* fm) {
    auto* f = new WebFont;
    std::string family = faceName && *faceName ? faceName : "sans-serif";
    // Quotes around family names are CSS, not part of the name.
    std::string clean;
    for (char c : family)
        if (c != '"' && c != '\'') clean += c;
    f->desc = pango_font_description_from_string("sans");
    // The generic family goes last, so a page naming only fonts that aren't installed still gets a
    // sans-serif one.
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
    // Line height is the sum of the rounded values, 15 + 4 = 19, so draw_text can find the
    // baseline from the bottom of the box and the descent.
    f->metrics.height = f->metrics.ascent + f->metrics.descent;
    // The x-height is estimated as half the ascent, 7 for an ascent of 15, and never falls to 0.
    f->metrics.x_height = std::max(1, f->metrics.ascent / 2);
    if (fm) *fm = f->metrics;
    m_fonts.push_back(f);
    return litehtml::uint_ptr(f);
}

void WebLayoutContainer::delete_font(litehtml::uint_ptr h) {
    auto* f = reinterpret_cast<WebFont*>(h);
    // The handle is looked up before it is followed, so null, unknown or already deleted handles
    // are ignored.
    auto it = std::find(m_fonts.begin(), m_fonts.end(), f);
    if (it == m_fonts.end()) return;
    m_fonts.erase(it);
    delete f;
}

// Gives the logical width in whole pixels, in which a blank counts too. A null handle or text
// measures 0.
int WebLayoutContainer::text_width(const char* text, litehtml::uint_ptr h) {
    auto* f = reinterpret_cast<WebFont*>(h);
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
        f->layouts.emplace(word, l);
    } else {
        // The shared layout still carries the font of the word before, so the font is set each
        // time.
        pango_layout_set_font_description(m_measure, f->desc);
        pango_layout_set_text(m_measure, text, -1);
        pango_layout_get_pixel_size(m_measure, &w, &hh);
    }
    // Once the map is full, new words are still measured but no longer remembered.
    if (f->widths.size() < kMaxCachedWidths) f->widths.emplace(std::move(word), w);
    return w;
}

void WebLayoutContainer::draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr h, litehtml::web_color color, const litehtml::position& pos) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    auto* f = reinterpret_cast<WebFont*>(h);
    if (!cr || !f || !text) return;
    cairo_save(cr);
    applyClips(cr);
    PangoLayout* l = nullptr;
    if (auto it = f->layouts.find(text); it != f->layouts.end()) {
        // An extra reference, so that the single unref below fits both a cached layout and a new
        // one.
        l = PANGO_LAYOUT(g_object_ref(it->second));
    } else {
        l = pango_layout_new(textMeasureContext());
        pango_layout_set_font_description(l, f->desc);
        pango_layout_set_text(l, text, -1);
    }
    // With y 100, height 19 and descent 4 the baseline is 115.
    double baseline = pos.y + pos.height - f->metrics.descent;
    // The word is hung from its own baseline, not its top: glyphs from a fallback font can make a
    // layout taller than the font's metrics. A layout whose baseline is 17 starts at 98, and its
    // letters still stand on 115 with their neighbours.
    double top = baseline - double(pango_layout_get_baseline(l)) / PANGO_SCALE;
    setColor(cr, color);
    cairo_move_to(cr, pos.x, top);
    pango_cairo_show_layout(cr, l);
    int w = 0, hh = 0;
    pango_layout_get_pixel_size(l, &w, &hh);
    g_object_unref(l);
    // Decorations are bars one pixel high, floored to a whole pixel so that they stay sharp. For
    // baseline 115, ascent 15 and x-height 7, the underline is at 116, the line through at 110 and
    // the overline at 100.
    auto line = [&](double y) {
        cairo_rectangle(cr, pos.x, std::floor(y), w, 1);
        cairo_fill(cr);
    };
    if (f->decoration & litehtml::font_decoration_underline) line(baseline + 1.5);
    if (f->decoration & litehtml::font_decoration_linethrough) line(baseline - f->metrics.x_height / 2.0 - 1);
    if (f->decoration & litehtml::font_decoration_overline) line(baseline - f->metrics.ascent);
    cairo_restore(cr);
}

// At 96 pixels and 72 points to the inch, 12 points are 16 pixels and 10 points round to 13. The
// same 96 is reported as the resolution in get_media_features.
int WebLayoutContainer::pt_to_px(int pt) const { return int(std::lround(pt * 96.0 / 72.0)); }

// In pixels; an h1 of 2em in the default style is 32 on a page that sets no sizes.
int WebLayoutContainer::get_default_font_size() const { return 16; }

const char* WebLayoutContainer::get_default_font_name() const { return "sans-serif"; }

void WebLayoutContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr) return;
    cairo_save(cr);
    applyClips(cr);
    setColor(cr, marker.color);
    const auto& p = marker.pos;
    if (!marker.image.empty()) {
        // Until the picture has arrived nothing is drawn; there is no dot in its place.
        if (auto img = imageFor(marker.image.c_str(), marker.baseurl)) {
            CGContext ctx(cr, 1);
            ctx.drawImage(rectOf(p), img.get());
        }
    } else if (marker.marker_type == litehtml::list_style_type_circle) {
        // The radius is half a pixel short because a stroke lies half outside its path: in a box 6
        // wide, 2.5 plus 0.5 just reaches the edge.
        cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0 - 0.5, 0, 2 * M_PI);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    } else if (marker.marker_type == litehtml::list_style_type_square) {
        cairo_rectangle(cr, p.x, p.y, p.width, p.height);
        // Whatever other type reaches this call is drawn as a filled disc.
        cairo_fill(cr);
    } else if (marker.marker_type != litehtml::list_style_type_none) {
        cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Null means either never asked for or not yet arrived. Uses find, as operator[] would add an
// entry and load_image would then take the picture as already asked for.
Ref<UIImage> WebLayoutContainer::imageFor(const char* src, const char* base) {
    auto it = m_images.find(resolve(src, base));
    return it == m_images.end() ? nullptr : it->second;
}

void WebLayoutContainer::load_image(const char* src, const char* base, bool) {
    std::string url = resolve(src, base);
    // An entry in the map, even a null one, means the picture was asked for. Without a handler
    // nothing is marked, so a later call can still ask.
    if (url.empty() || m_images.count(url) || !m_imageRequest) return;
    // Marked before the request goes out: if the handler provides the picture at once, this null
    // must not overwrite it.
    m_images[url] = nullptr;
    m_imageRequest(url);
}

// A picture that hasn't arrived measures 0 by 0, so the page has to be laid out again once it is
// there.
void WebLayoutContainer::get_image_size(const char* src, const char* base, litehtml::size& sz) {
    CGSize s = CGSizeZero;
    if (auto img = imageFor(src, base)) s = img->size();
    sz.width = int(std::lround(s.width));
    sz.height = int(std::lround(s.height));
}

void WebLayoutContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr) return;
    cairo_save(cr);
    applyClips(cr);
    // The rounded box becomes the clip, so that the colour and the picture below are both cut to
    // its corners.
    roundedRect(cr, bg.clip_box, bg.border_radius);
    cairo_clip(cr);
    if (bg.color.alpha) {
        setColor(cr, bg.color);
        // Paints the whole clip, which is the box by now.
        cairo_paint(cr);
    }
    if (!bg.image.empty()) {
        auto img = imageFor(bg.image.c_str(), bg.baseurl.c_str());
        // The sizes must be above 0, as they divide in the pattern's scale.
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
                // A pattern matrix leads from the page to the picture, the reverse of a drawing
                // transform. A picture 64 pixels wide shown 32 wide has scale 2: x0 maps to pixel
                // 0 and x0 + 16 to pixel 32.
                cairo_matrix_init_scale(&m, img->pixelWidth() / w, img->pixelHeight() / h);
                cairo_matrix_translate(&m, -x0, -y0);
                cairo_pattern_set_matrix(pattern, &m);
                const auto& c = bg.clip_box;
                // On an axis that doesn't repeat, the band is one tile long, so the repeating
                // pattern shows only once there.
                cairo_rectangle(cr, rx ? c.x : x0, ry ? c.y : y0, rx ? c.width : w, ry ? c.height : h);
                cairo_set_source(cr, pattern);
                cairo_fill(cr);
                // cairo_set_source took its own reference, so this drops only ours.
                cairo_pattern_destroy(pattern);
            }
        }
    }
    cairo_restore(cr);
}

void WebLayoutContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr) return;
    cairo_save(cr);
    applyClips(cr);
    // A side without width, or with style none or hidden, is not painted; the other styles are
    // painted solid.
    auto visible = [](const litehtml::border& s) {
        return s.width > 0 && s.style != litehtml::border_style_none && s.style != litehtml::border_style_hidden;
    };
    const auto& r = b.radius;
    bool rounded = r.top_left_x || r.top_right_x || r.bottom_right_x || r.bottom_left_x;
    // Taken only if the four widths are equal; the top side's colour then serves the whole frame.
    // Otherwise the sides are drawn below as plain bars with square corners.
    if (rounded && visible(b.top) && b.top.width == b.left.width && b.top.width == b.right.width &&
        b.top.width == b.bottom.width) {
        // A rounded frame of one width: the band between the outer and the inner outline.
        litehtml::position inner(p.x + b.top.width, p.y + b.top.width, p.width - 2 * b.top.width, p.height - 2 * b.top.width);
        litehtml::border_radiuses ir = r;
        // The inner corner is smaller by the border's width, to keep the band even: radius 6 with
        // width 2 gives 4, and radius 1 gives 0.
        for (int* v : {&ir.top_left_x, &ir.top_right_x, &ir.bottom_right_x, &ir.bottom_left_x}) *v = std::max(0, *v - b.top.width);
        roundedRect(cr, p, r);
        // Copied because roundedRect starts a new path and would discard this outline.
        cairo_path_t* outer = cairo_copy_path(cr);
        roundedRect(cr, inner, ir);
        cairo_path_t* in = cairo_copy_path(cr);
        cairo_new_path(cr);
        cairo_append_path(cr, outer);
        cairo_append_path(cr, in);
        cairo_path_destroy(outer);
        cairo_path_destroy(in);
        // Both outlines run the same way round, so the default winding rule would fill the middle
        // as well. With even-odd the middle lies inside two outlines and stays empty.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        setColor(cr, b.top.color);
        cairo_fill(cr);
    } else {
        auto side = [&](const litehtml::border& s, double x, double y, double w, double h) {
            if (!visible(s)) return;
            setColor(cr, s.color);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
        };
        // The bars overlap in the corners, where left and right paint over top and bottom.
        side(b.top, p.x, p.y, p.width, b.top.width);
        side(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
        side(b.left, p.x, p.y, b.left.width, p.height);
        side(b.right, p.right() - b.right.width, p.y, b.right.width, p.height);
    }
    cairo_restore(cr);
}

void WebLayoutContainer::set_caption(const char*) {}

void WebLayoutContainer::set_base_url(const char* url) {
    // A relative base is resolved against the page's address, and the result then serves addresses
    // that bring no base of their own. load() sets the page's address anew.
    if (url && *url) m_base = resolve(url, nullptr);
}

// Nothing to do here: the text of linked sheets is handed over in import_css.
void WebLayoutContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {}

void WebLayoutContainer::on_anchor_click(const char*, const litehtml::element::ptr&) {}

void WebLayoutContainer::set_cursor(const char*) {}

void WebLayoutContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    if (tt == litehtml::text_transform_none || text.empty()) return;
    gchar* out = nullptr;
    if (tt == litehtml::text_transform_uppercase) out = g_utf8_strup(text.c_str(), -1);
    else if (tt == litehtml::text_transform_lowercase) out = g_utf8_strdown(text.c_str(), -1);
    else if (tt == litehtml::text_transform_capitalize) {
        // Looks at the first byte alone and changes only a to z: "hello" becomes "Hello", while a
        // word beginning with an accented letter stays as it is.
        if (text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
        return;
    }
    // glib returns a new string, which may differ in length from the old one; it is copied and
    // then freed.
    if (out) {
        text = out;
        g_free(out);
    }
}

void WebLayoutContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) {
    std::string address = resolve(url.c_str(), baseurl.c_str());
    auto it = m_styleSheets.find(address);
    // The sheets are keyed by full address. One that wasn't supplied leaves the text untouched.
    if (it != m_styleSheets.end()) text = WebClampCSSNumbers(it->second);
    // Addresses inside a sheet are relative to the sheet and not to the page, so its own address
    // is passed back as the base.
    baseurl = address;
}

// Only the rectangle is kept, not the radii. Nothing is clipped yet: the painting callbacks apply
// the stack, each within its own save and restore.
void WebLayoutContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) { m_clips.push_back(pos); }

void WebLayoutContainer::del_clip() {
    if (!m_clips.empty()) m_clips.pop_back();
}

// The size comes from the last layout() call.
void WebLayoutContainer::get_client_rect(litehtml::position& client) const { client = litehtml::position(0, 0, m_viewWidth, m_viewHeight); }

// Null tells litehtml to create its own element for the tag.
std::shared_ptr<litehtml::element> WebLayoutContainer::create_element(const char*, const litehtml::string_map&, const std::shared_ptr<litehtml::document>&) {
    return nullptr;
}

void WebLayoutContainer::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    // Device and view sizes are the same, so a query on device-width sees the view. layout()
    // updates them before it has the queries judged again.
    media.width = media.device_width = m_viewWidth;
    media.height = media.device_height = m_viewHeight;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

// Cuts text where a line may break. Blanks are reported one by one and separate words; elsewhere
// breakBetween decides. "Hi 你好，ok" gives "Hi", a blank, "你", "好，" and "ok": the comma stays with
// the character before it.
void WebLayoutContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word, const std::function<void(const litehtml::tchar_t*)>& on_space) {
    std::string word;
    char32_t prev = 0;
    const char* p = text;
    while (p && *p) {
        const char* start = p;
        char32_t c = decodeUTF8(p);
        // The word is built from the original bytes; the decoded value serves only to choose the
        // break.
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

// Reads one character and moves p past it, by at least one byte, so the caller's loop always
// advances. p must not be at the terminator. The bytes E4 BD A0 give 4, then 13D, then 4F60.
char32_t WebLayoutContainer::decodeUTF8(const char*& p) {
    auto b = static_cast<unsigned char>(*p++);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
    // Stops at the first byte that doesn't continue the sequence. The terminating zero is such a
    // byte, so a truncated character doesn't lead past the end.
    for (int i = 0; i < extra && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++i) c = (c << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
    return c;
}

// Characters that allow a line break beside them without a blank: ideographs, kana, Hangul,
// full-width forms and the planes from 0x20000 up. Emoji such as 0x1F600 lie below that and aren't
// included.
bool WebLayoutContainer::isWide(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
}

// Marks that may not begin a line. The ASCII ones are listed too, since they can directly follow
// an ideograph.
bool WebLayoutContainer::isClosing(char32_t c) {
    static const char32_t marks[] = {U'，', U'。', U'、', U'；', U'：', U'？', U'！', U'）', U'」', U'』', U'】', U'》', U'〉',
                                     U'〕', U'〗', U'’', U'”', U'…', U'．', U'～', U',', U'.', U';', U':', U'!', U'?', U')', U']', U'}'};
    return std::find(std::begin(marks), std::end(marks), c) != std::end(marks);
}

// Marks that may not end a line, so they stay with what follows.
bool WebLayoutContainer::isOpening(char32_t c) {
    static const char32_t marks[] = {U'（', U'「', U'『', U'【', U'《', U'〈', U'〔', U'〖', U'‘', U'“', U'(', U'[', U'{'};
    return std::find(std::begin(marks), std::end(marks), c) != std::end(marks);
}

bool WebLayoutContainer::breakBetween(char32_t before, char32_t after) {
    // Comes before the width test because many of these marks are wide themselves: "（好" and "好。"
    // stay whole, while "a好" may break and "ab" may not.
    if (isClosing(after) || isOpening(before)) return false;
    return isWide(before) || isWide(after);
}

// The answer is fixed and doesn't depend on the page's own language attribute.
void WebLayoutContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "zh";
    culture = "CN";
}

// Keeps page coordinates, so the lookups in WebLayout can compare the result directly with points
// on the page.
CGRect WebLayoutContainer::rectOf(const litehtml::position& p) { return CGRectMake(p.x, p.y, p.width, p.height); }
