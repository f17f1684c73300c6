#include "MKTileCache.h"

#include <cairo.h>
#include <chrono>
#include <cmath>

namespace {
// A quarter of a power of two between zooms: a tile is shown at 84–100 % of its size.
int tileLevelFor(double scale) { return int(std::ceil(4 * std::log2(std::max(1.0, scale)) - 1e-9)); }
double tileLevelScale(int level) { return std::exp2(level / 4.0); }

// The tiles a view of `size` points at `scale` centred on `centre` shows: their zoom level
// and the range of their columns and rows.
struct ViewTiles {
    int level;
    double levelScale, span; // the level's scale, and the map units a tile covers
    long x0, x1, y0, y1;
};
ViewTiles viewTiles(CGSize size, MKMapPoint centre, double scale, double pixelScale) {
    ViewTiles t;
    t.level = tileLevelFor(scale);
    t.levelScale = tileLevelScale(t.level);
    t.span = MKTileCache::kTilePixels / pixelScale / t.levelScale;
    double left = centre.x - size.width / 2 / scale, top = centre.y - size.height / 2 / scale;
    double right = centre.x + size.width / 2 / scale, bottom = centre.y + size.height / 2 / scale;
    t.x0 = long(std::floor(left / t.span)), t.x1 = long(std::floor(right / t.span));
    t.y0 = std::max(0L, long(std::floor(top / t.span)));
    t.y1 = long(std::floor(std::min(bottom, 1.0 - 1e-12) / t.span));
    return t;
}

// Paints a tile whose top left lands at (x, y) in points, `r` times its own size, clipped to
// `clip`. Edges overlap by half a pixel when scaled, so no seam shows between tiles.
void blitTile(cairo_t* cr, cairo_surface_t* tile, double x, double y, double r, double pixelScale, CGRect clip) {
    bool exact = std::fabs(r - 1) < 1e-9;
    if (exact) x = std::round(x * pixelScale) / pixelScale, y = std::round(y * pixelScale) / pixelScale;
    double pad = exact ? 0 : 0.5 / pixelScale;
    cairo_save(cr);
    cairo_rectangle(cr, clip.origin.x, clip.origin.y, clip.size.width + pad, clip.size.height + pad);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, r / pixelScale, r / pixelScale);
    cairo_set_source_surface(cr, tile, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
}
} // namespace

MKTileCache& MKTileCache::shared() {
    static MKTileCache cache;
    return cache;
}

MKTileCache::~MKTileCache() { clear(); }

void MKTileCache::clear() {
    for (auto& [k, t] : m_tiles) cairo_surface_destroy(t.surface);
    m_tiles.clear();
    m_lru.clear();
}

void MKTileCache::keepOnlyViewOf(CGSize size, MKMapPoint centre, double scale, double pixelScale) {
    if (pixelScale <= 0) pixelScale = 1;
    const ViewTiles view = viewTiles(size, centre, scale, pixelScale);
    const int ps4 = int(std::lround(pixelScale * 4));
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        const long x = std::get<3>(it->first), y = std::get<4>(it->first);
        if (std::get<1>(it->first) == ps4 && std::get<2>(it->first) == view.level && x >= view.x0 && x <= view.x1 &&
            y >= view.y0 && y <= view.y1) {
            ++it;
            continue;
        }
        cairo_surface_destroy(it->second.surface);
        m_lru.erase(it->second.use);
        it = m_tiles.erase(it);
    }
}

cairo_surface_t* MKTileCache::find(const Key& k) {
    auto it = m_tiles.find(k);
    if (it == m_tiles.end()) return nullptr;
    m_lru.splice(m_lru.begin(), m_lru, it->second.use);
    return it->second.surface;
}

