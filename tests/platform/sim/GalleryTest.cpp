// The gallery rendered headless, the script driver's errors and the overlay counting.
#include "Gallery.h"
#include "HeadlessDriver.h"
#include "ProgressOverlay.h"
#include "SimScreen.h"
#include "UINavigationController.h"
#include "UIScreen.h"

#include <gtest/gtest.h>

namespace {

class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock(1700000000);
        UIApplication::resetForTests();
        UIScreen::configure(568, 1);
        UIDevice::currentDevice()->setSystemVersion("6.1");
        app = UIApplication::sharedApplication();
        app->setLaunchesOpener(false);
        app->setDelegate(make<GalleryAppDelegate>());
        app->launchWithOptions(Json::object());
        RunLoop::main().runUntilIdle();
    }
    void TearDown() override {
        UIApplication::resetForTests();
        RunLoop::main().runUntilIdle();
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }
    static bool near(RGBA8 c, unsigned rgb, int tol = 24) {
        return std::abs(c.r - int((rgb >> 16) & 255)) <= tol && std::abs(c.g - int((rgb >> 8) & 255)) <= tol &&
               std::abs(c.b - int(rgb & 255)) <= tol;
    }
    Ref<UIApplication> app;
};

TEST_F(GalleryTest, RendersWidgetsWhereTheyArePlaced) {
    auto img = SimScreen::render(1);
    ASSERT_EQ(img->pixelWidth(), 320);
    ASSERT_EQ(img->pixelHeight(), 568);
    EXPECT_TRUE(near(img->pixelAt(5, 10), 0x000000));  // status bar
    EXPECT_TRUE(near(img->pixelAt(160, 72), 0x2a6fc9, 40)); // top of the sky picture under the bar
    EXPECT_TRUE(near(img->pixelAt(260, 114), 0xffcc00, 40)); // the sun, placed at its frame
    EXPECT_TRUE(near(img->pixelAt(20, 306), 0x34a853));  // stretched button background
    EXPECT_TRUE(near(img->pixelAt(30, 478), 0xff9800));  // stripe inside the card...
    EXPECT_TRUE(near(img->pixelAt(160, 496), 0xffffff)); // ...clipped at the card's edge
    // Text is drawn: the title row holds dark pixels.
    int dark = 0;
    for (int x = 12; x < 300; ++x)
        for (int y = 234; y < 254; ++y) dark += img->pixelAt(x, y).r < 80;
    EXPECT_GT(dark, 100);
    // PNG out and back keeps the pixels.
    auto again = UIImage::imageWithData(UIImagePNGRepresentation(img.get()));
    ASSERT_TRUE(again);
    EXPECT_TRUE(near(again->pixelAt(20, 306), 0x34a853));
}

TEST_F(GalleryTest, CaptureOfTheWindowCropsToTheScreenBelowTheStatusBar) {
    auto shot = UIViewCaptureImage(app->keyWindow().get(), 1);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->size(), CGSizeMake(320, 568));
    auto cropped = shot->imageByCroppingToRect(CGRectMake(0, 20, 320, 460));
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->size(), CGSizeMake(320, 460));
    EXPECT_TRUE(near(cropped->pixelAt(20, 286), 0x34a853)); // the button, 20 points higher than on screen
}

TEST_F(GalleryTest, DriverTapsByTextAndFailsClearlyOnMissingText) {
    HeadlessDriver driver(true);
    auto nav = std::static_pointer_cast<GalleryAppDelegate>(app->delegate())->navigationController();
    EXPECT_EQ(driver.runScript("tap \"下一页\"\nwait 0.5\n"), 0) << driver.error();
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(driver.runScript("tap \"画廊\"\nwait 0.5\n"), 0) << driver.error(); // the back button
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    HeadlessDriver failing(true);
    EXPECT_EQ(failing.runScript("wait 0.1\n# comment\ntap \"没有这个按钮\"\nshot never.png\n"), 1);
    EXPECT_EQ(failing.error(), "line 3: no view showing \"没有这个按钮\" is on screen");
    EXPECT_TRUE(failing.shots().empty());
    struct Bad {
        const char* line;
        const char* message;
    } bad[] = {{"swipe 1 2 3", "swipe needs X1 Y1 X2 Y2 [seconds]"},
               {"wait soon", "wait needs seconds"},
               {"type \"abc\"", "type: no field is focused"},
               {"fly away", "unknown command \"fly\""}};
    for (auto& b : bad) {
        HeadlessDriver d(true);
        EXPECT_EQ(d.runScript(b.line), 1);
        EXPECT_EQ(d.error(), std::string("line 1: ") + b.message);
    }
}

TEST_F(GalleryTest, ProgressOverlayCountsShowsAndHides) {
    auto v = make<UIView>(CGRectMake(0, 0, 320, 400));
    EXPECT_FALSE(ProgressOverlay::hideHUDForView_animated(v, false)); // none shown: harmless
    auto a = ProgressOverlay::showHUDAddedTo_animated(v, false);
    auto b = ProgressOverlay::showHUDAddedTo_animated(v, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->showCount(), 2);
    EXPECT_TRUE(ProgressOverlay::hideHUDForView_animated(v, false));
    EXPECT_TRUE(ProgressOverlay::HUDForView(v));
    EXPECT_TRUE(ProgressOverlay::hideHUDForView_animated(v, false));
    EXPECT_FALSE(ProgressOverlay::HUDForView(v));
    EXPECT_FALSE(ProgressOverlay::hideHUDForView_animated(v, false));
}

struct TapCounter : NSObject, MessageOverlayDelegate {
    int taps = 0;
    void userDidTapHud(MessageOverlay*) override { ++taps; }
};

TEST_F(GalleryTest, MessageOverlayHidesAfterItsDelayAndReportsTaps) {
    auto counter = make<TapCounter>();
    auto hud = make<MessageOverlay>(counter);
    app->keyWindow()->addSubview(hud->view());
    hud->setCaption("开发地址，请注意！");
    hud->show();
    hud->hideAfter(1.0);
    // A plain message leaves the middle of the screen free (the start screen's version label
    // lies at 60, 240, 200, 40); a spinning one sits in the middle.
    CGRect box = hud->view()->subviews().back()->frame();
    EXPECT_FALSE(CGRectIntersectsRect(box, CGRectMake(60, 240, 200, 40))) << box.origin.y;
    EXPECT_LE(CGRectGetMaxY(box), 568);
    hud->setActivity(true);
    EXPECT_NEAR(CGRectGetMidY(hud->view()->subviews().back()->frame()), 284, 1);
    hud->setActivity(false);
    HeadlessDriver driver(true);
    EXPECT_EQ(driver.runScript("tap \"开发地址，请注意！\""), 0) << driver.error();
    EXPECT_EQ(counter->taps, 1);
    RunLoop::main().advance(0.9);
    EXPECT_TRUE(hud->isShown());
    RunLoop::main().advance(0.2);
    EXPECT_FALSE(hud->isShown());
    // Hidden, it no longer covers the screen.
    EXPECT_EQ(driver.runScript("tap \"下一页\""), 0) << driver.error();
}

} // namespace
