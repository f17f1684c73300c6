#pragma once
// The tools page, the screen of the bottom menu's tab 2 (index 2 of the navigation stack).
// For now it holds only two entries, into the family cities and the travel weather; it
// leaves the bottom menu shown.
#include "UIViewController.h"

class ToolViewContoller : public UIViewController {
public:
    ToolViewContoller() = default;
    void viewDidLoad() override;
    void qinqingCity();
    void travelClick();
    std::string description() const override { return "<ToolViewContoller>"; }
};