cairo_surface_t* MKTileCache::render(const Key& k, MKMapType type, double levelScale, double pixelScale) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTilePixels, kTilePixels);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, pixelScale, pixelScale);
    {
        CGContext ctx(cr, pixelScale);
        double points = kTilePixels / pixelScale, span = points / levelScale;
        MKMapPoint centre{(std::get<3>(k) + 0.5) * span, (std::get<4>(k) + 0.5) * span};
        MKBasemap::shared().draw(&ctx, {CGFloat(points), CGFloat(points)}, centre, levelScale, type);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    ++m_drawn;
    m_lru.push_front(k);
    m_tiles.emplace(k, Tile{s, m_lru.begin()});
    while (m_tiles.size() > kMaxTiles) {
        auto old = m_tiles.find(m_lru.back());
        cairo_surface_destroy(old->second.surface);
        m_tiles.erase(old);
        m_lru.pop_back();
    }
    return s;
}

bool MKTileCache::fillFromOtherLevels(cairo_t* cr, int type, int ps4, int level, double pixelScale,
                                      MKMapPoint origin, double span, CGRect rect, MKMapPoint centre, double scale,
                                      CGSize size) {
    // The nearest zooms first, coarser before finer; up to two powers of two away.
    for (int step = 1; step <= 8; ++step) {
        for (int other : {level - step, level + step}) {
            double ls = tileLevelScale(other), os = kTilePixels / pixelScale / ls;
            long x0 = long(std::floor(origin.x / os)), x1 = long(std::floor((origin.x + span) / os - 1e-9));
            long y0 = long(std::floor(origin.y / os)), y1 = long(std::floor((origin.y + span) / os - 1e-9));
            std::vector<std::pair<cairo_surface_t*, MKMapPoint>> found;
            bool all = true;
            for (long y = y0; y <= y1 && all; ++y)
                for (long x = x0; x <= x1 && all; ++x) {
                    auto* s = find({type, ps4, other, x, y});
                    if (s) found.push_back({s, {x * os, y * os}});
                    else all = false;
                }
            if (!all) continue;
            for (auto& [s, p] : found)
                blitTile(cr, s, size.width / 2 + (p.x - centre.x) * scale, size.height / 2 + (p.y - centre.y) * scale,
                         scale / ls, pixelScale, rect);
            return true;
        }
    }
    return false;
}

bool MKTileCache::draw(CGContext* ctx, CGSize size, MKMapPoint centre, double scale, MKMapType type,
                       double budgetSeconds, bool scaleKept) {
    if (!(scale > 0) || size.width <= 0 || size.height <= 0) return true;
    cairo_t* cr = ctx->cairo();
    double pixelScale = ctx->scale() > 0 ? ctx->scale() : 1;
    int ps4 = int(std::lround(pixelScale * 4));
    const ViewTiles view = viewTiles(size, centre, scale, pixelScale);
    const int level = view.level;
    const double levelScale = view.levelScale, r = scale / levelScale, span = view.span;
    const long x0 = view.x0, x1 = view.x1, y0 = view.y0, y1 = view.y1;

    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_clip(cr);
    // Beyond the world's top and bottom (and under tiles still to come): the sea.
    ctx->setFillColorWithColor(MKBasemap::seaColor(type));
    ctx->fillRect(CGRectMake(0, 0, size.width, size.height));
    auto start = std::chrono::steady_clock::now();
    auto spent = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    bool complete = true;
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x) {
            Key k{type, ps4, level, x, y};
            MKMapPoint origin{x * span, y * span};
            double px = size.width / 2 + (origin.x - centre.x) * scale, py = size.height / 2 + (origin.y - centre.y) * scale;
            CGRect rect = CGRectMake(CGFloat(px), CGFloat(py), CGFloat(span * scale), CGFloat(span * scale));
            cairo_surface_t* s = find(k);
            if (!s && scaleKept &&
                fillFromOtherLevels(cr, type, ps4, level, pixelScale, origin, span, rect, centre, scale, size)) {
                complete = false;
                continue;
            }
            if (!s && (budgetSeconds < 0 || spent() < budgetSeconds)) s = render(k, type, levelScale, pixelScale);
            if (s) {
                blitTile(cr, s, px, py, r, pixelScale, rect);
                continue;
            }
            complete = false;
            if (!scaleKept) fillFromOtherLevels(cr, type, ps4, level, pixelScale, origin, span, rect, centre, scale, size);
        }
    cairo_restore(cr);
    return complete;
}
