#include "UILabel.h"

#include "KeptPixels.h"
#include "UIScreen.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>

UILabel::UILabel(CGRect frame) : UIView(frame) {
    m_font = UIFont::systemFontOfSize(17);
    m_textColor = UIColor::blackColor();
    // System 6 labels are white unless told otherwise; system 7 ones are clear.
    setBackgroundColor(UIDevice::currentDevice()->systemVersionNumber() >= 7 ? UIColor::clearColor()
                                                                            : UIColor::whiteColor());
    setUserInteractionEnabled(false);
    setContentMode(UIViewContentModeRedraw);
}

Ref<UIFont> UILabel::effectiveFont(CGFloat width) const {
    if (!m_adjusts || m_lines != 1 || width <= 0) return m_font;
    if (m_fitted && m_fitted->width == width) return m_fitted->font;
    CGFloat minSize = m_minimumFontSize > 0 ? m_minimumFontSize : m_font->pointSize() / 2;
    Ref<UIFont> f = m_font;
    while (f->pointSize() > minSize && sizeWithFont(m_text, f.get()).width > width)
        f = f->fontWithSize(std::max(minSize, f->pointSize() - 1));
    m_fitted = Fitted{width, f};
    return f;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    double inf = std::numeric_limits<double>::infinity();
    CGSize limit{size.width > 0 && m_lines != 1 ? size.width : inf, inf};
    CGSize s = m_layout.measure(m_text, m_font.get(), limit, m_lineBreak, m_lines);
    if (m_text.empty()) s.height = 0;
    return s;
}

CGRect UILabel::textRectForBounds_limitedToNumberOfLines(CGRect b, int lines) const {
    auto f = effectiveFont(b.size.width);
    CGSize s = m_layout.measure(m_text, f.get(), b.size, m_lineBreak, lines);
    if (s.height <= 0) s.height = f->lineHeight();
    return CGRectMake(b.origin.x, b.origin.y + std::floor((b.size.height - s.height) / 2), b.size.width, s.height);
}

void UILabel::drawRect(CGRect rect) { drawTextInRect(rect); }

// ---- the kept text pixels

// What the kept pixels were drawn from: anything that changes them is part of it.
struct UILabel::TextCache {
    struct Key {
        std::string text, fontName;
        double fontSize = 0;
        double color[4] = {0, 0, 0, 0};
        bool shadow = false;
        double shadowColor[4] = {0, 0, 0, 0};
        CGSize shadowOffset{0, 0};
        int alignment = 0, lineBreak = 0, lines = 0;
        CGRect rect{};
        double alpha = 1;
        // The device scale and where the point (0, 0) falls within a device pixel: glyphs are
        // placed on whole pixels, so the same text at another fraction draws other pixels.
        double xx = 1, yy = 1, phaseX = 0, phaseY = 0;
        bool operator==(const Key& o) const {
            return text == o.text && fontName == o.fontName && fontSize == o.fontSize &&
                   std::equal(color, color + 4, o.color) && shadow == o.shadow &&
                   std::equal(shadowColor, shadowColor + 4, o.shadowColor) &&
                   shadowOffset.width == o.shadowOffset.width && shadowOffset.height == o.shadowOffset.height &&
                   alignment == o.alignment && lineBreak == o.lineBreak && lines == o.lines &&
                   rect.origin.x == o.rect.origin.x && rect.origin.y == o.rect.origin.y &&
                   rect.size.width == o.rect.size.width && rect.size.height == o.rect.size.height && alpha == o.alpha &&
                   xx == o.xx && yy == o.yy && phaseX == o.phaseX && phaseY == o.phaseY;
        }
    };
    Key key;
    cairo_surface_t* surface = nullptr; // null: the text left no pixels
    int x = 0, y = 0;                   // its device offset from the whole part of the origin
    std::size_t bytes = 0;
    // Drawn once so far, nothing kept yet.
    bool pending = true;
    // Too large to keep: drawn directly each time.
    bool direct = false;
    // The last frame it was drawn in.
    unsigned long frame = 0;
    std::list<UILabel*>::iterator lru;
    ~TextCache() {
        if (surface) cairo_surface_destroy(surface);
    }
};

