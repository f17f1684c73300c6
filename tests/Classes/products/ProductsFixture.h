#pragma once
// The home screen in a window of its own, with the service in-process, for the products tab
// and its screens: a navigation stack with a stand-in root screen at index 0 and the home
// screen at index 1, over the application background and the dim layer; an application
// delegate whose window holds the stack (the bottom menu's host and the window root that takes
// the tab backgrounds) and a root screen object as the presenter of modal screens.
#include "ClientTestSupport.h"
#include "Globals.h"
#include "MainViewController.h"
#include "MenuViewController.h"
#include "RootViewController.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIWindow.h"

#include <string>

class ProductsAppDelegate : public NSObject, public UIApplicationDelegate {
public:
    Ref<UIWindow> window() const override { return m_window; }
    Ref<UIWindow> m_window;
};

class ProductsTest : public ClientTest {
protected:
    ProductsTest();
    ~ProductsTest() override;
    void TearDown() override;

    // Stores the current city ("crtCity").
    void setCurrentCity(const std::string& city, const std::string& province);
    // Pushes the home screen and waits until its first requests are answered.
    void showHome();
    // Lets animations and transitions end (manual clock) and the loop run.
    void settle(double seconds = 1.0);
    // The screen on top of the navigation stack.
    Ref<UIViewController> top() const { return nav->topViewController(); }
    // Sends the touch-up-inside of the top screen's left bar button.
    void tapBack();
    bool menuShown() const;
    // Runs the loop until the service client is idle (replies come over real connections).
    bool waitForIdle(double realLimit = 10);

    Ref<ProductsAppDelegate> app;
    Ref<UIWindow> window;
    Ref<UIViewController> rootStandIn;
    Ref<UINavigationController> nav;
    Ref<RootViewController> presenter;
    Ref<MainViewController> mainVC;
};
