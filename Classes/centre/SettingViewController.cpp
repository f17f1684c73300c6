#include "SettingViewController.h"

#include "Globals.h"
#include "NSNotificationCenter.h"
#include "RootViewController.h"
#include "UIColor.h"
#include "timingSpeak.h"

SettingViewController::~SettingViewController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void SettingViewController::viewDidLoad() {
    setTitle("设置");
    view()->setBackgroundColor(UIColor::clearColor());
    Weak<SettingViewController> weak = selfRef<SettingViewController>();
    NSNotificationCenter::defaultCenter()->addObserver(selfRef<SettingViewController>(), "autoSpeakChange",
                                                       [weak](const NSNotification& note) {
                                                           if (auto self = weak.lock()) self->autoSpeakChange(note);
                                                       });
}

void SettingViewController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    if (indexPath.section() == 1 && indexPath.row() == 0) {
        auto root = gRootViewController.lock();
        if (root) root->presentViewController_animated_completion(make<timingSpeak>(), false, nullptr);
    }
}

// The settings table is not built yet, so there is nothing to reload.
void SettingViewController::autoSpeakChange(const NSNotification&) {}
