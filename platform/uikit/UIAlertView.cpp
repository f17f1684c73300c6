/*
 * Puts shown alerts into one queue and brings its front up in a dimmed window, the rest waiting
 * behind. The queue's references keep alerts alive from show until close, and isPending and
 * visibleAlert answer from it. Taps and dismissals from code both end in close, which takes the
 * alert out, tells the delegate and presents the next. Button titles are the model; layoutSubviews
 * makes the button views from them and sets the box's height.
 */
#include "UIAlertView.h"

#include "CGContext.h"
#include "UIScreen.h"

#include <algorithm>
#include <deque>

namespace {
std::deque<Ref<UIAlertView>>& queue() {
    static std::deque<Ref<UIAlertView>> q;
    return q;
}
constexpr CGFloat kWidth = 284, kButtonHeight = 44;
} // namespace

// The window is not opaque, so the screen beneath shows through the dimming. The caller unhides it
// and must keep the reference, as UIApplication lists windows only weakly.
Ref<UIWindow> UISystemPanelWindow(double dim) {
    auto w = make<UIWindow>(UIScreen::mainScreen()->bounds());
    w->setWindowLevel(UIWindowLevelAlert);
    w->setBackgroundColor(UIColor::colorWithWhite_alpha(0, dim));
    w->setOpaque(false);
    return w;
}

UIAlertView::UIAlertView(const std::string& title, const std::string& message, const Ref<UIAlertViewDelegate>& delegate,
                         const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
    : UIView(CGRectMake(0, 0, kWidth, 120)), m_title(title), m_message(message), m_delegate(delegate) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    // Added first so that the cancel button gets index 0 and the others follow; with no cancel
    // title the first other takes 0 and m_cancelIndex stays -1.
    if (!cancelButtonTitle.empty()) m_cancelIndex = addButtonWithTitle(cancelButtonTitle);
    for (auto& t : otherButtonTitles) addButtonWithTitle(t);
    m_titleLabel = make<UILabel>();
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_titleLabel->setTextColor(UIColor::whiteColor());
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    m_titleLabel->setNumberOfLines(0);
    m_messageLabel = make<UILabel>();
    m_messageLabel->setFont(UIFont::systemFontOfSize(15));
    m_messageLabel->setTextAlignment(NSTextAlignmentCenter);
    m_messageLabel->setTextColor(UIColor::whiteColor());
    m_messageLabel->setBackgroundColor(UIColor::clearColor());
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setLineBreakMode(NSLineBreakByWordWrapping);
}

long UIAlertView::addButtonWithTitle(const std::string& title) {
    m_buttonTitles.push_back(title);
    setNeedsLayout();
    return long(m_buttonTitles.size()) - 1;
}

std::string UIAlertView::buttonTitleAtIndex(long i) const {
    return i >= 0 && i < long(m_buttonTitles.size()) ? m_buttonTitles[i] : "";
}

long UIAlertView::firstOtherButtonIndex() const {
    for (long i = 0; i < long(m_buttonTitles.size()); ++i)
        if (i != m_cancelIndex) return i;
    return -1;
}

bool UIAlertView::isPending() const {
    for (auto& a : queue())
        if (a.get() == this) return true;
    return false;
}

void UIAlertView::show() {
    // An alert already on screen or waiting is not queued twice. A size of 1 after the push means
    // nothing was ahead, so it comes up at once.
    if (isPending()) return;
    queue().push_back(selfRef<UIAlertView>());
    if (queue().size() == 1) present();
}

void UIAlertView::present() {
    auto self = selfRef<UIAlertView>();
    if (auto d = delegate()) d->willPresentAlertView(this);
    m_window = UISystemPanelWindow(0.4);
    m_visible = true;
    setNeedsLayout();
    layoutIfNeeded();
    CGRect b = m_window->bounds();
    setCenter(CGPointMake(b.size.width / 2, b.size.height / 2));
    m_window->addSubview(self);
    m_window->setHidden(false);
    UIScreenSetNeedsDisplay(true);
    if (auto d = delegate()) d->didPresentAlertView(this);
}

void UIAlertView::clickButtonAtIndex(long i) {
    // A waiting alert takes no clicks, though code may still dismiss it. If the delegate dismisses
    // the alert from the clicked callback, close no longer finds it in the queue and returns.
    if (!m_visible) return;
    auto self = selfRef<UIAlertView>();
    if (auto d = delegate()) d->alertView_clickedButtonAtIndex(this, i);
    close(i, true);
}

void UIAlertView::dismissWithClickedButtonIndex_animated(long i, bool) { close(i, false); }

void UIAlertView::close(long index, bool) {
    // Keeps the alert alive after the queue drops its reference, which may be the last.
    auto self = selfRef<UIAlertView>();
    auto& q = queue();
    auto it = std::find(q.begin(), q.end(), self);
    if (it == q.end()) return; // not shown, or already closed
    // Read before the erase, which puts the next alert in front. One dismissed while waiting just
    // leaves the queue; the alert on screen stays.
    bool wasFront = it == q.begin();
    if (auto d = delegate()) d->alertView_willDismissWithButtonIndex(this, index);
    q.erase(it);
    if (wasFront) {
        m_visible = false;
        removeFromSuperview();
        if (m_window) m_window->setHidden(true);
        m_window.reset();
        UIScreenSetNeedsDisplay(true);
    }
    // The delegate may show another alert from here. If the queue had run empty, show presents it
    // at once, and the m_visible test below keeps it from being presented a second time.
    if (auto d = delegate()) d->alertView_didDismissWithButtonIndex(this, index);
    // The next alert comes up once this one has gone.
    if (wasFront && !q.empty() && !q.front()->m_visible) q.front()->present();
}

