#pragma once
// A 320 × 480 screen on a manual clock with a key window, and a finger that drags the way
// a person's does (touch down, moves, lift), letting the clock run between the moves.
#include "JIXDialog.h"
#include "NSNotificationCenter.h"
#include "RunLoop.h"
#include "SimScreen.h"
#include "UIApplication.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock(1000000);
        UIApplication::resetForTests();
        UIApplication::sharedApplication()->setLaunchesOpener(false);
        UIScreen::configure(480, 1);
        window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        JIXDialog::maskWindowDismiss();
        window.reset();
        RunLoop::main().advance(5);
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }
    static void advance(double s) { RunLoop::main().advance(s); }

    // Finger down at `from`, `steps` moves to `to` over `seconds`; lifted unless `lift` is false.
    static void drag(CGPoint from, CGPoint to, double seconds = 0.24, bool lift = true, int steps = 8) {
        auto app = UIApplication::sharedApplication();
        app->sendTouch(UITouchPhaseBegan, from);
        for (int i = 1; i <= steps; ++i) {
            advance(seconds / steps);
            app->sendTouch(UITouchPhaseMoved, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        }
        if (lift) app->sendTouch(UITouchPhaseEnded, to);
        RunLoop::main().runUntilIdle();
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
    static void tap(CGPoint p) {
        auto app = UIApplication::sharedApplication();
        app->sendTouch(UITouchPhaseBegan, p);
        advance(0.05);
        app->sendTouch(UITouchPhaseEnded, p);
        RunLoop::main().runUntilIdle();
    }

    // Pictures for looking at: $QINGYU_WIDGET_SHOTS or the test's temporary folder.
    static std::string shotPath(const std::string& name) {
        const char* dir = std::getenv("QINGYU_WIDGET_SHOTS");
        std::filesystem::path p = dir && *dir ? dir : ::testing::TempDir();
        std::filesystem::create_directories(p);
        return (p / name).string();
    }
    static void writeScreen(const std::string& name) { ASSERT_TRUE(SimScreen::writePNG(shotPath(name), 1)); }

    Ref<UIWindow> window;
};

// Counts a notification while alive.
struct NoticeCounter {
    explicit NoticeCounter(const std::string& name)
        : token(NSNotificationCenter::defaultCenter()->addObserverForName(name, nullptr, [this](const NSNotification& n) {
              ++count;
              lastHadSender = n.object != nullptr;
              lastDetails = n.userInfo;
          })) {}
    int count = 0;
    bool lastHadSender = false;
    Json lastDetails;
    Ref<NSObject> token;
};
