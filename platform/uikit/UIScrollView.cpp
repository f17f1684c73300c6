/*
 * Scrolls by moving the origin of the view's bounds, so the content offset has no storage of its
 * own. A pan added on the first hit inside the view drives dragBegan, dragMoved and dragEnded in
 * that order, while code calls the offset setters. Both ways meet in setContentOffset, which tells
 * the delegate and keeps the indicators showing. Drags may pull past the ends when bouncing is on;
 * the release then animates back into the range from minus the inset to maxOffset.
 */
#include "UIScrollView.h"

#include <cmath>

namespace {
// The scroll view's pan begins only along a direction it can scroll.
class ScrollPan : public UIPanGestureRecognizer {
public:
    UIScrollView* scroll = nullptr;
    bool shouldBeginWithTranslation(CGPoint t) const override {
        if (!scroll || !scroll->isScrollEnabled()) return false;
        bool h = scroll->canScrollHorizontally(), v = scroll->canScrollVertically();
        // Needs more than 10 points along a scrollable axis and at least half the movement of the
        // other axis. In a view that scrolls only sideways, (12, 20) begins the pan, but (12, 30)
        // doesn't, as 12 is less than 15.
        if (h && std::fabs(t.x) > 10 && std::fabs(t.x) >= std::fabs(t.y) * 0.5) return true;
        if (v && std::fabs(t.y) > 10 && std::fabs(t.y) >= std::fabs(t.x) * 0.5) return true;
        return false;
    }
};
} // namespace

UIScrollView::UIScrollView(CGRect frame) : UIView(frame) { setClipsToBounds(true); }

Ref<UIPanGestureRecognizer> UIScrollView::panGestureRecognizer() {
    // A view that isn't owned yet gets no pan and returns null; a later call tries again.
    if (!m_pan && isOwned()) {
        auto pan = make<ScrollPan>();
        pan->scroll = this;
        // The view owns the pan and the pan owns this action, so a strong reference here would
        // make a cycle and the view would never be freed.
        Weak<UIScrollView> weak = selfRef<UIScrollView>();
        pan->addAction([weak](UIGestureRecognizer* g) {
            auto self = weak.lock();
            if (!self) return;
            auto* p = static_cast<UIPanGestureRecognizer*>(g);
            switch (g->state()) {
            case UIGestureRecognizerStateBegan: self->dragBegan(); break;
            case UIGestureRecognizerStateChanged: self->dragMoved(p->translationInView(self.get())); break;
            case UIGestureRecognizerStateEnded: self->dragEnded(p->velocityInView(self.get())); break;
            // A cancelled drag still has to settle into range or onto a page, so it ends like any
            // other, with no velocity.
            case UIGestureRecognizerStateCancelled: self->dragEnded(CGPointZero); break;
            default: break;
            }
        });
        m_pan = pan;
        addGestureRecognizer(pan);
    }
    return m_pan;
}

Ref<UIView> UIScrollView::hitTest_withEvent(CGPoint p, UIEvent* event) {
    auto hit = UIView::hitTest_withEvent(p, event);
    if (hit) panGestureRecognizer();
    return hit;
}

CGPoint UIScrollView::maxOffset() const {
    // Content 1000 high in a view 480 high, with insets of 20 above and 10 below, gives 1030 - 480
    // - 20 = 530. Content that fits gives minus the leading inset, which is also the lowest
    // offset, so the range closes to one point.
    CGSize b = bounds().size;
    return {std::max(0.0, m_contentSize.width + m_inset.left + m_inset.right - b.width) - m_inset.left,
            std::max(0.0, m_contentSize.height + m_inset.top + m_inset.bottom - b.height) - m_inset.top};
}
bool UIScrollView::canScrollHorizontally() const { return m_contentSize.width > bounds().size.width || m_bounceH; }
bool UIScrollView::canScrollVertically() const { return m_contentSize.height > bounds().size.height || m_bounceV; }

void UIScrollView::setContentOffset(CGPoint p) {
    CGRect b = bounds();
    // An unchanged offset stops here, so a delegate that sets the same offset again from
    // scrollViewDidScroll doesn't recurse.
    if (b.origin == p) return;
    b.origin = p;
    UIView::setBounds(b);
    // Keeps the indicators up for half a second after the latest move; drawOverlay checks this
    // time.
    m_indicatorUntil = RunLoop::main().now() + 0.5;
    if (auto d = delegate()) d->scrollViewDidScroll(this);
}

