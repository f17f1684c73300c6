#pragma once
// The 24-hour observation trends of a city. For now an empty product screen: it hides the bottom
// menu, shows its title and a back button that brings the menu back.
#include "BaseViewController.h"

class TrendVC : public BaseViewController {
public:
    TrendVC() : BaseViewController("TrendVC") {}
    explicit TrendVC(const std::string& nibName) : BaseViewController(nibName) {}
    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;
    // The edition code, sent as the request header "plug".
    int plugin() const { return _plugin; }
    void setPlugin(int v) { _plugin = v; }
    std::string description() const override { return "<TrendVC>"; }

private:
    int _plugin = 0;
};
