/*
 * Puts two kinds of overlay above other views. ProgressOverlay is a counted spinner found by
 * searching the covered view's subviews, so showing and hiding need no handle to it, but each show
 * needs its own hide. MessageOverlay keeps one view with a box that is shown and hidden in place;
 * setCaption() does its whole layout and reads the spinner's state and the view's bounds, so it
 * runs again when either changes. Its single timer id is shared by show(), hide() and hideAfter().
 */
#include "ProgressOverlay.h"

#include "UIGestureRecognizer.h"

ProgressOverlay::ProgressOverlay(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_spinner = make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
    m_label = make<UILabel>(CGRectZero);
    m_label->setBackgroundColor(UIColor::clearColor());
    m_label->setTextColor(UIColor::whiteColor());
    m_label->setFont(UIFont::boldSystemFontOfSize(14));
    m_label->setTextAlignment(NSTextAlignmentCenter);
}

// Looks at direct subviews alone and returns the first match, or null for a null view or when
// there is none.
Ref<ProgressOverlay> ProgressOverlay::HUDForView(const Ref<UIView>& view) {
    if (!view) return nullptr;
    for (auto& s : view->subviews())
        if (auto hud = std::dynamic_pointer_cast<ProgressOverlay>(s)) return hud;
    return nullptr;
}

Ref<ProgressOverlay> ProgressOverlay::showHUDAddedTo_animated(const Ref<UIView>& view, bool) {
    if (!view) return nullptr;
    auto hud = HUDForView(view);
    if (!hud) {
        // The spinner and label were made in the constructor but get their parent here, on the
        // first show; later shows reuse the overlay and raise its count.
        hud = make<ProgressOverlay>(view->bounds());
        hud->addSubview(hud->m_spinner);
        hud->addSubview(hud->m_label);
        hud->m_spinner->startAnimating();
    }
    view->addSubview(hud); // on top
    ++hud->m_count;
    return hud;
}

bool ProgressOverlay::hideHUDForView_animated(const Ref<UIView>& view, bool) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    // Two shows followed by one hide leave the count at 1 and the overlay in place; the second
    // hide removes it. The result is true in both cases, as an overlay was found.
    if (--hud->m_count <= 0) {
        hud->m_spinner->stopAnimating();
        hud->removeFromSuperview();
    }
    return true;
}

// With text the spinner moves up 10 to make room. The label then spans 16 to 36 below the centre,
// inside the drawn box, whose lower edge is 45 below it.
void ProgressOverlay::layoutSubviews() {
    CGRect b = bounds();
    CGPoint c{CGRectGetMidX(b), CGRectGetMidY(b)};
    bool text = !m_label->text().empty();
    m_spinner->setCenter({c.x, c.y - (text ? 10 : 0)});
    m_label->setFrame(CGRectMake(c.x - 60, c.y + 16, 120, 20));
}

void ProgressOverlay::drawRect(CGRect rect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    CGPoint c{CGRectGetMidX(rect), CGRectGetMidY(rect)};
    ctx->setFillColorWithColor(UIColor::colorWithWhite_alpha(0, 0.75));
    ctx->beginPath();
    ctx->addRoundedRect(CGRectMake(c.x - 50, c.y - 45, 100, 90), 10);
    ctx->fillPath();
}

// ---- message overlay

namespace {
class MessageBoxView : public UIView {
public:
    using UIView::UIView;
    // Touches only on the box itself; elsewhere the screen below takes them.
    Ref<UIView> hitTest_withEvent(CGPoint p, UIEvent* e) override {
        // The base search answers with this view itself when no subview took the touch; null then
        // passes it on.
        auto hit = UIView::hitTest_withEvent(p, e);
        return hit.get() == this ? nullptr : hit;
    }
};
} // namespace

MessageOverlay::MessageOverlay(const Ref<MessageOverlayDelegate>& delegate) : m_delegate(delegate) {
    m_view = make<MessageBoxView>(CGRectMake(0, 0, 320, 568));
    m_view->setBackgroundColor(UIColor::clearColor());
    m_view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_box = make<UIView>(CGRectMake(60, 234, 200, 100));
    m_box->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.8));
    m_box->layer()->setCornerRadius(10);
    // Flexible margins on all four sides with a fixed size keep the box from stretching when the
    // view is resized.
    m_box->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin |
                               UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    m_box->setHidden(true);
    m_caption = make<UILabel>(CGRectMake(10, 10, 180, 80));
    m_caption->setBackgroundColor(UIColor::clearColor());
    m_caption->setTextColor(UIColor::whiteColor());
    m_caption->setFont(UIFont::boldSystemFontOfSize(15));
    m_caption->setTextAlignment(NSTextAlignmentCenter);
    m_caption->setNumberOfLines(0);
    m_caption->setLineBreakMode(NSLineBreakByWordWrapping);
    m_spinner = make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
    m_spinner->setCenter({100, 22});
    m_box->addSubview(m_caption);
    m_box->addSubview(m_spinner);
    m_view->addSubview(m_box);
}

