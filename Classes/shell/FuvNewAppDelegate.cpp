/*
 * Brings the client up and passes the system's events on to the rest of it. Launch applies the
 * picture limits, builds the window and root screen, lays the message overlay over them and
 * settles gServiceUrl, either from the stored url_type or from the override. Each activation
 * registers for push, and the answer ends up as a token in the shared settings, announced by a
 * notice. Local notifications and life-cycle changes are turned into notices that other screens
 * can observe. The location part stands apart and ends in the log.
 */
#include "FuvNewAppDelegate.h"

#include "Globals.h"
#include "ImageLoader.h"
#include "LocalNotificationCenter.h"
#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "NSPaths.h"
#include "NSString.h"
#include "NSUserDefaults.h"
#include "RootViewController.h"
#include "ServiceHosts.h"
#include "ShareFun.h"
#include "SystemPanels.h"
#include "UINavigationController.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "setting.h"

namespace {
// Empty means no override. Launch reads it once when it sets gServiceUrl, so it has to be given
// before that.
std::string gServiceUrlOverride;
constexpr int kRemoteNotificationTypes = 7; // badge | sound | alert
constexpr int kNoPushServiceError = 3010;   // the simulator's "no push here"
} // namespace

FuvNewAppDelegate::FuvNewAppDelegate() = default;

// Builds what is missing and nothing more: a window or navigation controller set beforehand is
// kept, and a second call changes nothing.
void FuvNewAppDelegate::loadMainInterface() {
    if (!m_window) m_window = make<UIWindow>(UIScreen::mainScreen()->bounds());
    if (!m_navigationController)
        m_navigationController = UINavigationController::withRootViewController(make<RootViewController>());
}

void FuvNewAppDelegate::setServiceUrlOverride(const std::string& url) {
    gServiceUrlOverride = url;
    // The packaged addresses of the local service (plug-in pages, share stand-ins) follow it.
    ServiceHosts::setServiceUrlOverride(url);
}
std::string FuvNewAppDelegate::serviceUrlOverride() { return gServiceUrlOverride; }

// Checks run from the scheme inwards to the port, and the first that fails gives the reason. A
// null `why` is allowed.
bool FuvNewAppDelegate::isUsableServiceUrl(const std::string& url, std::string* why) {
    const auto refuse = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    std::string rest;
    if (hasPrefix(url, "http://")) rest = url.substr(7);
    else if (hasPrefix(url, "https://")) rest = url.substr(8);
    else return refuse("only http and https are spoken");
    // Read as unsigned bytes: as signed ones, the bytes of non-ASCII characters would be negative
    // and fall under the 0x20 test.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return refuse("it holds a blank or a control character");
    const std::string host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host[0] == ':' || host.find('@') != std::string::npos) return refuse("it names no host");
    // A host ending in ']' is a bracketed IPv6 address without a port, and its last colon belongs
    // to the address. "[::1]" skips this check, while "[::1]:8080" gives the port "8080".
    if (const auto colon = host.rfind(':'); colon != std::string::npos && host.back() != ']') {
        const std::string port = host.substr(colon + 1);
        // The order matters: std::stoi throws on text without digits and on overflow, so it runs
        // after the digit and length tests. "99999" passes those and is then refused as above
        // 65535.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(port) == 0 || std::stoi(port) > 65535)
            return refuse("its port is not a number from 1 to 65535");
    }
    return true;
}

// The message is overwritten even when there is none, so the caller's string never keeps an old
// text.
std::string FuvNewAppDelegate::serviceUrlForUrlType(long long urlType, std::string* message) {
    std::string text;
    if (urlType == 1) text = "开发地址，请注意！";
    else if (urlType == 2) text = "测试地址，请注意！";
    if (message) *message = text;
    return ServiceHosts::serviceUrlForUrlType(urlType);
}

