#pragma once
// The window the client's screens live in, as the application delegate answers it: the window
// key and shown, a navigation stack as its root with a stand-in root screen at index 0 (the
// home screen and what it opens are pushed above it), and, when asked, a root screen object
// as the presenter of modal screens (gRootViewController). The fixtures of the tab screens
// derive from it and add their own resets. Derives from ClientTest.
#include "ClientTestSupport.h"
#include "MainViewController.h"
#include "RootViewController.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIWindow.h"

class WindowStackTest : public ClientTest {
protected:
    class StackAppDelegate : public NSObject, public UIApplicationDelegate {
    public:
        Ref<UIWindow> window() const override { return m_window; }
        Ref<UIWindow> m_window;
    };

    // Lays the stack over the screen at the size the screen has now.
    void layStack(bool withPresenter = true);
    // Closes what the home screen presents, lets the home screen go with the screens above
    // the stand-in, leaves the shared menu without a delegate, and lets requests still on
    // their way be answered (dropping those the service holds back): the home screen is then
    // held by nothing of the client's.
    void releaseHome();
    // Takes the shared menu off the window and the delegate off the application, lets the
    // screens, the window and the presenter go, and runs the loop until idle.
    void releaseStack();

    Ref<StackAppDelegate> app;
    Ref<UIWindow> window;
    Ref<UIViewController> rootStandIn;
    Ref<UINavigationController> nav;
    Ref<RootViewController> presenter;
    Ref<MainViewController> mainVC;
};
