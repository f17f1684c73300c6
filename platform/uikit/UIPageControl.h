#pragma once
// A row of dots for pages; a tap on either side of the current dot moves one page. The dots
// are the control's subviews, one image view per page in page order: without an image a dot
// draws itself as a round dot in its tint; given an image (a subclass may set one) it shows
// the image at the image's size.
#include "UIControl.h"
#include "UIImageView.h"

class UIPageControlDot : public UIImageView {
public:
    using UIImageView::UIImageView;
    Ref<UIColor> color;
    void drawRect(CGRect rect) override;
};

class UIPageControl : public UIControl {
public:
    using UIControl::UIControl;
    long numberOfPages() const { return m_pages; }
    virtual void setNumberOfPages(long n);
    long currentPage() const { return m_current; }
    virtual void setCurrentPage(long p);
    bool hidesForSinglePage() const { return m_hidesSingle; }
    void setHidesForSinglePage(bool h);
    Ref<UIColor> pageIndicatorTintColor() const { return m_dot; }
    void setPageIndicatorTintColor(const Ref<UIColor>& c);
    Ref<UIColor> currentPageIndicatorTintColor() const { return m_currentDot; }
    void setCurrentPageIndicatorTintColor(const Ref<UIColor>& c);
    CGSize sizeForNumberOfPages(long n) const { return {std::max(0L, n) * 16.0, 36}; }
    void layoutSubviews() override;

protected:
    // A tap ended: one page towards the side tapped.
    void endTrackingAt(CGPoint p, bool inside) override;

private:
    void updateDotColors();
    long m_pages = 0, m_current = 0;
    bool m_hidesSingle = false;
    Ref<UIColor> m_dot, m_currentDot;
};