bool FuvNewAppDelegate::application_didFinishLaunchingWithOptions(UIApplication* application, const Json& options) {
    // Real panels for ShareFun's alerts, messages, share sheet and SMS composer, unless
    // something (a test) has put its own in place.
    installSystemPanels();
    // Writes cut short by a crash leave their temporary files behind; only ours, only here.
    for (const std::string& dir : {NSDocumentsDirectory(), NSDocumentsDirectory() + "/yy_ios", NSLibraryDirectory(),
                                   NSPreferencesDirectory(), NSCachesDirectory() + "/images", NSTemporaryDirectory()})
        if (const int removed = removeInterruptedWrites(dir)) NSLog("removed %d unfinished file(s) in %s", removed, dir.c_str());
    // The limits are in place before the interface is built, so they already hold for the first
    // screen's pictures.
    UIImage::setMaximumPixelCount(ServiceHosts::integerForKey("MaxPicturePixels", 4096LL * 4096LL, 1, 1LL << 28));
    UIImage::setNamedCacheBudget(static_cast<std::size_t>(
        ServiceHosts::integerForKey("PictureCacheBytes", UIImage::kDefaultNamedCacheBytes, 0, 1LL << 32)));
    ImageLoader::shared()->setMemoryBudget(static_cast<std::size_t>(
        ServiceHosts::integerForKey("LoadedPictureCacheBytes", ImageLoader::kDefaultMemoryBytes, 0, 1LL << 32)));
    // Must come before the lines below, which use the window and the navigation controller.
    loadMainInterface();

    application->setStatusBarHidden(false);
    // A launch from a local notification sets the same flag as one that arrives while running, but
    // posts no "autoSpeak" notice.
    if (options.is_object() && options.contains(UIApplicationLaunchOptionsLocalNotificationKey)) gAutoSpeakFlag = true;
    gFirstSpeechFlag = true;

    m_window->setRootViewController(m_navigationController);
    m_window->makeKeyAndVisible();

    gStatusHud = make<MessageOverlay>(selfRef<MessageOverlayDelegate>());
    gStatusHud->view()->setFrame(m_window->bounds());
    // Added once the root screen is in the window, so that the overlay lies above it.
    m_window->addSubview(gStatusHud->view());

    std::string message;
    gServiceUrl = serviceUrlForUrlType(NSUserDefaults::standardUserDefaults()->integerForKey("url_type"), &message);
    // The override wins over url_type, and its message goes too, since it speaks of the address
    // that was not used.
    if (!gServiceUrlOverride.empty()) {
        gServiceUrl = gServiceUrlOverride;
        message.clear();
    }
    if (!message.empty()) ShareFun::showError(message);
    return true;
}

// Runs on each return to the foreground, not just at launch, so registration is repeated; the
// empty argument is not read.
void FuvNewAppDelegate::applicationDidBecomeActive(UIApplication*) { confirmationWasHidden(Json()); }

void FuvNewAppDelegate::confirmationWasHidden(const Json&) {
    PushCenter::shared()->registerForRemoteNotificationTypes(kRemoteNotificationTypes);
}

// The bytes 0x0A 0xF3 become "0af3", and 32 bytes become 64 characters. Reading them as unsigned
// keeps c >> 4 within 0 to 15, the range of the digit table.
std::string FuvNewAppDelegate::tokenText(const std::string& tokenBytes) {
    static const char* const digits = "0123456789abcdef";
    std::string text;
    text.reserve(tokenBytes.size() * 2);
    for (unsigned char c : tokenBytes) {
        text += digits[c >> 4];
        text += digits[c & 0x0f];
    }
    return text;
}

void FuvNewAppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(UIApplication*,
                                                                                     const std::string& token) {
    // Stored before the notice goes out, so an observer of "tokenDone" can read it at once.
    // LogoVC's loading thread waits for this same setting.
    setting::sharedSetting()->setDevToken(tokenText(token));
    NSLog("istokenDone!");
    NSNotificationCenter::defaultCenter()->postNotificationName("tokenDone");
}

void FuvNewAppDelegate::application_didFailToRegisterForRemoteNotificationsWithError(UIApplication*, int code,
                                                                                    const std::string& message) {
    NSLog("Error in registration. Error: %s (%d)", message.c_str(), code);
    // Here a fixed text takes the token's place, so the setting is no longer empty. After other
    // errors the token stays as it was, and a wait for it can run to its limit.
    if (code == kNoPushServiceError) setting::sharedSetting()->setDevToken("999");
}