// Every label's kept pixels under one budget, the most recently drawn first.
struct TextCacheRegistry {
    std::list<UILabel*> lru;
    std::size_t bytes = 0;
    std::size_t budget = 1u << 20;

    // Never destroyed: labels still alive at exit take their pixels out of it.
    static TextCacheRegistry& shared() {
        static auto* r = new TextCacheRegistry;
        return *r;
    }
    void touch(UILabel* l) { lru.splice(lru.begin(), lru, l->m_cache->lru); }
    void add(UILabel* l) {
        lru.push_front(l);
        l->m_cache->lru = lru.begin();
        bytes += l->m_cache->bytes;
        trim(l);
    }
    void grow(UILabel* l, std::size_t added) {
        l->m_cache->bytes += added;
        bytes += added;
        trim(l);
    }
    // The label's pixels go, its entry stays.
    void shrink(UILabel* l) {
        bytes -= l->m_cache->bytes;
        l->m_cache->bytes = 0;
    }
    void remove(UILabel* l) {
        bytes -= l->m_cache->bytes;
        lru.erase(l->m_cache->lru);
    }
    void dropNotDrawnSince(unsigned long since) {
        for (auto it = lru.begin(); it != lru.end();) {
            UILabel* l = *it++;
            if (l->m_cache->frame < since) l->dropTextCache();
        }
    }
    // Drops the least recently drawn until the budget holds (never `keep`'s).
    void trim(const UILabel* keep) {
        while (bytes > budget && !lru.empty() && lru.back() != keep) lru.back()->dropTextCache();
    }
};

std::size_t UILabel::textCacheBudget() { return TextCacheRegistry::shared().budget; }
void UILabel::setTextCacheBudget(std::size_t bytes) {
    auto& reg = TextCacheRegistry::shared();
    reg.budget = bytes;
    reg.trim(nullptr);
}
std::size_t UILabel::textCacheBytes() { return TextCacheRegistry::shared().bytes; }
void UILabelDropTextNotDrawnSince(unsigned long since) { TextCacheRegistry::shared().dropNotDrawnSince(since); }

UILabel::~UILabel() { dropTextCache(); }

void UILabel::dropTextCache() {
    if (!m_cache) return;
    TextCacheRegistry::shared().remove(this);
    m_cache.reset();
}

namespace {

// The smallest rectangle of surface s holding pixels that are not fully transparent.
bool inkBounds(cairo_surface_t* s, int& x0, int& y0, int& x1, int& y1) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x)
            if (row[x]) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        x0 = std::min(x0, first), x1 = std::max(x1, last + 1);
        y0 = std::min(y0, y), y1 = y + 1;
    }
    return x1 > x0 && y1 > y0;
}

} // namespace

// The text and its shadow as the context's state and the label's set them.
void UILabel::paintText(CGContext* ctx, CGRect rect, const Ref<UIFont>& font, const Ref<UIColor>& color) {
    CGRect r;
    if (m_lines == 1) {
        // One line is centred by the height of the layout it is drawn with: a text new in
        // every frame (a counter, a clock) is laid out once.
        UIGraphicsPushContext(ctx);
        CGSize s = m_layout.drawnSize(m_text, rect.size, font.get(), m_lineBreak, m_alignment, 1);
        UIGraphicsPopContext();
        if (s.height <= 0) s.height = font->lineHeight();
        r = CGRectMake(rect.origin.x, rect.origin.y + std::floor((rect.size.height - s.height) / 2), rect.size.width,
                       s.height);
    } else {
        r = textRectForBounds_limitedToNumberOfLines(rect, m_lines);
    }
    ctx->saveGState();
    if (m_shadowColor && m_shadowColor->alpha() > 0) ctx->setShadowWithColor(m_shadowOffset, 0, m_shadowColor);
    ctx->setFillColorWithColor(color);
    UIGraphicsPushContext(ctx);
    // A clipped line is only cut at the label's edges; tail truncation ends with "…".
    m_layout.drawInRect(m_text, CGRectMake(r.origin.x, r.origin.y, r.size.width, rect.size.height - (r.origin.y - rect.origin.y)),
                        font.get(), m_lineBreak, m_alignment, m_lines);
    UIGraphicsPopContext();
    ctx->restoreGState();
}

