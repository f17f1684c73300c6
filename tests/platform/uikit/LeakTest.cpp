// Ownership cycles that used to keep views alive: a navigation controller whose animated push
// never ends (the run loop dropped its animation, as at the end of a run), and gesture
// recognisers that saw a touch without recognising it. And pictures kept after their screen
// is gone.
#include "LiveHeap.h"
#include "SimScreen.h"
#include "UIFixture.h"
#include "UIGestureRecognizer.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"

#include <string>

namespace {

// A screen of labels pushed over a first screen and popped again, its frames drawn, leaves
// nothing behind (not even a timer per pop): after the first rounds have filled the caches,
// the heap stays flat. It is the heap the program holds (LiveHeap), to the byte: pango's and
// the labels' caches are full within a few dozen rounds, after which it does not move.
TEST_F(UIFixture, PushedAndPoppedScreensKeepNoHeap) {
    auto home = make<UIViewController>();
    for (int i = 0; i < 6; ++i) {
        auto l = make<UILabel>(CGRectMake(10, 40 + 30 * i, 300, 24));
        l->setText("首页 " + std::to_string(i));
        home->view()->addSubview(l);
    }
    auto nav = UINavigationController::withRootViewController(home);
    window->setRootViewController(nav);
    auto round = [&] {
        auto next = make<UIViewController>();
        next->setTitle("详情");
        for (int i = 0; i < 12; ++i) {
            auto l = make<UILabel>(CGRectMake(10, 20 + 32 * i, 300, 28));
            l->setText("标签 " + std::to_string(i) + " 晴 23°");
            next->view()->addSubview(l);
        }
        // Screen changes in quick succession, as a person taps back and forth: the clock
        // hardly moves between them.
        nav->pushViewController_animated(next, false);
        RunLoop::main().runUntilIdle();
        for (int f = 0; f < 3; ++f) SimScreen::render(1);
        nav->popViewControllerAnimated(false);
        RunLoop::main().runUntilIdle();
        SimScreen::render(1);
    };
    for (int i = 0; i < 50; ++i) round();
    const size_t before = liveHeapBytes();
    const int rounds = 400;
    for (int i = 0; i < rounds; ++i) round();
    const size_t after = liveHeapBytes();
    // A few bytes a round would be a slow leak; 400 rounds make it thousands.
    EXPECT_LT(after, before + size_t(rounds) * 8) << (double(after) - double(before)) / rounds << " bytes a round";
    window->setRootViewController(nullptr);
}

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