void MessageOverlay::setCaption(const std::string& text) {
    m_caption->setText(text);
    // The box grows to the caption, within the screen's width.
    CGSize s = sizeWithFont_constrainedToSize_lineBreakMode(text, m_caption->font().get(), {240, 300}, NSLineBreakByWordWrapping);
    // The 30 is a margin of 15 on each side, and a running spinner takes 26 more above the text. A
    // caption of 100 × 20 gives 130 × 50 without a spinner and 130 × 76 with one. In a view of 320
    // × 568 the plain box starts at (95, 384), the spinning one at (95, 246).
    double w = std::max(120.0, s.width + 30), h = std::max(50.0, s.height + 30 + (m_spinner->isAnimating() ? 26 : 0));
    CGRect vb = m_view->bounds();
    // A spinning box sits in the middle; a plain message lower down, where it leaves the
    // middle of the screen (the start screen's version, a dialog's text) readable.
    double middle = m_spinner->isAnimating() ? vb.size.height / 2 : vb.size.height * 0.72;
    m_box->setFrame(CGRectMake(std::round((vb.size.width - w) / 2), std::round(middle - h / 2), w, h));
    m_caption->setFrame(CGRectMake(15, 15 + (m_spinner->isAnimating() ? 26 : 0), w - 30, s.height));
    m_spinner->setCenter({w / 2, 24});
}

void MessageOverlay::setActivity(bool spinning) {
    if (spinning) m_spinner->startAnimating();
    else m_spinner->stopAnimating();
    // Must follow the spinner's change, since the layout asks whether it is animating; the text
    // stays the same.
    setCaption(m_caption->text());
}

void MessageOverlay::show() {
    // A hide still pending from an earlier message would otherwise take this one down early.
    if (m_hideTimer) RunLoop::main().cancel(m_hideTimer);
    m_hideTimer = 0;
    // Added on the first show only, so repeated shows don't report one tap several times. The
    // action holds this object weakly, because the box it belongs to is owned by this object.
    if (m_box->gestureRecognizers().empty()) {
        auto tap = make<UITapGestureRecognizer>();
        Weak<MessageOverlay> weak = selfRef<MessageOverlay>();
        tap->addAction([weak](UIGestureRecognizer*) {
            if (auto self = weak.lock()) self->tapped();
        });
        m_box->addGestureRecognizer(tap);
    }
    if (auto s = m_view->superview()) {
        s->bringSubviewToFront(m_view);
        if (!(m_view->frame() == s->bounds())) {
            m_view->setFrame(s->bounds());
            // The box was placed for the old bounds, so it is laid out again for the new ones.
            setCaption(m_caption->text());
        }
    }
    m_box->setHidden(false);
}

void MessageOverlay::hide() {
    if (m_hideTimer) RunLoop::main().cancel(m_hideTimer);
    m_hideTimer = 0;
    // Only the box is hidden; m_view stays in its superview, ready for the next show().
    m_box->setHidden(true);
}

void MessageOverlay::hideAfter(double seconds) {
    // A new delay replaces the old one, so the latest call decides when the box goes.
    if (m_hideTimer) RunLoop::main().cancel(m_hideTimer);
    Weak<MessageOverlay> weak = selfRef<MessageOverlay>();
    m_hideTimer = RunLoop::main().schedule(seconds, [weak] {
        if (auto self = weak.lock()) {
            // The timer has fired, so its id is cleared and a later show() or hide() has nothing
            // to cancel.
            self->m_hideTimer = 0;
            self->m_box->setHidden(true);
        }
    });
}

void MessageOverlay::tapped() {
    // The box stays up after a tap unless the delegate hides it; without a delegate the tap does
    // nothing.
    if (auto d = m_delegate.lock()) d->userDidTapHud(this);
}
