#pragma once
// The meteorological services directory. For now an empty product screen: it hides the bottom
// menu, shows its title and a back button that brings the menu back.
#include "BaseViewController.h"

class QxfwVC : public BaseViewController {
public:
    QxfwVC() = default;
    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;
    std::string description() const override { return "<QxfwVC>"; }
};
