// The three home pages and the warning popup of a real city of the local service, drawn to
// PNG files by day and by night on both screen heights, with the background the pages ask for.
// QINGYU_SHOT_DIR names a folder to keep the pictures in; otherwise they go with the test's home.
#include "PagesFixture.h"

#include "DAReloadActivityButton.h"
#include "JIXScrollView.h"
#include "MainViewController.h"
#include "MenuViewController.h"
#include "NSFileManager.h"
#include "NSNotificationCenter.h"
#include "RootViewController.h"
#include "SimScreen.h"
#include "UIApplication.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UINavigationController.h"
#include "mainVCinfoV.h"
#include "mainVCmainV.h"
#include "warningInfoView.h"

#include <cstdlib>

namespace {

// Opens the home screen against the local service, turns its pages and draws them to PNG files.
// openHome builds a window, a navigation controller and the main controller, then waits for the
// network and the refresh animation. shootAll steps through the pages, the warning popup and its
// guide, and closeHome takes the screen down. Network replies arrive in real time while animations
// follow the manual clock, so the clock has to be moved by hand before a picture is taken.
// closeHome must run between two openHome calls, because the menu and the application delegate are
// shared.
class ShotApp : public NSObject, public UIApplicationDelegate {
public:
    Ref<UIWindow> window() const override { return m_window; }
    Ref<UIWindow> m_window;
};

class ScreenShotTest : public PagesTest {
protected:
    ScreenShotTest() {
        obtainClientKey();
        useFileServer();
        // Replaces the city that the PagesTest constructor stored under the same key; it has to be
        // in place before openHome creates the main controller.
        NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord("南宁", "广西", "南宁"), "crtCity");
        tables = make<RootViewController>();
        tables->loadIcons();
        const char* dir = std::getenv("QINGYU_SHOT_DIR");
        // An unset variable and an empty one both fall back to the test's home folder.
        shotDir = dir && *dir ? dir : home.path();
    }
    // Runs closeHome again even after a test that closed its screen, which covers a test that
    // ended early; resetting empty references does nothing, and the window is checked for null.
    ~ScreenShotTest() override {
        closeHome();
        tables->unloadIcons();
    }
    // The home screen on a screen of the given height, its background following "setBgImage".
    void openHome(double height) {
        // The size comes first because the window and the background below take their frames from
        // the main screen's bounds.
        UIScreen::configure(height, 2);
        app = make<ShotApp>();
        shotWindow = make<UIWindow>(UIScreen::mainScreen()->bounds());
        nav = UINavigationController::withRootViewController(make<UIViewController>());
        shotWindow->setRootViewController(nav);
        shotWindow->makeKeyAndVisible();
        app->m_window = shotWindow;
        UIApplication::sharedApplication()->setDelegate(app);
        auto bg = make<UIImageView>(UIScreen::mainScreen()->bounds());
        // Index 0 puts the background beneath the navigation view's other subviews.
        nav->view()->insertSubview_atIndex(bg, 0);
        // Registered before the main controller exists, so a background asked for while it loads
        // is not missed. The lambda holds its own reference to the image view.
        bgObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
            "setBgImage", nullptr, [bg](const NSNotification& n) {
                bg->setImage(UIImage::imageNamed(n.userInfo.value("imageName", "w0.jpg")));
            });
        mainVC = make<MainViewController>();
        nav->pushViewController_animated(mainVC, false);
        auto helper = ZYNetworkHelper::shareZYNetworkHelper();
        // Waits for an empty request queue first, then moves the clock a second per poll while the
        // refresh button still spins. A failed assertion here leaves openHome, not the calling
        // test.
        ASSERT_TRUE(waitFor([&] {
            if (helper->queuedCount() > 0) return false;
            if (mainVC->refreshBtn()->isAnimating()) {
                clock.advance(1.0);
                return false;
            }
            return true;
        }));
        clock.advance(1);
    }
    void closeHome() {
        auto menu = MenuViewController::sharedMenuVC();
        menu->setDelegate(nullptr);
        menu->view()->removeFromSuperview();
        UIApplication::sharedApplication()->setDelegate(nullptr);
        bgObserver.reset();
        mainVC.reset();
        nav.reset();
        if (shotWindow) shotWindow->setHidden(true);
        shotWindow.reset();
        RunLoop::main().runUntilIdle();
    }
    // A name such as "pages-weather-day-480" becomes shotDir + "/pages-weather-day-480.png".
    void shoot(const std::string& name) {
        const std::string path = shotDir + "/" + name + ".png";
        ASSERT_TRUE(SimScreen::writePNG(path, 1));
        EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(path));
    }
    void shootAll(const std::string& suffix) {
        auto container = mainVC->jixScrollView();
        ASSERT_EQ(container->count(), 3);
        shoot("pages-weather-" + suffix);
        container->setCurrentPage(1);
        shoot("pages-life-" + suffix);
        container->setCurrentPage(2);
        shoot("pages-warnings-" + suffix);
        container->setCurrentPage(0);
        auto page = mainVC->mainView();
        // The popup step needs a warning on the current-weather page, so the city's data must
        // contain one.
        ASSERT_TRUE(page->m_tipModel());
        page->warningBtnClick(nullptr);
        clock.advance(0.5);
        shoot("pages-popup-" + suffix);
        for (auto& v : nav->view()->subviews())
            if (auto p = std::dynamic_pointer_cast<warningInfoView>(v)) {
                p->fyznClick();
                clock.advance(1);
                shoot("pages-guide-" + suffix);
                // Hiding without animation removes the popup at once, so the loop is left right
                // after it.
                p->hide(false);
                break;
            }
    }

    Ref<RootViewController> tables;
    std::string shotDir;
    Ref<ShotApp> app;
    Ref<UIWindow> shotWindow;
    Ref<UINavigationController> nav;
    Ref<MainViewController> mainVC;
    Ref<NSObject> bgObserver;
};

TEST_F(ScreenShotTest, DayAndNightOnBothScreens) {
    // Hides the fixture's own window, leaving the screen to the one openHome makes.
    window->setHidden(true);
    openHome(480);
    EXPECT_FALSE(mainVC->mainView()->m_weatherVStemp()->text().empty());
    shootAll("day-480");
    closeHome();
    openHome(568);
    EXPECT_EQ(mainVC->mainView()->m_weekWeatherBg()->frame().origin.y, 310);
    shootAll("day-568");
    closeHome();

    // Twelve hours on from about 10:00. The screen is opened anew afterwards so that its texts are
    // built from the night hour.
    clock.advance(12 * 3600); // 22:00 in China
    for (double h : {480.0, 568.0}) {
        openHome(h);
        EXPECT_TRUE(hasPrefix(mainVC->mainView()->m_weatherVStemp()->text(), "夜间 "));
        // The cast to int gives "night-480"; to_string of the double would add decimals to the
        // file name.
        shootAll("night-" + std::to_string(int(h)));
        closeHome();
    }
}

} // namespace
