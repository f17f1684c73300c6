#pragma once
// Map geometry: regions and spans in degrees, and the Web Mercator projection the map draws
// in. Map points run 0..1 from 180°W to 180°E (x) and from 85.0511°N to 85.0511°S (y).
#include "CGGeometry.h"
#include "CLLocation.h"

struct MKCoordinateSpan {
    CLLocationDegrees latitudeDelta = 0;
    CLLocationDegrees longitudeDelta = 0;
};
struct MKCoordinateRegion {
    CLLocationCoordinate2D center;
    MKCoordinateSpan span;
};
inline MKCoordinateSpan MKCoordinateSpanMake(CLLocationDegrees lat, CLLocationDegrees lon) { return {lat, lon}; }
inline MKCoordinateRegion MKCoordinateRegionMake(CLLocationCoordinate2D c, MKCoordinateSpan s) { return {c, s}; }
// A region around a centre with spans given in metres north-south and east-west.
MKCoordinateRegion MKCoordinateRegionMakeWithDistance(CLLocationCoordinate2D c, CLLocationDistance latMetres,
                                                      CLLocationDistance lonMetres);

// A point and a rectangle of the projected world (0..1 each way).
struct MKMapPoint {
    double x = 0, y = 0;
};
struct MKMapRect {
    MKMapPoint origin;
    double width = 0, height = 0;
};
inline MKMapRect MKMapRectMake(double x, double y, double w, double h) { return {{x, y}, w, h}; }
bool MKMapRectIntersectsRect(const MKMapRect& a, const MKMapRect& b);
MKMapRect MKMapRectUnion(const MKMapRect& a, const MKMapRect& b);

// The northmost and southmost latitudes the projection shows.
constexpr double kMKMaxLatitude = 85.05112877980659;
constexpr double kMKEarthRadius = 6378137.0; // metres at the equator

// Latitude is clamped to ±kMKMaxLatitude; longitude may lie outside ±180 (x then leaves 0..1).
MKMapPoint MKMapPointForCoordinate(CLLocationCoordinate2D c);
// Longitude folded into -180..180.
CLLocationCoordinate2D MKCoordinateForMapPoint(MKMapPoint p);
// Map points per metre at a latitude.
double MKMapPointsPerMeterAtLatitude(CLLocationDegrees latitude);
