#include "UIStringDrawing.h"

#include "CGContext.h"
#include "TextBreaks.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Unhinted metrics, so a text measures the same at every scale and in every context.
const cairo_font_options_t* fontOptions() {
    static cairo_font_options_t* opts = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return opts;
}

struct Fit {
    int lines = 0;  // lines to show
    CGSize size;    // their extent
};

bool isTruncating(NSLineBreakMode m) {
    return m == NSLineBreakByTruncatingHead || m == NSLineBreakByTruncatingTail || m == NSLineBreakByTruncatingMiddle;
}

// The byte offset after `count` characters of text from `from` (the end when it has fewer).
std::size_t advanceChars(const std::string& text, std::size_t from, std::size_t count) {
    std::size_t i = from;
    while (i < text.size() && count > 0) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return i;
}

// The byte offset of the start of the last `count` characters of text.
std::size_t lastChars(const std::string& text, std::size_t count) {
    std::size_t i = text.size();
    while (i > 0 && count > 0) {
        --i;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
        --count;
    }
    return i;
}

// What of text can show within a bounded box: no more characters than the box's lines hold
// of the narrowest glyphs (a tenth of the font size wide, well below any real glyph), so
// that a text of megabytes is never shaped whole for a label of a few lines. Truncated at
// the head the end is kept, in the middle both ends. False (and `part` untouched) when the
// box is not bounded or the whole text may show.
bool visiblePart(const std::string& text, const UIFont* font, CGSize size, NSLineBreakMode mode, int lines,
                 std::string& part) {
    if (text.size() < 256 || !(size.width > 0 && size.width < 1e6)) return false;
    const double point = font ? std::max<double>(font->pointSize(), 1) : 17;
    const double lineHeight = font ? std::max<double>(font->lineHeight(), 1) : 17;
    double rows = lines == 1                                         ? 1
                  : std::isfinite(size.height) && size.height < 1e6 ? std::ceil(size.height / lineHeight) + 1
                                                                    : 0;
    if (lines > 1) rows = rows > 0 ? std::min<double>(rows, lines) : lines;
    if (rows <= 0) return false;
    const double budget = rows * (std::ceil(size.width / (point * 0.1)) + 2);
    if (budget >= double(text.size())) return false;
    const auto chars = static_cast<std::size_t>(budget);
    if (mode == NSLineBreakByTruncatingHead) {
        part = text.substr(lastChars(text, chars));
    } else if (mode == NSLineBreakByTruncatingMiddle) {
        const std::size_t head = advanceChars(text, 0, chars / 2), tail = lastChars(text, chars / 2);
        if (head >= tail) return false;
        part = text.substr(0, head) + text.substr(tail);
    } else {
        part = text.substr(0, advanceChars(text, 0, chars));
    }
    return true;
}

