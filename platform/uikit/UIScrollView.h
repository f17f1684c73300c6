/*
 * Declares the scroll view and the delegate that follows it. A drag reports its beginning, then
 * each change of offset, then its end; if the content glides on, the end of the glide comes last.
 * Drags need the content size and perhaps the insets set first, as these fix the range, while
 * zooming also needs a delegate that names a view.
 */
#pragma once
// A view whose bounds' origin is the content offset, moved by a person's drags (with
// bouncing, paging and a short glide) or in code; zooms one content view by a transform.
#include "UIGestureRecognizer.h"
#include "UIView.h"

class UIScrollView;

// The callbacks have default bodies, so a delegate overrides just those it needs.
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView*) {}
    virtual void scrollViewWillBeginDragging(UIScrollView*) {}
    // When decelerate is true, scrollViewDidEndDecelerating follows, unless a new drag cuts the
    // glide short.
    virtual void scrollViewDidEndDragging_willDecelerate(UIScrollView*, bool decelerate) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView*) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView*) {}
    // The null default turns zooming off, since setZoomScale_animated gives up without a view.
    virtual Ref<UIView> viewForZoomingInScrollView(UIScrollView*) { return nullptr; }
    virtual void scrollViewDidZoom(UIScrollView*) {}
    virtual void scrollViewDidEndZooming_withView_atScale(UIScrollView*, UIView*, CGFloat) {}
};

class UIScrollView : public UIView {
public:
    UIScrollView() : UIScrollView(CGRectZero) {}
    explicit UIScrollView(CGRect frame);

    CGSize contentSize() const { return m_contentSize; }
    void setContentSize(CGSize s) { m_contentSize = s; setNeedsDisplay(); }
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint p);
    void setContentOffset_animated(CGPoint p, bool animated);
    void scrollRectToVisible_animated(CGRect r, bool animated);
    UIEdgeInsets contentInset() const { return m_inset; }
    // Changes the range that later drags are held to; the current offset stays where it is.
    void setContentInset(UIEdgeInsets i) { m_inset = i; }

    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool p) { m_paging = p; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool b) { m_bounces = b; }
    bool alwaysBounceVertical() const { return m_bounceV; }
    // Lets the axis be dragged even when its content fits; the pull past the edge still depends on
    // bounces().
    void setAlwaysBounceVertical(bool b) { m_bounceV = b; }
    bool alwaysBounceHorizontal() const { return m_bounceH; }
    void setAlwaysBounceHorizontal(bool b) { m_bounceH = b; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    // Stops a person's pan from beginning, while offsets set in code still apply.
    void setScrollEnabled(bool e) { m_scrollEnabled = e; }
    bool showsHorizontalScrollIndicator() const { return m_showsH; }
    void setShowsHorizontalScrollIndicator(bool s) { m_showsH = s; setNeedsDisplay(); }
    bool showsVerticalScrollIndicator() const { return m_showsV; }
    void setShowsVerticalScrollIndicator(bool s) { m_showsV = s; setNeedsDisplay(); }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool s) { m_scrollsToTop = s; }
    bool delaysContentTouches() const { return true; }
    void setDelaysContentTouches(bool) {}
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    bool isTracking() const { return m_dragging; }

    // Zoom of the delegate's view for zooming, within the minimum and maximum.
    CGFloat zoomScale() const { return m_zoom; }
    void setZoomScale(CGFloat s) { setZoomScale_animated(s, false); }
    void setZoomScale_animated(CGFloat s, bool animated);
    CGFloat minimumZoomScale() const { return m_minZoom; }
    // Must not exceed the maximum when a zoom is set, because std::clamp needs ordered limits. The
    // current scale isn't adjusted until then.
    void setMinimumZoomScale(CGFloat s) { m_minZoom = s; }
    CGFloat maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(CGFloat s) { m_maxZoom = s; }

    Ref<UIScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    // Held weakly: the caller keeps the delegate alive, and once it is gone the callbacks simply
    // stop.
    void setDelegate(const Ref<UIScrollViewDelegate>& d) { m_delegate = d; }

    Ref<UIView> hitTest_withEvent(CGPoint p, UIEvent* event) override;
    void drawOverlay(CGRect rect) override;
    // The pan that drags the content (installed on first touch).
    Ref<UIPanGestureRecognizer> panGestureRecognizer();

    // The drag's steps (from the pan).
    void dragBegan();
    // The translation is the whole movement since the drag began, not the step since the last
    // call.
    void dragMoved(CGPoint translation);
    void dragEnded(CGPoint velocity);
    CGPoint maxOffset() const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

private:
    CGSize m_contentSize;
    UIEdgeInsets m_inset;
    bool m_paging = false, m_bounces = true, m_bounceV = false, m_bounceH = false, m_scrollEnabled = true;
    bool m_showsH = true, m_showsV = true, m_scrollsToTop = true;
    bool m_dragging = false, m_decelerating = false;
    CGPoint m_dragStart;
    double m_indicatorUntil = 0;
    // Both limits start at 1, so each zoom is clamped to 1 until one of them is changed.
    CGFloat m_zoom = 1, m_minZoom = 1, m_maxZoom = 1;
    Weak<UIScrollViewDelegate> m_delegate;
    Ref<UIPanGestureRecognizer> m_pan;
};
