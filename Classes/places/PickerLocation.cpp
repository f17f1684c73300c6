/*
 * Runs one location attempt from the permission check to a finished section title. start() creates
 * a location manager, its first recent fix starts a reverse geocoder, and the placemark found
 * becomes the title handed to the callback. hasLocated is the gate between the two stages: start()
 * clears it, and the first accepted fix or location error sets it, so later manager callbacks
 * return at once. The overlay goes up in start() and comes down on a location failure or on either
 * geocoder answer. m_automatic decides whether a location failure is shown or just stored.
 */
#include "PickerLocation.h"

#include "NSLog.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "ShareFun.h"
#include "UIScreen.h"

#include <cmath>

namespace {
const char* const kAppTitle = "晴屿";

bool isTallScreen() {
    auto mode = UIScreen::mainScreen()->currentMode();
    return mode && mode->size().width == 640 && mode->size().height == 1136;
}

void notice(const std::string& message) {
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle(kAppTitle, message, "确定", "");
}
} // namespace

const char* const PickerLocation::kLocatedSuffix = "(当前定位城市)";

PickerLocation::PickerLocation(const Weak<UIView>& overlayView, std::function<void(const std::string&)> located)
    : m_view(overlayView), m_located(std::move(located)) {}

PickerLocation::~PickerLocation() { stop(); }

// Also runs from the destructor, so it must not call selfRef(): no new strong reference can be
// made by then. The overlay and hasLocated are left as they are.
void PickerLocation::stop() {
    if (m_geocoder) m_geocoder->cancel();
    m_geocoder.reset();
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
}

void PickerLocation::hideOverlay() {
    if (auto v = m_view.lock()) ProgressOverlay::hideHUDForView_animated(v, false);
}

void PickerLocation::start(bool automatic) {
    auto self = selfRef<PickerLocation>();
    m_automatic = automatic;
    if (CLLocationManager::locationServicesEnabled() &&
        CLLocationManager::authorizationStatus() != kCLAuthorizationStatusDenied) {
        // Opens the gate for the new manager's callbacks; stop() then silences the old manager
        // before its reference is replaced.
        hasLocated = false;
        stop();
        m_locationManager = make<CLLocationManager>();
        m_locationManager->setDelegate(self);
        m_locationManager->setDesiredAccuracy(kCLLocationAccuracyBest);
        m_locationManager->setDistanceFilter(1000);
        m_locationManager->startUpdatingLocation();
        if (automatic) NSLog("第一次定位");
        if (auto v = m_view.lock()) ProgressOverlay::showHUDAddedTo_animated(v, false);
        return;
    }
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
    std::string message = isTallScreen() ? "您的定位服务未启用，如需开启，请设置手机中“设置->隐私->定位服务”"
                                         : "您的定位服务未启用，如需开启，请设置手机中“设置->定位服务”";
    // The button order matters to alertView_clickedButtonAtIndex: the automatic alert has "不再提示"
    // at index 0 and "确定" at 1, whereas the manual one has "确定" at 0.
    Ref<UIAlertView> alert = automatic ? make<UIAlertView>(kAppTitle, message, self, "不再提示",
                                                           std::vector<std::string>{"确定"})
                                       : make<UIAlertView>(kAppTitle, message, self, "确定");
    if (automatic) alert->setTag(kFirstRunAlertTag);
    alert->show();
}

void PickerLocation::alertView_clickedButtonAtIndex(UIAlertView* alert, long buttonIndex) {
    // The tag has to be tested too, since index 0 of the manual alert is the plain "确定" and must
    // not store the opt-out.
    if (alert && alert->tag() == kFirstRunAlertTag && buttonIndex == 0) {
        NSLog("不再提示自动定位");
        NSUserDefaults::standardUserDefaults()->setObject_forKey("1", "localcity");
    }
}

void PickerLocation::locationManager_didUpdateToLocation_fromLocation(CLLocationManager*,
                                                                      const Ref<CLLocation>& newLocation,
                                                                      const Ref<CLLocation>&) {
    if (hasLocated || !newLocation) return;
    // The interval is negative for a past fix, hence fabs: a fix taken 45 s ago gives -45 and is
    // skipped, and the manager keeps running for a fresher one.
    if (std::fabs(newLocation->timestamp().timeIntervalSinceNow()) > 30) return;
    auto self = selfRef<PickerLocation>();
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
    hasLocated = true;
    // The position itself stays out of the log.
    NSLog("定位成功！");
    if (m_geocoder) m_geocoder->cancel();
    m_geocoder = make<MKReverseGeocoder>(newLocation->coordinate());
    m_geocoder->setDelegate(self);
    m_geocoder->start();
}

void PickerLocation::locationManager_didFailWithError(CLLocationManager*, const NSError& error) {
    if (hasLocated) return;
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
    hasLocated = true;
    hideOverlay();
    if (m_automatic) {
        NSUserDefaults::standardUserDefaults()->setObject_forKey("0", "localcity");
        return;
    }
    NSLog("获取经纬度失败，失败原因：%s", error.localizedDescription().c_str());
    notice("操作失败,请检查网络连接！");
}

void PickerLocation::reverseGeocoder_didFindPlacemark(MKReverseGeocoder*, const Ref<MKPlacemark>& placemark) {
    // Holds this object until the method returns, in case the callback drops the owner's last
    // reference to it.
    auto keep = selfRef<PickerLocation>();
    m_geocoder.reset();
    hideOverlay();
    std::string locality = placemark ? placemark->locality() : std::string();
    if (locality.empty()) {
        // A place without a city name cannot be picked: reported like a failed lookup.
        NSLog("反向地理编码成功，无城市");
        notice("很抱歉，自动定位失败，请重试！");
        return;
    }
    NSLog("反向地理编码成功，城市： %s", locality.c_str());
    std::string name = locality;
    const std::string shi = "市";
    // A name ending in "市" loses it: "杭州市" gives "杭州" and the title "杭州 (当前定位城市)". A name without
    // that ending passes unchanged.
    if (name.size() >= shi.size() && name.compare(name.size() - shi.size(), shi.size(), shi) == 0)
        name = name.substr(0, name.find(shi));
    std::string title = name + " " + kLocatedSuffix;
    NSLog("%s", title.c_str());
    if (m_located) m_located(title);
}

void PickerLocation::reverseGeocoder_didFailWithError(MKReverseGeocoder*, const NSError& error) {
    auto keep = selfRef<PickerLocation>();
    m_geocoder.reset();
    hideOverlay();
    NSLog("反向地理编码失败，失败原因 : %s", error.localizedDescription().c_str());
    notice("很抱歉，自动定位失败，请重试！");
}
