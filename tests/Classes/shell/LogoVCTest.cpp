#include "ShellFixture.h"

#include "BadPictures.h"

#include "NSFileManager.h"
#include "NSPaths.h"
#include "NSUserDefaults.h"
#include "ImageLoader.h"
#include "UIImage.h"
#include "UIImageView.h"

#include <filesystem>

namespace {
Json checkReply(const Json& version) { return Json{{"h", {{"is", "0"}}}, {"b", {{"check", {{"version", version}}}}}}; }

std::vector<std::string> pendingTitles() {
    std::vector<std::string> titles;
    for (const auto& a : UIAlertView::pendingAlerts()) titles.push_back(a->title());
    return titles;
}
} // namespace

// The reply handling of the start screen, one reply at a time, on a screen that is not shown.
class LogoRepliesTest : public ShellTest {
protected:
    LogoRepliesTest() {
        setting::sharedSetting()->setDevToken("00");
        obtainClientKey();
        service->resetCounts();
    }
    Ref<LogoVC> logoVC = make<LogoVC>();
};

TEST_F(LogoRepliesTest, OnlyANewerNumericVersionPrompts) {
    struct Case {
        Json version;
        bool prompt;
    } cases[] = {
        {Json{{"nv", "10008"}, {"des", "新版本"}}, true},
        {Json{{"nv", "10007"}}, false},
        {Json{{"nv", "9999"}}, false},
        {Json{{"nv", "abc"}}, false},
        {Json{{"des", "no number"}}, false},
        {Json::object(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.dump());
        UIAlertView::resetForTests();
        const int before = count("checkInfo");
        logoVC->didFinishDownloadData_withFlag(checkReply(c.version), LogoVC::kFlagCheck);
        if (c.prompt) {
            EXPECT_EQ(pendingTitles(), std::vector<std::string>{"晴屿-升级提示"});
            EXPECT_EQ(UIAlertView::pendingAlerts()[0]->message(), "新版本");
        } else {
            EXPECT_TRUE(pendingTitles().empty());
            EXPECT_TRUE(waitFor([&] { return count("checkInfo") == before + 1; }));
        }
    }
}

TEST_F(LogoRepliesTest, CheckWithoutReplyReportsAndGoesOn) {
    logoVC->didFinishDownloadData_withFlag(Json(), LogoVC::kFlagCheck);
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].title, "晴屿");
    EXPECT_EQ(panels.alerts[0].message, "更新失败！");
    EXPECT_EQ(panels.alerts[0].cancel, "确定");
    EXPECT_TRUE(waitFor([&] { return count("checkInfo") == 1; }));
}

TEST_F(LogoRepliesTest, PromptAnswersOpenOnlyWebAddresses) {
    struct Case {
        std::string file;
        long button;
        bool opened;
    } cases[] = {
        {"http://127.0.0.1:8099/files/qingyu.ipa", 1, true},
        {"https://example.invalid/qingyu", 1, true},
        {"http://127.0.0.1:8099/files/qingyu.ipa", 0, false}, // "下次再说"
        {"file:///etc/passwd", 1, false},
        {"javascript:alert(1)", 1, false},
    };
    int checkInfos = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        UIApplication::resetForTests();
        UIApplication::sharedApplication()->setLaunchesOpener(false);
        UIAlertView::resetForTests();
        logoVC->didFinishDownloadData_withFlag(checkReply(Json{{"nv", "10010"}, {"file", c.file}}), LogoVC::kFlagCheck);
        auto prompt = UIAlertView::visibleAlert();
        ASSERT_TRUE(prompt);
        prompt->clickButtonAtIndex(c.button);
        const auto& opened = UIApplication::sharedApplication()->openedURLs();
        if (c.opened) EXPECT_EQ(opened, std::vector<std::string>{c.file});
        else EXPECT_TRUE(opened.empty());
        // Either answer goes on with "checkInfo".
        ++checkInfos;
        EXPECT_TRUE(waitFor([&] { return count("checkInfo") == checkInfos; }));
    }
}

