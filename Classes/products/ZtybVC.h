#pragma once
// Special forecasts. For now an empty product screen: it hides the bottom menu, shows its title
// and a back button that brings the menu back.
#include "BaseViewController.h"

class ZtybVC : public BaseViewController {
public:
    ZtybVC() = default;
    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;
    std::string description() const override { return "<ZtybVC>"; }
};
