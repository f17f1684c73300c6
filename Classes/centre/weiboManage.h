#pragma once
// The share-account screen "管理分享帐号", presented modally by the settings page. Empty for
// now: its title and a back button that dismisses it.
#include "UIViewController.h"

class weiboManage : public UIViewController {
public:
    weiboManage() = default;
    void viewDidLoad() override;
    void backButtonEvent();
    std::string description() const override { return "<weiboManage>"; }
};