// Configures the layout for text within size (a width of 0 or infinity: no wrapping).
void configure(PangoLayout* layout, const std::string& text, const UIFont* font, CGSize size, NSLineBreakMode mode,
               int lines) {
    pango_layout_set_font_description(layout, font ? font->pangoDescription() : nullptr);
    std::string part;
    const std::string& shown = visiblePart(text, font, size, mode, lines, part) ? part : text;
    pango_layout_set_text(layout, shown.c_str(), int(shown.size()));
    bool bounded = size.width > 0 && std::isfinite(size.width) && size.width < 1e6;
    if (!bounded) return;
    pango_layout_set_width(layout, int(size.width * PANGO_SCALE));
    bool oneLine = lines == 1;
    // Numbers with their ranges and units, and the weather's words, stay on one line (a single
    // line, shortened or clipped, never breaks: nothing to look for).
    if (!oneLine) {
        PangoAttrList* keep = pango_attr_list_new();
        for (auto [from, to] : unbreakableRanges(shown)) {
            PangoAttribute* a = pango_attr_allow_breaks_new(FALSE);
            a->start_index = unsigned(from);
            a->end_index = unsigned(to);
            pango_attr_list_insert(keep, a);
        }
        pango_layout_set_attributes(layout, keep);
        pango_attr_list_unref(keep);
    }
    pango_layout_set_wrap(layout, mode == NSLineBreakByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    if (isTruncating(mode)) {
        pango_layout_set_ellipsize(layout, mode == NSLineBreakByTruncatingHead     ? PANGO_ELLIPSIZE_START
                                           : mode == NSLineBreakByTruncatingMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                   : PANGO_ELLIPSIZE_END);
        if (oneLine) pango_layout_set_height(layout, -1);
        else if (lines > 0) {
            double h = std::isfinite(size.height) ? size.height : 1e6;
            double lh = font ? font->lineHeight() : 17;
            pango_layout_set_height(layout, int(std::min(h, lh * lines + lh * 0.5) * PANGO_SCALE));
        } else if (std::isfinite(size.height) && size.height < 1e6)
            pango_layout_set_height(layout, int(size.height * PANGO_SCALE));
    } else if (oneLine) {
        // One clipped line: no wrapping at all.
        pango_layout_set_width(layout, -1);
    }
}

// The lines that fit entirely within maxHeight (at least one) and at most `lines` of them.
Fit fit(PangoLayout* layout, double maxHeight, int lines) {
    Fit f;
    int count = pango_layout_get_line_count(layout);
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    double width = 0, bottom = 0;
    int i = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        double lb = double(logical.y + logical.height) / PANGO_SCALE;
        if (i > 0 && (lb > maxHeight + 0.01 || (lines > 0 && i >= lines))) break;
        width = std::max(width, double(logical.width) / PANGO_SCALE);
        bottom = lb;
        ++i;
    } while (i < count && pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    f.lines = i;
    f.size = {std::ceil(width), std::ceil(bottom)};
    return f;
}

} // namespace

// Texts are measured with the fonts they are drawn with: at the screen's scale and with the
// options a drawing layout ends up with (ours over an image surface's), so that a size and a
// frame share one set of fonts and of glyph metrics instead of keeping two. Unhinted metrics
// make the sizes those of any other scale.
PangoContext* textMeasureContext() {
    static PangoContext* ctx = [] {
        PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_surface_get_font_options(surface, options);
        cairo_font_options_merge(options, fontOptions());
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        cairo_surface_destroy(surface);
        return c;
    }();
    static CGFloat scale = 0;
    if (const CGFloat now = QuartzDefaultScale(); now != scale) {
        PangoMatrix m = PANGO_MATRIX_INIT;
        m.xx = m.yy = now;
        pango_context_set_matrix(ctx, &m);
        scale = now;
    }
    return ctx;
}

