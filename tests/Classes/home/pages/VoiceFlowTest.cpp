// The voice button of the current-weather page: the pack checks, the first speech of a launch
// with its version check, a broadcast that comes due, and the pack download.
#include "PagesFixture.h"

#include "CHStatusBar.h"
#include "NSNotificationCenter.h"
#include "ProgressOverlay.h"
#include "RunLoop.h"
#include "mainVCmainV.h"
#include "yuyinModel.h"

namespace {

class VoiceTest : public PagesTest {
protected:
    VoiceTest() {
        obtainClientKey();
        useFileServer();
        page->updateView(weather(conditions(dayConditions())));
    }
    Ref<WeatherSpeaker> speaker() { return WeatherSpeaker::shareWeatherSpeaker(); }
    Ref<UIAlertView> alert() { return UIAlertView::visibleAlert(); }
    int yuyinRequests() { return int(service->requestCount("yuyin")); }

    Ref<mainVCmainV> page = mainVCmainV::create(CGRectMake(0, 0, 320, 350));
};

TEST_F(VoiceTest, DownloaderBusyTurnsTheButtonOff) {
    installVoicePack();
    StalledServer stalled;
    auto downloader = DownLoadingViewController::shareDownLoadingVC();
    auto pack = make<yuyinModel>();
    pack->setFile_name("yy_ios.zip");
    pack->setFile_URL(stalled.url("/yy_ios.zip"));
    downloader->setYuyin(pack);
    downloader->viewDidLoad();
    ASSERT_TRUE(downloader->isLoading());

    page->speechBtClick();
    EXPECT_FALSE(page->m_speechBt()->isSelected());
    EXPECT_FALSE(speaker()->speaking());
    EXPECT_FALSE(alert());
    // The new-pack answer does not start a second download either.
    page->getYuyin();
    EXPECT_FALSE(page->statusBar());
}

TEST_F(VoiceTest, NoPackAsksToDownload) {
    page->speechBtClick();
    EXPECT_FALSE(page->m_speechBt()->isSelected());
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->tag(), mainVCmainV::kAlertNoPack);
    EXPECT_EQ(alert()->message(), "语音播放需要相应的语音包，是否下载？");
    EXPECT_EQ(alert()->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(alert()->buttonTitleAtIndex(1), "取消");
    alert()->clickButtonAtIndex(1);
    EXPECT_EQ(yuyinRequests(), 0);

    // Accepting fetches the pack descriptor (963) under the progress overlay, then downloads.
    page->speechBtClick();
    alert()->clickButtonAtIndex(0);
    EXPECT_TRUE(ProgressOverlay::HUDForView(page));
    ASSERT_TRUE(waitFor([&] { return page->statusBar() != nullptr; }));
    EXPECT_FALSE(ProgressOverlay::HUDForView(page));
    EXPECT_EQ(page->statusBar()->lblStatus()->text(), "语音包下载中..");
    EXPECT_EQ(page->m_yuyinModel()->file_name(), "yy_ios.zip");
    EXPECT_TRUE(hasPrefix(page->m_yuyinModel()->file_URL(), "http://127.0.0.1:"));
    EXPECT_EQ(DownLoadingViewController::shareDownLoadingVC()->yuyin(), page->m_yuyinModel());
}

TEST_F(VoiceTest, FailedDescriptorRequestTurnsTheButtonOffAndSaysSo) {
    // A failed request, and a reply without the pack's descriptor.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        if (kind == 0) service->failNextReplies(1, "yuyin");
        else service->replyNextWith(Json(), 1, "yuyin");
        page->speechBtClick();
        ASSERT_TRUE(alert());
        alert()->clickButtonAtIndex(0);
        ASSERT_TRUE(waitFor([&] { return alert() && alert()->message() == "请检查网络连接！"; }));
        EXPECT_EQ(alert()->title(), "晴屿");
        EXPECT_FALSE(page->m_speechBt()->isSelected());
        EXPECT_FALSE(ProgressOverlay::HUDForView(page));
        EXPECT_FALSE(page->statusBar());
        alert()->clickButtonAtIndex(0);
        RunLoop::main().runUntilIdle();
    }
}

