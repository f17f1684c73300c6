#pragma once
// Alerts: a title, a message and buttons in a box over a dimmed screen, in their own window
// above the client's. Shown alerts queue and appear one at a time. A tap on a button and
// clickButtonAtIndex (what a tap calls; tests and front ends use it) tell the delegate the
// index and close the alert; index 0 is the cancel button when there is one.
#include "UIButton.h"
#include "UIWindow.h"

#include <vector>

class UIAlertView;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertView_clickedButtonAtIndex(UIAlertView*, long buttonIndex) {}
    virtual void willPresentAlertView(UIAlertView*) {}
    virtual void didPresentAlertView(UIAlertView*) {}
    virtual void alertView_willDismissWithButtonIndex(UIAlertView*, long buttonIndex) {}
    virtual void alertView_didDismissWithButtonIndex(UIAlertView*, long buttonIndex) {}
    virtual void alertViewCancel(UIAlertView*) {}
};

class UIAlertView : public UIView {
public:
    UIAlertView(const std::string& title, const std::string& message, const Ref<UIAlertViewDelegate>& delegate,
                const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles = {});
    UIAlertView() : UIAlertView("", "", nullptr, "", {}) {}
    static Ref<UIAlertView> alertWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        const std::string& title, const std::string& message, const Ref<UIAlertViewDelegate>& delegate,
        const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles = {}) {
        return make<UIAlertView>(title, message, delegate, cancelButtonTitle, otherButtonTitles);
    }

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& t) { m_title = t; setNeedsLayout(); }
    const std::string& message() const { return m_message; }
    void setMessage(const std::string& m) { m_message = m; setNeedsLayout(); }
    Ref<UIAlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<UIAlertViewDelegate>& d) { m_delegate = d; }

    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return long(m_buttonTitles.size()); }
    std::string buttonTitleAtIndex(long i) const;
    long cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(long i) { m_cancelIndex = i; }
    long firstOtherButtonIndex() const;

    // Queues the alert (the platform keeps it until it is dismissed).
    void show();
    // On screen now (not waiting in the queue).
    bool isVisible() const { return m_visible; }
    // Shown and not yet dismissed (on screen or queued).
    bool isPending() const;
    // What a tap on button i does: the delegate hears clicked, then the alert closes.
    void clickButtonAtIndex(long i);
    // Closes the alert from code: the delegate hears only will- and did-dismiss. Nothing
    // happens when the alert is not shown or was already closed.
    void dismissWithClickedButtonIndex_animated(long i, bool animated);

    // The alert on screen and the queue behind it.
    static Ref<UIAlertView> visibleAlert();
    static std::vector<Ref<UIAlertView>> pendingAlerts();
    // Tests: drops every alert without callbacks.
    static void resetForTests();

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    std::string visibleText() const override { return m_title; }
    std::string description() const override { return "<UIAlertView " + m_title + ">"; }

private:
    void present();
    void close(long index, bool clicked);
    std::string m_title, m_message;
    Weak<UIAlertViewDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    std::vector<Ref<UIButton>> m_buttons;
    Ref<UILabel> m_titleLabel, m_messageLabel;
    long m_cancelIndex = -1;
    bool m_visible = false;
    Ref<UIWindow> m_window;
};

// A system panel's window: covers the screen at the alert level, dimmed.
Ref<UIWindow> UISystemPanelWindow(double dim);
