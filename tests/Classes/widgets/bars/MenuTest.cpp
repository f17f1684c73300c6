// The bottom menu and its tool bar: the built layout, the selection rules under a person's
// taps (a repeated tap only posts "menuSelectedCurrentItem"), the bar's limits and item
// layouts, and a picture of the menu.
#include "MenuViewController.h"
#include "NSNotificationCenter.h"
#include "RunLoop.h"
#include "UIApplication.h"
#include "UIImage.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each row holds a tab's plain icon and then its selected one, in tab order, so kIcons[i][1] is
// what tab i shows while selected. kTitles runs in the same order.
const char* kIcons[4][2] = {{"nav_home.png", "nav_home_a.png"},
                            {"nav_cloud.png", "nav_cloud_a.png"},
                            {"nav_apply.png", "nav_apply_a.png"},
                            {"nav_more.png", "nav_more_a.png"}};
const char* kTitles[4] = {"首页", "气象产品", "应用中心", "设置"};

// Records what the delegate hears, in order, and checks that the caller is the shared menu. The
// list is never cleared, so expectations against it are cumulative.
struct MenuLog : NSObject, MenuViewControllerDelegate {
    std::vector<int> picked;
    void didSelectMenuItem_withIndex(MenuViewController* menu, int index) override {
        EXPECT_EQ(menu, MenuViewController::sharedMenuVC().get());
        picked.push_back(index);
    }
};

// Compares exactly, without a tolerance. That works because the expected layout values are whole
// numbers that floats hold exactly.
bool sameRect(CGRect a, CGRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}
// Cuts each value to an int, so 60.9 and 60 print alike. Comparing two of these strings gives a
// readable failure but ignores fractions of a point.
std::string str(CGRect r) {
    return "(" + std::to_string(int(r.origin.x)) + "," + std::to_string(int(r.origin.y)) + "," +
           std::to_string(int(r.size.width)) + "," + std::to_string(int(r.size.height)) + ")";
}

// Puts the shared menu in a fresh key window and listens as its delegate and as an observer.
// Neither SetUp nor TearDown sets the selected index, so a test that depends on it marks a tab
// itself first.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        // From here time moves only when a test advances it, so the gap between touch down and
        // touch up in tap() is the same on every run.
        RunLoop::main().useManualClock(1000000);
        UIApplication::resetForTests();
        UIScreen::configure(480, 1);
        window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
        menu = MenuViewController::sharedMenuVC();
        window->addSubview(menu->view());
        bar = menu->toolBar();
        log = make<MenuLog>();
        menu->setDelegate(log);
        // The block captures this and writes to notes, so it must not be called once the fixture
        // is gone; TearDown drops the observer before anything else.
        observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            "menuSelectedCurrentItem", nullptr, [this](const NSNotification& n) {
                // The notice names the tool bar as its object, not the menu controller that passes
                // picks to the delegate.
                EXPECT_EQ(n.object.get(), static_cast<NSObject*>(bar.get()));
                notes.push_back(n.userInfo);
            });
    }
    void TearDown() override {
        observer.reset();
        // The menu is a shared object that this fixture does not own, so its delegate is cleared
        // and its view taken out of the window before that window is released.
        menu->setDelegate(nullptr);
        menu->view()->removeFromSuperview();
        window.reset();
        // Lets timed work that is still pending run while the manual clock is in force; then the
        // loop is emptied and the real clock restored for whatever test follows.
        RunLoop::main().advance(5);
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }
    // Sends a whole press at a screen point: down, 0.05 s held, up, and then the loop until it is
    // idle, so the effects are in place on return. A failed ASSERT leaves only this helper; the
    // calling test runs on.
    static void tap(CGPoint p) {
        auto app = UIApplication::sharedApplication();
        ASSERT_TRUE(app->sendTouch(UITouchPhaseBegan, p));
        RunLoop::main().advance(0.05);
        app->sendTouch(UITouchPhaseEnded, p);
        RunLoop::main().runUntilIdle();
    }
    // The tab's centre on the screen (the menu sits at y 430).
    static CGPoint tabCentre(int i) { return {80.0 * i + 40, 455}; }
    // The bar tags its views by tab: 100 + i for the button and 200 + i for the icon, so tab 2 has
    // 102 and 202. The result is null if the view is missing or is no image view.
    Ref<UIImageView> icon(int i) const {
        return std::dynamic_pointer_cast<UIImageView>(bar->scrollView()->viewWithTag(200 + i));
    }
    Ref<UIView> button(int i) const { return bar->scrollView()->viewWithTag(100 + i); }
    // Which tabs show their selected icon.
    std::vector<bool> selectedIcons() const {
        // Compares image objects rather than pixels, so it relies on imageNamed returning the same
        // object for the same name. The icons must exist: icon(i) is used without a null check.
        std::vector<bool> out;
        for (int i = 0; i < 4; ++i) out.push_back(icon(i)->image() == UIImage::imageNamed(kIcons[i][1]));
        return out;
    }

    Ref<UIWindow> window;
    Ref<MenuViewController> menu;
    Ref<UIToolBar> bar;
    Ref<MenuLog> log;
    Ref<NSObject> observer;
    // The userInfo of each repeated-tap notice, in the order of arrival.
    std::vector<Json> notes;
};

