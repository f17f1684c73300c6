#include "MKTileCache.h"

#include <cairo.h>
#include <chrono>
#include <cmath>

namespace {
// A quarter of a power of two between zooms: a tile is shown at 84–100 % of its size.
int tileLevelFor(double scale) { return int(std::ceil(4 * std::log2(std::max(1.0, scale)) - 1e-9)); }
double tileLevelScale(int level) { return std::exp2(level / 4.0); }

// The columns and rows of the tiles, each `span` map units wide, that a view of `size` points
// centred on `centre` at `scale` points per map unit covers (none beyond the world's bottom).
struct TileSpan {
    long x0, x1, y0, y1;
};
TileSpan tilesOfView(CGSize size, MKMapPoint centre, double scale, double span) {
    const double halfW = size.width / 2 / scale, halfH = size.height / 2 / scale;
    return {long(std::floor((centre.x - halfW) / span)), long(std::floor((centre.x + halfW) / span)),
            std::max(0L, long(std::floor((centre.y - halfH) / span))),
            long(std::floor(std::min(centre.y + halfH, 1.0 - 1e-12) / span))};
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

// For a zoom under way: the tile stretched over the whole device pixels nearest its place,
// so that its clip is a box of pixels (far cheaper to paint through than a clip with soft
// edges) and neighbouring tiles meet without a seam. It lies up to half a pixel off, which
// a moving map does not show.
void blitTileOnPixels(cairo_t* cr, cairo_surface_t* tile, double x, double y, double size) {
    double x0 = x, y0 = y, x1 = x + size, y1 = y + size;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    x0 = std::round(x0), y0 = std::round(y0), x1 = std::round(x1), y1 = std::round(y1);
    if (!(x1 > x0 && y1 > y0)) return;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr);
    cairo_translate(cr, x0, y0);
    cairo_scale(cr, (x1 - x0) / MKTileCache::kTilePixels, (y1 - y0) / MKTileCache::kTilePixels);
    cairo_set_source_surface(cr, tile, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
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
    const int level = tileLevelFor(scale), ps4 = int(std::lround(pixelScale * 4));
    // The view's tiles, as draw() takes them.
    const auto [x0, x1, y0, y1] = tilesOfView(size, centre, scale, kTilePixels / pixelScale / tileLevelScale(level));
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        const long x = std::get<3>(it->first), y = std::get<4>(it->first);
        if (std::get<1>(it->first) == ps4 && std::get<2>(it->first) == level && x >= x0 && x <= x1 && y >= y0 && y <= y1) {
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
                       double budgetSeconds, bool scaleKept, double zoomFromScale) {
    if (!(scale > 0) || size.width <= 0 || size.height <= 0) return true;
    cairo_t* cr = ctx->cairo();
    double pixelScale = ctx->scale() > 0 ? ctx->scale() : 1;
    int ps4 = int(std::lround(pixelScale * 4));
    int level = tileLevelFor(scale);
    double levelScale = tileLevelScale(level), r = scale / levelScale;
    double span = kTilePixels / pixelScale / levelScale; // map units a tile covers
    const auto [x0, x1, y0, y1] = tilesOfView(size, centre, scale, span);

    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_clip(cr);
    // Beyond the world's top and bottom (and under tiles still to come): the sea.
    ctx->setFillColorWithColor(MKBasemap::seaColor(type));
    ctx->fillRect(CGRectMake(0, 0, size.width, size.height));
    auto start = std::chrono::steady_clock::now();
    auto spent = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    bool complete = true;
    // A zoom in under way from `zoomFromScale`: the tiles of the zoom it started from cover
    // the view, each painted once, scaled; none of the zooms it passes is drawn or filled in
    // until it rests. Further than 4× in, or out past where it started, those tiles would be
    // too coarse or too many: the view's own zoom is drawn as below.
    const int fromLevel = zoomFromScale > 0 ? tileLevelFor(zoomFromScale) : level;
    if (scaleKept && zoomFromScale > 0 && fromLevel <= level && level - fromLevel <= 8) {
        const double fromScale = tileLevelScale(fromLevel), fromSpan = kTilePixels / pixelScale / fromScale;
        const auto [fx0, fx1, fy0, fy1] = tilesOfView(size, centre, scale, fromSpan);
        for (long y = fy0; y <= fy1; ++y)
            for (long x = fx0; x <= fx1; ++x) {
                const Key k{type, ps4, fromLevel, x, y};
                cairo_surface_t* s = find(k);
                if (!s && (budgetSeconds < 0 || spent() < budgetSeconds)) s = render(k, type, fromScale, pixelScale);
                if (!s) {
                    complete = false;
                    continue;
                }
                blitTileOnPixels(cr, s, size.width / 2 + (x * fromSpan - centre.x) * scale,
                                 size.height / 2 + (y * fromSpan - centre.y) * scale, fromSpan * scale);
            }
        cairo_restore(cr);
        return complete;
    }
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
