#pragma once
// Rainfall and temperature image products. For now an empty product screen: it hides the bottom
// menu, shows its title and a back button that brings the menu back.
#include "BaseViewController.h"

class imageVC : public BaseViewController {
public:
    imageVC() = default;
    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;
    // The edition code, sent as the request header "plug".
    int plugin() const { return _plugin; }
    void setPlugin(int v) { _plugin = v; }
    // The kind: 0 temperature statistics, otherwise rainfall distribution.
    int type() const { return _type; }
    void setType(int v) { _type = v; }
    std::string description() const override { return "<imageVC>"; }

private:
    int _plugin = 0;
    int _type = 0;
};
