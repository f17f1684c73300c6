// The SMS composer: presented modally, answered by its buttons or in code, result to the delegate.
#include "UIFixture.h"
#include "HeadlessDriver.h"
#include "UILabel.h"
#include "UITextView.h"
#include "UIViewController.h"

namespace {

// The presenting controller is also the composer's delegate, so storing the result and starting
// the dismissal happen in one callback.
struct Presenter : UIViewController, MFMessageComposeViewControllerDelegate {
    std::vector<MessageComposeResult> results;
    // The result is stored first; the dismissal is animated, so tests advance the clock before
    // they check that the composer is gone.
    void messageComposeViewController_didFinishWithResult(MFMessageComposeViewController* c, MessageComposeResult r) override {
        results.push_back(r);
        dismissModalViewControllerAnimated(true);
    }
};

class MessageComposeTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        presenter = make<Presenter>();
        window->setRootViewController(presenter);
        RunLoop::main().runUntilIdle();
    }
    void TearDown() override {
        presenter.reset();
        UIFixture::TearDown();
    }
    // Sets delegate, body and recipients before presenting, then advances one second so the
    // animated presentation is over before a test looks up views or taps.
    Ref<MFMessageComposeViewController> present(const std::vector<std::string>& to, const std::string& body) {
        auto c = make<MFMessageComposeViewController>();
        c->setMessageComposeDelegate(presenter);
        c->setBody(body);
        c->setRecipients(to);
        presenter->presentModalViewController_animated(c, true);
        RunLoop::main().advance(1);
        return c;
    }
    Ref<Presenter> presenter;
};

TEST_F(MessageComposeTest, ButtonsAnswerTheDelegateWhichDismisses) {
    // sendResult is what the send button is told to yield, expected what the delegate gets. In the
    // last row the cancel button reports Cancelled although the send result is Sent.
    struct Case {
        const char* button;
        MessageComposeResult sendResult;
        MessageComposeResult expected;
    };
    const Case cases[] = {
        {"发送", MessageComposeResultSent, MessageComposeResultSent},
        {"发送", MessageComposeResultFailed, MessageComposeResultFailed},
        {"取消", MessageComposeResultSent, MessageComposeResultCancelled},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.sendResult));
        // One presenter serves the whole loop, so old results are cleared to let the size check
        // below count this case alone.
        presenter->results.clear();
        MFMessageComposeViewController::setSendResult(c.sendResult);
        auto composer = present({"10086"}, "福州 晴 25℃");
        ASSERT_EQ(MFMessageComposeViewController::activeComposer(), composer);
        auto button = HeadlessDriver::findViewWithText(c.button);
        ASSERT_TRUE(button);
        // The tap needs a point in screen coordinates: a visible rect spanning x 10 to 50 is hit
        // at x 30.
        CGRect r = HeadlessDriver::visibleScreenRect(button.get());
        tap({CGRectGetMidX(r), CGRectGetMidY(r)});
        ASSERT_EQ(presenter->results.size(), 1u);
        EXPECT_EQ(presenter->results[0], c.expected);
        RunLoop::main().advance(1);
        EXPECT_EQ(presenter->presentedViewController(), nullptr);
        EXPECT_EQ(MFMessageComposeViewController::activeComposer(), nullptr);
        EXPECT_TRUE(composer->isFinished());
    }
}

TEST_F(MessageComposeTest, ShowsRecipientsAndBodyAndAnswersOnlyOnce) {
    auto composer = present({"10086", "13800000000"}, "明天 多云");
    EXPECT_TRUE(HeadlessDriver::findViewWithText("收件人：10086、13800000000"));
    EXPECT_TRUE(HeadlessDriver::findViewWithText("明天 多云"));
    composer->finishWithResult(MessageComposeResultSent);
    // The first answer wins: this second call comes before the clock moves on, and must not reach
    // the delegate.
    composer->finishWithResult(MessageComposeResultFailed);
    EXPECT_EQ(presenter->results, std::vector<MessageComposeResult>{MessageComposeResultSent});
    EXPECT_EQ(composer->body(), "明天 多云");
}

TEST_F(MessageComposeTest, NoRecipientAndTheDeviceSetting) {
    EXPECT_TRUE(MFMessageComposeViewController::canSendText());
    MFMessageComposeViewController::setCanSendText(false);
    EXPECT_FALSE(MFMessageComposeViewController::canSendText());
    // Turning the setting off does not stop code from presenting a composer; the empty list leaves
    // the label with its prefix alone.
    auto composer = present({}, "正文");
    EXPECT_TRUE(composer->recipients().empty());
    EXPECT_TRUE(HeadlessDriver::findViewWithText("收件人："));
}

TEST_F(MessageComposeTest, AComposerWithoutDelegateClosesItself) {
    auto c = make<MFMessageComposeViewController>();
    // Presented directly, since present() would set the delegate whose absence is tested here.
    presenter->presentModalViewController_animated(c, false);
    RunLoop::main().advance(1);
    c->finishWithResult(MessageComposeResultCancelled);
    RunLoop::main().advance(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

} // namespace