void UIScrollView::setContentOffset_animated(CGPoint p, bool animated) {
    if (!animated) {
        // Keeps an animation block around the caller from animating what should be a jump.
        UIView::performWithoutAnimation([&] { setContentOffset(p); });
        return;
    }
    Weak<UIScrollView> weak = selfRef<UIScrollView>();
    UIView::animateWithDuration_delay_options_animations_completion(
        0.3, 0, UIViewAnimationOptionCurveEaseOut, [&] { setContentOffset(p); },
        [weak](bool) {
            if (auto self = weak.lock())
                if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(self.get());
        });
}

void UIScrollView::scrollRectToVisible_animated(CGRect r, bool animated) {
    CGRect b = bounds();
    CGPoint o = b.origin;
    // Moves no further than needed. In a view 480 high at offset 0, a rectangle from y 500 to 560
    // gives 560 - 480 = 80; one already in view changes nothing.
    if (r.origin.x < o.x) o.x = r.origin.x;
    else if (CGRectGetMaxX(r) > o.x + b.size.width) o.x = CGRectGetMaxX(r) - b.size.width;
    if (r.origin.y < o.y) o.y = r.origin.y;
    else if (CGRectGetMaxY(r) > o.y + b.size.height) o.y = CGRectGetMaxY(r) - b.size.height;
    CGPoint m = maxOffset();
    // A rectangle reaching outside the content must not scroll past the ends.
    o.x = std::clamp(o.x, -m_inset.left, std::max(-m_inset.left, m.x));
    o.y = std::clamp(o.y, -m_inset.top, std::max(-m_inset.top, m.y));
    setContentOffset_animated(o, animated);
}

void UIScrollView::dragBegan() {
    m_dragging = true;
    // Also tells the completion of an interrupted glide to return early, so
    // scrollViewDidEndDecelerating isn't sent for it.
    m_decelerating = false;
    setNeedsDisplay(); // the indicators show while it is dragged
    layer()->removeAnimationForKey("bounds");
    m_dragStart = contentOffset();
    if (auto d = delegate()) d->scrollViewWillBeginDragging(this);
}

void UIScrollView::dragMoved(CGPoint t) {
    CGPoint m = maxOffset();
    CGPoint o = m_dragStart;
    // Works from the offset at the drag's start and the whole translation, so halving past an end
    // doesn't build up from move to move. From 0 with a lower end of 0, a translation of 40 gives
    // -40, shown as -20 with bouncing and as 0 without.
    auto axis = [&](double start, double delta, double lo, double hi, bool can) {
        if (!can) return start;
        double v = start - delta;
        if (v < lo) v = m_bounces ? lo - (lo - v) / 2 : lo;
        if (v > hi) v = m_bounces ? hi + (v - hi) / 2 : hi;
        return v;
    };
    o.x = axis(m_dragStart.x, t.x, -m_inset.left, std::max(-m_inset.left, m.x), canScrollHorizontally());
    o.y = axis(m_dragStart.y, t.y, -m_inset.top, std::max(-m_inset.top, m.y), canScrollVertically());
    UIView::performWithoutAnimation([&] { setContentOffset(o); });
}

