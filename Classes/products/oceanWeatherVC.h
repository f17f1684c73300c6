#pragma once
// Sea-area and fishing-ground forecasts. For now an empty product screen: it hides the bottom
// menu, shows its title and a back button that brings the menu back.
#include "BaseViewController.h"

class oceanWeatherVC : public BaseViewController {
public:
    oceanWeatherVC() = default;
    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;
    // The edition code, sent as the request header "plug".
    int plugin() const { return _plugin; }
    void setPlugin(int v) { _plugin = v; }
    std::string description() const override { return "<oceanWeatherVC>"; }

private:
    int _plugin = 0;
};
