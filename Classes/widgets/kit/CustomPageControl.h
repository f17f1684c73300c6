#pragma once
// A page control whose dots are pictures: the current page's dot shows
// imagePageStateHighlighted, the others imagePageStateNormal. Without images it is the
// platform's page control.
#include "UIPageControl.h"

class CustomPageControl : public UIPageControl {
public:
    using UIPageControl::UIPageControl;

    void setImagePageStateNormal(const Ref<UIImage>& image);
    void setImagePageStateHighlighted(const Ref<UIImage>& image);
    const Ref<UIImage>& imagePageStateNormal() const { return m_normal; }
    const Ref<UIImage>& imagePageStateHighlighted() const { return m_highlighted; }

    void setNumberOfPages(long n) override;
    void setCurrentPage(long p) override;
    // Gives every dot (the control's subviews that show images, in order) its picture.
    void updateDots();
    std::string description() const override { return "<CustomPageControl>"; }

protected:
    void endTrackingAt(CGPoint p, bool inside) override;

private:
    Ref<UIImage> m_normal, m_highlighted;
};
