/*
 * Lays out and paints the bubble that shows an annotation's texts and accessory views. One bubble
 * can serve marker after marker: configure() swaps the contents and sets the size, then
 * layoutBubble() places everything from that size and the arrow's side. setBelow() changes only
 * the side. layoutBubble() and drawRect() each work out where the body starts, so a change to one
 * must be made in the other.
 */
#include "MKCalloutView.h"

#include "CGContext.h"
#include "UIStringDrawing.h"

#include <algorithm>

MKCalloutView::MKCalloutView() : UIView(CGRectZero) {
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    m_title = make<UILabel>(CGRectZero);
    m_title->setFont(UIFont::boldSystemFontOfSize(15));
    m_title->setTextColor(UIColor::whiteColor());
    m_title->setBackgroundColor(UIColor::clearColor());
    m_subtitle = make<UILabel>(CGRectZero);
    m_subtitle->setFont(UIFont::systemFontOfSize(12));
    m_subtitle->setTextColor(UIColor::colorWithWhite_alpha(0.85, 1));
    m_subtitle->setBackgroundColor(UIColor::clearColor());
}

void MKCalloutView::configure(MKAnnotationView* v, CGFloat maxWidth) {
    // The previous marker's accessories must go before m_right and m_left are overwritten, or they
    // would stay in the bubble.
    if (m_right) m_right->removeFromSuperview();
    if (m_left) m_left->removeFromSuperview();
    if (!m_title->superview()) {
        addSubview(m_title);
        addSubview(m_subtitle);
    }
    m_view = v->selfWeak<MKAnnotationView>();
    auto a = v->annotation();
    m_title->setText(a ? a->title() : "");
    m_subtitle->setText(a ? a->subtitle() : "");
    m_right = v->rightCalloutAccessoryView();
    m_left = v->leftCalloutAccessoryView();
    CGFloat textW = std::max(sizeWithFont(m_title->text(), m_title->font().get()).width,
                             sizeWithFont(m_subtitle->text(), m_subtitle->font().get()).width);
    CGFloat leftW = m_left ? m_left->bounds().size.width + 6 : 0;
    CGFloat rightW = m_right ? m_right->bounds().size.width + 6 : 0;
    CGFloat h = m_subtitle->text().empty() ? 40 : 52;
    // A text 100 wide with a right accessory 29 wide gives 100 + 35 + 20 = 155, and layoutBubble()
    // hands the title 155 - 20 - 35 = 100 again. When maxWidth is smaller, the labels lose the
    // difference.
    CGFloat w = std::min(maxWidth, std::max<CGFloat>(80, textW + leftW + rightW + 20));
    setBounds(CGRectMake(0, 0, w, h + kArrow));
    if (m_left) addSubview(m_left);
    if (m_right) addSubview(m_right);
    m_leftW = leftW, m_rightW = rightW;
    layoutBubble();
}

void MKCalloutView::setBelow(bool below) {
    // The map calls this each time it places the bubble, so an unchanged side costs no layout or
    // redraw.
    if (below == m_below) return;
    m_below = below;
    layoutBubble();
}

void MKCalloutView::layoutBubble() {
    CGRect b = bounds();
    CGFloat w = b.size.width, h = b.size.height - kArrow, top = m_below ? kArrow : 0;
    CGFloat x = 10 + m_leftW, tw = w - 20 - m_leftW - m_rightW;
    if (m_subtitle->text().empty()) {
        m_title->setFrame(CGRectMake(x, top + 10, tw, 20));
        m_subtitle->setFrame(CGRectZero);
    } else {
        m_title->setFrame(CGRectMake(x, top + 7, tw, 20));
        m_subtitle->setFrame(CGRectMake(x, top + 27, tw, 17));
    }
    if (m_left) {
        CGSize s = m_left->bounds().size;
        m_left->setFrame(CGRectMake(8, top + (h - s.height) / 2, s.width, s.height));
    }
    if (m_right) {
        CGSize s = m_right->bounds().size;
        m_right->setFrame(CGRectMake(w - 8 - s.width, top + (h - s.height) / 2, s.width, s.height));
    }
    setNeedsDisplay();
}

void MKCalloutView::drawRect(CGRect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    CGRect b = bounds();
    CGFloat h = b.size.height - kArrow, top = m_below ? kArrow : 0;
    ctx->setRGBFillColor(0.08, 0.08, 0.1, 0.88);
    ctx->beginPath();
    ctx->addRoundedRect(CGRectMake(0, top, b.size.width, h), 8);
    ctx->fillPath();
    // Keeps the arrow's base at least 5 points from either side: an arrow at 3 moves to 14, with
    // its base at 5..23. std::clamp needs ordered limits, so the bubble must be at least 28 wide.
    CGFloat ax = std::clamp<CGFloat>(m_arrowX, 14, b.size.width - 14);
    ctx->beginPath();
    // The arrow's base lies on the body's edge without overlapping it; an overlap of two
    // translucent fills would show darker.
    if (m_below) {
        ctx->moveToPoint(ax - 9, kArrow);
        ctx->addLineToPoint(ax, 0);
        ctx->addLineToPoint(ax + 9, kArrow);
    } else {
        ctx->moveToPoint(ax - 9, h);
        ctx->addLineToPoint(ax, h + kArrow);
        ctx->addLineToPoint(ax + 9, h);
    }
    ctx->closePath();
    ctx->fillPath();
}