CGSize sizeWithFont(const std::string& text, const UIFont* font) {
    return sizeWithFont_constrainedToSize_lineBreakMode_numberOfLines(
        text, font, {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
        NSLineBreakByClipping, 1);
}

CGSize sizeWithFont_constrainedToSize_lineBreakMode(const std::string& text, const UIFont* font, CGSize size,
                                                    NSLineBreakMode mode) {
    return sizeWithFont_constrainedToSize_lineBreakMode_numberOfLines(text, font, size, mode, 0);
}

CGSize sizeWithFont_constrainedToSize_lineBreakMode_numberOfLines(const std::string& text, const UIFont* font,
                                                                  CGSize size, NSLineBreakMode mode, int lines) {
    if (text.empty()) return {0, 0};
    PangoLayout* layout = pango_layout_new(textMeasureContext());
    configure(layout, text, font, size, mode, lines);
    Fit f = fit(layout, std::isfinite(size.height) ? size.height : 1e9, lines);
    g_object_unref(layout);
    CGSize s = f.size;
    if (std::isfinite(size.width) && size.width > 0) s.width = std::min(s.width, size.width);
    return s;
}

namespace {

// A layout for drawing through cr, with the lines that fit.
struct DrawLayout {
    PangoLayout* layout = nullptr;
    Fit fit;
    bool wrapped = false;
};

DrawLayout makeDrawLayout(cairo_t* cr, const std::string& text, CGRect rect, const UIFont* font, NSLineBreakMode mode,
                          NSTextAlignment align, int lines, bool bounded) {
    DrawLayout d;
    d.layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_font_options(pango_layout_get_context(d.layout), fontOptions());
    pango_layout_context_changed(d.layout);
    CGSize box = bounded ? rect.size : CGSize{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    configure(d.layout, text, font, box, mode, bounded ? lines : 1);
    pango_layout_set_alignment(d.layout, align == NSTextAlignmentCenter  ? PANGO_ALIGN_CENTER
                                         : align == NSTextAlignmentRight ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_LEFT);
    d.fit = fit(d.layout, bounded ? rect.size.height : 1e9, bounded ? lines : 1);
    d.wrapped = pango_layout_get_width(d.layout) > 0;
    return d;
}

void paintLayout(CGContext* ctx, const DrawLayout& d, CGRect rect, NSLineBreakMode mode, NSTextAlignment align,
                 bool bounded) {
    cairo_t* cr = ctx->cairo();
    auto paint = [&](double dx, double dy) {
        PangoLayoutIter* it = pango_layout_get_iter(d.layout);
        int i = 0;
        do {
            if (i >= d.fit.lines) break;
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            double x = rect.origin.x + double(logical.x) / PANGO_SCALE;
            if (!d.wrapped && bounded) {
                double lw = double(logical.width) / PANGO_SCALE;
                if (align == NSTextAlignmentCenter) x = rect.origin.x + (rect.size.width - lw) / 2;
                else if (align == NSTextAlignmentRight) x = rect.origin.x + rect.size.width - lw;
            }
            double baseline = rect.origin.y + double(pango_layout_iter_get_baseline(it)) / PANGO_SCALE;
            cairo_move_to(cr, x + dx, baseline + dy);
            pango_cairo_show_layout_line(cr, line);
            ++i;
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
    };

    cairo_save(cr);
    if (bounded && mode == NSLineBreakByClipping) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_clip(cr);
    }
    const CGShadow& sh = ctx->shadow();
    if (sh.color && sh.color->alpha() > 0) {
        cairo_set_source_rgba(cr, sh.color->red(), sh.color->green(), sh.color->blue(), sh.color->alpha() * ctx->alpha());
        paint(sh.offset.width, sh.offset.height);
    }
    ctx->applyFillSource();
    paint(0, 0);
    cairo_new_path(cr);
    cairo_restore(cr);
}

CGSize drawLayout(const std::string& text, CGRect rect, const UIFont* font, NSLineBreakMode mode,
                  NSTextAlignment align, int lines, bool bounded) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx || text.empty()) return {0, 0};
    DrawLayout d = makeDrawLayout(ctx->cairo(), text, rect, font, mode, align, lines, bounded);
    paintLayout(ctx, d, rect, mode, align, bounded);
    g_object_unref(d.layout);
    return d.fit.size;
}

} // namespace

CGSize drawAtPoint_withFont(const std::string& text, CGPoint p, const UIFont* font) {
    return drawLayout(text, CGRectMake(p.x, p.y, 0, 0), font, NSLineBreakByClipping, NSTextAlignmentLeft, 1, false);
}

CGSize drawInRect_withFont_lineBreakMode_alignment(const std::string& text, CGRect rect, const UIFont* font,
                                                   NSLineBreakMode mode, NSTextAlignment align, int lines) {
    return drawLayout(text, rect, font, mode, align, lines, true);
}

// ---- TextLayout

struct TextLayout::Impl {
    // What a layout depends on. The font by name and size (fonts are immutable); for drawing
    // also the context's scale and rotation (the glyph positions are rounded in pixels).
    struct Key {
        std::string text, fontName;
        double fontSize = 0;
        bool hasFont = false;
        CGSize size;
        int mode = 0, lines = 0, align = 0;
        double matrix[4] = {1, 0, 0, 1};
        bool operator==(const Key& o) const {
            return text == o.text && hasFont == o.hasFont && fontName == o.fontName && fontSize == o.fontSize &&
                   size.width == o.size.width && size.height == o.size.height && mode == o.mode &&
                   lines == o.lines && align == o.align && matrix[0] == o.matrix[0] && matrix[1] == o.matrix[1] &&
                   matrix[2] == o.matrix[2] && matrix[3] == o.matrix[3];
        }
    };
    static Key keyOf(const std::string& text, const UIFont* font, CGSize size, NSLineBreakMode mode, int lines,
                     int align) {
        Key k;
        k.text = text;
        if (font) {
            k.hasFont = true;
            k.fontName = font->fontName();
            k.fontSize = font->pointSize();
        }
        k.size = size;
        k.mode = int(mode);
        k.lines = lines;
        k.align = align;
        return k;
    }

