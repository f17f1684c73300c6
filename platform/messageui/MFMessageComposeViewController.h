#pragma once
// The system's text-message composer: a navigation screen with the recipients, the body and
// the buttons "取消" and "发送", presented modally by the client. A tap on a button, or
// finishWithResult (what the taps call; the headless driver and tests use it), tells the
// delegate the result; the delegate dismisses the composer. Nothing is really sent: "发送"
// yields the configured send result (sent unless tests make it fail).
#include "UINavigationController.h"

#include <string>
#include <vector>

enum MessageComposeResult {
    MessageComposeResultCancelled = 0,
    MessageComposeResultSent = 1,
    MessageComposeResultFailed = 2,
};

class MFMessageComposeViewController;

class MFMessageComposeViewControllerDelegate {
public:
    virtual ~MFMessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewController_didFinishWithResult(MFMessageComposeViewController* controller,
                                                                  MessageComposeResult result) = 0;
};

class MFMessageComposeViewController : public UINavigationController {
public:
    MFMessageComposeViewController();
    ~MFMessageComposeViewController() override;

    // Whether the device can send text messages (the front end's or the tests' setting).
    static bool canSendText();
    static void setCanSendText(bool yes);

    Ref<MFMessageComposeViewControllerDelegate> messageComposeDelegate() const { return m_composeDelegate.lock(); }
    void setMessageComposeDelegate(const Ref<MFMessageComposeViewControllerDelegate>& d) { m_composeDelegate = d; }
    const std::string& body() const { return m_body; }
    void setBody(const std::string& b);
    const std::vector<std::string>& recipients() const { return m_recipients; }
    void setRecipients(const std::vector<std::string>& r);

    // The person's answer: the delegate hears the result once (later answers are ignored).
    void finishWithResult(MessageComposeResult result);
    // What "发送" yields (sent or failed).
    static void setSendResult(MessageComposeResult r);
    // The composer on screen (presented and not yet answered), if any.
    static Ref<MFMessageComposeViewController> activeComposer();
    bool isFinished() const { return m_finished; }
    static void resetForTests();

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    std::string description() const override { return "<MFMessageComposeViewController>"; }

private:
    void refresh();
    Weak<MFMessageComposeViewControllerDelegate> m_composeDelegate;
    std::string m_body;
    std::vector<std::string> m_recipients;
    bool m_finished = false;
};
