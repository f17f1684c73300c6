#pragma once
// Reverse geocoding, offline: a coordinate becomes the place of the nearest city of the
// packaged place list the app names (AppIdentity::places). The answer or failure comes to the delegate on
// the main run loop a moment after start; cancel() stops it, and no answer follows. A
// running geocoder keeps itself alive until it answers or is cancelled.
#include "CLLocation.h"
#include "Json.h"
#include "NSURLRequest.h" // NSError
#include "RunLoop.h"

#include <optional>

// The place found: locality is the city, subLocality the county or district when the nearest
// list entry is one, administrativeArea the province.
class MKPlacemark : public NSObject {
public:
    MKPlacemark(CLLocationCoordinate2D c, const Json& address);
    CLLocationCoordinate2D coordinate() const { return m_coordinate; }
    // Keys: "City", "SubLocality", "State", "Country", "CountryCode", "Name".
    const Json& addressDictionary() const { return m_address; }
    std::string locality() const;
    std::string subLocality() const;
    std::string administrativeArea() const;
    std::string country() const;
    std::string countryCode() const;
    std::string name() const;
    std::string description() const override;

private:
    CLLocationCoordinate2D m_coordinate;
    Json m_address;
};

class MKReverseGeocoder;

class MKReverseGeocoderDelegate {
public:
    virtual ~MKReverseGeocoderDelegate() = default;
    virtual void reverseGeocoder_didFindPlacemark(MKReverseGeocoder*, const Ref<MKPlacemark>& placemark) {}
    virtual void reverseGeocoder_didFailWithError(MKReverseGeocoder*, const NSError& error) {}
};

extern const char* const MKErrorDomain;
enum MKErrorCode { MKErrorUnknown = 1, MKErrorServerFailure = 2, MKErrorLoadingThrottled = 3, MKErrorPlacemarkNotFound = 4 };

class MKReverseGeocoder : public NSObject {
public:
    // initWithCoordinate:
    explicit MKReverseGeocoder(CLLocationCoordinate2D c) : m_coordinate(c) {}
    ~MKReverseGeocoder() override;

    Ref<MKReverseGeocoderDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<MKReverseGeocoderDelegate>& d) { m_delegate = d; }
    CLLocationCoordinate2D coordinate() const { return m_coordinate; }
    void start();
    void cancel();
    bool isQuerying() const { return m_timer != 0; }
    // The last answer (null before one, or after a failure).
    Ref<MKPlacemark> placemark() const { return m_placemark; }

    // The lookup itself: the place of the nearest listed city within kMaxDistance, else null
    // (also for an invalid coordinate or a missing list).
    static Ref<MKPlacemark> placemarkForCoordinate(CLLocationCoordinate2D c);
    static constexpr double kMaxDistance = 300000; // metres

    // Tests: every lookup from now on fails with this error (nullopt: normal answers).
    static void setFailure(const std::optional<NSError>& error);
    // Seconds from start to the answer (default 0.3).
    static void setAnswerDelay(double seconds);
    static void resetForTests();

private:
    CLLocationCoordinate2D m_coordinate;
    Weak<MKReverseGeocoderDelegate> m_delegate;
    Ref<MKPlacemark> m_placemark;
    RunLoop::TimerId m_timer = 0;
};
