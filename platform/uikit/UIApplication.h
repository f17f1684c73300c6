#pragma once
// The application: its delegate and life cycle, its windows, the badge, the status bar,
// opening addresses, and the routing of touches from the front ends.
#include "Json.h"
#include "UITouch.h"
#include "UIKitDefs.h"
#include "UIResponder.h"

#include <functional>
#include <string>
#include <vector>

class UIApplication;
class UIWindow;
class UIView;

// A view that zooms under two fingers (the front ends' pinch, the desktop's wheel).
class UIPinchReceiver {
public:
    virtual ~UIPinchReceiver() = default;
    // scale > 1 spreads the fingers (zoom in) about pointInView.
    virtual void receivePinch(CGPoint pointInView, CGFloat scale) = 0;
};

// A view that turns under the mouse wheel (the date picker's wheels).
class UIWheelReceiver {
public:
    virtual ~UIWheelReceiver() = default;
    // notches > 0: the wheel turned away from the person. False when nothing at the point turns.
    virtual bool receiveWheel(CGPoint pointInView, CGFloat notches) = 0;
};

enum UIApplicationState { UIApplicationStateActive, UIApplicationStateInactive, UIApplicationStateBackground };

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool application_didFinishLaunchingWithOptions(UIApplication*, const Json& options) { return true; }
    virtual void applicationDidBecomeActive(UIApplication*) {}
    virtual void applicationWillResignActive(UIApplication*) {}
    virtual void applicationDidEnterBackground(UIApplication*) {}
    virtual void applicationWillEnterForeground(UIApplication*) {}
    virtual void applicationWillTerminate(UIApplication*) {}
    virtual bool application_openURL(UIApplication*, const std::string& url) { return false; }
    // Push and local notifications (the device layer delivers these).
    virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(UIApplication*, const std::string& token) {}
    virtual void application_didFailToRegisterForRemoteNotificationsWithError(UIApplication*, int code,
                                                                             const std::string& message) {}
    virtual void application_didReceiveRemoteNotification(UIApplication*, const Json& payload) {}
    virtual void application_didReceiveLocalNotification(UIApplication*, const Json& notification) {}
    // The application's main window, when the delegate has one.
    virtual Ref<UIWindow> window() const { return nullptr; }
};

class UIApplication : public UIResponder {
public:
    static Ref<UIApplication> sharedApplication();
    // Tests: forget the delegate, windows, badge and recorded addresses.
    static void resetForTests();

    Ref<UIApplicationDelegate> delegate() const { return m_delegate; }
    void setDelegate(const Ref<UIApplicationDelegate>& d) { m_delegate = d; }

    // Life cycle, driven by the front ends. Launch calls the delegate's did-finish-launching and
    // then did-become-active.
    bool launchWithOptions(const Json& options);
    void enterBackground();
    void enterForeground();
    void terminate();
    UIApplicationState applicationState() const { return m_state; }
    // After screens go (popped, dismissed): the picture caches drop what nothing shows beyond
    // their budgets, and the heap hands its free pages back to the system.
    static void releaseUnusedMemory();

    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int n) { m_badge = n; }
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool h) { m_statusBarHidden = h; }
    void setStatusBarHidden_withAnimation(bool h, int) { m_statusBarHidden = h; }
    UIStatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(UIStatusBarStyle s) { m_statusBarStyle = s; }
    void setStatusBarStyle_animated(UIStatusBarStyle s, bool) { m_statusBarStyle = s; }
    bool isNetworkActivityIndicatorVisible() const { return m_networkIndicator; }
    void setNetworkActivityIndicatorVisible(bool v) { m_networkIndicator = v; }
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool d) { m_idleTimerDisabled = d; }
    bool isIgnoringInteractionEvents() const { return m_ignoring > 0; }
    void beginIgnoringInteractionEvents() { ++m_ignoring; }
    void endIgnoringInteractionEvents() { if (m_ignoring > 0) --m_ignoring; }

    // Only http and https addresses open: they go to the desktop's opener (xdg-open) as one
    // argument, never through a shell. Everything opened is recorded.
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return m_opened; }
    // Tests and headless runs: record only, start no program.
    void setLaunchesOpener(bool yes) { m_launchOpener = yes; }

    // Windows shown on the screen, back to front (level, then the order they were shown).
    std::vector<Ref<UIWindow>> windows() const;
    Ref<UIWindow> keyWindow() const { return m_keyWindow.lock(); }
    void registerVisibleWindow(UIWindow* w);
    void setKeyWindowInternal(UIWindow* w);
    void windowHiddenInternal(UIWindow* w);

    // Touches from the front ends, in screen points (one finger). Returns false when the
    // touch began nowhere (no window takes it).
    bool sendTouch(UITouchPhase phase, CGPoint screenPoint);
    // The view the touch at a screen point would go to.
    Ref<UIView> hitTestScreen(CGPoint p) const;
    bool isTouchActive() const { return bool(m_touch); }
    // A pinch about a screen point, for the nearest view under it that takes pinches; false
    // when none does.
    bool sendPinch(CGPoint screenPoint, CGFloat scale);
    // A turn of the mouse wheel over a screen point, for the nearest view under it that turns;
    // false when none does.
    bool sendWheel(CGPoint screenPoint, CGFloat notches);

private:
    void deliver(UITouchPhase phase);
    Ref<UIApplicationDelegate> m_delegate;
    UIApplicationState m_state = UIApplicationStateInactive;
    int m_badge = 0;
    bool m_statusBarHidden = false;
    UIStatusBarStyle m_statusBarStyle = UIStatusBarStyleDefault;
    bool m_networkIndicator = false;
    bool m_idleTimerDisabled = false;
    int m_ignoring = 0;
    bool m_launchOpener = true;
    std::vector<std::string> m_opened;
    std::vector<Weak<UIWindow>> m_windows;
    Weak<UIWindow> m_keyWindow;
    unsigned long m_windowOrder = 0;
    Ref<UITouch> m_touch;
    Ref<UIEvent> m_event;
    double m_lastTapTime = -10;
    CGPoint m_lastTapPoint;
    int m_lastTapCount = 0;
};
