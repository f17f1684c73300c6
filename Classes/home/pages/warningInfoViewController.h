#pragma once
// A full-screen variant of the warning detail, with a share button and the defence guide in a
// dialog. It works when pushed after setInfo:; it restores the bottom menu on going back only
// when it hid it on load.
#include "Json.h"
#include "UIViewController.h"
#include "dwsModel.h"

class JIXDialog;
class UIColor;

class warningInfoViewController : public UIViewController {
public:
    warningInfoViewController();
    explicit warningInfoViewController(const std::string& nibName);

    void setInfo(const Ref<dwsModel>& info) { m_info = info; }
    const Ref<dwsModel>& info() const { return m_info; }

    void viewDidLoad() override;
    void creatNagBar();
    void backClick();
    void share();
    void fyznClick();
    void closeDialog();

    bool getShouldHideMenu() const { return shouldHideMenu; }
    Ref<JIXDialog> dialog() const { return t_dialog.lock(); }

    // The level letter: colo when set, else the part of ico after "_" (all of ico without one).
    static std::string levelLetter(const dwsModel& info);
    // "B" blue, "Y" yellow, "O" orange, "R" red, anything else white.
    static Ref<UIColor> levelColor(const std::string& letter);

    std::string description() const override { return "<warningInfoViewController>"; }

private:
    Ref<dwsModel> m_info;
    Json m_fyznDic;
    Weak<JIXDialog> t_dialog; // the dialog lives in its own window while shown
    bool shouldHideMenu = false;
};