void FuvNewAppDelegate::application_didReceiveRemoteNotification(UIApplication* application, const Json& payload) {
    // The payload itself is not logged: it may carry what the user should see alone.
    NSLog("remote notification received");
    // The payload has two levels: alert, sound and badge sit inside "aps", title and content
    // beside it. An "aps" that is missing or no object is read as an empty one.
    const Json* aps = jsonMember(payload, "aps");
    const Json apsObject = aps && aps->is_object() ? *aps : Json::object();
    NSLog("alert: %s sound: %s badge: %s", jsonString(apsObject, "alert").c_str(),
          jsonString(apsObject, "sound").c_str(), jsonString(apsObject, "badge").c_str());
    // Set for each push, not just for one that carries a badge.
    application->setApplicationIconBadgeNumber(intValue(jsonString(apsObject, "badge")));
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle(jsonString(payload, "title"),
                                                                     jsonString(payload, "content"), "确认", "");
}

void FuvNewAppDelegate::application_didReceiveLocalNotification(UIApplication*, const Json& notification) {
    if (notification.is_null()) return;
    // Set before the notice, so that its observers find the flag already up.
    gAutoSpeakFlag = true;
    NSNotificationCenter::defaultCenter()->postNotificationName("autoSpeak");
}

void FuvNewAppDelegate::applicationDidEnterBackground(UIApplication*) {
    NSNotificationCenter::defaultCenter()->postNotificationName("applicationDidEnterBackground");
}

void FuvNewAppDelegate::applicationWillEnterForeground(UIApplication*) {
    // Passes the delegate along as the notice's object, which the background notice does not.
    NSNotificationCenter::defaultCenter()->postNotificationName("applicationWillEnterForeground", selfRef());
}

void FuvNewAppDelegate::userDidTapHud(MessageOverlay* hud) {
    if (hud) hud->hide();
}

void FuvNewAppDelegate::startLocation() {
    // Stops when location is switched off or denied; a user who has not been asked yet passes this
    // test.
    if (!CLLocationManager::locationServicesEnabled() ||
        CLLocationManager::authorizationStatus() == kCLAuthorizationStatusDenied) {
        NSLog("您关闭了的定位功能，将无法收到位置信息，建议您到系统设置打开定位功能!");
        return;
    }
    m_locationManager = make<CLLocationManager>();
    m_locationManager->setDesiredAccuracy(kCLLocationAccuracyBest);
    // In metres: after the first fix, a new one is due once the device has moved a kilometre.
    m_locationManager->setDistanceFilter(1000);
    m_locationManager->setDelegate(selfRef<FuvNewAppDelegate>());
    m_locationManager->startUpdatingLocation();
}

void FuvNewAppDelegate::locationManager_didUpdateToLocation_fromLocation(CLLocationManager*,
                                                                         const Ref<CLLocation>& newLocation,
                                                                         const Ref<CLLocation>&) {
    if (!newLocation) return;
    const CLLocationCoordinate2D c = newLocation->coordinate();
    NSLog("location: a fix arrived"); // no coordinates in logs
    // A newer fix replaces a lookup still under way, so one geocoder at a time reports here.
    if (m_geocoder) m_geocoder->cancel();
    m_geocoder = make<MKReverseGeocoder>(c);
    m_geocoder->setDelegate(selfRef<FuvNewAppDelegate>());
    m_geocoder->start();
}

void FuvNewAppDelegate::reverseGeocoder_didFindPlacemark(MKReverseGeocoder*, const Ref<MKPlacemark>& placemark) {
    NSLog("placemark: %s", placemark ? "found" : "none");
}

void FuvNewAppDelegate::reverseGeocoder_didFailWithError(MKReverseGeocoder*, const NSError& error) {
    NSLog("reverse geocoder failed: %s (%d)", error.domain.c_str(), error.code);
}
