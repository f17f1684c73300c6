// Ownership cycles that used to keep views alive: a navigation controller whose animated push
// never ends (the run loop dropped its animation, as at the end of a run), and gesture
// recognisers that saw a touch without recognising it. And pictures kept after their screen
// is gone.
#include "UIFixture.h"
#include "UIGestureRecognizer.h"
#include "UIImage.h"
#include "UIImageView.h"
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

TEST_F(UIFixture, ViewWhoseRecognisersSawATouchIsFreed) {
    Weak<UIView> wView;
    {
        auto v = make<UIView>(CGRectMake(0, 100, 320, 200));
        auto swipe = make<UISwipeGestureRecognizer>();
        swipe->setDirection(UISwipeGestureRecognizerDirectionUp);
        v->addGestureRecognizer(swipe);
        auto pan = make<UIPanGestureRecognizer>();
        v->addGestureRecognizer(pan);
        window->addSubview(v);
        tap({160, 200});                   // neither a swipe nor a pan
        drag({160, 250}, {170, 240}, 0.06, true, 2);   // too short for either
        v->removeFromSuperview();
        wView = v;
    }
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(wView.expired());
}

// A popped screen's pictures leave the name cache as soon as the screen is gone, not only at
// the next picture loaded.
TEST_F(UIFixture, PoppedScreensPicturesLeaveTheNameCache) {
    UIImage::clearNamedCache();
    UIImage::setNamedCacheBudget(0); // only pictures in use are kept
    auto nav = UINavigationController::withRootViewController(make<UIViewController>());
    window->setRootViewController(nav);
    RunLoop::main().runUntilIdle();
    Weak<UIViewController> wPushed;
    Weak<UIImage> wPicture;
    {
        auto next = make<UIViewController>();
        auto shown = make<UIImageView>(CGRectMake(0, 0, 40, 40));
        shown->setImage(UIImage::imageNamed("refresh"));
        ASSERT_TRUE(shown->image());
        next->view()->addSubview(shown);
        nav->pushViewController_animated(next, false);
        wPushed = next;
        wPicture = shown->image();
    }
    RunLoop::main().runUntilIdle();
    ASSERT_FALSE(wPicture.expired());
    nav->popViewControllerAnimated(false);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(wPushed.expired());
    EXPECT_TRUE(wPicture.expired());
    EXPECT_EQ(UIImage::namedCacheCount(), 0u);
    UIImage::setNamedCacheBudget(UIImage::kDefaultNamedCacheBytes);
    window->setRootViewController(nullptr);
}

} // namespace
