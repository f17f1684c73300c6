#pragma once
// The packaged basemap (resources/basemap.bin, made by tools/basemap): land, coastlines and
// country borders of Natural Earth at two levels of detail, China's province borders, Fujian's
// city borders and the place names of the city list, already projected to Web Mercator, drawn
// as the map's three types.
#include "CGContext.h"
#include "MKGeometry.h"

#include <string>
#include <vector>

enum MKMapType { MKMapTypeStandard = 0, MKMapTypeSatellite = 1, MKMapTypeHybrid = 2 };

class MKBasemap {
public:
    enum Kind { Land = 0, Coast = 1, Border = 2, Province = 3, City = 4 };
    static constexpr int kKinds = 5;
    struct Ring {
        float minX, minY, maxX, maxY;
        std::vector<float> xy; // x0, y0, x1, y1, ... (two points or more)
    };
    // Place names by rank: province names at their centres, provincial capitals, prefecture
    // cities, counties, seas.
    enum Rank { ProvinceName = 0, Capital = 1, Prefecture = 2, County = 3, Sea = 4 };
    struct Label {
        Rank rank;
        MKMapPoint point;
        std::string name;
    };

    // The packaged basemap, read once (empty when the file is missing or damaged).
    static const MKBasemap& shared();
    // Reads a basemap file; false (with a log line, and nothing kept) when it is not one or is
    // damaged anywhere: counts beyond the file, rings of fewer than two points, coordinates not
    // finite or off the map, names that are not text, bytes left over.
    bool load(const std::string& path);
    bool empty() const { return m_rings[0][0].empty() && m_rings[1][0].empty(); }
    const std::vector<Ring>& rings(Kind kind, int detail) const { return m_rings[detail][kind]; }
    const std::vector<Label>& labels() const { return m_labels; }

    // Draws the basemap for a view of `size` points whose centre shows map point `centre` at
    // `scale` points per map unit (the world is `scale` points wide). Rings outside the view
    // are skipped; the coarse detail serves views wider than a sixth of the world. Province
    // borders show from about a fifth of the world across, city borders from about a fortieth.
    void draw(CGContext* ctx, CGSize size, MKMapPoint centre, double scale, MKMapType type) const;

    // The fill colours of sea and land a map type shows (land of the satellite types is shaded).
    static Ref<UIColor> seaColor(MKMapType type);

private:
    bool parse(const std::string& data, std::string& why);
    std::vector<Ring> m_rings[2][kKinds];
    std::vector<Label> m_labels;
};
