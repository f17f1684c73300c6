// The gallery's tour reaches every system control (tables, input, pickers, web view, alert,
// action sheet, SMS composer) through taps and writes its screenshots.
#include "UIFixture.h"
#include "Gallery.h"
#include "HeadlessDriver.h"

#include <filesystem>

namespace {

TEST(GalleryTourTest, RunsToTheEndAndWritesEveryShot) {
    RunLoop::main().reset();
    RunLoop::main().useManualClock(1700000000);
    UIApplication::resetForTests();
    UIScreen::configure(568, 1);
    MFMessageComposeViewController::resetForTests();
    auto app = UIApplication::sharedApplication();
    app->setLaunchesOpener(false);
    app->setDelegate(make<GalleryAppDelegate>());
    app->launchWithOptions(Json::object());
    auto out = std::filesystem::temp_directory_path() / ("qingyu-gallery-" + std::to_string(::getpid()));
    std::filesystem::create_directories(out);
    HeadlessDriver driver(true);
    driver.setOutputDirectory(out.string());
    EXPECT_EQ(driver.runScript(galleryTour()), 0) << driver.error();
    EXPECT_EQ(driver.shots().size(), 16u);
    for (auto& s : driver.shots()) EXPECT_GT(std::filesystem::file_size(s), 1000u) << s;
    EXPECT_TRUE(HeadlessDriver::findViewWithText("下一页")) << "the tour ends on the gallery's first screen";
    std::filesystem::remove_all(out);
    UIAlertView::resetForTests();
    UIApplication::resetForTests();
    RunLoop::main().reset();
    RunLoop::main().useRealClock();
}

} // namespace
