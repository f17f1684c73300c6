// The product menu of 福州 on a 480-point screen, drawn to a PNG: "福建气象" in the title bar,
// the first rows of icons with their captions, the bottom menu along the bottom edge.
// QINGYU_SHOT_DIR names a folder to keep the picture in; otherwise it goes with the test's home.
#include "ProductsFixture.h"

#include "NSFileManager.h"
#include "SimScreen.h"
#include "UIScreen.h"
#include "qixiangVC.h"

#include <cstdlib>

namespace {

// Chooses the screen before the fixture makes its window.
struct Screen480 {
    Screen480() { UIScreen::configure(480, 1); }
    ~Screen480() { UIScreen::configure(568, 2); }
};

class MenuShotTest : public Screen480, public ProductsTest {};

} // namespace

TEST_F(MenuShotTest, ProductMenuAt480) {
    setCurrentCity("福州", "福建");
    auto menu = openProductsTab();
    ASSERT_TRUE(menu);
    const char* dir = std::getenv("QINGYU_SHOT_DIR");
    const std::string path = std::string(dir && *dir ? dir : home.path().c_str()) + "/products-menu-480.png";
    ASSERT_TRUE(SimScreen::writePNG(path, 1));
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(path));

    auto title = menu->titleButton();
    EXPECT_TRUE(title->isDescendantOfView(nav->navigationBar().get()));
    EXPECT_EQ(title->titleForState(UIControlStateNormal), "福建气象");
    // The grid ends above the bottom menu: its table is the screen less 115 points.
    auto table = menu->pluginVC()->tableView();
    const CGRect tableFrame = table->convertRect_toView(table->bounds(), nullptr);
    EXPECT_EQ(tableFrame.size.height, 480 - 115);
    EXPECT_LE(tableFrame.origin.y + tableFrame.size.height, 480 - 50);
    auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isVisibleOnScreen());
    auto bar = MenuViewController::sharedMenuVC()->view();
    EXPECT_TRUE(bar->isVisibleOnScreen());
    EXPECT_DOUBLE_EQ(bar->frame().origin.y, 430);
}
