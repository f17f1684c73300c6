#pragma once
// The packaged basemap (resources/basemap.bin, made by tools/basemap): land, coastlines and
// country borders of Natural Earth at two levels of detail, already projected to Web Mercator,
// drawn as the map's three types.
#include "CGContext.h"
#include "MKGeometry.h"

#include <string>
#include <vector>

enum MKMapType { MKMapTypeStandard = 0, MKMapTypeSatellite = 1, MKMapTypeHybrid = 2 };

class MKBasemap {
public:
    enum Kind { Land = 0, Coast = 1, Border = 2 };
    struct Ring {
        float minX, minY, maxX, maxY;
        std::vector<float> xy; // x0, y0, x1, y1, ...
    };

    // The packaged basemap, read once (empty when the file is missing or damaged).
    static const MKBasemap& shared();
    // Reads a basemap file; false (and nothing kept) when it is not one.
    bool load(const std::string& path);
    bool empty() const { return m_rings[0][0].empty() && m_rings[1][0].empty(); }
    const std::vector<Ring>& rings(Kind kind, int detail) const { return m_rings[detail][kind]; }

    // Draws the basemap for a view of `size` points whose centre shows map point `centre` at
    // `scale` points per map unit (the world is `scale` points wide). Rings outside the view
    // are skipped; the coarse detail serves views wider than a sixth of the world.
    void draw(CGContext* ctx, CGSize size, MKMapPoint centre, double scale, MKMapType type) const;

    // The fill colours of sea and land a map type shows (land of the satellite types is shaded).
    static Ref<UIColor> seaColor(MKMapType type);

private:
    std::vector<Ring> m_rings[2][3];
};
