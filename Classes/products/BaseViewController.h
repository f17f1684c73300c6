#pragma once
// The base of the product screens: a 50 × 30 left button that also gives the navigation bar
// its white "Helvetica-Bold" 20 titles, and a back action that, when cancelRequestSwitch is
// set, drops this screen's own requests from the service client first.
//
// The first screen a menu page opens follows one pattern: its view load hides the bottom menu
// and puts the back button and the title (setUpProductScreen); its backAction brings the menu
// back and pops (backRestoringMenu). Screens opened from a product screen leave the menu alone.
#include "BaseVC.h"

class BaseViewController : public BaseVC {
public:
    using BaseVC::BaseVC;
    using BaseVC::setLBtn_image_imageSel_target_action;

    Ref<UIButton> setLBtn_image_imageSel_target_action(const std::string& title, const std::string& image,
                                                       const std::string& imageSel, BarAction action) override;
    void backAction() override;
    using BaseVC::backAction;

    bool cancelRequestSwitch() const { return _cancelRequestSwitch; }
    void setCancelRequestSwitch(bool on) { _cancelRequestSwitch = on; }

    std::string description() const override { return "<BaseViewController>"; }

protected:
    // Hides the bottom menu, puts the left button ("返回.png", calling backAction) and the title.
    void setUpProductScreen(const std::string& title);
    // The bottom menu comes back, then BaseViewController's back action pops the screen.
    void backRestoringMenu();

    bool _cancelRequestSwitch = false;
};
