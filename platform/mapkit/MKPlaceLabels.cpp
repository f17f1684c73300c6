/*
 * Chooses which place names fit a view and paints them from cached images. place() walks the ranks
 * in order of importance, measures each name and keeps its frame if the space is free; draw() then
 * paints the matching image at each kept frame. Both steps rely on the same measured size, halo
 * included, so image and frame agree. Fonts, sizes and images are shared static state with no
 * locking, so calls must come from one thread at a time.
 */
#include "MKPlaceLabels.h"

#include "UIFont.h"
#include "UIStringDrawing.h"

#include <cairo.h>
#include <cmath>
#include <pango/pangocairo.h>
#include <tuple>

namespace {
constexpr CGFloat kHalo = 2;

// Degrees of longitude across a phone's 320 points at this zoom.
double degreesAcross(double scale) { return 360 * 320 / scale; }

CGFloat fontSizeFor(MKBasemap::Rank rank) {
    switch (rank) {
    case MKBasemap::ProvinceName: return 14;
    case MKBasemap::Capital: return 13;
    case MKBasemap::Prefecture: return 12;
    case MKBasemap::County: return 11;
    case MKBasemap::Sea: return 13;
    }
    return 12;
}

const Ref<UIFont>& labelFont(MKBasemap::Rank rank) {
    static std::map<int, Ref<UIFont>> fonts;
    // The first lookup inserts an empty entry, which is filled just below. Map entries do not
    // move, so the returned reference stays good as other ranks are added.
    auto& f = fonts[rank];
    if (!f) f = rank == MKBasemap::Capital || rank == MKBasemap::ProvinceName ? UIFont::boldSystemFontOfSize(fontSizeFor(rank))
                                                                                : UIFont::systemFontOfSize(fontSizeFor(rank));
    return f;
}

struct LabelCache {
    std::map<std::pair<int, std::string>, CGSize> sizes;
    // rank, dark (satellite types), pixel scale × 4, name
    std::map<std::tuple<int, bool, int, std::string>, cairo_surface_t*> images;
    ~LabelCache() { clearImages(); }
    void clearImages() {
        for (auto& [k, s] : images) cairo_surface_destroy(s);
        images.clear();
    }
};
LabelCache& labelCache() {
    static LabelCache cache;
    return cache;
}

CGSize labelSize(const MKBasemap::Label& l) {
    auto& sizes = labelCache().sizes;
    auto key = std::make_pair(int(l.rank), l.name);
    auto it = sizes.find(key);
    if (it != sizes.end()) return it->second;
    CGSize s = sizeWithFont(l.name, labelFont(l.rank).get());
    // Text measuring 30.2 by 14.6 points gives 35 by 19.
    s = {std::ceil(s.width) + 2 * kHalo, std::ceil(s.height) + 2 * kHalo};
    if (sizes.size() > 4096) sizes.clear();
    return sizes[key] = s;
}

cairo_surface_t* labelImage(const MKBasemap::Label& l, bool dark, double pixelScale) {
    auto& images = labelCache().images;
    auto key = std::make_tuple(int(l.rank), dark, int(std::lround(pixelScale * 4)), l.name);
    if (auto it = images.find(key); it != images.end()) return it->second;
    // Emptying the cache destroys surfaces handed out earlier, so a caller must paint each image
    // before asking for the next, as draw() does.
    if (images.size() > 1024) labelCache().clearImages();
    CGSize size = labelSize(l);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(size.width * pixelScale)),
                                                    int(std::ceil(size.height * pixelScale)));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, pixelScale, pixelScale);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, labelFont(l.rank)->pangoDescription());
    pango_layout_set_text(layout, l.name.c_str(), int(l.name.size()));
    cairo_move_to(cr, kHalo, kHalo);
    pango_cairo_layout_path(cr, layout);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The stroke is centred on the glyph outlines, so 2 of its 4 points fall outside and fit the
    // margin left by the move above; the fill that follows covers the inner half.
    cairo_set_line_width(cr, 2 * kHalo);
    if (dark) cairo_set_source_rgba(cr, 0, 0, 0, 0.65);
    else cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_stroke_preserve(cr);
    if (dark) cairo_set_source_rgb(cr, 1, 1, 1);
    else if (l.rank == MKBasemap::Sea) cairo_set_source_rgb(cr, 0.22, 0.42, 0.66);
    else if (l.rank == MKBasemap::ProvinceName) cairo_set_source_rgb(cr, 0.45, 0.36, 0.48);
    else cairo_set_source_rgb(cr, 0.2, 0.2, 0.22);
    cairo_fill(cr);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    images[key] = s;
    return s;
}

