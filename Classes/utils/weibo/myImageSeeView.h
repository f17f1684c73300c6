#pragma once
// The share picture, large and zoomable (half to four times), in a popup over the whole
// application frame (also on a pad). Nothing is reported back; the close button removes it.
#include "UIImageView.h"
#include "UIScrollView.h"
#include "WeiboPopupFrame.h"

class myImageSeeView : public WeiboPopupFrame, public UIScrollViewDelegate {
public:
    myImageSeeView();
    // The picture of that name in the temporary folder (an empty area when it cannot be read).
    static Ref<myImageSeeView> initWithImageName(const std::string& fileName);

    CGFloat padScale() const override { return 1; }
    void show();

    Ref<UIView> viewForZoomingInScrollView(UIScrollView*) override { return m_imageView; }
    const Ref<UIScrollView>& scrollView() const { return m_scrollView; }
    const Ref<UIImageView>& imageView() const { return m_imageView; }
    std::string description() const override { return "<myImageSeeView>"; }

private:
    void init();
    Ref<UIScrollView> m_scrollView;
    Ref<UIImageView> m_imageView;
};
