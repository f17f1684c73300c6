/*
 * Reads the packaged map from a binary file and paints it with cairo in the standard, satellite or
 * hybrid style. The first call of shared() loads it: load() takes the whole file into memory, and
 * parse() checks it front to back and fills the ring and label lists only when everything holds.
 * draw() reads the rings without changing them and paints sea, land, coasts, country borders and
 * inner borders in that order, each over the last. For every layer basemapAddRings() turns map
 * coordinates into a path in view points. The labels are kept for callers; draw() leaves them out.
 */
#include "MKBasemap.h"

#include "NSLog.h"
#include "NSPaths.h"

#include <algorithm>
#include <cairo.h>
#include <glib.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
// Reads values one after another from a string it only refers to, so the string must outlive it. A
// read past the end returns zero, leaves the position alone and clears ok for good, which lets
// parse() read several fields and test ok once after them.
struct BasemapReader {
    const std::string& data;
    size_t at = 0;
    bool ok = true;
    size_t left() const { return at <= data.size() ? data.size() - at : 0; }
    template <class T> T get() {
        T v{};
        if (sizeof(T) > left()) {
            ok = false;
            return v;
        }
        // Copied rather than read through a pointer, because fields are not aligned: a layer's
        // 4-byte count follows two single bytes.
        std::memcpy(&v, data.data() + at, sizeof(T)); // the file is little-endian, as this machine
        at += sizeof(T);
        return v;
    }
};

// Map coordinates run 0..1; the converter clamps to that, so anything else is damage.
constexpr double kFineScale = 320 * 6.0;
constexpr double kProvinceScale = 320 * 5.0;
constexpr double kCityScale = 320 * 40.0;

// Allows 1e-4 of slack on each side: 1.00005 passes, 1.001 does not, and neither does NaN or an
// infinity.
bool onMap(float v) { return std::isfinite(v) && v >= -1e-4f && v <= 1 + 1e-4f; }
} // namespace

bool MKBasemap::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        NSLog("MKBasemap: cannot read %s", path.c_str());
        return false;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    if (parse(data, why)) return true;
    NSLog("MKBasemap: %s is damaged (%s); it is not used", path.c_str(), why.c_str());
    return false;
}

// The layout is a 4-byte tag, a version, a layer count, the layers, a label count and the labels.
// Each count is held against the bytes left before memory is reserved for it, so a damaged count
// cannot ask for far more than the file could fill. On failure, why receives the reason.
bool MKBasemap::parse(const std::string& data, std::string& why) {
    if (data.size() < 12 || data.compare(0, 4, "QYBM") != 0) return why = "not a basemap", false;
    BasemapReader r{data, 4};
    if (r.get<uint32_t>() != 2) return why = "unknown version", false;
    uint32_t layers = r.get<uint32_t>();
    // Every layer takes 6 bytes at least.
    if (layers > r.left() / 6) return why = "layer count beyond the file", false;
    std::vector<Ring> rings[2][kKinds];
    for (uint32_t l = 0; l < layers; ++l) {
        uint8_t kind = r.get<uint8_t>(), detail = r.get<uint8_t>();
        uint32_t count = r.get<uint32_t>();
        if (!r.ok) return why = "truncated layer", false;
        if (kind >= kKinds || detail > 1) return why = "unknown layer", false;
        // A ring is 20 bytes of head and two points at least.
        if (count > r.left() / 36) return why = "ring count beyond the file", false;
        // Layers of the same kind and detail add to one another.
        auto& out = rings[detail][kind];
        out.reserve(out.size() + count);
        for (uint32_t i = 0; i < count; ++i) {
            for (int k = 0; k < 4; ++k) r.get<float>(); // the box is recomputed from the points
            uint32_t n = r.get<uint32_t>();
            if (!r.ok) return why = "truncated ring", false;
            if (n < 2) return why = "ring of fewer than two points", false;
            // A point is two 4-byte floats. With 80 bytes left, 10 points pass and 11 fail, so the
            // copy below stays inside data.
            if (n > r.left() / 8) return why = "point count beyond the file", false;
            Ring ring;
            ring.xy.resize(size_t(n) * 2);
            std::memcpy(ring.xy.data(), data.data() + r.at, size_t(n) * 8);
            r.at += size_t(n) * 8;
            // The box starts inside out and the points pull it into shape: (0.2, 0.5) and (0.6,
            // 0.4) give x 0.2..0.6 and y 0.4..0.5.
            ring.minX = ring.minY = 1, ring.maxX = ring.maxY = 0;
            for (size_t j = 0; j < ring.xy.size(); j += 2) {
                float x = ring.xy[j], y = ring.xy[j + 1];
                if (!onMap(x) || !onMap(y)) return why = "coordinate off the map", false;
                ring.minX = std::min(ring.minX, x), ring.maxX = std::max(ring.maxX, x);
                ring.minY = std::min(ring.minY, y), ring.maxY = std::max(ring.maxY, y);
            }
            out.push_back(std::move(ring));
        }
    }
    uint32_t count = r.get<uint32_t>();
    if (!r.ok) return why = "truncated label count", false;
    // A label takes at least 11 bytes: 1 of rank, 8 of position, 1 of length and 1 of name.
    if (count > r.left() / 11) return why = "label count beyond the file", false;
    std::vector<Label> labels;
    labels.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t rank = r.get<uint8_t>();
        float x = r.get<float>(), y = r.get<float>();
        uint8_t len = r.get<uint8_t>();
        if (!r.ok || len > r.left()) return why = "truncated label", false;
        if (rank > Sea) return why = "unknown label rank", false;
        if (!onMap(x) || !onMap(y)) return why = "label off the map", false;
        std::string name = data.substr(r.at, len);
        r.at += len;
        // Given a length, g_utf8_validate also refuses a zero byte within the name.
        if (name.empty() || !g_utf8_validate(name.data(), gssize(name.size()), nullptr))
            return why = "label name not text", false;
        labels.push_back({Rank(rank), {x, y}, std::move(name)});
    }
    if (r.left() != 0) return why = "bytes after the labels", false;
    // Reached only when the whole file has passed; any earlier return leaves the previous rings
    // and labels in place.
    for (int d = 0; d < 2; ++d)
        for (int k = 0; k < kKinds; ++k) m_rings[d][k] = std::move(rings[d][k]);
    m_labels = std::move(labels);
    return true;
}

