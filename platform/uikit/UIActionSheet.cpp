/*
 * Builds a sheet of stacked buttons, lays it out from the top down and slides it up in a dimmed
 * window of its own. Showing a sheet first dismisses the one already up, with that sheet's cancel
 * index, where alerts would queue. A button's tap goes through clickButtonAtIndex to the
 * dismissal, and the delegate hears clicked, will-dismiss and did-dismiss in that order. Button
 * titles are the model; layout makes the button views from them.
 */
#include "UIActionSheet.h"

#include "CGContext.h"
#include "UIScreen.h"

namespace {
// Weak, so the slot does not keep a sheet alive.
Weak<UIActionSheet>& shown() {
    static Weak<UIActionSheet> s;
    return s;
}
constexpr CGFloat kButtonHeight = 44;
} // namespace

UIActionSheet::UIActionSheet(const std::string& title, const Ref<UIActionSheetDelegate>& delegate,
                             const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
                             const std::vector<std::string>& otherButtonTitles)
    : UIView(CGRectMake(0, 0, 320, 100)), m_title(title), m_delegate(delegate) {
    // Each index is the position at which the title landed, and stays -1 for an empty title. With
    // a destructive button, two others and a cancel button, the destructive index is 0 and the
    // cancel index 3.
    if (!destructiveButtonTitle.empty()) m_destructiveIndex = addButtonWithTitle(destructiveButtonTitle);
    for (auto& t : otherButtonTitles) addButtonWithTitle(t);
    if (!cancelButtonTitle.empty()) m_cancelIndex = addButtonWithTitle(cancelButtonTitle);
    m_titleLabel = make<UILabel>();
    m_titleLabel->setFont(UIFont::systemFontOfSize(14));
    m_titleLabel->setTextColor(UIColor::whiteColor());
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    m_titleLabel->setNumberOfLines(0);
    // Opaque (its gradient is drawn over this): the page's texts under the sheet must not
    // read through it.
    setBackgroundColor(UIColor::colorWithHex(0x283040));
}

long UIActionSheet::addButtonWithTitle(const std::string& title) {
    m_buttonTitles.push_back(title);
    setNeedsLayout();
    return long(m_buttonTitles.size()) - 1;
}

std::string UIActionSheet::buttonTitleAtIndex(long i) const {
    return i >= 0 && i < long(m_buttonTitles.size()) ? m_buttonTitles[i] : "";
}

long UIActionSheet::firstOtherButtonIndex() const {
    for (long i = 0; i < long(m_buttonTitles.size()); ++i)
        if (i != m_cancelIndex && i != m_destructiveIndex) return i;
    return -1;
}

Ref<UIActionSheet> UIActionSheet::visibleSheet() { return shown().lock(); }

void UIActionSheet::showInView(const Ref<UIView>&) {
    if (m_visible) return;
    auto self = selfRef<UIActionSheet>();
    if (auto old = shown().lock()) old->dismissWithClickedButtonIndex_animated(old->cancelButtonIndex(), false);
    if (auto d = delegate()) d->willPresentActionSheet(this);
    m_window = UISystemPanelWindow(0.3);
    m_visible = true;
    // Layout must run before the frame is read: it sets the sheet's real height, which gives both
    // ends of the slide. With a height of 128 in a window 480 high, the sheet starts at y 480,
    // just below the edge, and ends at 352.
    setNeedsLayout();
    layoutIfNeeded();
    CGRect b = m_window->bounds();
    CGFloat h = frame().size.height;
    setFrame(CGRectMake(0, b.size.height, b.size.width, h));
    m_window->addSubview(self);
    m_window->setHidden(false);
    shown() = self;
    UIView::animateWithDuration_animations(0.3, [&] { setFrame(CGRectMake(0, b.size.height - h, b.size.width, h)); });
}

void UIActionSheet::clickButtonAtIndex(long i) {
    if (!m_visible) return;
    auto self = selfRef<UIActionSheet>();
    // The delegate may dismiss the sheet itself here; the call below then finds m_visible false
    // and returns, so the dismissal is reported once.
    if (auto d = delegate()) d->actionSheet_clickedButtonAtIndex(this, i);
    dismissWithClickedButtonIndex_animated(i, true);
}