TEST_F(VoiceTest, FirstSpeechOfALaunchChecksTheVersionOnce) {
    installVoicePack();
    gFirstSpeechFlag = true;
    page->speechBtClick();
    EXPECT_TRUE(speaker()->speaking());
    EXPECT_TRUE(page->m_speechBt()->isSelected());
    EXPECT_FALSE(gFirstSpeechFlag);
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; })); // no version stored yet
    EXPECT_EQ(alert()->tag(), mainVCmainV::kAlertNewPack);
    EXPECT_EQ(alert()->message(), "有新语音包，是否下载？");
    alert()->clickButtonAtIndex(1);
    EXPECT_EQ(yuyinRequests(), 1);

    // The speech ends on its own; the button goes off. A tap during a speech stops it.
    clock.advance(3);
    EXPECT_FALSE(speaker()->speaking());
    EXPECT_FALSE(page->m_speechBt()->isSelected());
    page->speechBtClick();
    EXPECT_TRUE(speaker()->speaking());
    page->speechBtClick();
    EXPECT_FALSE(speaker()->speaking());
    EXPECT_FALSE(page->m_speechBt()->isSelected());
    // Going to the background stops a speech.
    page->speechBtClick();
    EXPECT_TRUE(speaker()->speaking());
    NSNotificationCenter::defaultCenter()->postNotificationName("applicationDidEnterBackground");
    EXPECT_FALSE(speaker()->speaking());
    EXPECT_FALSE(page->m_speechBt()->isSelected());
    waitFor([] { return false; }, 0.3);
    EXPECT_EQ(yuyinRequests(), 1);
}

TEST_F(VoiceTest, VersionCheckAsksOnlyForANewerPack) {
    struct Case {
        Json stored;
        bool asks;
    } cases[] = {{Json(), true}, {"2", true}, {"3", false}, {"4", false}, {3, false}};
    const Json reply{{"b", {{"yuyin", {{"file_name", "yy_ios.zip"}, {"url", "/yuyin/yy_ios.zip"}, {"version", "3"}}}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        UIAlertView::resetForTests();
        NSUserDefaults::standardUserDefaults()->setObject_forKey(c.stored, "yuyinVersion");
        page->didFinishDownloadData_withFlag(reply, mainVCmainV::kFlagVersion);
        EXPECT_EQ(alert() != nullptr, c.asks);
        EXPECT_EQ(page->m_yuyinModel()->version(), "3");
    }
    UIAlertView::resetForTests();
    page->didFinishDownloadData_withFlag(Json{{"h", {{"is", "1"}}}}, mainVCmainV::kFlagVersion);
    EXPECT_FALSE(alert());
}

TEST_F(VoiceTest, DueBroadcast) {
    installVoicePack();
    // Idle: the next conditions are spoken and the flag is spent.
    gAutoSpeakFlag = true;
    page->updateView(weather(conditions(dayConditions())));
    EXPECT_FALSE(gAutoSpeakFlag);
    EXPECT_TRUE(speaker()->speaking());
    EXPECT_TRUE(page->m_speechBt()->isSelected());

    // Speaking: the flag is spent and the running speech goes on unchanged.
    clock.advance(1);
    const auto clips = speaker()->textArray();
    gAutoSpeakFlag = true;
    page->updateView(weather(conditions(dayConditions({{"ct", "30"}}))));
    EXPECT_FALSE(gAutoSpeakFlag);
    EXPECT_TRUE(speaker()->speaking());
    EXPECT_EQ(speaker()->textArray(), clips);

    // A refresh stops the speech and marks a broadcast as due; conditions without sstq keep it.
    page->refreshAction();
    EXPECT_FALSE(speaker()->speaking());
    EXPECT_TRUE(gAutoSpeakFlag);
    page->updateView(weather(nullptr));
    EXPECT_TRUE(gAutoSpeakFlag);
    page->updateView(weather(conditions(dayConditions())));
    EXPECT_TRUE(speaker()->speaking());
    EXPECT_FALSE(gAutoSpeakFlag);

    // A refresh while idle marks nothing.
    clock.advance(3);
    page->refreshAction();
    EXPECT_FALSE(gAutoSpeakFlag);
}

TEST_F(VoiceTest, DownloadEndsTheStatusMessage) {
    page->m_yuyinModel()->setVersion("5");
    page->downLoadFinish();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("yuyinVersion"), "5");
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].message, "语音包下载成功!");
}

} // namespace
