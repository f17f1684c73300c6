// Touch delivery, animations on the manual clock and screen navigation.
#include "CALayer.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIGestureRecognizer.h"
#include "UIKeyboard.h"
#include "UITextField.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Drives touches, animations and screen changes by hand and reads their effects back from
// counters, logs and the layers' presentation values. The fixture puts up a key window of 320 by
// 568 points at the screen's origin, so window and screen coordinates agree. Touches enter through
// the shared application, and time passes when a test advances the manual clock of the main run
// loop. Where an expectation stands relative to those clock calls is therefore part of the check:
// before them it sees what happened at once, after them what was put off.
class UIKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The run loop and the application object are shared by the whole process, so what an
        // earlier test left in them is cleared before the window is made.
        RunLoop::main().reset();
        RunLoop::main().useManualClock(1000);
        UIApplication::resetForTests();
        UIApplication::sharedApplication()->setLaunchesOpener(false);
        UIScreen::configure(568, 2);
        window = make<UIWindow>(CGRectMake(0, 0, 320, 568));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window goes first, while the loop can still run whatever its release puts off; then
        // the loop is emptied and the real clock given back for the tests that follow.
        window.reset();
        RunLoop::main().runUntilIdle();
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }
    // Plays a whole tap at one screen point: down, 0.05 s held, up. The loop is drained before
    // returning, so callers can check counters right after the call.
    void tap(CGPoint p) {
        auto app = UIApplication::sharedApplication();
        app->sendTouch(UITouchPhaseBegan, p);
        RunLoop::main().advance(0.05);
        app->sendTouch(UITouchPhaseEnded, p);
        RunLoop::main().runUntilIdle();
    }
    Ref<UIWindow> window;
};

TEST_F(UIKitTest, HitTestingSkipsHiddenTransparentDisabledAndClippedParts) {
    // The children's frames are in the panel's coordinates, and the panel starts at y 100: screen
    // point (60, 110) is (60, 10) in the panel, which lies in the faded view's square from x 50 to
    // 100.
    auto panel = make<UIView>(CGRectMake(0, 100, 200, 100));
    window->addSubview(panel);
    auto hidden = make<UIView>(CGRectMake(0, 0, 50, 50));
    hidden->setHidden(true);
    auto faded = make<UIView>(CGRectMake(50, 0, 50, 50));
    faded->setAlpha(0);
    auto inert = make<UIView>(CGRectMake(100, 0, 50, 50));
    inert->setUserInteractionEnabled(false);
    // On screen it spans 150 to 250 both ways, while the panel ends at x 200 and y 200. So (160,
    // 160) is in both, but (230, 160) and (160, 220) lie beyond the panel and fall through to the
    // window.
    auto overhang = make<UIView>(CGRectMake(150, 50, 100, 100)); // sticks out right and below
    for (auto& v : {hidden, faded, inert, overhang}) panel->addSubview(v);

    struct Case {
        CGPoint p;
        UIView* expected;
    } cases[] = {
        {{10, 110}, panel.get()},     // under the hidden view
        {{60, 110}, panel.get()},     // under the transparent one
        {{110, 110}, panel.get()},    // under the one without interaction
        {{160, 160}, overhang.get()}, // inside both
        {{230, 160}, window.get()},   // the overhang outside its superview takes nothing
        {{160, 220}, window.get()},
    };
    for (auto& c : cases) {
        auto hit = UIApplication::sharedApplication()->hitTestScreen(c.p);
        EXPECT_EQ(hit.get(), c.expected) << c.p.x << "," << c.p.y;
    }
}

