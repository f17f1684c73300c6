// The home screen of a real city from the service, drawn to a PNG: the city-management button
// on the left of the navigation bar, the city's name as the title button, the refresh button
// on the right and the bottom menu along the bottom edge. QINGYU_SHOT_DIR names a folder to
// keep the picture in; otherwise it goes with the test's home.
#include "HomeHarness.h"

#include "DAReloadActivityButton.h"
#include "MenuViewController.h"
#include "NSFileManager.h"
#include "SimScreen.h"
#include "UIScreen.h"

#include <cstdlib>

TEST_F(HomeTest, ScreenShotOfARealCity) {
    setCurrentCity("福州", "福建");
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    clock.advance(1);
    const double h = UIScreen::mainScreen()->bounds().size.height;

    const char* dir = std::getenv("QINGYU_SHOT_DIR");
    const std::string path = std::string(dir && *dir ? dir : home.path().c_str()) + "/home-fuzhou.png";
    ASSERT_TRUE(SimScreen::writePNG(path, 1));
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(path));

    // Where the drawing put them (the bar lays out its items when drawn).
    auto bar = nav->navigationBar();
    auto title = std::dynamic_pointer_cast<UIButton>(mainVC->navigationItem()->titleView());
    auto left = mainVC->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(title && left && left->customView());
    EXPECT_EQ(title->titleForState(UIControlStateNormal), "福州");
    EXPECT_TRUE(title->isDescendantOfView(bar.get()));
    EXPECT_TRUE(left->customView()->isDescendantOfView(bar.get()));
    const CGRect leftFrame = left->customView()->convertRect_toView(left->customView()->bounds(), nullptr);
    const CGRect titleFrame = title->convertRect_toView(title->bounds(), nullptr);
    auto refresh = mainVC->refreshBtn();
    const CGRect refreshFrame = refresh->convertRect_toView(refresh->bounds(), nullptr);
    EXPECT_LT(leftFrame.origin.x, 20);
    EXPECT_NEAR(titleFrame.origin.x + titleFrame.size.width / 2, 160, 2);
    EXPECT_GT(refreshFrame.origin.x, 250);
    EXPECT_LT(leftFrame.origin.y + leftFrame.size.height, 70); // all three in the bar at the top

    auto menu = MenuViewController::sharedMenuVC()->view();
    EXPECT_TRUE(menu->isVisibleOnScreen());
    EXPECT_DOUBLE_EQ(menu->frame().origin.y, h - 50);

}
