#pragma once
// The product menu, the screen of the bottom menu's tab 1. Not built yet: an empty screen that
// leaves the bottom menu shown.
#include "UIViewController.h"

class qixiangVC : public UIViewController {
public:
    qixiangVC() = default;
    void viewDidLoad() override;
    std::string description() const override { return "<qixiangVC>"; }
};
