/*
 * Gives the dots their pictures again after each change of page, page count or image; the base
 * class acts first, so updateDots sees its new state.
 */
#include "CustomPageControl.h"

void CustomPageControl::setImagePageStateNormal(const Ref<UIImage>& image) {
    m_normal = image;
    updateDots();
}

void CustomPageControl::setImagePageStateHighlighted(const Ref<UIImage>& image) {
    m_highlighted = image;
    updateDots();
}

void CustomPageControl::setNumberOfPages(long n) {
    UIPageControl::setNumberOfPages(n);
    updateDots();
}

void CustomPageControl::setCurrentPage(long p) {
    UIPageControl::setCurrentPage(p);
    updateDots();
}

void CustomPageControl::endTrackingAt(CGPoint p, bool inside) {
    UIPageControl::endTrackingAt(p, inside);
    updateDots();
}

void CustomPageControl::updateDots() {
    if (!m_normal && !m_highlighted) return;
    long i = 0;
    for (auto& v : subviews()) {
        // The index also counts subviews that are not images, so a dot's number is its place among
        // all subviews.
        if (auto dot = std::dynamic_pointer_cast<UIImageView>(v)) dot->setImage(i == currentPage() ? m_highlighted : m_normal);
        ++i;
    }
    setNeedsLayout();
}
