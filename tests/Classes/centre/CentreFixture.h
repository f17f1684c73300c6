#pragma once
// The settings tab in a window of its own: a navigation stack with a stand-in root screen, the
// home screen of 福州 pushed on it and the settings page pushed by the menu's tab 3; a root
// screen object presents the modal screens. The network counts as up, SMS composers and
// opened addresses are recorded, and the client is idle before a test starts.
#include "AboutView.h"
#include "CacheMgr.h"
#include "ClientTestSupport.h"
#include "DownLoadingViewController.h"
#include "Globals.h"
#include "JIXDialog.h"
#include "LocalNotificationCenter.h"
#include "MainViewController.h"
#include "MenuViewController.h"
#include "NSIndexPath.h"
#include "NSNotificationCenter.h"
#include "NSPaths.h"
#include "NSString.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "Reachability.h"
#include "RootViewController.h"
#include "ScreenTaps.h"
#include "SettingViewController.h"
#include "ShareFun.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "WindowStackTest.h"
#include "setting.h"

#include <optional>
#include <string>
#include <vector>

class CentreTest : public WindowStackTest {
protected:
    CentreTest() {
        UIScreen::configure(480, 1);
        Reachability::setOverrideStatus(ReachableViaWiFi);
        LocalNotificationCenter::shared()->resetForTests();
        DownLoadingViewController::resetSharedForTests();
        obtainClientKey();
        NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord("福州", "福建", "福州"), "crtCity");

        layStack();

        ShareFun::hooks().canSendText = [] { return true; };
        ShareFun::hooks().presentSMS = [this](const std::optional<std::string>&, const std::string& body) {
            smsBodies.push_back(body);
        };
    }
    ~CentreTest() override {
        if (presenter && presenter->presentedViewController())
            presenter->dismissViewControllerAnimated_completion(false, nullptr);
        UIAlertView::resetForTests();
        AboutView::maskWindowDismiss();
        auto menu = MenuViewController::sharedMenuVC();
        menu->setDelegate(nullptr);
        menu->view()->removeFromSuperview();
        settings.reset();
        home.reset();
        if (nav) nav->popToRootViewControllerAnimated(false);
        auto helper = ZYNetworkHelper::shareZYNetworkHelper();
        if (!waitFor([&] { return helper->queuedCount() == 0; }, 3)) helper->cancelRequest();
        releaseStack();
        gRootViewController.reset();
        LocalNotificationCenter::shared()->resetForTests();
        DownLoadingViewController::resetSharedForTests();
        clock.advance(2);
        RunLoop::main().runUntilIdle();
    }

    // Runs the loop, moving the manual clock on, until the client is idle.
    bool waitForIdle() {
        auto helper = ZYNetworkHelper::shareZYNetworkHelper();
        return waitFor([&] {
            if (helper->queuedCount() > 0) return false;
            clock.advance(0.5);
            return helper->queuedCount() == 0;
        });
    }
    // The home screen, then the settings page by the menu's tab 3.
    void openSettings() {
        home = make<MainViewController>();
        nav->pushViewController_animated(home, false);
        ASSERT_TRUE(waitForIdle());
        home->didSelectMenuItem_withIndex(MenuViewController::sharedMenuVC().get(), 3);
        settings = std::dynamic_pointer_cast<SettingViewController>(nav->topViewController());
        ASSERT_TRUE(settings);
        clock.advance(0.5);
    }
    // A person's tap at a point of the screen.
    void tapAt(CGPoint p) { tapScreenAt(p); }
    void tapView(const Ref<UIView>& v) { tapViewCentre(v); }
    // A tap on a row of the settings table.
    void tapRow(long section, long row) { tapTableRow(settings->tableView(), section, row); }
    Ref<UIViewController> presented() const { return presenter ? presenter->presentedViewController() : nullptr; }
    std::vector<std::string> alertMessages() const {
        std::vector<std::string> m;
        for (const auto& a : panels.alerts) m.push_back(a.message);
        return m;
    }
    bool overlayShown(const Ref<UIViewController>& screen) const {
        return screen && screen->isViewLoaded() && ProgressOverlay::HUDForView(screen->view());
    }

    Ref<MainViewController> home;
    Ref<SettingViewController> settings;
    std::vector<std::string> smsBodies;
};
