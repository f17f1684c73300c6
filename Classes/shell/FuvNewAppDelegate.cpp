#include "FuvNewAppDelegate.h"

#include "UINavigationController.h"
#include "UIWindow.h"

FuvNewAppDelegate::FuvNewAppDelegate() {}
void FuvNewAppDelegate::loadMainInterface() {}
bool FuvNewAppDelegate::application_didFinishLaunchingWithOptions(UIApplication*, const Json&) { return true; }
void FuvNewAppDelegate::applicationDidBecomeActive(UIApplication*) {}
void FuvNewAppDelegate::applicationDidEnterBackground(UIApplication*) {}
void FuvNewAppDelegate::applicationWillEnterForeground(UIApplication*) {}
void FuvNewAppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(UIApplication*, const std::string&) {}
void FuvNewAppDelegate::application_didFailToRegisterForRemoteNotificationsWithError(UIApplication*, int, const std::string&) {}
void FuvNewAppDelegate::application_didReceiveRemoteNotification(UIApplication*, const Json&) {}
void FuvNewAppDelegate::application_didReceiveLocalNotification(UIApplication*, const Json&) {}
void FuvNewAppDelegate::confirmationWasHidden(const Json&) {}
void FuvNewAppDelegate::userDidTapHud(MessageOverlay*) {}
void FuvNewAppDelegate::startLocation() {}
std::string FuvNewAppDelegate::tokenText(const std::string&) { return ""; }
std::string FuvNewAppDelegate::serviceUrlForUrlType(long long, std::string*) { return ""; }