TEST_F(UIKitTest, TapReachesTheButtonOnTopAndTheTopmostWindow) {
    // The buttons span x 20 to 120 and x 60 to 160. A tap at x 80 is in both and must go to the
    // one added later; a tap at x 30 is in the first alone.
    auto below = make<UIButton>(CGRectMake(20, 20, 100, 44));
    auto above = make<UIButton>(CGRectMake(60, 20, 100, 44));
    window->addSubview(below);
    window->addSubview(above);
    int belowTaps = 0, aboveTaps = 0, downs = 0;
    below->addAction_forControlEvents([&](UIControl*) { ++belowTaps; }, UIControlEventTouchUpInside);
    above->addAction_forControlEvents([&](UIControl*) { ++aboveTaps; }, UIControlEventTouchUpInside);
    above->addAction_forControlEvents([&](UIControl*) { ++downs; }, UIControlEventTouchDown);
    tap({80, 40});
    tap({30, 40});
    EXPECT_EQ(aboveTaps, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(belowTaps, 1);

    // An overlay window of a higher level takes touches wherever it has content.
    auto overlay = make<UIWindow>(CGRectMake(0, 0, 320, 100));
    // The overlay has neither subviews nor actions, yet the tap at (80, 40) must stop at it: the
    // count below stays at 1.
    overlay->setWindowLevel(UIWindowLevelStatusBar + 1);
    overlay->setHidden(false);
    tap({80, 40});
    EXPECT_EQ(aboveTaps, 1);
    // Released, it is gone from the screen.
    overlay.reset();
    // The same point reaches the button again, which shows that the test's reference was what kept
    // the overlay on screen.
    tap({80, 40});
    EXPECT_EQ(aboveTaps, 2);
}

TEST_F(UIKitTest, DraggingOffAButtonIsNoTapAndDisabledButtonsTakeNone) {
    auto b = make<UIButton>(CGRectMake(20, 20, 100, 44));
    window->addSubview(b);
    int ups = 0, outside = 0;
    b->addAction_forControlEvents([&](UIControl*) { ++ups; }, UIControlEventTouchUpInside);
    b->addAction_forControlEvents([&](UIControl*) { ++outside; }, UIControlEventTouchDragOutside);
    auto app = UIApplication::sharedApplication();
    app->sendTouch(UITouchPhaseBegan, {50, 40});
    EXPECT_TRUE(b->isHighlighted());
    // The button ends at x 120 and y 64, so this one move takes the finger well outside: it drops
    // the highlight and sends the single drag-outside event. Lifting there must add neither a tap
    // nor another drag.
    app->sendTouch(UITouchPhaseMoved, {300, 400});
    EXPECT_FALSE(b->isHighlighted());
    app->sendTouch(UITouchPhaseEnded, {300, 400});
    EXPECT_EQ(ups, 0);
    EXPECT_EQ(outside, 1);
    b->setEnabled(false);
    tap({50, 40});
    EXPECT_EQ(ups, 0);
}

// Notes which touch calls arrive, in order. Moves are not noted, and the overrides do not call
// UIView's, so the log holds just what reached this view.
class TouchLog : public UIView {
public:
    using UIView::UIView;
    std::vector<std::string> log;
    void touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) override { log.push_back("began"); }
    void touchesEnded_withEvent(const NSSet_UITouch&, UIEvent*) override { log.push_back("ended"); }
    void touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) override { log.push_back("cancelled"); }
};

TEST_F(UIKitTest, UnhandledTouchesClimbTheResponderChainAndRecognisersCancelThem) {
    auto parent = make<TouchLog>(CGRectMake(0, 0, 320, 300));
    // The child covers (50, 50), so the hit test finds it and not the parent; the parent's log
    // fills only if the touch is passed up from there.
    auto child = make<UIView>(CGRectMake(10, 10, 100, 100)); // handles nothing itself
    window->addSubview(parent);
    parent->addSubview(child);
    tap({50, 50});
    EXPECT_EQ(parent->log, (std::vector<std::string>{"began", "ended"}));

    parent->log.clear();
    int taps = 0;
    auto g = make<UITapGestureRecognizer>();
    // Counts a call only in the recognised state, so a call in another state would leave the count
    // short rather than pass as a tap.
    g->addAction([&](UIGestureRecognizer* r) { taps += r->state() == UIGestureRecognizerStateRecognized; });
    parent->addGestureRecognizer(g);
    tap({50, 50});
    EXPECT_EQ(taps, 1);
    // The view hears of the touch when it begins, before the recogniser can know it is a tap. Once
    // the tap is recognised, the view gets a cancel in place of the end.
    EXPECT_EQ(parent->log, (std::vector<std::string>{"began", "cancelled"}));
}

