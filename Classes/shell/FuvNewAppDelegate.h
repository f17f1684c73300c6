#pragma once
// The application delegate: launch (service address, message overlay, window and the root
// screen), the push token, remote and local notifications, and the life-cycle notices.
#include "CLLocationManager.h"
#include "MKReverseGeocoder.h"
#include "NSObject.h"
#include "ProgressOverlay.h"
#include "UIApplication.h"

#include <string>

class UIWindow;
class UINavigationController;
class RootViewController;

class FuvNewAppDelegate : public NSObject,
                          public UIApplicationDelegate,
                          public MessageOverlayDelegate,
                          public CLLocationManagerDelegate,
                          public MKReverseGeocoderDelegate {
public:
    FuvNewAppDelegate();

    // The main interface: the window, the navigation controller and the root screen at its
    // root. Called by launch when nothing has built them yet.
    void loadMainInterface();

    bool application_didFinishLaunchingWithOptions(UIApplication* application, const Json& options) override;
    void applicationDidBecomeActive(UIApplication* application) override;
    void applicationDidEnterBackground(UIApplication* application) override;
    void applicationWillEnterForeground(UIApplication* application) override;
    void application_didRegisterForRemoteNotificationsWithDeviceToken(UIApplication* application,
                                                                      const std::string& token) override;
    void application_didFailToRegisterForRemoteNotificationsWithError(UIApplication* application, int code,
                                                                     const std::string& message) override;
    void application_didReceiveRemoteNotification(UIApplication* application, const Json& payload) override;
    void application_didReceiveLocalNotification(UIApplication* application, const Json& notification) override;

    // Registers for remote notifications (badge, sound and alert: the mask 7).
    void confirmationWasHidden(const Json& notification);
    void userDidTapHud(MessageOverlay* hud) override;
    // A position lookup that nothing in the client starts (the city picker locates on its own):
    // fixes and their places are only logged.
    void startLocation();
    void locationManager_didUpdateToLocation_fromLocation(CLLocationManager* manager, const Ref<CLLocation>& newLocation,
                                                          const Ref<CLLocation>& oldLocation) override;
    void reverseGeocoder_didFindPlacemark(MKReverseGeocoder* geocoder, const Ref<MKPlacemark>& placemark) override;
    void reverseGeocoder_didFailWithError(MKReverseGeocoder* geocoder, const NSError& error) override;

    Ref<UIWindow> window() const override { return m_window; }
    void setWindow(const Ref<UIWindow>& w) { m_window = w; }
    const Ref<UINavigationController>& navigationController() const { return m_navigationController; }
    void setNavigationController(const Ref<UINavigationController>& n) { m_navigationController = n; }

    // The token's bytes as text: two lower-case hexadecimal digits per byte, no separators.
    static std::string tokenText(const std::string& tokenBytes);
    // The service address and the overlay message ("" for none) of a url_type value.
    static std::string serviceUrlForUrlType(long long urlType, std::string* message);
    // An address given on the command line: it replaces the service url_type would choose,
    // without a message. "" goes back to url_type.
    static void setServiceUrlOverride(const std::string& url);
    static std::string serviceUrlOverride();
    // Whether a text is an http or https address with a host and nothing that could not be
    // sent as it stands; `why` says what is wrong.
    static bool isUsableServiceUrl(const std::string& url, std::string* why);

    std::string description() const override { return "<FuvNewAppDelegate>"; }

private:
    Ref<UIWindow> m_window;
    Ref<UINavigationController> m_navigationController;
    Ref<CLLocationManager> m_locationManager;
    Ref<MKReverseGeocoder> m_geocoder;
};