TEST_F(LogoRepliesTest, KnownStartPictureIsNotFetchedAndDataFinishesThreeSecondsLater) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey("/load/start.jpg", "load_file");
    logoVC->didFinishDownloadData_withFlag(
        Json{{"h", {{"is", "0"}}}, {"b", {{"checkInfo", {{"load", {{"file", "/load/start.jpg"}}}}}}}},
        LogoVC::kFlagCheckInfo);
    EXPECT_TRUE(logoVC->bgImageUrl().empty());
    clock.advance(1.9);
    EXPECT_FALSE(waitFor([&] { return count("index_img") > 0; }, 0.2));
    clock.advance(0.1);
    EXPECT_TRUE(waitFor([&] { return count("index_img") == 1; }));
    clock.advance(0.9);
    EXPECT_FALSE(logoVC->isDataFinish());
    clock.advance(0.1);
    EXPECT_TRUE(logoVC->isDataFinish());
}

TEST_F(LogoRepliesTest, FailuresOtherThanInitEndTheDataPart) {
    for (int flag : {LogoVC::kFlagLoadImg, LogoVC::kFlagCheck, LogoVC::kFlagCheckInfo, LogoVC::kFlagIndexImg}) {
        auto screen = make<LogoVC>();
        screen->didFailed(flag);
        EXPECT_TRUE(screen->isDataFinish()) << flag;
    }
    // A checkInfo reply that is not JSON counts as its failure.
    logoVC->didFinishDownloadData_withFlag(Json(), LogoVC::kFlagCheckInfo);
    EXPECT_TRUE(logoVC->isDataFinish());
    clock.advance(3);
    EXPECT_FALSE(waitFor([&] { return count("index_img") > 0; }, 0.2));
}

TEST_F(LogoRepliesTest, IndexPictureWithoutAddressShowsTheLaunchImage) {
    const double h = UIScreen::mainScreen()->bounds().size.height;
    for (const Json& reply : {Json{{"b", {{"index_img", {{"url", ""}}}}}}, Json()}) {
        auto screen = make<LogoVC>();
        screen->didFinishDownloadData_withFlag(reply, LogoVC::kFlagIndexImg);
        auto top = std::dynamic_pointer_cast<UIImageView>(screen->view()->subviews().back());
        ASSERT_TRUE(top) << reply.dump();
        EXPECT_EQ(top->frame(), CGRectMake(0, 0, 320, h));
        EXPECT_EQ(top->image(), UIImage::imageNamed("Default-568h@2x.png"));
    }
}

// The start picture is stored only when it arrived as a picture.
TEST_F(ShellTest, StartPictureIsKeptOnlyWhenItIsAPicture) {
    // What the file server sends for the start picture; "" is the real picture.
    std::vector<std::pair<std::string, std::function<void()>>> cases{
        {"not a picture", [&] { service->replaceNextFiles("<html>not a picture</html>"); }},
        {"server error", [&] { service->failNextFiles(); }},
    };
    for (PictureFault fault : allPictureFaults())
        cases.push_back({pictureFaultName(fault), [&, fault] { service->replaceNextFiles(badPicture(fault, false)); }});
    cases.push_back({"", [] {}});
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(name);
        UIApplication::resetForTests();
        NSUserDefaults::standardUserDefaults()->setObject_forKey("/old/start.jpg", "load_file");
        std::error_code ec;
        std::filesystem::remove(NSDocumentsDirectory() + "/loadImage.png", ec);
        ImageLoader::shared()->clearMemoryCache();
        ImageLoader::shared()->clearDiskCache();
        setting::sharedSetting()->setDevToken("00");
        obtainClientKey();
        setting::sharedSetting()->setFs(service->fileServerBase());
        fault();
        launch();
        ASSERT_TRUE(pump([&] { return homePushed(); }, 30));
        const std::string stored = NSUserDefaults::standardUserDefaults()->stringForKey("load_file");
        const bool file = NSFileManager::defaultManager()->fileExistsAtPath(NSDocumentsDirectory() + "/loadImage.png");
        if (name.empty()) {
            EXPECT_NE(stored, "/old/start.jpg");
            EXPECT_TRUE(file);
            EXPECT_TRUE(UIImage::imageWithData(*readFileContents(NSDocumentsDirectory() + "/loadImage.png")));
        } else {
            EXPECT_EQ(stored, "/old/start.jpg");
            EXPECT_FALSE(file);
        }
        service->clearControls();
    }
}
