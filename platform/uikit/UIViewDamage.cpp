/*
 * Finds which parts of the screen the next frame must draw again. Changes mark views through
 * markDamaged, and views that leave queue the place they were drawn. UIScreenTakeDamage then marks
 * what is animating, takes the queued rectangles and has refresh walk the marked paths to renew
 * extents and add old and new places. The file's flags say whether a frame is needed, whether it
 * must be full and whether one is being drawn now.
 */
#include "UIViewDamage.h"

#include "KeptPixels.h"
#include "UIWindow.h"

#include <cmath>

namespace {
bool gScreenDirty = true;
// Starts true, as does gScreenDirty, so the first frame draws everything.
bool gFullRedraw = true;
bool gDrawingFrame = false;
bool gFrameWhole = false;
} // namespace

std::vector<CGRect>& ViewDamage::pending() {
    static std::vector<CGRect> p;
    return p;
}
std::unordered_set<UIView*>& ViewDamage::everyFrame() {
    static std::unordered_set<UIView*> v;
    return v;
}
bool ViewDamage::finite(CGRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}
bool ViewDamage::finite(const CGAffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}
bool ViewDamage::local(const CALayer& l, CGRect b, CGAffineTransform& out) {
    const CGPoint p = l.presentationPosition(), a = l.anchorPoint();
    const CGAffineTransform t = l.presentationTransform();
    // One infinite or NaN number would spread through every union above this layer, so such a
    // layer is left out.
    if (!finite(b) || !std::isfinite(p.x) || !std::isfinite(p.y) || !finite(t)) return false;
    // Moves the anchor point to the origin, applies the transform, then moves to the position.
    // Bounds of 100 by 50 with anchor (0.5, 0.5) and position (200, 100) shift by (-50, -25) and
    // then (200, 100), putting the top left corner at (150, 75).
    out = CGAffineTransformConcat(
        CGAffineTransformMakeTranslation(-a.x * b.size.width - b.origin.x, -a.y * b.size.height - b.origin.y),
        CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(p.x, p.y)));
    return true;
}
CGRect ViewDamage::shadowArea(const CALayer& l, CGRect b) {
    // Written as a negated test so that a NaN opacity also counts as no shadow.
    if (!(l.shadowOpacity() > 0) || !l.shadowColor()) return CGRectZero;
    return CGRectOffset(b, l.shadowOffset().width, l.shadowOffset().height);
}
CGRect ViewDamage::layerExtent(const CALayer& l) {
    if (l.isHidden() || !(l.presentationOpacity() * float(l.transitionProgress()) > 0)) return CGRectZero;
    const CGRect b = l.presentationBounds();
    CGAffineTransform t;
    if (!local(l, b, t)) return CGRectZero;
    CGRect area = CGRectUnion(b, shadowArea(l, b)), subs = CGRectZero;
    for (auto& s : l.sublayers()) subs = CGRectUnion(subs, layerExtent(*s));
    // Masking cuts the sublayers only; the layer's own shadow, already in area, still reaches
    // outside the bounds.
    if (l.masksToBounds()) subs = CGRectIntersection(subs, b);
    return CGRectApplyAffineTransform(CGRectUnion(area, subs), t);
}
CGRect ViewDamage::ownArea(const UIView* v, CGRect b) {
    const CALayer& l = *v->m_layer;
    CGRect area = CGRectUnion(b, shadowArea(l, b));
    CGRect more = v->drawnArea(b);
    for (auto& s : l.sublayers()) more = CGRectUnion(more, layerExtent(*s));
    // Clipping cuts the drawn content and the sublayers but not the shadow, which is in area.
    if (v->clipsToBounds()) more = CGRectIntersection(more, b);
    return CGRectUnion(area, more);
}
// Joins the transforms from the superview up to and including the window. For a window the loop
// does not run and the result is the identity; a view whose topmost ancestor is not a shown window
// gives false.
bool ViewDamage::superviewToScreen(const UIView* v, CGAffineTransform& out) {
    out = CGAffineTransformIdentity;
    const UIView* top = v;
    for (auto s = v->superview(); s; s = s->superview()) {
        CGAffineTransform t;
        if (!local(*s->m_layer, s->m_layer->presentationBounds(), t)) return false;
        out = CGAffineTransformConcat(out, t);
        top = s.get();
    }
    auto* w = dynamic_cast<const UIWindow*>(top);
    return w && !w->isHidden();
}
void ViewDamage::refresh(UIView* v, const CGAffineTransform& toScreen, std::vector<CGRect>* damage) {
    const bool changed = v->m_damaged || !v->m_extentValid;
    // Nothing at or below this view is marked, so the whole subtree is skipped and its stored
    // extents stand.
    if (!changed && !v->m_damagedBelow) return;
    const bool hadOld = v->m_extentValid;
    const CGRect old = v->m_extent;
    v->m_damaged = v->m_damagedBelow = false;
    // Kept for UIViewRedrawnWholeThisFrame, which compares it with the frame being drawn.
    if (changed) v->m_changedInFrame = CGContextKeptPixelsFrame();
    CGRect extent = CGRectZero;
    const CALayer& l = *v->m_layer;
    CGAffineTransform t;
    const CGRect b = l.presentationBounds();
    // Hidden and transparent views draw nothing (their subviews keep their marks until
    // they show again, which marks them changed).
    if (!l.isHidden() && l.presentationOpacity() * float(l.transitionProgress()) > 0.001f && local(l, b, t)) {
        CGRect area = ownArea(v, b);
        const CGAffineTransform childToScreen = CGAffineTransformConcat(t, toScreen);
        const bool clips = v->clipsToBounds();
        for (auto& c : v->m_subviews) {
            refresh(c.get(), childToScreen, changed ? nullptr : damage);
            // Subviews of a clipping view are refreshed as well, but can't draw outside its
            // bounds, which area already holds.
            if (!clips) area = CGRectUnion(area, c->m_extent);
        }
        extent = CGRectApplyAffineTransform(area, t);
    }
    // A hidden view gets an empty but valid extent, so hiding damages only the old place and
    // showing again only the new one.
    v->m_extent = extent;
    v->m_extentValid = true;
    if (changed && damage) {
        if (hadOld && !CGRectIsEmpty(old)) damage->push_back(CGRectApplyAffineTransform(old, toScreen));
        if (!CGRectIsEmpty(extent)) damage->push_back(CGRectApplyAffineTransform(extent, toScreen));
    }
}

