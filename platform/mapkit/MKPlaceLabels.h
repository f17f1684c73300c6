#pragma once
// The map's place names: the basemap's labels a zoom shows (provincial capitals and province
// names far out, then prefecture cities, then counties; seas between), placed greedily in
// that order so that none overlaps another or the annotations, and drawn in the system font with
// a halo that keeps them legible over land, borders and the satellite shading.
#include "MKBasemap.h"

#include <functional>
#include <map>
#include <vector>

class MKPlaceLabels {
public:
    struct Placed {
        const MKBasemap::Label* label;
        CGRect frame; // in view points, the halo included
    };
    // The labels shown for a view of `size` at `scale` points per map unit; `toView` places a map
    // point in the view and `taken` holds the frames labels must keep clear of.
    static std::vector<Placed> place(const MKBasemap& map, CGSize size, double scale,
                                     const std::function<CGPoint(MKMapPoint)>& toView, const std::vector<CGRect>& taken);
    static void draw(CGContext* ctx, const std::vector<Placed>& labels, MKMapType type);
    // Whether a rank shows at `scale` (points per map unit).
    static bool shows(MKBasemap::Rank rank, double scale);
    static void clearCache();
};