TEST_F(MenuTest, OneMenuWithFourTabsAtTheBottom) {
    EXPECT_EQ(MenuViewController::sharedMenuVC(), menu);
    auto v = menu->view();
    EXPECT_EQ(v->tag(), 33333);
    // The menu's 50 points end at the bottom of the 480-point screen: 430 + 50 = 480. The bar
    // inside fills it from its own origin.
    EXPECT_PRED2(sameRect, v->frame(), CGRectMake(0, 430, 320, 50));
    EXPECT_PRED2(sameRect, bar->frame(), CGRectMake(0, 0, 320, 50));
    EXPECT_EQ(bar->toolbarCount(), 4);
    EXPECT_EQ(bar->fontSize(), 12);
    // Checked before the comparison, because two null images would compare equal and hide a
    // missing file.
    ASSERT_TRUE(bar->bgView()->image()) << "底部背景.png";
    EXPECT_EQ(bar->bgView()->image(), UIImage::imageNamed("底部背景.png"));
    ASSERT_TRUE(bar->itemBg());
    EXPECT_EQ(bar->itemBg()->image(), UIImage::imageNamed("底部选中背景.png"));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kTitles[i]);
        ASSERT_TRUE(button(i) && icon(i));
        // Four tabs share 320 points, 80 each, and the button is inset by 10 on both sides: for
        // tab 2 it runs from 170 to 230 within 160 to 240.
        EXPECT_PRED2(sameRect, button(i)->frame(), CGRectMake(80 * i + 10, 0, 60, 50));
        EXPECT_PRED2(sameRect, icon(i)->frame(), CGRectMake(80 * i + 10, 0, 60, 34));
        // Both files must load; with null images the comparisons by image object would prove
        // nothing.
        ASSERT_TRUE(UIImage::imageNamed(kIcons[i][0]) && UIImage::imageNamed(kIcons[i][1]));
        EXPECT_EQ(bar->seleIcoArr()[i], kIcons[i][1]);
        // The label showing the title lies over the tab's lower part and passes touches on.
        auto shown = UIApplication::sharedApplication()->hitTestScreen({80.0f * i + 40, 470});
        // Screen y 470 is y 40 in the menu, inside the label's 30 to 50 as well as the button's 0
        // to 50, so the button is hit only if the label lets the touch through.
        EXPECT_EQ(shown, button(i));
        bool found = false;
        // The title labels are looked up by their text, as the test has no tag for them. The found
        // flag makes a missing label fail instead of skipping its checks.
        for (const auto& sub : bar->scrollView()->subviews()) {
            auto label = std::dynamic_pointer_cast<UILabel>(sub);
            if (label && label->text() == kTitles[i]) {
                found = true;
                EXPECT_PRED2(sameRect, label->frame(), CGRectMake(80 * i, 30, 80, 20));
                EXPECT_EQ(label->font()->pointSize(), 12);
            }
        }
        EXPECT_TRUE(found);
    }
}

