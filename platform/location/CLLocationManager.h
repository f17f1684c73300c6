#pragma once
// The device's position. A started manager reports fixes (and failures) to its delegate on
// the main run loop: the first a moment after starting, then one whenever the device's
// position moves by more than the distance filter.
//
// There is no positioning hardware here: the device's position is a setting of the front end
// (--location lat,lon, default a fixed point) or of tests, and tests can switch location
// services off, deny the authorisation, make attempts fail or hand over any fix.
#include "CLLocation.h"
#include "NSURLRequest.h" // NSError

#include <optional>

enum CLAuthorizationStatus {
    kCLAuthorizationStatusNotDetermined = 0,
    kCLAuthorizationStatusRestricted = 1,
    kCLAuthorizationStatusDenied = 2,
    kCLAuthorizationStatusAuthorized = 3,
};

extern const char* const kCLErrorDomain;
enum CLError { kCLErrorLocationUnknown = 0, kCLErrorDenied = 1, kCLErrorNetwork = 2 };

extern const CLLocationAccuracy kCLLocationAccuracyBestForNavigation;
extern const CLLocationAccuracy kCLLocationAccuracyBest;
extern const CLLocationAccuracy kCLLocationAccuracyNearestTenMeters;
extern const CLLocationAccuracy kCLLocationAccuracyHundredMeters;
extern const CLLocationAccuracy kCLLocationAccuracyKilometer;
extern const CLLocationAccuracy kCLLocationAccuracyThreeKilometers;
extern const CLLocationDistance kCLDistanceFilterNone;

class CLLocationManager;

class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;
    // oldLocation is null for the first fix of an attempt.
    virtual void locationManager_didUpdateToLocation_fromLocation(CLLocationManager*, const Ref<CLLocation>& newLocation,
                                                                  const Ref<CLLocation>& oldLocation) {}
    virtual void locationManager_didFailWithError(CLLocationManager*, const NSError& error) {}
    virtual void locationManager_didChangeAuthorizationStatus(CLLocationManager*, CLAuthorizationStatus status) {}
};

class CLLocationManager : public NSObject {
public:
    CLLocationManager() = default;
    ~CLLocationManager() override;

    static bool locationServicesEnabled();
    static CLAuthorizationStatus authorizationStatus();

    Ref<CLLocationManagerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<CLLocationManagerDelegate>& d) { m_delegate = d; }
    CLLocationAccuracy desiredAccuracy() const { return m_accuracy; }
    void setDesiredAccuracy(CLLocationAccuracy a) { m_accuracy = a; }
    CLLocationDistance distanceFilter() const { return m_filter; }
    void setDistanceFilter(CLLocationDistance d) { m_filter = d; }
    // The last fix reported (null before the first).
    Ref<CLLocation> location() const { return m_last; }

    // With services off or the authorisation denied or restricted, the delegate hears a failure
    // (kCLErrorDenied) instead of fixes. An undetermined authorisation is granted on start.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return m_updating; }

    // The device simulation (front ends and tests). -----------------------------------------
    // The device's position; a move reaches every running manager (through its filter).
    static void setDevicePosition(CLLocationCoordinate2D c);
    static CLLocationCoordinate2D devicePosition();
    static void setLocationServicesEnabled(bool enabled);
    static void setAuthorizationStatus(CLAuthorizationStatus status);
    // Every attempt from now on fails with this error instead of finding a fix (nullopt: fixes).
    static void setFailure(const std::optional<NSError>& error);
    // Seconds between starting and the first fix or failure (default 0.5).
    static void setFixDelay(double seconds);
    // Hands a fix (any position and time stamp) to every running manager, through its filter.
    static void deliverFix(const Ref<CLLocation>& location);
    // Puts the defaults back: services on, authorised, the default position, no failure.
    static void resetForTests();
    // The default position (Fuzhou).
    static constexpr CLLocationCoordinate2D kDefaultPosition{26.0745, 119.2965};

private:
    void report(const Ref<CLLocation>& loc);
    void fail(const NSError& e);
    Weak<CLLocationManagerDelegate> m_delegate;
    CLLocationAccuracy m_accuracy = -1; // best
    CLLocationDistance m_filter = -1;   // none
    Ref<CLLocation> m_last;
    bool m_updating = false;
    unsigned long long m_attempt = 0;
};