TEST_F(UIKitTest, SwipeRecognisesOnlyItsDirection) {
    auto v = make<UIView>(CGRectMake(0, 0, 320, 568));
    window->addSubview(v);
    std::vector<std::string> seen;
    auto up = make<UISwipeGestureRecognizer>();
    up->setDirection(UISwipeGestureRecognizerDirectionUp);
    up->addAction([&](UIGestureRecognizer*) { seen.push_back("up"); });
    auto left = make<UISwipeGestureRecognizer>();
    left->setDirection(UISwipeGestureRecognizerDirectionLeft);
    left->addAction([&](UIGestureRecognizer*) { seen.push_back("left"); });
    v->addGestureRecognizer(up);
    v->addGestureRecognizer(left);
    auto app = UIApplication::sharedApplication();
    // Moves the finger from a to b in five equal steps 0.02 s apart. For a stroke of 200 points
    // that is 40 points a step, and the fifth step lands on b itself, so the end adds no further
    // movement.
    auto stroke = [&](CGPoint a, CGPoint b) {
        app->sendTouch(UITouchPhaseBegan, a);
        for (int i = 1; i <= 5; ++i) {
            RunLoop::main().advance(0.02);
            app->sendTouch(UITouchPhaseMoved, {a.x + (b.x - a.x) * i / 5, a.y + (b.y - a.y) * i / 5});
        }
        app->sendTouch(UITouchPhaseEnded, b);
    };
    stroke({160, 400}, {160, 200});
    stroke({300, 300}, {100, 300});
    stroke({100, 300}, {300, 300}); // right: nobody
    // One comparison covers all three strokes: an entry too many, from the wrong recogniser or
    // from the stroke to the right, would show here.
    EXPECT_EQ(seen, (std::vector<std::string>{"up", "left"}));
}

TEST_F(UIKitTest, ViewAnimationChangesTheModelAtOnceAndDrawsTheWayThere) {
    // The frame's origin goes from 0 to 200, but a layer's position is the centre of its 100 point
    // box, so the values drawn run from 50 to 250, with 150 halfway on a linear curve.
    auto v = make<UIView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(v);
    std::vector<bool> done;
    UIView::animateWithDuration_delay_options_animations_completion(
        1.0, 0, UIViewAnimationOptionCurveLinear, [&] { v->setFrame(CGRectMake(200, 0, 100, 100)); },
        [&](bool finished) { done.push_back(finished); });
    // The model holds the final frame as soon as the block has run, while the layer still draws
    // the start.
    EXPECT_EQ(v->frame().origin.x, 200);
    EXPECT_NEAR(v->layer()->presentationPosition().x, 50, 1e-6);
    RunLoop::main().advance(0.5);
    EXPECT_NEAR(v->layer()->presentationPosition().x, 150, 1e-6);
    EXPECT_TRUE(done.empty());
    RunLoop::main().advance(0.5);
    // The second half second reaches the end exactly, and that is enough for the completion to
    // run, once and with true.
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_NEAR(v->layer()->presentationPosition().x, 250, 1e-6);
}

TEST_F(UIKitTest, ReplacedAnimationFinishesTheOldOneWithNo) {
    auto v = make<UIView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(v);
    std::vector<std::string> log;
    UIView::animateWithDuration_animations_completion(
        1.0, [&] { v->setAlpha(0); }, [&](bool f) { log.push_back(std::string("first ") + (f ? "YES" : "NO")); });
    // The first animation names no curve, so what is drawn after 0.4 s is read from the layer
    // below instead of being worked out here.
    RunLoop::main().advance(0.4);
    UIView::beginAnimations_context("second", nullptr);
    UIView::setAnimationDuration(1.0);
    // The first animation already set the model's alpha to 0. Without this the second would start
    // from that 0 and the view would jump instead of going on from the opacity shown.
    UIView::setAnimationBeginsFromCurrentState(true);
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    UIView::setAnimationDidStopSelector([&](const std::string& id, bool f, void*) {
        log.push_back(id + (f ? " YES" : " NO"));
    });
    // Read before the new alpha is set, since that replaces the running animation.
    float shown = v->layer()->presentationOpacity();
    v->setAlpha(1);
    UIView::commitAnimations();
    EXPECT_NEAR(v->layer()->presentationOpacity(), shown, 1e-6); // from where it was drawn
    RunLoop::main().runUntilIdle();
    // Draining the loop without moving the clock delivers the replaced animation's completion,
    // with NO; the second still has its whole second to run.
    EXPECT_EQ(log, std::vector<std::string>{"first NO"});
    RunLoop::main().advance(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"first NO", "second YES"}));
}