// Strict comparisons let frames touch: x spans of 0 to 35 and 35 to 60 do not overlap.
bool overlaps(const CGRect& a, const CGRect& b) {
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}
} // namespace

// A scale of 11520 is 10 degrees across, which shows every rank but County. Limits are inclusive,
// and ranks without a lower one stay on however far the map zooms in.
bool MKPlaceLabels::shows(MKBasemap::Rank rank, double scale) {
    double across = degreesAcross(scale);
    switch (rank) {
    case MKBasemap::ProvinceName: return across >= 7 && across <= 75;
    case MKBasemap::Capital: return across <= 60;
    case MKBasemap::Prefecture: return across <= 16;
    case MKBasemap::County: return across <= 3.5;
    case MKBasemap::Sea: return across >= 6 && across <= 120;
    }
    return false;
}

std::vector<MKPlaceLabels::Placed> MKPlaceLabels::place(const MKBasemap& map, CGSize size, double scale,
                                                        const std::function<CGPoint(MKMapPoint)>& toView,
                                                        const std::vector<CGRect>& taken) {
    std::vector<Placed> placed;
    // Earlier ranks claim space first and a placed label is never moved or dropped, so changing
    // this order changes which names survive a collision.
    static const MKBasemap::Rank order[] = {MKBasemap::Capital, MKBasemap::ProvinceName, MKBasemap::Sea,
                                            MKBasemap::Prefecture, MKBasemap::County};
    for (auto rank : order) {
        if (!shows(rank, scale)) continue;
        for (auto& l : map.labels()) {
            if (l.rank != rank) continue;
            CGPoint p = toView(l.point);
            // This only saves measuring text: a point this far out would fail the whole-inside
            // test below anyway.
            if (p.x < -100 || p.y < -40 || p.x > size.width + 100 || p.y > size.height + 40) continue;
            CGSize s = labelSize(l);
            // Whole-point origins keep the text sharp: a 35 by 19 label centred on (100.4, 50)
            // starts at (83, 41).
            CGRect f = CGRectMake(std::round(p.x - s.width / 2), std::round(p.y - s.height / 2), s.width, s.height);
            // Whole inside the view, so that a label never shows cut by its edge.
            if (f.origin.x < 0 || f.origin.y < 0 || f.origin.x + f.size.width > size.width ||
                f.origin.y + f.size.height > size.height)
                continue;
            bool clear = true;
            for (auto& t : taken)
                if (overlaps(f, t)) { clear = false; break; }
            for (size_t i = 0; clear && i < placed.size(); ++i)
                if (overlaps(f, placed[i].frame)) clear = false;
            // Keeps a pointer to the basemap's label, not a copy, so the result must not outlive
            // those labels.
            if (clear) placed.push_back({&l, f});
        }
    }
    return placed;
}

void MKPlaceLabels::draw(CGContext* ctx, const std::vector<Placed>& labels, MKMapType type) {
    cairo_t* cr = ctx->cairo();
    double ps = ctx->scale() > 0 ? ctx->scale() : 1;
    bool dark = type != MKMapTypeStandard;
    for (auto& p : labels) {
        cairo_surface_t* img = labelImage(*p.label, dark, ps);
        cairo_save(cr);
        cairo_translate(cr, p.frame.origin.x, p.frame.origin.y);
        // The image is in device pixels, so it is shrunk back to points: at scale 2, 70 pixels
        // cover the frame's 35 points.
        cairo_scale(cr, 1 / ps, 1 / ps);
        cairo_set_source_surface(cr, img, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
}

// Measured sizes are kept, since they are in points and depend on neither pixel scale nor map
// type.
void MKPlaceLabels::clearCache() { labelCache().clearImages(); }
