#pragma once
// The shared screen fixture with a white window, the dialogs' mask cleared after each test,
// and pictures of the widgets for looking at.
#include "JIXDialog.h"
#include "NSNotificationCenter.h"
#include "ScreenTest.h"
#include "SimScreen.h"
#include "UIColor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class WidgetTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window->setBackgroundColor(UIColor::whiteColor());
    }
    void TearDown() override {
        JIXDialog::maskWindowDismiss();
        ScreenTest::TearDown();
    }

    // Pictures for looking at: $QINGYU_WIDGET_SHOTS or the test's temporary folder.
    static std::string shotPath(const std::string& name) {
        const char* dir = std::getenv("QINGYU_WIDGET_SHOTS");
        std::filesystem::path p = dir && *dir ? dir : ::testing::TempDir();
        std::filesystem::create_directories(p);
        return (p / name).string();
    }
    static void writeScreen(const std::string& name) { ASSERT_TRUE(SimScreen::writePNG(shotPath(name), 1)); }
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