TEST_F(UIKitTest, DelayedAnimationWaitsAndEmptyBlockStillCompletes) {
    auto v = make<UIView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(v);
    int completions = 0;
    // Half a second after a delay of one. At 0.9 s the centre is still drawn at 50; at 1.25 s,
    // half the way, at 100; 1.55 s is past the end at 1.5 s.
    UIView::animateWithDuration_delay_options_animations_completion(
        0.5, 1.0, UIViewAnimationOptionCurveLinear, [&] { v->setCenter({150, 50}); }, [&](bool) { ++completions; });
    RunLoop::main().advance(0.9);
    EXPECT_NEAR(v->layer()->presentationPosition().x, 50, 1e-6);
    RunLoop::main().advance(0.35);
    EXPECT_NEAR(v->layer()->presentationPosition().x, 100, 1e-6);
    RunLoop::main().advance(0.3);
    EXPECT_EQ(completions, 1);
    // Adds 10 for finished and 100 for not, so the final 11 means one completion from before and
    // exactly one here, with true. It comes without the clock being moved by the 0.3 s.
    UIView::animateWithDuration_animations_completion(0.3, [] {}, [&](bool f) { completions += f ? 10 : 100; });
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(completions, 11);
}

// Keeps the finished flag of each stop in order, so the list tells both how often the animation
// ended and how.
class SpinDelegate : public NSObject, public CAAnimationDelegate {
public:
    std::vector<bool> stops;
    void animationDidStop_finished(CAAnimation*, bool finished) override { stops.push_back(finished); }
};

TEST_F(UIKitTest, LayerAnimationPausesAndResumesWithSpeedAndTimeOffset) {
    auto v = make<UIView>(CGRectMake(0, 0, 28, 28));
    window->addSubview(v);
    auto delegate = make<SpinDelegate>();
    auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation");
    // A full turn in one second, so 0.25 s gives a quarter turn, pi / 2.
    spin->setByValue(2 * M_PI);
    spin->setDuration(1.0);
    spin->setDelegate(delegate);
    CALayer* layer = v->layer().get();
    layer->addAnimation_forKey(spin, "spinAnimation");
    ASSERT_TRUE(layer->animationForKey("spinAnimation"));
    RunLoop::main().advance(0.25);
    // For a rotation, a is the cosine and b the sine, so atan2(b, a) gives the angle even at a
    // quarter turn, where a is near 0 and dividing by it would not work.
    EXPECT_NEAR(std::atan2(layer->presentationTransform().b, layer->presentationTransform().a), M_PI / 2, 1e-6);

    // Pause: speed 0, time offset = the layer's time now.
    double paused = layer->convertTime_fromLayer(CACurrentMediaTime(), nullptr);
    // The layer's time has to be read before this. At speed 0 it stands still at the time offset,
    // so the five seconds that follow neither turn the layer nor end the animation.
    layer->setSpeed(0);
    layer->setTimeOffset(paused);
    RunLoop::main().advance(5);
    EXPECT_TRUE(delegate->stops.empty());
    EXPECT_NEAR(std::atan2(layer->presentationTransform().b, layer->presentationTransform().a), M_PI / 2, 1e-6);
    // Resume.
    layer->setSpeed(1);
    layer->setTimeOffset(0);
    // The conversion below takes the begin time into account, so it is cleared first. If the pause
    // came at T, the conversion now gives T + 5; less the paused T, the layer begins 5 s later and
    // goes on from T.
    layer->setBeginTime(0);
    layer->setBeginTime(layer->convertTime_fromLayer(CACurrentMediaTime(), nullptr) - paused);
    // A quarter second was played before the pause: 0.7 s more makes 0.95 and the animation still
    // runs, another 0.1 s makes 1.05 and it has ended.
    RunLoop::main().advance(0.7);
    EXPECT_TRUE(delegate->stops.empty());
    RunLoop::main().advance(0.1);
    EXPECT_EQ(delegate->stops, std::vector<bool>{true});
    EXPECT_FALSE(layer->animationForKey("spinAnimation"));

    layer->addAnimation_forKey(spin, "spinAnimation");
    // Taken off before its end, the animation reports a stop with false, after the true of the
    // first run.
    layer->removeAllAnimations();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->stops, (std::vector<bool>{true, false}));
}

