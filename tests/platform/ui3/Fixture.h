/*
 * Each test gets a 320 by 480 key window on a run loop with a manual clock, and tap and drag send
 * touches through the shared application while advancing that same clock. The run loop,
 * application and simulations are shared by the whole process, so both SetUp and TearDown reset
 * them. The clock is switched first, before anything is created that could use it.
 */
#pragma once
// A screen with a manual clock and a key window, a finger to tap with, and the device
// simulations (location, geocoder, messages) put back to their defaults around each test.
#include "CLLocationManager.h"
#include "MFMessageComposeViewController.h"
#include "MKReverseGeocoder.h"
#include "RunLoop.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

class UIFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock(1000000);
        UIApplication::resetForTests();
        UIApplication::sharedApplication()->setLaunchesOpener(false);
        UIScreen::configure(480, 1);
        CLLocationManager::resetForTests();
        MKReverseGeocoder::resetForTests();
        MFMessageComposeViewController::resetForTests();
        window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The first responder gives up its role while the window still exists.
        if (auto r = UIResponder::currentFirstResponder()) r->resignFirstResponder();
        window.reset();
        UIAlertView::resetForTests();
        CLLocationManager::resetForTests();
        MKReverseGeocoder::resetForTests();
        MFMessageComposeViewController::resetForTests();
        // With the window released, five seconds pass so that delayed work left by the test runs
        // now and not in the next one.
        RunLoop::main().advance(5);
        RunLoop::main().runUntilIdle();
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }
    static void tap(CGPoint p) {
        auto app = UIApplication::sharedApplication();
        app->sendTouch(UITouchPhaseBegan, p);
        RunLoop::main().advance(0.05);
        app->sendTouch(UITouchPhaseEnded, p);
        RunLoop::main().runUntilIdle();
    }
    static void drag(CGPoint from, CGPoint to, int steps = 8) {
        auto app = UIApplication::sharedApplication();
        app->sendTouch(UITouchPhaseBegan, from);
        for (int i = 1; i <= steps; ++i) {
            RunLoop::main().advance(0.03);
            // Points lie evenly on the line and the last equals the target: from x 0 to 80 in 8
            // steps gives 10, 20, up to 80.
            app->sendTouch(UITouchPhaseMoved, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        }
        app->sendTouch(UITouchPhaseEnded, to);
        RunLoop::main().runUntilIdle();
    }
    Ref<UIWindow> window;
};
