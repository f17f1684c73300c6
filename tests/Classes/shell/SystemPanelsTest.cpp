/*
 * Checks that calls made through ShareFun reach the on-screen alert, overlay, action sheet,
 * message composer and text measuring. ShareFun's hooks are shared state: a test empties them,
 * then fills them with installSystemPanels or by launching the client, and only then calls
 * ShareFun. Hooks that are already set survive both ways of filling, so a recorder has to go in
 * first to catch a call.
 */
#include "ShellFixture.h"

#include "MFMessageComposeViewController.h"
#include "ProgressOverlay.h"
#include "SystemPanels.h"
#include "UIActionSheet.h"
#include "UIFont.h"
#include "UITextView.h"

// The running client's panels behind ShareFun (the recorder of the fixture taken away).
class SystemPanelsTest : public ShellTest {
protected:
    // The base fixture is constructed first, so this reset undoes the hooks it set. The composer's
    // state is static, hence a reset here and another in the destructor.
    SystemPanelsTest() {
        ShareFun::resetHooksForTests();
        MFMessageComposeViewController::resetForTests();
    }
    ~SystemPanelsTest() override { MFMessageComposeViewController::resetForTests(); }
};

TEST_F(SystemPanelsTest, AlertsAreSystemAlertsWithTheirButtons) {
    installSystemPanels();
    // An empty other title adds no button, so this alert has one and the next has two.
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", "一个按钮", "确定", "");
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", "两个按钮", "取消", "好");
    // The list is copied, so alerts[1] still names the second alert after the click below.
    auto alerts = UIAlertView::pendingAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0]->message(), "一个按钮");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
    ASSERT_EQ(alerts[1]->numberOfButtons(), 2);
    EXPECT_EQ(alerts[1]->buttonTitleAtIndex(1), "好");
    // Buttons only close the alert; the next one follows.
    alerts[0]->clickButtonAtIndex(0);
    EXPECT_EQ(UIAlertView::visibleAlert(), alerts[1]);
}

TEST_F(SystemPanelsTest, MessagesShowInTheOverlayForTheirTime) {
    launch();
    ASSERT_TRUE(gStatusHud);
    // Hidden first, so that being shown afterwards can only come from showError.
    gStatusHud->hide();
    ShareFun::showError("更新失败");
    EXPECT_TRUE(gStatusHud->isShown());
    EXPECT_EQ(gStatusHud->caption(), "更新失败");
    // Brackets the display time: still up at 0.9, gone at 0.9 + 0.2 = 1.1.
    clock.advance(0.9);
    EXPECT_TRUE(gStatusHud->isShown());
    clock.advance(0.2);
    EXPECT_FALSE(gStatusHud->isShown());
    ShareFun::showErrorNetwork();
    EXPECT_EQ(gStatusHud->caption(), "网络未连接");
    // The network message has a shorter time: it must be gone by 0.6, when showError's would still
    // be up.
    clock.advance(0.6);
    EXPECT_FALSE(gStatusHud->isShown());
}

TEST_F(SystemPanelsTest, ShareSheetAndSmsComposerComeFromTheHomeScreen) {
    setting::sharedSetting()->setDevToken("00");
    launch();
    root()->finish(true);
    auto home = gMainViewController.lock();
    ASSERT_TRUE(home);

    ShareFun::actionNoticeWithView_withContent(home->view(), std::string("福州,晴"));
    auto sheet = UIActionSheet::visibleSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "分享到");
    ASSERT_EQ(sheet->numberOfButtons(), 4);
    const char* titles[] = {"新浪微博", "腾讯微博", "短信分享", "取消"};
    for (long i = 0; i < 4; ++i) EXPECT_EQ(sheet->buttonTitleAtIndex(i), titles[i]);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->actionSheetStyle(), UIActionSheetStyleBlackTranslucent);
    EXPECT_EQ(sheet->delegate(), std::static_pointer_cast<UIActionSheetDelegate>(home));
    sheet->dismissWithClickedButtonIndex_animated(3, false);

    MFMessageComposeViewController::setCanSendText(true);
    EXPECT_EQ(ShareFun::sendSMS_withContent(std::string("10086"), "短信正文"), 0);
    // The composer need not be up when sendSMS returns 0, so wait for it, up to a limit.
    pump([] { return MFMessageComposeViewController::activeComposer() != nullptr; }, 2);
    auto composer = MFMessageComposeViewController::activeComposer();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->body(), "短信正文");
    EXPECT_EQ(composer->recipients(), std::vector<std::string>{"10086"});
    EXPECT_EQ(composer->messageComposeDelegate(), std::static_pointer_cast<MFMessageComposeViewControllerDelegate>(home));
    EXPECT_EQ(home->presentedViewController(), composer);

    MFMessageComposeViewController::setCanSendText(false);
    panels.alerts.clear();
    // Launch filled the hooks with the system panels, which would keep the recorder from seeing
    // the alert. They are emptied, the recorder goes in, and installSystemPanels then leaves its
    // alert hook alone.
    ShareFun::resetHooksForTests();
    panels.install(); // the refusal alert, recorded
    installSystemPanels();
    EXPECT_EQ(ShareFun::sendSMS_withContent(std::nullopt, "x"), -1);
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].message, "不能发送，该设备不支持短信功能");
}

TEST_F(SystemPanelsTest, TextHeightIsMeasuredInTheViewsFontAndWidth) {
    installSystemPanels();
    auto textView = make<UITextView>(CGRectMake(0, 0, 216, 100));
    textView->setFont(UIFont::systemFontOfSize(14));
    const double empty = ShareFun::heightForTextView_WithText(textView.get(), std::nullopt);
    const double oneLine = ShareFun::heightForTextView_WithText(textView.get(), std::string("晴"));
    const double manyLines = ShareFun::heightForTextView_WithText(
        textView.get(), std::string("福州今天多云转阴，最高温度十八度，最低温度十一度，东北风三到四级，空气质量良。"));
    // No text still measures 16, the fixed part that the bounds below add one line to.
    EXPECT_EQ(empty, 16);
    EXPECT_GT(oneLine, 16 + 10);
    EXPECT_LT(oneLine, 16 + 30);
    // The fixed 16 counts once however many lines there are, so heights grow slower than line
    // counts: at 17 a line, one line is 33 and two are 50, just above 33 * 1.5 = 49.5.
    EXPECT_GT(manyLines, oneLine * 1.5);
    // A wider view needs fewer lines.
    auto wide = make<UITextView>(CGRectMake(0, 0, 616, 100));
    wide->setFont(UIFont::systemFontOfSize(14));
    EXPECT_LT(ShareFun::heightForTextView_WithText(wide.get(), std::string("福州今天多云转阴，最高温度十八度，最低温度十一度，东北风三到四级，空气质量良。")),
              manyLines);
}

// Runs on ShellTest itself, whose recorder is still installed when launch fills the hooks; the
// alert must land there and none appear on screen.
TEST_F(ShellTest, RecordedPanelsOfATestStayInPlaceAtLaunch) {
    launch();
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("t", "m", "确定", "");
    EXPECT_EQ(panels.alerts.size(), 1u);
    EXPECT_FALSE(UIAlertView::visibleAlert());
}
