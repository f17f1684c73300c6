/*
 * Shows one picture from the temporary folder in a zoomable scroll view on the popup frame.
 * initWithImageName builds the views and loads the picture, and show then sizes them and brings
 * the popup up, so they keep a zero size until show runs.
 */
#include "myImageSeeView.h"

#include "NSPaths.h"
#include "UIImage.h"

myImageSeeView::myImageSeeView() = default;

void myImageSeeView::init() {
    m_scrollView = make<UIScrollView>(CGRectZero);
    m_scrollView->setShowsHorizontalScrollIndicator(true);
    m_scrollView->setShowsVerticalScrollIndicator(true);
    m_scrollView->setDelegate(selfRef<myImageSeeView>());
    m_scrollView->setMinimumZoomScale(0.5);
    m_scrollView->setMaximumZoomScale(4.0);
    m_scrollView->setBounces(true);
    m_scrollView->setAlwaysBounceVertical(true);
    m_scrollView->setAlwaysBounceHorizontal(true);
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_imageView = make<UIImageView>(CGRectZero);
    m_scrollView->addSubview(m_imageView);
    addSubview(m_scrollView);
    buildFrame();
}

Ref<myImageSeeView> myImageSeeView::initWithImageName(const std::string& fileName) {
    auto v = make<myImageSeeView>();
    v->init();
    // A name holding a slash, such as "../a.png", is refused, so a picture can only come from
    // directly inside the folder.
    if (!fileName.empty() && fileName.find('/') == std::string::npos)
        v->m_imageView->setImage(UIImage::imageWithContentsOfFile(NSTemporaryDirectory() + "/" + fileName));
    return v;
}

void myImageSeeView::show() {
    sizeToFitOrientation(false);
    layoutFrameContent(m_scrollView);
    const CGRect b = bounds();
    // Matches the content area: bounds of 300 × 400 give a picture of 278 × 379, which at zoom 1
    // needs no scrolling.
    m_imageView->setFrame(CGRectMake(0, 0, b.size.width - 22, b.size.height - 21));
    m_scrollView->setContentSize(m_imageView->frame().size);
    showWebView();
    addObservers();
}
