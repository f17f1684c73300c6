#pragma once
// A 320 × 480 screen on a manual clock with a key window, and a finger that taps and drags the
// way a person's does (touch down, moves, lift), letting the clock run between the moves.
// Fixtures of the platform and widget tests derive from it and add their own resets.
#include "RunLoop.h"
#include "UIApplication.h"
#include "UIResponder.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock(1000000);
        UIApplication::resetForTests();
        UIApplication::sharedApplication()->setLaunchesOpener(false);
        UIScreen::configure(480, 1);
        window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        if (auto r = UIResponder::currentFirstResponder()) r->resignFirstResponder();
        window.reset();
        RunLoop::main().advance(5);
        RunLoop::main().runUntilIdle();
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }

    static void advance(double s) { RunLoop::main().advance(s); }
    static void tap(CGPoint p) {
        auto app = UIApplication::sharedApplication();
        app->sendTouch(UITouchPhaseBegan, p);
        advance(0.05);
        app->sendTouch(UITouchPhaseEnded, p);
        RunLoop::main().runUntilIdle();
    }
    // Finger down at `from`, `steps` moves to `to` over `seconds`; lifted unless `lift` is false.
    static void drag(CGPoint from, CGPoint to, double seconds = 0.24, bool lift = true, int steps = 8) {
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, from);
        moveOn(from, to, seconds, steps);
        if (lift) ScreenTest::lift(to);
    }
    // More moves of a finger that is still down.
    static void moveOn(CGPoint from, CGPoint to, double seconds = 0.1, int steps = 4) {
        auto app = UIApplication::sharedApplication();
        for (int i = 1; i <= steps; ++i) {
            advance(seconds / steps);
            app->sendTouch(UITouchPhaseMoved, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        }
        RunLoop::main().runUntilIdle();
    }
    static void lift(CGPoint at) {
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, at);
        RunLoop::main().runUntilIdle();
    }

    Ref<UIWindow> window;
};
