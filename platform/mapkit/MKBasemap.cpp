#include "MKBasemap.h"

#include "NSLog.h"
#include "NSPaths.h"

#include <cairo.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
struct Reader {
    const std::string& data;
    size_t at = 0;
    bool ok = true;
    template <class T> T get() {
        T v{};
        if (at + sizeof(T) > data.size()) {
            ok = false;
            return v;
        }
        std::memcpy(&v, data.data() + at, sizeof(T)); // the file is little-endian, as this machine
        at += sizeof(T);
        return v;
    }
};
} // namespace

bool MKBasemap::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || data.compare(0, 4, "QYBM") != 0) return false;
    Reader r{data, 4};
    if (r.get<uint32_t>() != 1) return false;
    uint32_t layers = r.get<uint32_t>();
    std::vector<Ring> rings[2][3];
    for (uint32_t l = 0; l < layers && r.ok; ++l) {
        uint8_t kind = r.get<uint8_t>(), detail = r.get<uint8_t>();
        uint32_t count = r.get<uint32_t>();
        if (kind > 2 || detail > 1) return false;
        auto& out = rings[detail][kind];
        for (uint32_t i = 0; i < count && r.ok; ++i) {
            Ring ring;
            ring.minX = r.get<float>(), ring.minY = r.get<float>();
            ring.maxX = r.get<float>(), ring.maxY = r.get<float>();
            uint32_t n = r.get<uint32_t>();
            if (!r.ok || n > (data.size() - r.at) / 8) return false;
            ring.xy.resize(size_t(n) * 2);
            std::memcpy(ring.xy.data(), data.data() + r.at, size_t(n) * 8);
            r.at += size_t(n) * 8;
            out.push_back(std::move(ring));
        }
    }
    if (!r.ok) return false;
    for (int d = 0; d < 2; ++d)
        for (int k = 0; k < 3; ++k) m_rings[d][k] = std::move(rings[d][k]);
    return true;
}

const MKBasemap& MKBasemap::shared() {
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
void addRings(cairo_t* cr, const std::vector<MKBasemap::Ring>& rings, CGSize size, MKMapPoint c, double scale,
              bool close) {
    double halfW = size.width / 2 / scale, halfH = size.height / 2 / scale;
    double left = c.x - halfW, right = c.x + halfW, top = c.y - halfH, bottom = c.y + halfH;
    const double margin = 2 / scale;
    for (long k = long(std::floor(left)); k <= long(std::floor(right)); ++k) {
        double ox = size.width / 2 + (k - c.x) * scale, oy = size.height / 2 - c.y * scale;
        double l = left - k, r = right - k;
        for (auto& ring : rings) {
            if (ring.maxX < l - margin || ring.minX > r + margin || ring.maxY < top - margin || ring.minY > bottom + margin)
                continue;
            size_t n = ring.xy.size() / 2;
            const float* p = ring.xy.data();
            double lx = ox + p[0] * scale, ly = oy + p[1] * scale;
            cairo_move_to(cr, lx, ly);
            for (size_t i = 1; i < n; ++i) {
                double x = ox + p[2 * i] * scale, y = oy + p[2 * i + 1] * scale;
                // Points closer than half a point to the last drawn add nothing visible.
                if (i + 1 < n && std::fabs(x - lx) < 0.5 && std::fabs(y - ly) < 0.5) continue;
                cairo_line_to(cr, x, y);
                lx = x, ly = y;
            }
            if (close) cairo_close_path(cr);
        }
    }
}
} // namespace

void MKBasemap::draw(CGContext* ctx, CGSize size, MKMapPoint c, double scale, MKMapType type) const {
    cairo_t* cr = ctx->cairo();
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_clip(cr);
    auto sea = seaColor(type);
    ctx->setFillColorWithColor(sea);
    ctx->fillRect(CGRectMake(0, 0, size.width, size.height));
    int detail = size.width / scale > 1.0 / 6 ? 0 : 1;
    bool satellite = type != MKMapTypeStandard;

    cairo_new_path(cr);
    addRings(cr, rings(Land, detail), size, c, scale, true);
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
        cairo_pattern_destroy(pat);
    } else {
        cairo_set_source_rgb(cr, 0.953, 0.941, 0.910);
        cairo_fill(cr);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    if (type != MKMapTypeSatellite) {
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_new_path(cr);
        addRings(cr, rings(Coast, detail), size, c, scale, false);
        if (type == MKMapTypeHybrid) cairo_set_source_rgba(cr, 0.92, 0.90, 0.75, 0.9);
        else cairo_set_source_rgb(cr, 0.45, 0.62, 0.78);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_new_path(cr);
        addRings(cr, rings(Border, detail), size, c, scale, false);
        if (type == MKMapTypeHybrid) cairo_set_source_rgba(cr, 0.98, 0.82, 0.35, 0.9);
        else cairo_set_source_rgb(cr, 0.62, 0.52, 0.64);
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}