// The steps form one sequence: each starts from the selection the step before left, and picked and
// notes list everything since the start. Reordering or inserting a step changes the expected
// values of those after it.
TEST_F(MenuTest, SelectionRules) {
    struct Step {
        const char* what;
        std::function<void(MenuTest&)> act;
        int index;                  // the bar's selected index afterwards
        std::vector<bool> selected; // tabs showing their selected icon
        std::vector<int> picked;    // everything the delegate heard so far
        std::vector<Json> notes;    // every repeated-tap notice so far
    };
    // For example, the tap on tab 2 lands at x 80 * 2 + 40 = 200, giving index 2 and picked {2}.
    // The same tap again leaves both alone and adds {"idx": 2} to notes. Marking a tab in code
    // moves the index and the icon but adds to neither list, and the out-of-range 4 and -1 change
    // nothing.
    const std::vector<Step> steps = {
        {"marking tab 0 in code tells nobody", [](MenuTest&) { MenuViewController::sharedMenuVC()->setSelectIndex(0); },
         0, {true, false, false, false}, {}, {}},
        {"a tap on another tab selects it and tells the delegate", [](MenuTest&) { tap(tabCentre(2)); },
         2, {false, false, true, false}, {2}, {}},
        {"a tap on the selected tab only posts the notice", [](MenuTest&) { tap(tabCentre(2)); },
         2, {false, false, true, false}, {2}, {Json{{"idx", 2}}}},
        {"tab 4 does not exist", [](MenuTest&) { MenuViewController::sharedMenuVC()->setSelectIndex(4); },
         2, {false, false, true, false}, {2}, {Json{{"idx", 2}}}},
        {"nor does tab -1", [](MenuTest&) { MenuViewController::sharedMenuVC()->setSelectIndex(-1); },
         2, {false, false, true, false}, {2}, {Json{{"idx", 2}}}},
        {"marking tab 1 in code", [](MenuTest&) { MenuViewController::sharedMenuVC()->setSelectIndex(1); },
         1, {false, true, false, false}, {2}, {Json{{"idx", 2}}}},
        {"the tab marked in code counts as selected for a tap", [](MenuTest&) { tap(tabCentre(1)); },
         1, {false, true, false, false}, {2}, {Json{{"idx", 2}}, Json{{"idx", 1}}}},
        {"a tap on tab 0", [](MenuTest&) { tap(tabCentre(0)); },
         0, {true, false, false, false}, {2, 0}, {Json{{"idx", 2}}, Json{{"idx", 1}}}},
        {"without a delegate a tap still selects", [](MenuTest&) { MenuViewController::sharedMenuVC()->setDelegate(nullptr); tap(tabCentre(3)); },
         3, {false, false, false, true}, {2, 0}, {Json{{"idx", 2}}, Json{{"idx", 1}}}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // After every step all the outcomes are compared, including those that should not have
        // changed, so an extra delegate call or notice fails at the step that caused it.
        s.act(*this);
        EXPECT_EQ(bar->toolbarIndex(), s.index);
        EXPECT_EQ(selectedIcons(), s.selected);
        EXPECT_EQ(log->picked, s.picked);
        EXPECT_EQ(notes, s.notes);
        // The selection background sits on the selected tab's button.
        EXPECT_PRED2(sameRect, bar->itemBg()->frame(), button(bar->toolbarIndex())->frame());
    }
}

TEST(ToolBarTest, LimitsAndPlainIcons) {
    auto bar = make<UIToolBar>(CGRectMake(0, 0, 320, 50));
    // Zero items per page is refused with -1, and the width stays at the starting 320 / 4 = 80.
    EXPECT_EQ(bar->setCountPerPage(0), -1);
    EXPECT_EQ(bar->itemSize().width, 80);
    // Five per page gives 320 / 5 = 64. The refused zero that follows must keep this 64 and not
    // fall back to 80.
    EXPECT_EQ(bar->setCountPerPage(5), 0);
    EXPECT_EQ(bar->itemSize().width, 64);
    EXPECT_EQ(bar->setCountPerPage(0), -1);
    EXPECT_EQ(bar->itemSize().width, 64);
    EXPECT_EQ(bar->toolbarCountPerPage(), 5);

    // Ten items is the limit. At 64 points each they make a strip of 640, twice the bar's width,
    // so the strip bounces sideways.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(bar->putItem_icon_andSelecedIco("t", "nav_home.png", ""), 0) << i;
    EXPECT_TRUE(bar->scrollView()->alwaysBounceHorizontal());
    EXPECT_EQ(bar->scrollView()->contentSize().width, 640);
    // An eleventh and every later put are refused.
    EXPECT_EQ(bar->putItem_icon_andSelecedIco("t", "nav_more.png", "nav_more_a.png"), -1);
    EXPECT_EQ(bar->putItem_icon_andSelecedIco("t", "nav_more.png", "nav_more_a.png"), -1);
    EXPECT_EQ(bar->icoArr().size(), 10u);
    // Without a selected icon the plain one serves both states.
    EXPECT_EQ(bar->seleIcoArr(), bar->icoArr());
    // Refused puts leave no item to select.
    bar->setSelectedIndex(10);
    // Ten items have the indexes 0 to 9, so 10 is ignored and the index stays 0, while 9 is
    // accepted.
    EXPECT_EQ(bar->toolbarIndex(), 0);
    bar->setSelectedIndex(9);
    EXPECT_EQ(bar->toolbarIndex(), 9);

    // Emptying the bar also puts the index back to 0 and leaves the selection background as the
    // strip's one subview, ready for items put later.
    EXPECT_EQ(bar->removeAllButton(), 0);
    EXPECT_EQ(bar->toolbarCount(), 0);
    EXPECT_EQ(bar->toolbarIndex(), 0);
    ASSERT_EQ(bar->scrollView()->subviews().size(), 1u);
    EXPECT_EQ(bar->scrollView()->subviews()[0], bar->itemBg());
    EXPECT_EQ(bar->putItem_icon_andSelecedIco("t", "nav_home.png", "nav_home_a.png"), 0);
    // A single item fits within the bar, so the sideways bounce that the ten items had switched on
    // must be off again.
    EXPECT_FALSE(bar->scrollView()->alwaysBounceHorizontal());
}

// Checks the second item, because the first starts at x 0 and would not show whether the tab's
// offset is applied: 80 for the tab, plus 10 of inset where a view is shown.
TEST(ToolBarTest, ItemLayoutByType) {
    struct Case {
        int type;
        // A part the type leaves out still exists, but with an empty frame at the tab's corner
        // (80, 0); the part that remains takes the button's full 50 points of height.
        CGRect icon, label;
    } cases[] = {
        {UIToolBar::TypeIconAndTitle, CGRectMake(90, 0, 60, 34), CGRectMake(80, 30, 80, 20)},
        {UIToolBar::TypeIconOnly, CGRectMake(90, 0, 60, 50), CGRectMake(80, 0, 0, 0)},
        {UIToolBar::TypeTitleOnly, CGRectMake(80, 0, 0, 0), CGRectMake(90, 0, 60, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto bar = make<UIToolBar>(CGRectMake(0, 0, 320, 50));
        // Set before the items are put, so the test covers the layout of items added after the
        // type is chosen and says nothing about a later change of type.
        bar->setType(c.type);
        bar->putItem_icon_andSelecedIco("a", "nav_home.png", "");
        bar->putItem_icon_andSelecedIco("second", "nav_cloud.png", "");
        auto strip = bar->scrollView();
        EXPECT_PRED2(sameRect, strip->viewWithTag(101)->frame(), CGRectMake(90, 0, 60, 50));
        EXPECT_EQ(str(strip->viewWithTag(201)->frame()), str(c.icon));
        bool found = false;
        for (const auto& sub : strip->subviews())
            if (auto l = std::dynamic_pointer_cast<UILabel>(sub); l && l->text() == "second") {
                found = true;
                EXPECT_EQ(str(l->frame()), str(c.label));
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(MenuTest, PictureOfTheMenu) {
    menu->setSelectIndex(1);
    // The scale of 2 turns the menu's 320 by 50 points into 640 by 100 pixels.
    auto shot = UIViewCaptureImage(menu->view().get(), 2);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 640);
    EXPECT_EQ(shot->pixelHeight(), 100);
    // The selected tab's background and icon differ from an unselected tab's at the same spot.
    auto a = shot->pixelAt(2 * 80 + 60, 30), b = shot->pixelAt(2 * 160 + 60, 30);
    // Both pixels lie 30 points into their tab and 15 down. Pixel x 220 is point 110, in the
    // selected tab 1; pixel x 380 is point 190, in the plain tab 2.
    EXPECT_FALSE(a.r == b.r && a.g == b.g && a.b == b.b) << "selected and plain tabs look alike";
    // The picture is saved only when the variable names a folder, and a failed write does not fail
    // the test.
    if (const char* dir = std::getenv("QINGYU_SHOT_DIR")) {
        std::ofstream(std::string(dir) + "/menu.png", std::ios::binary) << UIImagePNGRepresentation(shot.get());
    }
}

} // namespace
