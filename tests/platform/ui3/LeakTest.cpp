// A navigation controller whose animated push never ends (the run loop dropped its animation,
// as at the end of a run) is still freed with its screens and their bar buttons.
#include "Fixture.h"
#include "UINavigationController.h"

namespace {

TEST_F(UIFixture, NavigationWithAnUnfinishedPushIsFreed) {
    Weak<UINavigationController> wNav;
    Weak<UIViewController> wPushed;
    Weak<UIView> wButton;
    {
        auto root = make<UIViewController>();
        auto nav = UINavigationController::withRootViewController(root);
        window->setRootViewController(nav);
        RunLoop::main().runUntilIdle();
        auto next = make<UIViewController>();
        next->navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithTitle("完成", UIBarButtonItemStyleDone));
        nav->setToolbarHidden_animated(false, false);
        nav->toolbar()->setItems({UIBarButtonItem::itemWithTitle("首页", UIBarButtonItemStyleBordered)});
        nav->pushViewController_animated(next, true);
        window->layoutIfNeeded();
        ASSERT_TRUE(nav->isTransitioning());
        wButton = next->navigationItem()->rightBarButtonItem()->barView();
        wNav = nav;
        wPushed = next;
        window->setRootViewController(nullptr);
    }
    RunLoop::main().reset();
    EXPECT_TRUE(wNav.expired());
    EXPECT_TRUE(wPushed.expired());
    EXPECT_TRUE(wButton.expired());
}

} // namespace