    // A label measures a few different boxes (its fit, its text rectangle): the latest few.
    static constexpr std::size_t kMeasured = 4;
    std::vector<std::pair<Key, CGSize>> measured; // most recent first
    Key drawnKey;
    DrawLayout drawn;
    int made = 0;

    void dropDrawn() {
        if (drawn.layout) g_object_unref(drawn.layout);
        drawn = DrawLayout{};
    }
    // The layout drawInRect draws with for these inputs through ctx, made unless kept.
    void prepareDrawn(CGContext* ctx, const std::string& text, CGRect rect, const UIFont* font, NSLineBreakMode mode,
                      NSTextAlignment align, int lines) {
        cairo_matrix_t cm;
        cairo_get_matrix(ctx->cairo(), &cm);
        Key key = keyOf(text, font, rect.size, mode, lines, int(align));
        // One line is laid out alike in any height.
        if (lines == 1) key.size.height = 0;
        key.matrix[0] = cm.xx;
        key.matrix[1] = cm.yx;
        key.matrix[2] = cm.xy;
        key.matrix[3] = cm.yy;
        if (drawn.layout && drawnKey == key) return;
        dropDrawn();
        drawn = makeDrawLayout(ctx->cairo(), text, rect, font, mode, align, lines, true);
        drawnKey = std::move(key);
        ++made;
    }
    ~Impl() { dropDrawn(); }
};

TextLayout::TextLayout() : m_impl(std::make_unique<Impl>()) {}
TextLayout::~TextLayout() = default;

void TextLayout::clear() {
    m_impl->measured.clear();
    m_impl->dropDrawn();
}

int TextLayout::layoutsMade() const { return m_impl->made; }

CGSize TextLayout::measure(const std::string& text, const UIFont* font, CGSize size, NSLineBreakMode mode, int lines) {
    if (text.empty()) return {0, 0};
    auto& m = m_impl->measured;
    Impl::Key key = Impl::keyOf(text, font, size, mode, lines, 0);
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i].first == key) {
            if (i > 0) std::rotate(m.begin(), m.begin() + std::ptrdiff_t(i), m.begin() + std::ptrdiff_t(i) + 1);
            return m.front().second;
        }
    CGSize s = sizeWithFont_constrainedToSize_lineBreakMode_numberOfLines(text, font, size, mode, lines);
    ++m_impl->made;
    m.insert(m.begin(), {std::move(key), s});
    if (m.size() > Impl::kMeasured) m.pop_back();
    return s;
}

CGSize TextLayout::drawInRect(const std::string& text, CGRect rect, const UIFont* font, NSLineBreakMode mode,
                              NSTextAlignment align, int lines) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx || text.empty()) return {0, 0};
    m_impl->prepareDrawn(ctx, text, rect, font, mode, align, lines);
    paintLayout(ctx, m_impl->drawn, rect, mode, align, true);
    return m_impl->drawn.fit.size;
}

CGSize TextLayout::drawnSize(const std::string& text, CGSize size, const UIFont* font, NSLineBreakMode mode,
                             NSTextAlignment align, int lines) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx || text.empty()) return {0, 0};
    m_impl->prepareDrawn(ctx, text, CGRectMake(0, 0, size.width, size.height), font, mode, align, lines);
    CGSize s = m_impl->drawn.fit.size;
    if (std::isfinite(size.width) && size.width > 0) s.width = std::min(s.width, size.width);
    return s;
}
