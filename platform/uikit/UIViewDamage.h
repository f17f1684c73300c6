#pragma once
// What changed on the screen between frames (used by UIView and its damage tracking only).
// Every view keeps where it and its subviews drew (its extent, in its superview's
// coordinates). A view that changes is marked, and its ancestors are marked as holding a
// changed view; before a frame, the marked paths are walked from the windows: a changed view's
// old and new extents are damaged (they cover its subviews, whose extents are brought up to
// date without damage of their own), and the extents of the views above it are gathered again.
#include "UIView.h"

#include <unordered_set>
#include <vector>

struct ViewDamage {
    // Screen rectangles damaged by views that left the screen since the last frame.
    static std::vector<CGRect>& pending();
    // Views on a window that are drawn again in every frame.
    static std::unordered_set<UIView*>& everyFrame();
    static CGRect extentOf(const UIView* v) { return v->m_extent; }
    static unsigned long changedInFrame(const UIView* v) { return v->m_changedInFrame; }
    static bool hasExtent(const UIView* v) { return v->m_extentValid && !v->m_damaged && !v->m_damagedBelow; }
    static void forget(UIView* v) {
        if (!everyFrame().empty()) everyFrame().erase(v);
    }

    static bool finite(CGRect r);
    static bool finite(const CGAffineTransform& t);
    // From a layer's bounds' coordinates to its superlayer's, with its presentation values
    // (as drawHierarchy and renderInContext place it); false when they are not numbers.
    static bool local(const CALayer& l, CGRect b, CGAffineTransform& out);
    static CGRect shadowArea(const CALayer& l, CGRect b);
    // What a plain layer and its sublayers draw, in its superlayer's coordinates.
    static CGRect layerExtent(const CALayer& l);
    // What the view draws of its own, in its bounds' coordinates.
    static CGRect ownArea(const UIView* v, CGRect b);
    // From the view's superview's coordinates to the screen's points, when it lies on a shown
    // window (a window's superview coordinates are the screen's).
    static bool superviewToScreen(const UIView* v, CGAffineTransform& out);

    // Brings v's extent up to date; a changed view damages (in `damage`, screen points) where
    // it was and where it is. toScreen maps v's superview's coordinates to the screen's.
    static void refresh(UIView* v, const CGAffineTransform& toScreen, std::vector<CGRect>* damage);
};
