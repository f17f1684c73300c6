#pragma once
// The settings page, the screen of the bottom menu's tab 3. Not built yet: an empty screen
// that leaves the bottom menu shown; its row handler opens the timed broadcast for row 0 of
// section 1, and it observes "autoSpeakChange" while its view exists.
#include "NSIndexPath.h"
#include "UIViewController.h"

class UITableView;
struct NSNotification;

class SettingViewController : public UIViewController {
public:
    SettingViewController() = default;
    ~SettingViewController() override;
    void viewDidLoad() override;
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath);
    void autoSpeakChange(const NSNotification& note);
    std::string description() const override { return "<SettingViewController>"; }
};
