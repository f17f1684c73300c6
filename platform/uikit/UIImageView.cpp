#include "UIImageView.h"

#include "ImageLoader.h"
#include "UIImage.h"

#include <cmath>

UIImageView::UIImageView(CGRect frame) : UIView(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

UIImageView::UIImageView(const Ref<UIImage>& image)
    : UIImageView(CGRectMake(0, 0, image ? image->size().width : 0, image ? image->size().height : 0)) {
    m_image = image;
}

void UIImageView::startAnimating() {
    if (m_frames.empty()) return;
    m_animating = true;
    m_animStart = RunLoop::main().now();
    setNeedsDisplay();
}
void UIImageView::stopAnimating() {
    m_animating = false;
    setNeedsDisplay();
}

Ref<UIImage> UIImageView::currentImage() const {
    if (m_animating && !m_frames.empty()) {
        double per = m_frameDuration > 0 ? m_frameDuration / m_frames.size() : 1.0 / 30;
        double t = RunLoop::main().now() - m_animStart;
        size_t i = size_t(std::floor(t / per)) % m_frames.size();
        return m_frames[i];
    }
    if (m_highlighted && m_highlightedImage) return m_highlightedImage;
    return image();
}

void UIImageView::setImage(const Ref<UIImage>& img) {
    Ref<UIImage> old = std::move(m_image);
    m_image = img;
    m_parkedName.clear();
    setNeedsDisplay();
    // A packaged picture let go may now be held by the picture cache alone: the cache gives
    // it up now if it is over its budget, not at the next picture loaded or screen change.
    if (old && old != img && !old->loadedName().empty()) {
        old.reset();
        UIImage::trimNamedCache();
    }
}

Ref<UIImage> UIImageView::image() const {
    if (!m_parkedName.empty()) {
        m_image = UIImage::imageNamed(m_parkedName);
        m_parkedName.clear();
    }
    return m_image;
}

// A view out of the window (its screen covered or gone) shows nothing: its packaged picture
// can go back to the picture cache, which frees it unless something else holds it.
void UIImageView::didMoveToWindow() {
    UIView::didMoveToWindow();
    if (!window()) {
        if (m_image && !m_image->loadedName().empty()) {
            m_parkedName = m_image->loadedName();
            m_image.reset();
        }
    } else if (!m_parkedName.empty()) {
        image();
    }
}

CGSize UIImageView::sizeThatFits(CGSize) const {
    const Ref<UIImage> img = image();
    return img ? img->size() : CGSizeZero;
}

void UIImageView::drawRect(CGRect rect) {
    auto img = currentImage();
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!img || !ctx) return;
    CGRect r = img->isStretchable() ? rect : UIViewContentRect(contentMode(), rect, img->size());
    ctx->drawImage(r, img.get());
    if (m_animating) setNeedsDisplay(); // its next picture in the next frame
}

void UIImageView::setImageWithURL_placeholderImage(const std::string& url, const Ref<UIImage>& placeholder) {
    m_url = url;
    if (placeholder) setImage(placeholder);
    if (url.empty()) return;
    Weak<UIImageView> weak = selfRef<UIImageView>();
    ImageLoader::shared()->loadImageWithURL(url, [weak, url](const Ref<UIImage>& img) {
        auto self = weak.lock();
        // A view since given another address keeps that one.
        if (!self || self->m_url != url || !img) return;
        self->setImage(img);
    });
}