Ref<UIAlertView> UIAlertView::visibleAlert() {
    return !queue().empty() && queue().front()->m_visible ? queue().front() : nullptr;
}

std::vector<Ref<UIAlertView>> UIAlertView::pendingAlerts() { return {queue().begin(), queue().end()}; }

void UIAlertView::resetForTests() {
    auto q = std::move(queue());
    queue().clear();
    for (auto& a : q) {
        a->m_visible = false;
        a->removeFromSuperview();
        a->m_window.reset();
    }
}

void UIAlertView::layoutSubviews() {
    if (!isOwned()) return;
    CGFloat y = 16, inner = kWidth - 24;
    m_titleLabel->setText(m_title);
    m_messageLabel->setText(m_message);
    if (m_titleLabel->superview().get() != this) addSubview(m_titleLabel);
    if (m_messageLabel->superview().get() != this) addSubview(m_messageLabel);
    if (!m_title.empty()) {
        CGSize s = sizeWithFont_constrainedToSize_lineBreakMode(m_title, m_titleLabel->font().get(), {inner, 200}, NSLineBreakByWordWrapping);
        m_titleLabel->setFrame(CGRectMake(12, y, inner, s.height));
        y += s.height + 8;
    }
    if (!m_message.empty()) {
        CGSize s = sizeWithFont_constrainedToSize_lineBreakMode(m_message, m_messageLabel->font().get(), {inner, 300}, NSLineBreakByWordWrapping);
        m_messageLabel->setFrame(CGRectMake(12, y, inner, s.height));
        y += s.height + 8;
    }
    y += 6;
    if (m_buttons.size() != m_buttonTitles.size()) {
        for (auto& b : m_buttons) b->removeFromSuperview();
        m_buttons.clear();
        // Weak, since the alert holds its buttons and they hold this action; a strong reference
        // would close a cycle.
        Weak<UIAlertView> weak = selfRef<UIAlertView>();
        for (long i = 0; i < long(m_buttonTitles.size()); ++i) {
            auto b = UIButton::buttonWithType(UIButtonTypeCustom);
            b->setTitle_forState(m_buttonTitles[i], UIControlStateNormal);
            b->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
            b->setBackgroundColor(i == m_cancelIndex ? UIColor::colorWithWhite_alpha(1, 0.12) : UIColor::colorWithWhite_alpha(1, 0.25));
            b->titleLabel()->setFont(i == m_cancelIndex ? UIFont::systemFontOfSize(17) : UIFont::boldSystemFontOfSize(17));
            b->addAction_forControlEvents([weak, i](UIControl*) {
                if (auto a = weak.lock()) a->clickButtonAtIndex(i);
            }, UIControlEventTouchUpInside);
            m_buttons.push_back(b);
            addSubview(b);
        }
    }
    if (m_buttons.size() == 2) { // side by side
        // With inner at 260 each button is 126 wide; they start at 12 and 146, and the second ends
        // at 272, 12 short of the box's edge.
        CGFloat w = (inner - 8) / 2;
        m_buttons[0]->setFrame(CGRectMake(12, y, w, kButtonHeight));
        m_buttons[1]->setFrame(CGRectMake(12 + w + 8, y, w, kButtonHeight));
        y += kButtonHeight + 12;
    } else {
        for (auto& b : m_buttons) {
            b->setFrame(CGRectMake(12, y, inner, kButtonHeight));
            y += kButtonHeight + 8;
        }
        // Adds to the last gap of 8 so that a column, like the pair, leaves 12 below its last
        // button.
        y += 4;
    }
    // The box resizes about its centre: with the centre at 240, going from 120 to 132 high moves
    // the top from 180 to 174.
    CGPoint c = center();
    CGRect f = frame();
    if (f.size.height != y) {
        setBounds(CGRectMake(0, 0, kWidth, y));
        setCenter(c);
    }
}

void UIAlertView::drawRect(CGRect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    // The stroke, 2 wide, is centred on the path, so an inset of 1 keeps its outer half within the
    // bounds.
    CGRect b = CGRectInset(bounds(), 1, 1);
    ctx->setFillColorWithColor(UIColor::colorWithRed_green_blue_alpha(0.05, 0.12, 0.32, 1)); // nothing behind reads through
    ctx->beginPath();
    ctx->addRoundedRect(b, 10);
    ctx->fillPath();
    ctx->setStrokeColorWithColor(UIColor::colorWithWhite_alpha(1, 0.8));
    ctx->setLineWidth(2);
    ctx->beginPath();
    ctx->addRoundedRect(b, 10);
    ctx->strokePath();
}
