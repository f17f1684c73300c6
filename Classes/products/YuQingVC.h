#pragma once
// Rain and temperature statistics. For now an empty product screen: it hides the bottom menu,
// shows its title and a back button that brings the menu back.
#include "BaseViewController.h"

class YuQingVC : public BaseViewController {
public:
    YuQingVC() = default;
    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;
    // The edition code, sent as the request header "plug".
    int plugin() const { return _plugin; }
    void setPlugin(int v) { _plugin = v; }
    std::string description() const override { return "<YuQingVC>"; }

private:
    int _plugin = 0;
};