const MKBasemap& MKBasemap::shared() {
    // Built on the first call, with other threads waiting for it. A failed load is not tried
    // again: the map stays empty for the rest of the run.
    static const MKBasemap map = [] {
        MKBasemap m;
        std::string path = NSBundleResourcePath("basemap", "bin");
        if (path.empty() || !m.load(path)) NSLog("MKBasemap: no basemap (%s): the map shows sea only", path.c_str());
        return m;
    }();
    return map;
}

Ref<UIColor> MKBasemap::seaColor(MKMapType type) {
    return type == MKMapTypeStandard ? UIColor::colorWithHex(0xB5D0E6) : UIColor::colorWithHex(0x0B2545);
}

namespace {
// Adds the visible rings of a layer, once for every copy of the world the view shows.
void basemapAddRings(cairo_t* cr, const std::vector<MKBasemap::Ring>& rings, CGSize size, MKMapPoint c, double scale,
              bool close) {
    double halfW = size.width / 2 / scale, halfH = size.height / 2 / scale;
    double left = c.x - halfW, right = c.x + halfW, top = c.y - halfH, bottom = c.y + halfH;
    // Two view points in map units, so a line just outside the edge is kept when its stroke
    // reaches into the view.
    const double margin = 2 / scale;
    // k numbers the copies of the world. With c.x 0.95, a width of 320 and scale 640, the view
    // spans 0.7..1.2, so copies 0 and 1 are drawn; copy 1 starts at ox = 160 + 0.05 * 640 = 192,
    // and its rings are tested against -0.3..0.2.
    for (long k = long(std::floor(left)); k <= long(std::floor(right)); ++k) {
        double ox = size.width / 2 + (k - c.x) * scale, oy = size.height / 2 - c.y * scale;
        double l = left - k, r = right - k;
        for (auto& ring : rings) {
            if (ring.maxX < l - margin || ring.minX > r + margin || ring.maxY < top - margin || ring.minY > bottom + margin)
                continue;
            size_t n = ring.xy.size() / 2;
            if (n < 2) continue;
            const float* p = ring.xy.data();
            double lx = ox + p[0] * scale, ly = oy + p[1] * scale;
            cairo_move_to(cr, lx, ly);
            // Distance is measured from the last point drawn, not the last one read, so small
            // steps add up: at 0.2 apart along x, the third is drawn. The final point is drawn
            // however close it is, which keeps line ends where they meet others.
            for (size_t i = 1; i < n; ++i) {
                double x = ox + p[2 * i] * scale, y = oy + p[2 * i + 1] * scale;
                // Points closer than half a point to the last drawn add nothing visible.
                if (i + 1 < n && std::fabs(x - lx) < 0.5 && std::fabs(y - ly) < 0.5) continue;
                cairo_line_to(cr, x, y);
                lx = x, ly = y;
            }
            // Land is closed for filling. Border lines stay open, or the stroke would join their
            // last point to their first.
            if (close) cairo_close_path(cr);
        }
    }
}
} // namespace

