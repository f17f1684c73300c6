#pragma once
// A horizontally paged container of full-width pages with a row of page dots at the bottom;
// optionally looping (past the last page comes the first, before the first the last).
#include "UIGestureRecognizer.h"
#include "UIPageControl.h"
#include "UIScrollView.h"
#include "UIView.h"

#include <vector>

class JIXScrollView;

// Told about page changes. All three callbacks are optional.
class JIXScrollViewDelegate {
public:
    virtual ~JIXScrollViewDelegate() = default;
    // Upward and downward swipes on a page prepared with startGesture.
    virtual void scrollViewDidScrollUp() {}
    virtual void scrollViewDidScrollDown() {}
    // A swipe came to rest (the only notice of a page change).
    virtual void scrollViewDidScroll(JIXScrollView* container) {}
};

class JIXScrollView : public UIView, public UIScrollViewDelegate {
public:
    // The dots fill the bottom 20 points; the paging surface covers the whole frame.
    explicit JIXScrollView(CGRect frame);
    JIXScrollView() : JIXScrollView(CGRectZero) {}
    ~JIXScrollView() override;

    // Appends a page (null is ignored); it is laid out by the next setScroll.
    void addSlideView(const Ref<UIView>& view);
    // Lays out every page, looping or plain, and shows page 0. Nothing without pages.
    // Looping needs two pages or more: a single page is laid out plain.
    void setScroll(bool looping);
    // Removes every page and goes back to plain mode; the dot count stays until setScroll.
    void reset();
    long count() const { return long(m_slideViews.size()); }
    long getCurrentPage() const;
    // Shows page i at once (out-of-range indices are ignored); no delegate notice.
    void setCurrentPage(long i);
    // startGesture on page i (out-of-range indices are ignored).
    void setGesturePage(long i);
    // Lays a transparent overlay with an upward and a downward swipe recogniser on the page.
    void startGesture(const Ref<UIView>& page);
    void swipeGestureHandler(UIGestureRecognizer* recognizer);

    Ref<JIXScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<JIXScrollViewDelegate>& d) { m_delegate = d; }

    const std::vector<Ref<UIView>>& slideViews() const { return m_slideViews; }
    const Ref<UIScrollView>& scrollView() const { return m_scrollView; }
    const Ref<UIPageControl>& pageControl() const { return m_pageControl; }
    bool isScroll() const { return m_isScroll; }
    // The swipe overlay laid by startGesture (none before).
    const Ref<UIView>& gestureView() const { return m_view; }

    // The inner scroll view's callbacks: page tracking and the end of a swipe.
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;

    void didMoveToSuperview() override;
    void layoutSubviews() override;
    std::string description() const override { return "<JIXScrollView>"; }

private:
    class Forwarder;
    void attachParts();
    double pageWidth() const;
    double pageHeight() const;
    long loopSlotAt(double x) const;
    void placePage(long page, long slot);

    Weak<JIXScrollViewDelegate> m_delegate;
    std::vector<Ref<UIView>> m_slideViews;
    Ref<UIScrollView> m_scrollView;
    Ref<UIPageControl> m_pageControl;
    bool m_isScroll = false;
    Ref<UIView> m_view;
    // Hands the inner scroll view's callbacks to this container (the scroll view holds its
    // delegate weakly; the container owns the forwarder).
    Ref<UIScrollViewDelegate> m_forwarder;
};
