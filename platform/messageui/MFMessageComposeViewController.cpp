/*
 * Shows a message composer with recipients and an editable text, and reports how it was closed; it
 * sends nothing itself. The composer is a navigation controller whose one screen is made when a
 * setter or loadView first calls refresh(), which also copies the stored values into it. A tap on
 * a bar button goes through the screen's answer() to finishWithResult, which reads the edited text
 * back and tells the delegate. Process-wide state holds the answers to give and the list that
 * activeComposer searches.
 */
#include "MFMessageComposeViewController.h"

#include "UILabel.h"
#include "UIScreen.h"
#include "UITextView.h"

#include <algorithm>

namespace {

struct ComposerState {
    bool canSend = true;
    MessageComposeResult sendResult = MessageComposeResultSent;
    // Weak, so the list does not keep a closed composer alive; the one that appeared last is at
    // the end.
    std::vector<Weak<MFMessageComposeViewController>> shown;
};
ComposerState& state() {
    static ComposerState s;
    return s;
}

std::string joinRecipients(const std::vector<std::string>& r) {
    std::string out;
    // The separator goes in front of a name once out has text: A and B give A、B.
    for (auto& x : r) out += (out.empty() ? "" : "、") + x;
    return out;
}

// The composer's one screen: the recipients over the message text, with 取消 and 发送 in
// the bar.
class MessageComposeScreen : public UIViewController {
public:
    void loadView() override {
        auto v = make<UIView>(UIScreen::mainScreen()->applicationFrame());
        v->setBackgroundColor(UIColor::whiteColor());
        double w = v->bounds().size.width;
        m_to = make<UILabel>(CGRectMake(10, 0, w - 20, 40));
        m_to->setFont(UIFont::systemFontOfSize(15));
        m_to->setTextColor(UIColor::darkGrayColor());
        v->addSubview(m_to);
        auto line = make<UIView>(CGRectMake(0, 40, w, 1));
        line->setBackgroundColor(UIColor::lightGrayColor());
        v->addSubview(line);
        m_text = make<UITextView>(CGRectMake(6, 46, w - 12, 180));
        m_text->setFont(UIFont::systemFontOfSize(15));
        v->addSubview(m_text);
        setView(v);
    }
    void viewDidLoad() override {
        setTitle("新信息");
        auto self = selfRef<MessageComposeScreen>();
        navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithTitle_style_target_action(
            "取消", UIBarButtonItemStyleBordered, self, [](MessageComposeScreen* s) { s->answer(MessageComposeResultCancelled); }));
        // The result is read at the tap, so setSendResult also works on a composer already shown.
        navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithTitle_style_target_action(
            "发送", UIBarButtonItemStyleDone, self, [](MessageComposeScreen* s) { s->answer(state().sendResult); }));
    }
    void show(const std::vector<std::string>& recipients, const std::string& body) {
        // Makes the view load first; without it m_to and m_text would still be null when a setter
        // runs before the composer is shown.
        view();
        m_to->setText("收件人：" + joinRecipients(recipients));
        m_text->setText(body);
    }
    std::string body() const { return m_text ? m_text->text() : std::string(); }

private:
    void answer(MessageComposeResult r) {
        if (auto c = dynamic_cast<MFMessageComposeViewController*>(navigationController())) c->finishWithResult(r);
    }
    Ref<UILabel> m_to;
    Ref<UITextView> m_text;
};

} // namespace

MFMessageComposeViewController::MFMessageComposeViewController() {
    navigationBar()->setTintColor(UIColor::colorWithHex(0x6d84a2));
}

MFMessageComposeViewController::~MFMessageComposeViewController() = default;

bool MFMessageComposeViewController::canSendText() { return state().canSend; }
void MFMessageComposeViewController::setCanSendText(bool yes) { state().canSend = yes; }
void MFMessageComposeViewController::setSendResult(MessageComposeResult r) { state().sendResult = r; }

void MFMessageComposeViewController::setBody(const std::string& b) {
    m_body = b;
    refresh();
}

void MFMessageComposeViewController::setRecipients(const std::vector<std::string>& r) {
    m_recipients = r;
    refresh();
}

void MFMessageComposeViewController::loadView() {
    UINavigationController::loadView();
    refresh();
}

void MFMessageComposeViewController::refresh() {
    // The setters may run before the view loads, so the screen is made on demand. Both values are
    // written each time, so the setters can come in either order.
    if (viewControllers().empty()) setViewControllers_animated({make<MessageComposeScreen>()}, false);
    if (auto s = std::dynamic_pointer_cast<MessageComposeScreen>(viewControllers().front())) s->show(m_recipients, m_body);
}

void MFMessageComposeViewController::viewDidAppear(bool animated) {
    UINavigationController::viewDidAppear(animated);
    // Drops dead entries and this composer's own before adding it again, so it is listed once and
    // last even when it reappears. A finished one is not listed.
    auto& shown = state().shown;
    shown.erase(std::remove_if(shown.begin(), shown.end(), [this](auto& w) { auto c = w.lock(); return !c || c.get() == this; }),
                shown.end());
    if (!m_finished) shown.push_back(selfWeak<MFMessageComposeViewController>());
}

void MFMessageComposeViewController::viewDidDisappear(bool animated) {
    UINavigationController::viewDidDisappear(animated);
    auto& shown = state().shown;
    shown.erase(std::remove_if(shown.begin(), shown.end(), [this](auto& w) { auto c = w.lock(); return !c || c.get() == this; }),
                shown.end());
}

Ref<MFMessageComposeViewController> MFMessageComposeViewController::activeComposer() {
    auto& shown = state().shown;
    // Searched from the end, so of several composers the one that appeared last is returned.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (auto c = it->lock(); c && !c->m_finished) return c;
    // Presented but its appearance has not finished yet (an animation still runs).
    return nullptr;
}

void MFMessageComposeViewController::finishWithResult(MessageComposeResult result) {
    // Each composer answers once: a second tap, or a call from inside the delegate, stops here
    // because m_finished is set before the delegate runs.
    if (m_finished) return;
    if (auto s = viewControllers().empty() ? nullptr : std::dynamic_pointer_cast<MessageComposeScreen>(viewControllers().front()))
        m_body = s->body();
    m_finished = true;
    // The delegate may dismiss the composer and so drop the last other reference; keep holds it
    // until this method returns.
    auto keep = selfRef<MFMessageComposeViewController>();
    if (auto d = messageComposeDelegate()) {
        d->messageComposeViewController_didFinishWithResult(this, result);
    } else if (presentingViewController()) {
        // Nobody to hear the answer: the composer closes itself.
        dismissViewControllerAnimated_completion(true, nullptr);
    }
}

void MFMessageComposeViewController::resetForTests() { state() = ComposerState{}; }
