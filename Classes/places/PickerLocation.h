#pragma once
// The pickers' location handling: one attempt at a time locates the device under the
// progress overlay of the picker's view, takes the first fix no older than 30 s, turns it
// into a place name by reverse geocoding and hands the picker its section title
// ("<city> (当前定位城市)"). Location services off or denied give the refusal alert; failures
// are reported, except those of the automatic attempt made when a picker opens.
#include "CLLocationManager.h"
#include "MKReverseGeocoder.h"
#include "UIAlertView.h"

#include <functional>
#include <string>

class PickerLocation : public NSObject,
                       public CLLocationManagerDelegate,
                       public MKReverseGeocoderDelegate,
                       public UIAlertViewDelegate {
public:
    // The view the overlay covers, and who hears the located title (both held weakly by the
    // caller's choice of capture).
    PickerLocation(const Weak<UIView>& overlayView, std::function<void(const std::string& title)> located);
    ~PickerLocation() override;

    // automatic: the attempt a picker makes by itself; its refusal alert offers "不再提示"
    // (which stores "localcity" "1") and its location failure stores "localcity" "0" silently.
    void start(bool automatic);
    // Ends the attempt and any geocoding; no answer arrives afterwards.
    void stop();
    const Ref<CLLocationManager>& manager() const { return m_locationManager; }

    void locationManager_didUpdateToLocation_fromLocation(CLLocationManager* manager, const Ref<CLLocation>& newLocation,
                                                          const Ref<CLLocation>& oldLocation) override;
    void locationManager_didFailWithError(CLLocationManager* manager, const NSError& error) override;
    void reverseGeocoder_didFindPlacemark(MKReverseGeocoder* geocoder, const Ref<MKPlacemark>& placemark) override;
    void reverseGeocoder_didFailWithError(MKReverseGeocoder* geocoder, const NSError& error) override;
    void alertView_clickedButtonAtIndex(UIAlertView* alert, long buttonIndex) override;

    static constexpr int kFirstRunAlertTag = 10;
    static const char* const kLocatedSuffix;

private:
    void hideOverlay();
    Weak<UIView> m_view;
    std::function<void(const std::string&)> m_located;
    bool m_automatic = false;
    bool hasLocated = true;
    Ref<CLLocationManager> m_locationManager;
    Ref<MKReverseGeocoder> m_geocoder;
};
