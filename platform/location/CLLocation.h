#pragma once
// A position on the earth: coordinate, accuracy and the time it was measured.
#include "NSDate.h"
#include "NSObject.h"

using CLLocationDegrees = double;
using CLLocationDistance = double;  // metres
using CLLocationAccuracy = double;  // metres; negative: unknown

struct CLLocationCoordinate2D {
    CLLocationDegrees latitude = 0;
    CLLocationDegrees longitude = 0;
};
inline CLLocationCoordinate2D CLLocationCoordinate2DMake(CLLocationDegrees lat, CLLocationDegrees lon) {
    return {lat, lon};
}
// Latitude within ±90 and longitude within ±180 (and both finite).
bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D c);
// Great-circle distance in metres.
CLLocationDistance CLLocationDistanceBetween(CLLocationCoordinate2D a, CLLocationCoordinate2D b);

class CLLocation : public NSObject {
public:
    // Measured now (the run loop's clock).
    CLLocation(CLLocationDegrees latitude, CLLocationDegrees longitude);
    CLLocation(CLLocationCoordinate2D coordinate, CLLocationDistance altitude, CLLocationAccuracy horizontalAccuracy,
               CLLocationAccuracy verticalAccuracy, const NSDate& timestamp);

    CLLocationCoordinate2D coordinate() const { return m_coordinate; }
    CLLocationDistance altitude() const { return m_altitude; }
    CLLocationAccuracy horizontalAccuracy() const { return m_hAccuracy; }
    CLLocationAccuracy verticalAccuracy() const { return m_vAccuracy; }
    const NSDate& timestamp() const { return m_timestamp; }
    CLLocationDistance distanceFromLocation(const CLLocation& other) const {
        return CLLocationDistanceBetween(m_coordinate, other.m_coordinate);
    }
    std::string description() const override;

private:
    CLLocationCoordinate2D m_coordinate;
    CLLocationDistance m_altitude = 0;
    CLLocationAccuracy m_hAccuracy = 0, m_vAccuracy = -1;
    NSDate m_timestamp;
};
