#pragma once
// A full-screen text panel in a window of its own: a dialog background, the product icon, a
// title, a scrolling read-only text and the button "知道了". It slides down from above the
// screen when shown and slides up and goes on confirm. While it is shown its window covers
// the whole screen, so nothing beneath takes taps. Title and text are the caller's.
//
// One window serves every panel; it is made on the first show at the status-bar level + 1 and
// released when a panel closes. The window holds a shown panel, so the creator may drop its
// reference after show.
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UITextView.h"
#include "MaskWindow.h"
#include "UIView.h"
#include "UIWindow.h"

#include <string>

class AboutView : public UIView, public MaskWindowPanel<AboutView> {
public:
    // The creator's initializer: the title label gets `title`, the text view `message`; the
    // panel waits one height above `rect`.
    static Ref<AboutView> initWithView_setMessage_setRect(const std::string& title, const std::string& message, CGRect rect);

    explicit AboutView(CGRect frame);

    // Presents the window, adds the panel and slides it to its rectangle in 0.6 s.
    void show();
    // The confirm action: slides the panel up in 0.8 s; 0.6 s after it starts, close runs.
    void removeFromView();
    // Takes the panel out of the window and dismisses the window.
    void close();

    // The panel window is the about panels' own (maskWindow, maskWindowPresent, maskWindowDismiss).
    static void maskWindowAddAbout(const Ref<AboutView>& panel);
    static void maskWindowRemoveAbout(const Ref<AboutView>& panel);

    const Ref<UIImageView>& aboutImageView() const { return m_aboutImageView; }
    const Ref<UIImageView>& logoImageView() const { return m_logoImageView; }
    const Ref<UILabel>& title() const { return m_title; }
    const Ref<UITextView>& content() const { return m_content; }
    const Ref<UIButton>& my_button() const { return m_button; }
    // Setting the text after creation does not change what is shown.
    const std::string& text() const { return m_text; }
    void setText(const std::string& t) { m_text = t; }

    std::string description() const override { return "<AboutView>"; }

private:
    // Builds the subviews for the rectangle given at creation.
    void build(CGRect rect);

    Ref<UIImageView> m_aboutImageView;
    Ref<UIImageView> m_logoImageView;
    Ref<UILabel> m_title;
    Ref<UITextView> m_content;
    Ref<UIButton> m_button;
    std::string m_text;
    CGFloat m_restY = 0; // y of the rectangle the panel was made for
};
