#pragma once
// City management end to end: the home screen pushed on a navigation stack in a window (a
// stand-in root screen at index 0), the packaged province and city lists read into the
// global trees, the service in-process, the device's position and the alerts under control.
#include "CLLocationManager.h"
#include "Globals.h"
#include "MKReverseGeocoder.h"
#include "NSUserDefaults.h"
#include "UIAlertView.h"
#include "WindowStackTest.h"
#include "addCityController.h"
#include "cityMgrViewController.h"

#include <string>
#include <vector>

class PlacesTest : public WindowStackTest {
protected:
    PlacesTest();
    ~PlacesTest() override;

    // Stores saved cities (the first also as the current city) by name, from the city list.
    void storeCities(const std::vector<std::string>& names, bool firstIsCurrent = true);
    static CityRecord recordOf(const std::string& name);
    static std::vector<std::string> storedNames();
    static std::string currentName();

    // Pushes the home screen; without a current city it opens city management itself.
    void showHome();
    // Pushes city management over the home screen, as its city button does.
    void openCityManager();
    Ref<cityMgrViewController> manager() const;
    Ref<addCityController> picker() const;
    // The tiles' identifiers in grid order.
    std::vector<std::string> tileNames() const;
    // The texts of the labels of the tile with the identifier.
    std::vector<std::string> tileTexts(const std::string& identifier) const;
    // Runs until the service client is idle and the overlay has had time to go.
    bool settle(double realLimit = 10);

    // Touches in screen points; the grid lies at (0, 64) under the status and navigation bars.
    CGPoint tileCenter(long index) const;
    static void touch(UITouchPhase phase, CGPoint p);
    void tap(CGPoint p);
    void longPress(CGPoint p);
    // Taps a picker's section header or row through its controls.
    void tapSection(long section);
    void tapRow(long row);
    long sectionOf(const std::string& province) const;

    // The alerts shown through the shared helper (messages only), and the system alert on screen.
    std::vector<std::string> alertMessages() const;
    static Ref<UIAlertView> systemAlert() { return UIAlertView::visibleAlert(); }

    // Where a view and the navigation bar lie on the screen (in screen points).
    static CGRect onScreen(const Ref<UIView>& v) { return v->convertRect_toView(v->bounds(), nullptr); }
    CGRect navigationBarOnScreen() const { return onScreen(nav->navigationBar()); }

    static std::string shotPath(const std::string& name);
    void writeShot(const std::string& name);
};