void UILabel::drawTextInRect(CGRect rect) {
    if (m_text.empty()) return;
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    auto font = effectiveFont(rect.size.width);
    Ref<UIColor> color = m_highlighted && m_highlightedColor ? m_highlightedColor : m_textColor;
    if (!m_enabled) color = color->colorWithAlphaComponent(color->alpha() * 0.45);
    const bool shadow = m_shadowColor && m_shadowColor->alpha() > 0;

    // The kept pixels serve a plain drawing into a bitmap: axis-aligned, drawn over what is
    // there, plain colours, no shadow of the context's own.
    auto& reg = TextCacheRegistry::shared();
    cairo_t* cr = ctx->cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The label's box must fall on whole device pixels: the clip at its edges then covers
    // pixels wholly or not at all, so drawing the kept text and shadow in one pass under it
    // equals drawing each under it in turn.
    auto onPixels = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    const bool aligned = onPixels(m.xx * rect.origin.x + m.x0) && onPixels(m.yy * rect.origin.y + m.y0) &&
                         onPixels(m.xx * (rect.origin.x + rect.size.width) + m.x0) &&
                         onPixels(m.yy * (rect.origin.y + rect.size.height) + m.y0);
    const bool cacheable = reg.budget > 0 && m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0 && aligned &&
                           cairo_get_operator(cr) == CAIRO_OPERATOR_OVER &&
                           cairo_surface_get_type(cairo_get_group_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE &&
                           !color->patternImage() && !(shadow && m_shadowColor->patternImage()) &&
                           !(ctx->shadow().color && ctx->shadow().color->alpha() > 0) && std::isfinite(rect.size.width) &&
                           std::isfinite(rect.size.height);
    if (!cacheable) {
        dropTextCache();
        paintText(ctx, rect, font, color);
        return;
    }
    if (CGContextKeptPixelsBypassed()) {
        paintText(ctx, rect, font, color);
        return;
    }

    TextCache::Key key;
    key.text = m_text;
    key.fontName = font->fontName();
    key.fontSize = font->pointSize();
    key.color[0] = color->red(), key.color[1] = color->green(), key.color[2] = color->blue(), key.color[3] = color->alpha();
    key.shadow = shadow;
    if (shadow) {
        key.shadowColor[0] = m_shadowColor->red(), key.shadowColor[1] = m_shadowColor->green();
        key.shadowColor[2] = m_shadowColor->blue(), key.shadowColor[3] = m_shadowColor->alpha();
        key.shadowOffset = m_shadowOffset;
    }
    key.alignment = int(m_alignment);
    key.lineBreak = int(m_lineBreak);
    key.lines = m_lines;
    key.rect = rect;
    key.alpha = ctx->alpha();
    key.xx = m.xx, key.yy = m.yy;
    const double baseX = std::floor(m.x0), baseY = std::floor(m.y0);
    key.phaseX = m.x0 - baseX, key.phaseY = m.y0 - baseY;

    // A text drawn a first time with these inputs is drawn directly; drawn again unchanged,
    // it is kept (text drawn at a new place or size every frame gains nothing from it).
    if (!m_cache || !(m_cache->key == key)) {
        // A text that changes every frame (a counter, a clock) takes the same entry over.
        if (m_cache) {
            reg.shrink(this);
            if (m_cache->surface) cairo_surface_destroy(m_cache->surface);
            m_cache->surface = nullptr;
            m_cache->pending = true;
            m_cache->direct = false;
            reg.touch(this);
        } else {
            m_cache = std::make_unique<TextCache>();
            reg.add(this);
        }
        m_cache->key = std::move(key);
        m_cache->frame = CGContextKeptPixelsFrame();
        paintText(ctx, rect, font, color);
        return;
    }
    reg.touch(this);
    m_cache->frame = CGContextKeptPixelsFrame();
    if (m_cache->direct) {
        paintText(ctx, rect, font, color);
        return;
    }
    if (m_cache->pending) {
        m_cache->pending = false;
        TextCache& cache = *m_cache;
        // Where the text can leave pixels: its rectangle with room for glyphs reaching past
        // their boxes, and the same at the shadow's offset.
        const double margin = std::ceil(font->pointSize() * 0.5) + 2;
        CGRect area = CGRectInset(rect, -margin, -margin);
        if (shadow) area = CGRectUnion(area, CGRectOffset(area, m_shadowOffset.width, m_shadowOffset.height));
        // In device pixels, relative to the whole part of the origin.
        const double ax0 = std::floor(m.xx * area.origin.x + cache.key.phaseX);
        const double ay0 = std::floor(m.yy * area.origin.y + cache.key.phaseY);
        const double ax1 = std::ceil(m.xx * (area.origin.x + area.size.width) + cache.key.phaseX);
        const double ay1 = std::ceil(m.yy * (area.origin.y + area.size.height) + cache.key.phaseY);
        constexpr double kMaxScratchPixels = 4 << 20;
        if (!(ax1 > ax0 && ay1 > ay0) || (ax1 - ax0) * (ay1 - ay0) > kMaxScratchPixels) {
            cache.direct = true;
            paintText(ctx, rect, font, color);
            return;
        }
        const int w = int(ax1 - ax0), h = int(ay1 - ay0);
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        {
            cairo_t* sc = cairo_create(scratch);
            cairo_matrix_t sm = m;
            sm.x0 = cache.key.phaseX - ax0;
            sm.y0 = cache.key.phaseY - ay0;
            cairo_set_matrix(sc, &sm);
            CGContext sctx(sc, ctx->scale());
            sctx.setAlpha(ctx->alpha());
            paintText(&sctx, rect, font, color);
            cairo_destroy(sc);
        }
        ++m_cacheRenders;
        int x0, y0, x1, y1;
        if (inkBounds(scratch, x0, y0, x1, y1)) {
            const int tw = x1 - x0, th = y1 - y0;
            const std::size_t bytes = std::size_t(tw) * std::size_t(th) * 4;
            if (bytes > reg.budget / 4) {
                // Too large to keep: drawn directly from now on (from the scratch pixels this time).
                cache.direct = true;
                cache.surface = cairo_surface_reference(scratch);
                cache.x = int(ax0), cache.y = int(ay0);
            } else {
                cache.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
                const int ss = cairo_image_surface_get_stride(scratch), ts = cairo_image_surface_get_stride(cache.surface);
                const unsigned char* src = cairo_image_surface_get_data(scratch);
                unsigned char* dst = cairo_image_surface_get_data(cache.surface);
                for (int y = 0; y < th; ++y)
                    std::memcpy(dst + std::size_t(y) * std::size_t(ts),
                                src + std::size_t(y0 + y) * std::size_t(ss) + std::size_t(x0) * 4, std::size_t(tw) * 4);
                cairo_surface_mark_dirty(cache.surface);
                cache.x = int(ax0) + x0;
                cache.y = int(ay0) + y0;
                reg.grow(this, bytes);
            }
        }
        cairo_surface_destroy(scratch);
    }
    if (!m_cache->surface) return; // the text left no pixels
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, m_cache->surface, baseX + m_cache->x, baseY + m_cache->y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    if (m_cache->direct) {
        cairo_surface_destroy(m_cache->surface);
        m_cache->surface = nullptr;
    }
}
