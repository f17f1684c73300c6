#pragma once
// A row of dots for pages; a tap on either side of the current dot moves one page.
#include "UIControl.h"

class UIPageControl : public UIControl {
public:
    using UIControl::UIControl;
    long numberOfPages() const { return m_pages; }
    void setNumberOfPages(long n) { m_pages = std::max(0L, n); m_current = std::min(m_current, std::max(0L, m_pages - 1)); setNeedsDisplay(); }
    long currentPage() const { return m_current; }
    void setCurrentPage(long p) { m_current = std::clamp(p, 0L, std::max(0L, m_pages - 1)); setNeedsDisplay(); }
    bool hidesForSinglePage() const { return m_hidesSingle; }
    void setHidesForSinglePage(bool h) { m_hidesSingle = h; setNeedsDisplay(); }
    Ref<UIColor> pageIndicatorTintColor() const { return m_dot; }
    void setPageIndicatorTintColor(const Ref<UIColor>& c) { m_dot = c; setNeedsDisplay(); }
    Ref<UIColor> currentPageIndicatorTintColor() const { return m_currentDot; }
    void setCurrentPageIndicatorTintColor(const Ref<UIColor>& c) { m_currentDot = c; setNeedsDisplay(); }
    CGSize sizeForNumberOfPages(long n) const { return {std::max(0L, n) * 16.0, 36}; }
    void drawRect(CGRect rect) override;

protected:
    void endTrackingAt(CGPoint p, bool inside) override;

private:
    long m_pages = 0, m_current = 0;
    bool m_hidesSingle = false;
    Ref<UIColor> m_dot, m_currentDot;
};
