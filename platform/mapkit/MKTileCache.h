#pragma once
// The drawn basemap kept in tiles, so that a frame blits what it has drawn before and draws
// only what comes into view. Tiles are 256 pixels square, drawn at zooms a quarter of a power
// of two apart (the next one in, shown slightly scaled down) and kept for every map view while
// one is on the screen (the least recently used go first).
#include "MKBasemap.h"

#include <cstdint>
#include <list>
#include <map>
#include <tuple>

class MKTileCache {
public:
    static MKTileCache& shared();
    ~MKTileCache();

    // Draws the basemap of a view as MKBasemap::draw would. Missing tiles are drawn until
    // `budgetSeconds` are spent; past that, a tile is filled from another zoom's tiles (or
    // the sea) and false tells the caller to draw again soon. A negative budget draws all.
    // With scaleKept (a zoom under way) a missing tile is filled from other zooms' tiles
    // first and drawn within the budget only where none cover it; a zoom in from
    // `zoomFromScale` draws only the tiles of the zoom it started from, scaled.
    bool draw(CGContext* ctx, CGSize size, MKMapPoint centre, double scale, MKMapType type, double budgetSeconds,
              bool scaleKept = false, double zoomFromScale = 0);
    void clear();
    // Lets go of the tiles of every zoom but the one a view at `scale` and `pixelScale`
    // shows (a map at rest: its own tiles stay for a pan, a zoom starts from them).
    void keepOnlyZoomOf(double scale, double pixelScale);
    // Tiles drawn so far (for tests and benchmarks).
    uint64_t tilesDrawn() const { return m_drawn; }
    // Tiles kept now.
    size_t tilesKept() const { return m_tiles.size(); }

    static constexpr int kTilePixels = 256;
    // 9.4 MB of tiles at most: the view's tiles at a scale of 2 (up to 30 at 84 % of their
    // size) and a few more, or those of the zooms a zoom under way passes.
    static constexpr size_t kMaxTiles = 36;

private:
    using Key = std::tuple<int, int, int, long, long>; // type, pixel scale × 4, zoom level, x, y
    struct Tile {
        cairo_surface_t* surface;
        std::list<Key>::iterator use;
    };
    cairo_surface_t* find(const Key& k);
    cairo_surface_t* render(const Key& k, MKMapType type, double levelScale, double pixelScale);
    bool fillFromOtherLevels(cairo_t* cr, int type, int ps4, int level, double pixelScale, MKMapPoint tileOrigin,
                             double tileSpan, CGRect rect, MKMapPoint centre, double scale, CGSize size);

    std::map<Key, Tile> m_tiles;
    std::list<Key> m_lru; // most recent first
    uint64_t m_drawn = 0;
};
