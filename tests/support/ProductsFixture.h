#pragma once
// The home screen in a window of its own, with the service in-process, for the products tab
// and its screens: the window stack (a stand-in root screen at index 0, the window the bottom
// menu's host and the root that takes the tab backgrounds, a presenter of modal screens) with
// the home screen at index 1, over the application background and the dim layer.
#include "Globals.h"
#include "MenuViewController.h"
#include "qixiangVC.h"
#include "WindowStackTest.h"

#include <string>

class ProductsTest : public WindowStackTest {
protected:
    ProductsTest();
    ~ProductsTest() override;
    void TearDown() override;

    // Stores the current city ("crtCity").
    void setCurrentCity(const std::string& city, const std::string& province);
    // Pushes the home screen and waits until its first requests are answered.
    void showHome();
    // The home screen, then the products tab: its menu screen, or null when it did not show.
    Ref<qixiangVC> openProductsTab();
    // Lets animations and transitions end (manual clock) and the loop run; the clock moves on
    // in tenths, each once the replies on their way have arrived.
    void settle(double seconds = 1.0);
    // Set by a test that holds a reply back on purpose: settle then moves the clock without
    // waiting for what is on its way.
    bool holdsReplies = false;
    // The screen on top of the navigation stack.
    Ref<UIViewController> top() const { return nav->topViewController(); }
    // Sends the touch-up-inside of the top screen's left bar button.
    void tapBack();
    bool menuShown() const;
    // Runs the loop until the service client is idle (replies come over real connections).
    bool waitForIdle(double realLimit = 10);
};
