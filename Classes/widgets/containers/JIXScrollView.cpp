#include "JIXScrollView.h"

#include "UIColor.h"

#include <algorithm>
#include <cmath>

class JIXScrollView::Forwarder : public NSObject, public UIScrollViewDelegate {
public:
    explicit Forwarder(JIXScrollView* owner) : owner(owner) {}
    void scrollViewDidScroll(UIScrollView* s) override {
        if (owner) owner->scrollViewDidScroll(s);
    }
    void scrollViewDidEndDecelerating(UIScrollView* s) override {
        if (owner) owner->scrollViewDidEndDecelerating(s);
    }
    JIXScrollView* owner;
};

JIXScrollView::JIXScrollView(CGRect frame) : UIView(frame) {
    const double w = frame.size.width, h = frame.size.height;
    m_pageControl = make<UIPageControl>(CGRectMake(0, h - 20, w, 20));
    m_pageControl->setNumberOfPages(0);
    m_pageControl->setCurrentPage(0);
    m_pageControl->setUserInteractionEnabled(false);

    // Laid over the dots; the pages leave the bottom strip free so the dots show through.
    m_scrollView = make<UIScrollView>(CGRectMake(0, 0, w, h));
    auto forwarder = make<Forwarder>(this);
    m_forwarder = forwarder;
    m_scrollView->setDelegate(forwarder);
    m_scrollView->setBounces(false);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setUserInteractionEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
}

// Subviews can be attached only once the container is owned, so this runs on first use.
void JIXScrollView::attachParts() {
    if (!isOwned() || m_scrollView->superview().get() == this) return;
    insertSubview_atIndex(m_pageControl, 0);
    insertSubview_atIndex(m_scrollView, 1);
}

void JIXScrollView::didMoveToSuperview() { attachParts(); }

void JIXScrollView::layoutSubviews() { attachParts(); }

JIXScrollView::~JIXScrollView() {
    if (auto f = std::dynamic_pointer_cast<Forwarder>(m_forwarder)) f->owner = nullptr;
}

double JIXScrollView::pageWidth() const { return std::max(0.0, std::floor(bounds().size.width)); }
double JIXScrollView::pageHeight() const { return std::max(0.0, std::floor(bounds().size.height - 20)); }

void JIXScrollView::placePage(long page, long slot) {
    const double W = pageWidth();
    m_slideViews[size_t(page)]->setFrame(CGRectMake(double(slot) * W, 0, W, pageHeight()));
}

void JIXScrollView::addSlideView(const Ref<UIView>& view) {
    attachParts();
    if (view) m_slideViews.push_back(view);
}

void JIXScrollView::setScroll(bool looping) {
    attachParts();
    const long n = count();
    if (n == 0) return;
    // One page cannot loop: it would be moved into the wrap slot and leave its own empty.
    m_isScroll = looping && n >= 2;
    m_pageControl->setNumberOfPages(n);
    m_pageControl->setCurrentPage(0);
    const double W = pageWidth(), H = pageHeight();
    UIView::performWithoutAnimation([&] {
        for (long i = 0; i < n; ++i) {
            placePage(i, m_isScroll ? i + 1 : i);
            if (m_slideViews[size_t(i)]->superview() != m_scrollView) m_scrollView->addSubview(m_slideViews[size_t(i)]);
        }
        m_scrollView->setContentSize(CGSizeMake(double(m_isScroll ? n + 2 : n) * W, H));
        m_scrollView->setContentOffset(CGPointZero);
        m_scrollView->scrollRectToVisible_animated(CGRectMake(m_isScroll ? W : 0, 0, W, H), false);
    });
}

void JIXScrollView::reset() {
    attachParts();
    for (auto& v : m_slideViews) v->removeFromSuperview();
    m_slideViews.clear();
    m_isScroll = false;
}

long JIXScrollView::getCurrentPage() const { return m_pageControl->currentPage(); }

void JIXScrollView::setCurrentPage(long i) {
    attachParts();
    if (i < 0 || i >= count()) return;
    m_pageControl->setCurrentPage(i);
    const long slot = m_isScroll ? i + 1 : i;
    m_scrollView->setContentOffset_animated(CGPointMake(double(slot) * pageWidth(), 0), false);
}