void UIActionSheet::dismissWithClickedButtonIndex_animated(long i, bool) {
    if (!m_visible) return;
    // Holds the sheet through the callbacks and its removal from the window, which may drop the
    // last other reference.
    auto self = selfRef<UIActionSheet>();
    if (auto d = delegate()) d->actionSheet_willDismissWithButtonIndex(this, i);
    // Cleared before did-dismiss goes out, so the delegate can show this or another sheet from
    // there.
    m_visible = false;
    removeFromSuperview();
    if (m_window) m_window->setHidden(true);
    m_window.reset();
    if (shown().lock() == self) shown().reset();
    UIScreenSetNeedsDisplay(true);
    if (auto d = delegate()) d->actionSheet_didDismissWithButtonIndex(this, i);
}

void UIActionSheet::layoutSubviews() {
    if (!isOwned()) return;
    CGFloat w = UIScreen::mainScreen()->bounds().size.width, y = 10;
    if (!m_title.empty()) {
        if (m_titleLabel->superview().get() != this) addSubview(m_titleLabel);
        m_titleLabel->setText(m_title);
        CGSize s = sizeWithFont_constrainedToSize_lineBreakMode(m_title, m_titleLabel->font().get(), {w - 40, 200}, NSLineBreakByWordWrapping);
        m_titleLabel->setFrame(CGRectMake(20, y, w - 40, s.height));
        y += s.height + 10;
    }
    y += contentHeight();
    // Titles are only appended, so a differing count catches each addition; equal counts keep the
    // present buttons and just place them again.
    if (m_buttons.size() != m_buttonTitles.size()) {
        for (auto& b : m_buttons) b->removeFromSuperview();
        m_buttons.clear();
        Weak<UIActionSheet> weak = selfRef<UIActionSheet>();
        for (long i = 0; i < long(m_buttonTitles.size()); ++i) {
            auto b = UIButton::buttonWithType(UIButtonTypeCustom);
            b->setTitle_forState(m_buttonTitles[i], UIControlStateNormal);
            bool dark = i == m_cancelIndex, red = i == m_destructiveIndex;
            b->setTitleColor_forState(dark || red ? UIColor::whiteColor() : UIColor::blackColor(), UIControlStateNormal);
            b->setBackgroundColor(red ? UIColor::colorWithHex(0xD3262A) : dark ? UIColor::colorWithHex(0x3A3A3C) : UIColor::colorWithWhite_alpha(0.96, 1));
            b->titleLabel()->setFont(UIFont::boldSystemFontOfSize(18));
            b->addAction_forControlEvents([weak, i](UIControl*) {
                if (auto s = weak.lock()) s->clickButtonAtIndex(i);
            }, UIControlEventTouchUpInside);
            m_buttons.push_back(b);
            addSubview(b);
        }
    }
    // Cancel stands off by 8 more unless it comes first. Without a title or extra content, one
    // ordinary button lies at y 10, Cancel at 70, and the height comes to 128.
    for (long i = 0; i < long(m_buttons.size()); ++i) {
        if (i == m_cancelIndex && i > 0) y += 8;
        m_buttons[i]->setFrame(CGRectMake(20, y, w - 40, kButtonHeight));
        y += kButtonHeight + 8;
    }
    y += 6;
    // The bottom edge stays put while the height changes: a frame at y 380, 100 high, that needs
    // 128 moves to y 352.
    if (frame().size.height != y) {
        CGRect f = frame();
        setFrame(CGRectMake(f.origin.x, f.origin.y + f.size.height - y, w, y));
    }
}

void UIActionSheet::drawRect(CGRect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    ctx->saveGState();
    ctx->clipToRect(b);
    ctx->drawLinearGradient({UIColor::colorWithHex(0x5A6478), UIColor::colorWithHex(0x283040)}, {},
                            CGPointMake(0, 0), CGPointMake(0, b.size.height));
    ctx->restoreGState();
}
