/*
 * Assembles the text panel and moves it through its life: made above the screen, slid in, slid
 * out, then taken from the shared window. Creation goes through initWithView_setMessage_setRect,
 * since the constructor alone adds no subviews. The confirm button starts removeFromView, which
 * leads to close after a delay.
 */
#include "AboutView.h"

#include "MaskWindow.h"
#include "NSTimer.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"

namespace {
const char* const kClose = "close";
} // namespace

Ref<AboutView> AboutView::initWithView_setMessage_setRect(const std::string& title, const std::string& message,
                                                          CGRect rect) {
    // The order matters: build needs an owned panel for the button's target and copies m_text into
    // the text view, while the title label exists only once build has run.
    auto panel = make<AboutView>(rect);
    panel->m_text = message;
    panel->build(rect);
    panel->m_title->setText(title);
    return panel;
}

// The frame starts one height above the screen's top, so the wanted y is kept apart in m_restY. A
// rectangle at y 0 with height 480 starts at y -480 and slides to 0.
AboutView::AboutView(CGRect frame)
    : UIView(CGRectMake(frame.origin.x, -frame.size.height, frame.size.width, frame.size.height)), m_restY(frame.origin.y) {
    setAlpha(1);
    setBackgroundColor(UIColor::clearColor());
}

void AboutView::build(CGRect rect) {
    const CGFloat w = rect.size.width, h = rect.size.height;
    m_aboutImageView = make<UIImageView>(UIImage::imageNamed("对话框背景.png"));
    m_aboutImageView->setFrame(CGRectMake(0, 0, w, h - 50));
    addSubview(m_aboutImageView);

    m_logoImageView = make<UIImageView>(UIImage::imageNamed("icon.png"));
    m_logoImageView->setFrame(CGRectMake(135, 10, 50, 50));
    addSubview(m_logoImageView);

    m_title = make<UILabel>(CGRectMake(85, 60, 150, 30));
    m_title->setTextColor(UIColor::whiteColor());
    m_title->setFont(UIFont::systemFontOfSize(20));
    m_title->setTextAlignment(NSTextAlignmentCenter);
    m_title->setBackgroundColor(UIColor::clearColor());
    addSubview(m_title);

    // The text ends where the button begins: 90 + (h - 170) = h - 80. With h = 480 it runs from 90
    // to 400, and the button from 400 to 430, the background's lower edge.
    m_content = make<UITextView>(CGRectMake(10, 90, 300, h - 170));
    m_content->setText(m_text);
    m_content->setTextColor(UIColor::whiteColor());
    m_content->setFont(UIFont::systemFontOfSize(14));
    m_content->setBackgroundColor(UIColor::clearColor());
    m_content->setEditable(false);
    m_content->setScrollEnabled(true);
    addSubview(m_content);

    m_button = make<UIButton>(CGRectMake(20, h - 80, 280, 30));
    m_button->setTitle_forState("知道了", UIControlStateNormal);
    m_button->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    m_button->setBackgroundImage_forState(UIImage::imageNamed("我知道.png"), UIControlStateNormal);
    m_button->setBackgroundColor(UIColor::clearColor());
    m_button->layer()->setCornerRadius(5);
    m_button->layer()->setBorderWidth(1);
    m_button->layer()->setBorderColor(UIColor::clearColor());
    m_button->addTarget_action_forControlEvents(selfRef<AboutView>(), &AboutView::removeFromView, UIControlEventTouchUpInside);
    addSubview(m_button);
}

void AboutView::maskWindowAddAbout(const Ref<AboutView>& panel) { mask().add(panel); }
void AboutView::maskWindowRemoveAbout(const Ref<AboutView>& panel) { mask().remove(panel); }

// Slid to the rectangle it was made for.
void AboutView::show() { slideIn(*this, kClose, m_restY, 0.6); }

// The close comes 0.2 s before the 0.8 s slide would end.
void AboutView::removeFromView() { slideOut(*this, kClose, 0.8, 0.6, &AboutView::close); }

void AboutView::close() {
    // selfRef needs an owner, so a panel that nobody holds is left alone.
    if (!isOwned()) return;
    auto keep = selfRef<AboutView>(); // the window may hold the last reference
    maskWindowRemoveAbout(keep);
    maskWindowDismiss();
}