void MKBasemap::draw(CGContext* ctx, CGSize size, MKMapPoint c, double scale, MKMapType type) const {
    cairo_t* cr = ctx->cairo();
    cairo_save(cr);
    // Rings are skipped whole but not cut to the view, so this clip stops those partly outside
    // from painting past it. The restore at the end lifts it.
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_clip(cr);
    auto sea = seaColor(type);
    ctx->setFillColorWithColor(sea);
    ctx->fillRect(CGRectMake(0, 0, size.width, size.height));
    // By zoom alone, so that tiles of one zoom match: the fine detail from a sixth of the world
    // across a phone's 320 points.
    int detail = scale < kFineScale ? 0 : 1;
    bool satellite = type != MKMapTypeStandard;

    cairo_new_path(cr);
    basemapAddRings(cr, rings(Land, detail), size, c, scale, true);
    // With this rule a ring lying inside another leaves a hole, whichever way the two run.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (satellite) {
        // Shaded land: green in the low latitudes, browner towards the poles and the deserts'
        // belts, as the world's bands run (by map y, so the shading stays with the land).
        double oy = size.height / 2 - c.y * scale;
        cairo_pattern_t* pat = cairo_pattern_create_linear(0, oy, 0, oy + scale);
        cairo_pattern_add_color_stop_rgb(pat, 0.00, 0.42, 0.40, 0.33);
        cairo_pattern_add_color_stop_rgb(pat, 0.30, 0.40, 0.36, 0.22);
        cairo_pattern_add_color_stop_rgb(pat, 0.40, 0.45, 0.38, 0.22);
        cairo_pattern_add_color_stop_rgb(pat, 0.50, 0.18, 0.34, 0.15);
        cairo_pattern_add_color_stop_rgb(pat, 0.58, 0.42, 0.36, 0.21);
        cairo_pattern_add_color_stop_rgb(pat, 0.75, 0.28, 0.36, 0.18);
        cairo_pattern_add_color_stop_rgb(pat, 1.00, 0.80, 0.82, 0.84);
        cairo_set_source(cr, pat);
        cairo_fill(cr);
        // The context holds its own reference to the pattern; this gives up the one from its
        // creation.
        cairo_pattern_destroy(pat);
    } else {
        cairo_set_source_rgb(cr, 0.953, 0.941, 0.910);
        cairo_fill(cr);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    // Pure satellite shows no coasts or country borders; hybrid draws them in light colours over
    // the shaded land.
    if (type != MKMapTypeSatellite) {
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_new_path(cr);
        basemapAddRings(cr, rings(Coast, detail), size, c, scale, false);
        if (type == MKMapTypeHybrid) cairo_set_source_rgba(cr, 0.92, 0.90, 0.75, 0.9);
        else cairo_set_source_rgb(cr, 0.45, 0.62, 0.78);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_new_path(cr);
        basemapAddRings(cr, rings(Border, detail), size, c, scale, false);
        if (type == MKMapTypeHybrid) cairo_set_source_rgba(cr, 0.98, 0.82, 0.35, 0.9);
        else cairo_set_source_rgb(cr, 0.62, 0.52, 0.64);
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
    }
    // Province borders, then Fujian's city borders closer in: thin, so that they read below the
    // country borders (drawn in all types; over satellite land they are light).
    struct Inner {
        Kind kind;
        double fromScale, width;
        double std[3], sat[4];
    } inner[] = {{Province, kProvinceScale, 0.9, {0.66, 0.56, 0.68}, {1, 1, 1, 0.55}},
                 {City, kCityScale, 0.6, {0.74, 0.68, 0.76}, {1, 1, 1, 0.4}}};
    // Both kinds use detail 0 at every zoom, even where land has switched to the fine rings. A
    // 320-point view spans a fifth of the world at scale 1600 and a fortieth at 12800, so at scale
    // 2000 province borders show and city borders do not.
    for (auto& in : inner) {
        if (scale < in.fromScale) continue;
        cairo_new_path(cr);
        basemapAddRings(cr, rings(in.kind, 0), size, c, scale, false);
        if (satellite) cairo_set_source_rgba(cr, in.sat[0], in.sat[1], in.sat[2], in.sat[3]);
        else cairo_set_source_rgb(cr, in.std[0], in.std[1], in.std[2]);
        cairo_set_line_width(cr, in.width);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}
