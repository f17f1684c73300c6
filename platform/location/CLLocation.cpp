/*
 * Checks coordinates, measures the distance between two of them on a spherical Earth, and builds
 * and prints location values.
 */
#include "CLLocation.h"

#include <cmath>
#include <cstdio>

bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D c) {
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::fabs(c.latitude) <= 90 &&
           std::fabs(c.longitude) <= 180;
}

// Haversine formula, in metres: one degree of latitude gives about 111195. Crossing the 180th
// meridian needs no special case, as the squared sine makes 179 to -179 count as 2 degrees, not
// 358.
CLLocationDistance CLLocationDistanceBetween(CLLocationCoordinate2D a, CLLocationCoordinate2D b) {
    constexpr double kEarthRadius = 6371000.0, kRad = M_PI / 180.0;
    double dLat = (b.latitude - a.latitude) * kRad, dLon = (b.longitude - a.longitude) * kRad;
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can lift h just above 1 for opposite points, where asin would return NaN.
    return 2 * kEarthRadius * std::asin(std::sqrt(std::min(1.0, h)));
}

CLLocation::CLLocation(CLLocationDegrees latitude, CLLocationDegrees longitude)
    : m_coordinate{latitude, longitude}, m_timestamp(NSDate::date()) {}

CLLocation::CLLocation(CLLocationCoordinate2D coordinate, CLLocationDistance altitude, CLLocationAccuracy h,
                       CLLocationAccuracy v, const NSDate& timestamp)
    : m_coordinate(coordinate), m_altitude(altitude), m_hAccuracy(h), m_vAccuracy(v), m_timestamp(timestamp) {}

std::string CLLocation::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<%+.6f,%+.6f> +/- %.2fm", m_coordinate.latitude, m_coordinate.longitude, m_hAccuracy);
    return buf;
}
