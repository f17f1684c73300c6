/*
 * Converts between degrees and points of the projected world, and does the region and rectangle
 * sums that go with them.
 */
#include "MKGeometry.h"

#include <algorithm>
#include <cmath>

MKMapPoint MKMapPointForCoordinate(CLLocationCoordinate2D c) {
    // The logarithm grows without limit towards a pole; the clamp keeps y finite. Latitude 0,
    // longitude 0 gives (0.5, 0.5).
    double lat = std::clamp(c.latitude, -kMKMaxLatitude, kMKMaxLatitude) * M_PI / 180;
    return {(c.longitude + 180) / 360, (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / M_PI) / 2};
}

CLLocationCoordinate2D MKCoordinateForMapPoint(MKMapPoint p) {
    double lon = p.x * 360 - 180;
    lon = std::remainder(lon, 360.0);
    // std::remainder settles ties on the even multiple: x = 2 means 540 degrees, which folds to
    // -180 and becomes 180 here.
    if (lon == -180 && p.x > 0.5) lon = 180;
    double lat = std::atan(std::sinh(M_PI * (1 - 2 * p.y))) * 180 / M_PI;
    return {lat, lon};
}

double MKMapPointsPerMeterAtLatitude(CLLocationDegrees latitude) {
    return 1 / (2 * M_PI * kMKEarthRadius * std::cos(latitude * M_PI / 180));
}

MKCoordinateRegion MKCoordinateRegionMakeWithDistance(CLLocationCoordinate2D c, CLLocationDistance latMetres,
                                                      CLLocationDistance lonMetres) {
    double metresPerDegree = 2 * M_PI * kMKEarthRadius / 360;
    // The floor avoids dividing by zero at a pole. At 60 degrees the cosine is 0.5, so the same
    // metres span twice the longitude they do at the equator.
    double cosLat = std::max(1e-6, std::cos(c.latitude * M_PI / 180));
    return {c, {latMetres / metresPerDegree, lonMetres / (metresPerDegree * cosLat)}};
}

bool MKMapRectIntersectsRect(const MKMapRect& a, const MKMapRect& b) {
    // Rectangles that merely touch count as intersecting.
    return a.origin.x <= b.origin.x + b.width && b.origin.x <= a.origin.x + a.width &&
           a.origin.y <= b.origin.y + b.height && b.origin.y <= a.origin.y + a.height;
}

MKMapRect MKMapRectUnion(const MKMapRect& a, const MKMapRect& b) {
    double x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
    double x1 = std::max(a.origin.x + a.width, b.origin.x + b.width);
    double y1 = std::max(a.origin.y + a.height, b.origin.y + b.height);
    return {{x0, y0}, x1 - x0, y1 - y0};
}
