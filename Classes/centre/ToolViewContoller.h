#pragma once
// The tools page, the screen of the bottom menu's tab 2 (index 2 of the navigation stack).
// Not built yet: an empty screen that leaves the bottom menu shown. Its entries into the
// family-city and travel screens do nothing until those screens exist.
#include "UIViewController.h"

class ToolViewContoller : public UIViewController {
public:
    ToolViewContoller() = default;
    void viewDidLoad() override;
    void qinqingCity();
    void travelClick();
    std::string description() const override { return "<ToolViewContoller>"; }
};