// Writes its life-cycle calls under its own name into a log that several screens share, so that
// the order between screens can be checked. The log belongs to the test; the screen just points to
// it.
struct Screen : UIViewController {
    std::string name;
    std::vector<std::string>* log;
    Screen(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void viewDidLoad() override { log->push_back(name + " didLoad"); }
    void viewWillAppear(bool) override { log->push_back(name + " willAppear"); }
    void viewDidAppear(bool) override { log->push_back(name + " didAppear"); }
    void viewWillDisappear(bool) override { log->push_back(name + " willDisappear"); }
    void viewDidDisappear(bool) override { log->push_back(name + " didDisappear"); }
};

// Adds the delegate's call to the same log as the screens'. The cast is unchecked, so a navigation
// controller with this delegate may show nothing but Screen objects.
struct NavLog : NSObject, UINavigationControllerDelegate {
    std::vector<std::string>* log;
    explicit NavLog(std::vector<std::string>* l) : log(l) {}
    void navigationController_didShowViewController_animated(UINavigationController*, UIViewController* vc, bool) override {
        log->push_back("didShow " + static_cast<Screen*>(vc)->name);
    }
};

TEST_F(UIKitTest, NavigationCallsInOrderAndReleasesPoppedScreens) {
    std::vector<std::string> log;
    auto root = make<Screen>("root", &log);
    auto nav = UINavigationController::withRootViewController(root);
    auto navLog = make<NavLog>(&log);
    nav->setDelegate(navLog);
    window->setRootViewController(nav);
    // The root is loaded and shown while it is being set, with no turn of the loop, and the
    // delegate hears nothing of it.
    EXPECT_EQ(log, (std::vector<std::string>{"root didLoad", "root willAppear", "root didAppear"}));

    log.clear();
    auto second = make<Screen>("second", &log);
    Weak<Screen> weakSecond = second;
    nav->pushViewController_animated(second, true);
    EXPECT_EQ(second->navigationController(), nav.get());
    // The test lets go of its own reference, so that what happens to the screen later depends on
    // the stack.
    second.reset();
    // An animated push loads the new screen and sends the "will" calls at once; the "did" calls
    // and the delegate's wait until the transition is over, within the next 0.4 s.
    EXPECT_EQ(log, (std::vector<std::string>{"second didLoad", "root willDisappear", "second willAppear"}));
    RunLoop::main().advance(0.4);
    EXPECT_EQ(log, (std::vector<std::string>{"second didLoad", "root willDisappear", "second willAppear",
                                             "root didDisappear", "second didAppear", "didShow second"}));
    EXPECT_EQ(nav->navigationBar()->backItem(), root->navigationItem());

    log.clear();
    // Without animation the whole sequence, the delegate's call included, has run by the time the
    // pop returns.
    auto popped = nav->popViewControllerAnimated(false);
    EXPECT_EQ(popped.get(), weakSecond.lock().get());
    // The returned reference would itself keep the screen alive and spoil the release check below.
    popped.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"second willDisappear", "root willAppear", "second didDisappear",
                                             "root didAppear", "didShow root"}));
    EXPECT_FALSE(weakSecond.expired()); // still alive until the pass is over
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weakSecond.expired());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // With the root alone on the stack there is nothing to pop: the call gives null.
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);
}

TEST_F(UIKitTest, PopToRootReleasesEveryScreenAboveIt) {
    std::vector<std::string> log;
    auto root = make<Screen>("root", &log);
    auto nav = UINavigationController::withRootViewController(root);
    window->setRootViewController(nav);
    std::vector<Weak<Screen>> pushed;
    for (const char* n : {"a", "b", "c"}) {
        auto s = make<Screen>(n, &log);
        // Just a weak reference is kept, and s ends with each round of the loop, so the test
        // itself keeps none of the three alive.
        pushed.push_back(s);
        nav->pushViewController_animated(s, false);
    }
    // The returned list holds the popped screens but dies with this statement; kept in a variable,
    // it would make the expiry checks fail.
    EXPECT_EQ(nav->popToRootViewControllerAnimated(true).size(), 3u);
    RunLoop::main().advance(1);
    for (auto& w : pushed) EXPECT_TRUE(w.expired());
    EXPECT_EQ(nav->topViewController(), root);
}

