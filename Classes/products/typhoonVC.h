#pragma once
// Typhoon tracks on a map. For now an empty product screen: it hides the bottom menu, shows its
// title and a back button that brings the menu back.
#include "BaseViewController.h"

class typhoonVC : public BaseViewController {
public:
    typhoonVC() = default;
    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;
    std::string description() const override { return "<typhoonVC>"; }
};
