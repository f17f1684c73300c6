/*
 * Draws a rating as a row of image views and turns touches into ratings. The stars are found again
 * by tag, from 100 up to the current count, so setMaxStar removes the old ones before it stores
 * the new count. The touch handlers go through touchAt, which works out a star number and hands it
 * to setStar.
 */
#include "starIndexView.h"

#include "UITouch.h"

starIndexView::starIndexView(CGRect frame) : UIView(frame), m_myFrame(frame) {
    setMaxStar(5);
    setBackgroundColor(UIColor::clearColor());
}

int starIndexView::setMaxStar(int n) {
    for (int i = 0; i < m_maxStarLev; ++i)
        if (auto v = viewWithTag(100 + i)) v->removeFromSuperview();
    m_maxStarLev = n;
    if (n <= 0) return 0;
    double w = frame().size.width, h = frame().size.height;
    for (int i = 0; i < n; ++i) {
        auto star = make<UIImageView>(CGRectMake(i * w / n, 0, w / n, h));
        star->setImage(UIImage::imageNamed("star_dark.png"));
        star->setTag(100 + i);
        addSubview(star);
    }
    return 0;
}

int starIndexView::setStar(int s) {
    if (s == starLev || s < 0) return -1;
    starLev = s < m_maxStarLev ? s : m_maxStarLev;
    // Blanks the whole strip first, so that a lower rating leaves no star lit from before.
    for (int i = 0; i < m_maxStarLev; ++i)
        if (auto v = std::dynamic_pointer_cast<UIImageView>(viewWithTag(100 + i))) v->setImage(nullptr);
    for (int i = 0; i < starLev; ++i)
        if (auto v = std::dynamic_pointer_cast<UIImageView>(viewWithTag(100 + i))) v->setImage(UIImage::imageNamed("star.png"));
    return 0;
}

void starIndexView::touchAt(const NSSet_UITouch& touches, bool moving) {
    // A strip without stars has nothing to light.
    if (!m_canTouch || touches.empty() || m_maxStarLev <= 0) return;
    CGPoint p = (*touches.rbegin())->locationInView(this);
    double w = frame().size.width, h = frame().size.height;
    // A drag may run past the left edge, a tap may not. On a strip 150 wide with 5 stars, x = 70
    // gives int(2.33 + 1) = 3, and a drag to x = −10 gives int(−0.33 + 1) = 0, which clears the
    // rating.
    bool inside = moving ? (p.x < w && p.y > 0 && p.y < h) : (p.x > 0 && p.x < w && p.y > 0 && p.y < h);
    if (!inside) return;
    // Each star is w / maxStarLev wide, whatever their number.
    setStar(int(p.x / (w / m_maxStarLev) + 1));
}

void starIndexView::touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent*) { touchAt(touches, false); }
void starIndexView::touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent*) { touchAt(touches, true); }
void starIndexView::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent*) { touchAt(touches, false); }