// A title view wider than the room between the bar's buttons lies beneath them: a tap on the
// left button still reaches it, and one on the title reaches the title.
TEST_F(UIKitTest, AWideTitleViewLeavesTheBarButtonsTheirTaps) {
    auto root = make<UIViewController>();
    auto nav = UINavigationController::withRootViewController(root);
    window->setRootViewController(nav);
    int backs = 0, titles = 0;
    auto back = UIButton::buttonWithType(UIButtonTypeCustom);
    back->setFrame(CGRectMake(0, 0, 50, 30));
    back->addAction_forControlEvents([&](UIControl*) { ++backs; }, UIControlEventTouchUpInside);
    root->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithCustomView(back));
    auto titleView = UIView::view(CGRectMake(0, 0, 320, 40));
    auto title = UIButton::buttonWithType(UIButtonTypeCustom);
    title->setFrame(CGRectMake(0, 0, 220, 40));
    title->addAction_forControlEvents([&](UIControl*) { ++titles; }, UIControlEventTouchUpInside);
    titleView->addSubview(title);
    root->navigationItem()->setTitleView(titleView);
    // The window is laid out before the bar, so that both buttons have their final places when
    // their points are converted to the screen.
    window->layoutIfNeeded();
    nav->navigationBar()->layoutIfNeeded();
    // The point is given in the button's own coordinates, here its centre, so the test does not
    // depend on where the bar puts it.
    tap(back->convertPointToScreen(CGPointMake(25, 15)));
    EXPECT_EQ(backs, 1);
    tap(title->convertPointToScreen(CGPointMake(150, 20)));
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(backs, 1);
}

// The field's superview is removed, not the field, so leaving the window must be noticed further
// down the tree. Both references stay alive, which rules out destruction as the reason the
// keyboard goes.
TEST_F(UIKitTest, AFieldLeavingTheWindowGivesUpTheKeyboard) {
    auto holder = UIView::view(CGRectMake(0, 0, 320, 100));
    window->addSubview(holder);
    auto field = make<UITextField>(CGRectMake(10, 10, 200, 30));
    holder->addSubview(field);
    // Must hold for the rest to mean anything: a field that never had the keyboard would pass the
    // last two checks.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(UIKeyboard::shared()->isVisible());
    holder->removeFromSuperview();
    RunLoop::main().advance(1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(UIKeyboard::shared()->isVisible());
}

TEST_F(UIKitTest, ModalPresentationCoversAndDismissReleases) {
    std::vector<std::string> log;
    auto root = make<Screen>("root", &log);
    window->setRootViewController(root);
    auto modal = make<Screen>("modal", &log);
    Weak<Screen> weak = modal;
    // Drops the root's calls. The modal has been made but its view is not loaded yet: its didLoad
    // shows up in the log after the presentation.
    log.clear();
    root->presentViewController_animated_completion(modal, true, [&] { log.push_back("presented"); });
    modal.reset();
    RunLoop::main().advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"modal didLoad", "modal willAppear", "root willDisappear",
                                             "modal didAppear", "root didDisappear", "presented"}));
    // The middle of the screen now belongs to the modal, whose view lies over the root's.
    EXPECT_EQ(UIApplication::sharedApplication()->hitTestScreen({160, 300})->viewController(), weak.lock().get());
    log.clear();
    // The locked reference lasts until the end of the statement, so the screen outlives the call
    // that dismisses it.
    weak.lock()->dismissModalViewControllerAnimated(false);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"modal willDisappear", "root willAppear", "modal didDisappear",
                                             "root didAppear"}));
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(UIKitTest, OpenURLTakesOnlyWebAddresses) {
    auto app = UIApplication::sharedApplication();
    EXPECT_TRUE(app->openURL("https://example.org/a b"));
    EXPECT_TRUE(app->openURL("HTTP://example.org/"));
    // Besides other schemes, this refuses http without the two slashes, the empty string and a
    // line break, though a blank in the address was accepted above.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "tel:10086", "http:x", "", "http://a\n-b"})
        EXPECT_FALSE(app->openURL(bad)) << bad;
    // Just the accepted addresses are kept, in order and as written: neither the capitals nor the
    // blank are changed.
    EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"https://example.org/a b", "HTTP://example.org/"}));
}

} // namespace
