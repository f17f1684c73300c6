#pragma once
// Shows an image (or a cycle of images) by its content mode; can load a picture from an
// address through the disk-cached image loader.
#include "UIView.h"

class UIImageView : public UIView {
public:
    UIImageView() : UIImageView(CGRectZero) {}
    explicit UIImageView(CGRect frame);
    // Sized to the image.
    explicit UIImageView(const Ref<UIImage>& image);

    // Out of the window, a packaged picture (imageNamed's) is held by its name only, and
    // asked for again when the view shows or when it is read.
    Ref<UIImage> image() const;
    void setImage(const Ref<UIImage>& img);
    Ref<UIImage> highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const Ref<UIImage>& img) { m_highlightedImage = img; setNeedsDisplay(); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) { m_highlighted = h; setNeedsDisplay(); }

    // Frame cycling: every image once per duration (default: 1/30 s per image), repeated.
    const std::vector<Ref<UIImage>>& animationImages() const { return m_frames; }
    void setAnimationImages(const std::vector<Ref<UIImage>>& f) { m_frames = f; setNeedsDisplay(); }
    double animationDuration() const { return m_frameDuration; }
    void setAnimationDuration(double d) { m_frameDuration = d; setNeedsDisplay(); }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    // Loads the picture at the address (shown when it arrives); the placeholder meanwhile.
    void setImageWithURL_placeholderImage(const std::string& url, const Ref<UIImage>& placeholder);
    const std::string& imageURL() const { return m_url; }

    CGSize sizeThatFits(CGSize) const override;
    void drawRect(CGRect rect) override;
    void didMoveToWindow() override;
    std::string description() const override { return "<UIImageView>"; }

private:
    Ref<UIImage> currentImage() const;
    mutable Ref<UIImage> m_image;
    mutable std::string m_parkedName; // the packaged picture's name while it is let go
    Ref<UIImage> m_highlightedImage;
    bool m_highlighted = false;
    std::vector<Ref<UIImage>> m_frames;
    double m_frameDuration = 0;
    bool m_animating = false;
    double m_animStart = 0;
    std::string m_url;
};