void UIView::markDamaged() {
    m_damaged = true;
    gScreenDirty = true;
    // Stops at the first ancestor already marked, because the walk that marked it went on upwards;
    // repeated changes in one subtree stay cheap.
    for (Ref<UIView> p = superview(); p && !p->m_damagedBelow; p = p->superview()) p->m_damagedBelow = true;
}

// Must run while the view is still attached, since the way to the screen goes through its
// superviews. Dropping the extent first makes a second call do nothing and keeps refresh from
// damaging the old place again.
void UIView::damageWhereDrawn() {
    if (!m_extentValid) return;
    m_extentValid = false;
    CGAffineTransform t;
    if (!CGRectIsEmpty(m_extent) && ViewDamage::superviewToScreen(this, t))
        ViewDamage::pending().push_back(CGRectApplyAffineTransform(m_extent, t));
}

// A layer's change marks the view it backs or lies in.
void UIViewLayerChanged(UIView* v) {
    if (v) v->setNeedsDisplay();
}

UIScreenDamage UIScreenTakeDamage(const std::vector<Ref<UIWindow>>& windows) {
    // An animation changes the drawn values from frame to frame without any setter being called,
    // so its view has to be marked here, before the walk.
    for (CALayer* l : CALayer::takeAnimatingLayers())
        if (UIView* v = l->owningView()) v->setNeedsDisplay();
    for (UIView* v : ViewDamage::everyFrame())
        if (v->isVisibleOnScreen()) v->setNeedsDisplay();
    UIScreenDamage d;
    d.full = gFullRedraw;
    gFullRedraw = false;
    d.rects.swap(ViewDamage::pending());
    ViewDamage::pending().clear();
    // The walk is needed for a full redraw too: it clears the marks and renews the extents the
    // next partial frame will compare with. Only the collecting of rectangles is left out.
    for (auto& w : windows) ViewDamage::refresh(w.get(), CGAffineTransformIdentity, d.full ? nullptr : &d.rects);
    if (d.full) d.rects.clear();
    return d;
}

bool UIViewDrawnExtent(const UIView* v, CGRect& extent) {
    // The extent is written even when the result is false; it is up to date only when the result
    // is true.
    extent = ViewDamage::extentOf(v);
    return ViewDamage::hasExtent(v);
}

void UIScreenSetDrawingFrame(bool on, bool whole) {
    gDrawingFrame = on;
    gFrameWhole = on && whole;
}
bool UIScreenDrawingFrame() { return gDrawingFrame; }

bool UIViewRedrawnWholeThisFrame(const UIView* v) {
    // Outside a frame, or in a frame drawn whole, the answer is yes for any view.
    if (!gDrawingFrame || gFrameWhole) return true;
    const unsigned long frame = CGContextKeptPixelsFrame();
    Ref<UIView> keep;
    // A changed ancestor counts, since its damage covers everything below it. The reference in
    // keep holds each superview while the plain pointer is in use.
    for (const UIView* p = v; p; keep = p->superview(), p = keep.get())
        if (ViewDamage::changedInFrame(p) == frame) return true;
    return false;
}

bool UIScreenNeedsDisplay() { return gScreenDirty; }
void UIScreenSetNeedsDisplay(bool v) { gScreenDirty = v; }
void UIScreenSetNeedsFullRedraw() {
    gFullRedraw = true;
    gScreenDirty = true;
}