void UIScrollView::dragEnded(CGPoint velocity) {
    m_dragging = false;
    setNeedsDisplay(); // the indicators go unless it moves on
    CGPoint m = maxOffset();
    CGPoint o = contentOffset(), target = o;
    CGSize page = bounds().size;
    // Picks the resting offset; velocity is the finger's, so negative values move forward. Paging
    // goes at most one page from where the drag began, past half a page or 300 in speed: from 320
    // to 500 with pages of 320 is 180, over 160, so page 1 becomes 2 and the target 640. Without
    // paging, offset 100 at velocity -200 glides to 160. Both results are held within the ends.
    auto settle = [&](double cur, double start, double v, double lo, double hi, double pageLen) {
        if (m_paging && pageLen > 0) {
            double idx = std::round(start / pageLen);
            double moved = cur - start;
            if (moved > pageLen * 0.5 || v < -300) idx += 1;
            else if (moved < -pageLen * 0.5 || v > 300) idx -= 1;
            return std::clamp(idx * pageLen, lo, hi);
        }
        return std::clamp(cur - v * 0.3, lo, hi);
    };
    if (canScrollHorizontally())
        target.x = settle(o.x, m_dragStart.x, velocity.x, -m_inset.left, std::max(-m_inset.left, m.x), page.width);
    if (canScrollVertically())
        target.y = settle(o.y, m_dragStart.y, velocity.y, -m_inset.top, std::max(-m_inset.top, m.y), page.height);
    bool decelerate = !(target == o);
    if (auto d = delegate()) d->scrollViewDidEndDragging_willDecelerate(this, decelerate);
    // Already at rest, so the drag's end is the last message the delegate gets.
    if (!decelerate) return;
    m_decelerating = true;
    Weak<UIScrollView> weak = selfRef<UIScrollView>();
    UIView::animateWithDuration_delay_options_animations_completion(
        0.3, 0, UIViewAnimationOptionCurveEaseOut, [&] { setContentOffset(target); },
        [weak](bool) {
            auto self = weak.lock();
            if (!self || !self->m_decelerating) return;
            self->m_decelerating = false;
            self->setNeedsDisplay();
            if (auto d = self->delegate()) d->scrollViewDidEndDecelerating(self.get());
        });
}

void UIScrollView::setZoomScale_animated(CGFloat s, bool animated) {
    s = std::clamp(s, m_minZoom, m_maxZoom);
    auto d = delegate();
    auto v = d ? d->viewForZoomingInScrollView(this) : nullptr;
    // Without a delegate or a view to zoom, the stored scale stays as it was.
    if (!v) return;
    m_zoom = s;
    auto apply = [&] {
        v->setTransform(CGAffineTransformMakeScale(s, s));
        CGRect f = v->frame();
        // Scaling about the centre shifts the frame's origin, and this puts it back at zero. A 100
        // by 100 view at the origin, scaled by 2, has its frame at -50, so its centre moves from
        // 50 to 100.
        v->setCenter({v->center().x - f.origin.x, v->center().y - f.origin.y});
    };
    if (animated) UIView::animateWithDuration_animations(0.3, apply);
    else apply();
    m_contentSize = {v->bounds().size.width * s, v->bounds().size.height * s};
    d->scrollViewDidZoom(this);
    d->scrollViewDidEndZooming_withView_atScale(this, v.get(), s);
}

void UIScrollView::drawOverlay(CGRect rect) {
    double now = RunLoop::main().now();
    // Returning before the setNeedsDisplay at the end is what stops the chain of redraws.
    if (!m_dragging && !m_decelerating && now > m_indicatorUntil) return;
    CGContext* ctx = UIGraphicsGetCurrentContext();
    ctx->setFillColorWithColor(UIColor::colorWithWhite_alpha(0, 0.45));
    if (m_showsV && m_contentSize.height > rect.size.height) {
        // The bar's length is the visible share of the content: 480 of 960 gives 240, never less
        // than 20. At offset 240 of 480 it lies half of the free 240 down, at 120. The rectangle's
        // origin serves as the offset, and the floor of 1 avoids dividing by zero when there is no
        // range.
        double h = std::max(20.0, rect.size.height * rect.size.height / m_contentSize.height);
        double y = rect.origin.y + (rect.size.height - h) * std::clamp(rect.origin.y / std::max(1.0, maxOffset().y), 0.0, 1.0);
        ctx->beginPath();
        ctx->addRoundedRect(CGRectMake(rect.origin.x + rect.size.width - 5, y, 3, h), 1.5);
        ctx->fillPath();
    }
    if (m_showsH && m_contentSize.width > rect.size.width) {
        double w = std::max(20.0, rect.size.width * rect.size.width / m_contentSize.width);
        double x = rect.origin.x + (rect.size.width - w) * std::clamp(rect.origin.x / std::max(1.0, maxOffset().x), 0.0, 1.0);
        ctx->beginPath();
        ctx->addRoundedRect(CGRectMake(x, rect.origin.y + rect.size.height - 5, w, 3), 1.5);
        ctx->fillPath();
    }
    setNeedsDisplay(); // drawn again until the indicators go
}
