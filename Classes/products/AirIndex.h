#pragma once
// The air-quality screen of the current city. Not built yet beyond what the home screen and
// its pages rely on: it hides the bottom menu when its view loads, takes the city of
// "crtCity" as its title, and its back button restores the menu before going back.
#include "UIViewController.h"

class AirIndex : public UIViewController {
public:
    AirIndex() = default;
    void viewDidLoad() override;
    void backAction();
    std::string description() const override { return "<AirIndex>"; }
};