void JIXScrollView::setGesturePage(long i) {
    if (i < 0 || i >= count()) return;
    startGesture(m_slideViews[size_t(i)]);
}

void JIXScrollView::startGesture(const Ref<UIView>& page) {
    if (!page || !isOwned()) return;
    if (m_view) m_view->removeFromSuperview();
    CGSize s = page->bounds().size;
    m_view = make<UIView>(CGRectMake(0, 0, std::floor(s.width), std::floor(s.height)));
    m_view->setBackgroundColor(UIColor::clearColor());
    m_view->setOpaque(false);
    m_view->setUserInteractionEnabled(true);
    auto self = selfRef<JIXScrollView>();
    for (auto direction : {UISwipeGestureRecognizerDirectionUp, UISwipeGestureRecognizerDirectionDown}) {
        auto swipe = make<UISwipeGestureRecognizer>(self, &JIXScrollView::swipeGestureHandler);
        swipe->setDirection(direction);
        m_view->addGestureRecognizer(swipe);
    }
    page->addSubview(m_view);
}

void JIXScrollView::swipeGestureHandler(UIGestureRecognizer* recognizer) {
    auto* swipe = dynamic_cast<UISwipeGestureRecognizer*>(recognizer);
    auto d = delegate();
    if (!swipe || !d) return;
    if (swipe->direction() == UISwipeGestureRecognizerDirectionUp) d->scrollViewDidScrollUp();
    else if (swipe->direction() == UISwipeGestureRecognizerDirectionDown) d->scrollViewDidScrollDown();
}

long JIXScrollView::loopSlotAt(double x) const {
    const long n = count();
    const double V = m_scrollView->bounds().size.width;
    return long(std::floor((x - V / double(n + 2)) / V)) + 1;
}

void JIXScrollView::scrollViewDidScroll(UIScrollView* scrollView) {
    const long n = count();
    const double V = scrollView->bounds().size.width;
    if (n == 0 || V <= 0) return;
    const double x = scrollView->contentOffset().x;
    if (!m_isScroll) {
        // The dot moves once the next page shows V / n points.
        long dot = long(std::floor((x - V / double(n)) / V)) + 1;
        m_pageControl->setCurrentPage(std::clamp(dot, 0L, n - 1));
        return;
    }
    const long k = loopSlotAt(x);
    const double W = pageWidth();
    long dot = 0;
    // Moving pages between slots is never animated, also inside the scroll's own glide.
    UIView::performWithoutAnimation([&] {
        if (k <= 0) {
            dot = n - 1; // the last page, seen in the front wrap slot
        } else if (k == 1) {
            placePage(0, 1);
            // Dragging backwards shows the last page. With two pages the last page is also
            // the next one: while slot 2 is in view it stays there, or the slot would be empty.
            placePage(n - 1, n == 2 && x > W ? n : 0);
            dot = 0;
        } else if (k < n) {
            placePage(0, 1);
            placePage(n - 1, n);
            dot = k - 1;
        } else if (k == n) {
            placePage(n - 1, n);
            // Dragging forwards shows the first page; with two pages it stays in slot 1
            // while that slot is in view.
            placePage(0, n == 2 && x < double(n) * W ? 1 : n + 1);
            dot = n - 1;
        } else {
            dot = 0; // the first page, seen in the back wrap slot
        }
    });
    m_pageControl->setCurrentPage(dot);
}

void JIXScrollView::scrollViewDidEndDecelerating(UIScrollView* scrollView) {
    if (m_isScroll && count() > 0) {
        const long n = count(), k = loopSlotAt(scrollView->contentOffset().x);
        const double W = pageWidth();
        // From a wrap slot to the same page's own slot; page tracking rearranges the pages.
        if (k <= 0) scrollView->setContentOffset_animated(CGPointMake(double(n) * W, 0), false);
        else if (k >= n + 1) scrollView->setContentOffset_animated(CGPointMake(W, 0), false);
    }
    if (auto d = delegate()) d->scrollViewDidScroll(this);
}
