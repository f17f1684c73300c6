/*
 * Gives a button its look for each control state: titles, colours, images and backgrounds are kept
 * in maps by state, and a lookup with fallbacks picks the entry for the current one. A change of
 * content or state goes through refresh, which fills the label and the image view and asks for
 * layout and drawing. Layout then places those two subviews, drawRect paints what lies beneath
 * them, and drawOverlay adds the pressed effect.
 */
#include "UIButton.h"

#include "UIScreen.h"

#include <cmath>

UIButton::UIButton(CGRect frame, UIButtonType type) : UIControl(frame), m_type(type) {
    m_imageView = make<UIImageView>(CGRectZero);
    m_imageView->setContentMode(UIViewContentModeCenter);
    m_titleLabel = make<UILabel>(CGRectZero);
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_titleLabel->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    bool system = type != UIButtonTypeCustom;
    m_titleLabel->setFont(system ? UIFont::boldSystemFontOfSize(15) : UIFont::systemFontOfSize(15));
    if (system) {
        m_titleColors[UIControlStateNormal] = UIColor::colorWithRed_green_blue_alpha(0.2, 0.31, 0.52, 1);
        m_titleColors[UIControlStateHighlighted] = UIColor::whiteColor();
    } else {
        // Custom buttons get no highlighted entry, so the title stays white when pressed unless
        // the owner sets a colour for that state.
        m_titleColors[UIControlStateNormal] = UIColor::whiteColor();
    }
    // A custom button without a background image paints nothing in drawRect, and the other shapes
    // leave their corners bare, so what lies behind has to show through.
    setOpaque(false);
}

// The round types get a fixed 22-point square, enough for the 20-point disc that drawRect paints.
// The rest start with an empty frame, which the caller must set.
Ref<UIButton> UIButton::buttonWithType(UIButtonType type) {
    CGRect f = CGRectZero;
    if (type == UIButtonTypeDetailDisclosure || type == UIButtonTypeInfoLight || type == UIButtonTypeInfoDark ||
        type == UIButtonTypeContactAdd)
        f = CGRectMake(0, 0, 22, 22);
    auto b = make<UIButton>(f, type);
    return b;
}

// States are bit masks, so several can hold at once. An exact match wins, then selected,
// highlighted and disabled are tried in that order, then normal. For a selected and highlighted
// button with entries for highlighted and normal only, the highlighted entry is returned.
template <class V> V UIButton::lookup(const std::map<UIControlState, V>& m, UIControlState s, V none) {
    auto it = m.find(s);
    if (it != m.end()) return it->second;
    if ((s & UIControlStateSelected) && (it = m.find(UIControlStateSelected)) != m.end()) return it->second;
    if ((s & UIControlStateHighlighted) && (it = m.find(UIControlStateHighlighted)) != m.end()) return it->second;
    if ((s & UIControlStateDisabled) && (it = m.find(UIControlStateDisabled)) != m.end()) return it->second;
    it = m.find(UIControlStateNormal);
    return it != m.end() ? it->second : none;
}

// An empty title is stored like any other, so it hides the title in that state instead of falling
// back to the normal one.
void UIButton::setTitle_forState(const std::string& t, UIControlState s) { m_titles[s] = t; refresh(); }
void UIButton::setTitleColor_forState(const Ref<UIColor>& c, UIControlState s) { m_titleColors[s] = c; refresh(); }
// A null colour stays as an entry, which lets one state go without the shadow that the normal
// state has.
void UIButton::setTitleShadowColor_forState(const Ref<UIColor>& c, UIControlState s) { m_shadowColors[s] = c; refresh(); }
void UIButton::setImage_forState(const Ref<UIImage>& i, UIControlState s) {
    // A null image removes the entry, so the state falls back to another one's image, as if none
    // had been set.
    if (i) m_images[s] = i;
    else m_images.erase(s);
    refresh();
}
void UIButton::setBackgroundImage_forState(const Ref<UIImage>& i, UIControlState s) {
    if (i) m_backgrounds[s] = i;
    else m_backgrounds.erase(s);
    refresh();
}
std::string UIButton::titleForState(UIControlState s) const { return lookup<std::string>(m_titles, s, ""); }
Ref<UIColor> UIButton::titleColorForState(UIControlState s) const {
    return lookup<Ref<UIColor>>(m_titleColors, s, UIColor::whiteColor());
}
Ref<UIImage> UIButton::imageForState(UIControlState s) const { return lookup<Ref<UIImage>>(m_images, s, nullptr); }
Ref<UIImage> UIButton::backgroundImageForState(UIControlState s) const {
    return lookup<Ref<UIImage>>(m_backgrounds, s, nullptr);
}

// The base class must change the state first, because refresh picks its content by state(). The
// same holds for selected and enabled below.
void UIButton::setHighlighted(bool h) {
    UIControl::setHighlighted(h);
    refresh();
}
void UIButton::setSelected(bool s) {
    UIControl::setSelected(s);
    refresh();
}
void UIButton::setEnabled(bool e) {
    UIControl::setEnabled(e);
    refresh();
}

// Everything is looked up again from the maps, so this can be called after a change of any kind.
// Frames are left to layoutSubviews, as the new content may differ in size.
void UIButton::refresh() {
    m_titleLabel->setText(currentTitle());
    m_titleLabel->setTextColor(titleColorForState(state()));
    auto shadow = lookup<Ref<UIColor>>(m_shadowColors, state(), nullptr);
    m_titleLabel->setShadowColor(shadow);
    m_imageView->setImage(currentImage());
    setNeedsLayout();
    setNeedsDisplay();
}

// Treats image and title as one row, image first, aligned as a whole. With bounds of 100 by 30, no
// insets, an image of 20 by 20 and a title 50 wide with 18-point lines, the row is 70 wide and
// starts at 15: the image sits at 15, 5 and the title at 35, 6.
void UIButton::layoutSubviews() {
    auto img = currentImage();
    std::string title = currentTitle();
    CGRect content = UIEdgeInsetsInsetRect(bounds(), m_contentInsets);
    CGSize isz = img ? img->size() : CGSizeZero;
    isz.width = std::min(isz.width, content.size.width);
    isz.height = std::min(isz.height, content.size.height);
    CGSize tsz = title.empty() ? CGSizeZero : sizeWithFont(title, m_titleLabel->font().get());
    // The image has first claim on the width and the title gets what remains, down to zero; the
    // label then shortens its text in the middle.
    tsz.width = std::min(tsz.width, std::max(0.0, content.size.width - isz.width));
    tsz.height = m_titleLabel->font()->lineHeight();
    double total = isz.width + tsz.width;
    double x = content.origin.x + (content.size.width - total) / 2;
    if (m_hAlign == UIControlContentHorizontalAlignmentLeft) x = content.origin.x;
    else if (m_hAlign == UIControlContentHorizontalAlignmentRight) x = content.origin.x + content.size.width - total;
    double midY = content.origin.y + content.size.height / 2;
    CGRect ir = CGRectMake(std::round(x), std::round(midY - isz.height / 2), isz.width, isz.height);
    // The width is rounded up because a label even a fraction narrower than its text could cut it
    // short.
    CGRect tr = CGRectMake(std::round(x + isz.width), std::round(midY - tsz.height / 2), std::ceil(tsz.width), tsz.height);
    // These insets act after the row is placed, so they move or shrink one part without shifting
    // the other.
    m_imageView->setFrame(UIEdgeInsetsInsetRect(ir, m_imageInsets));
    m_titleLabel->setFrame(UIEdgeInsetsInsetRect(tr, m_titleInsets));
    // The subviews are attached only while they have something to show. drawOverlay relies on
    // this, taking the image view's superview as the sign that an image is present.
    if (img && m_imageView->superview().get() != this) addSubview(m_imageView);
    if (!img && m_imageView->superview()) m_imageView->removeFromSuperview();
    if (!title.empty() && m_titleLabel->superview().get() != this) addSubview(m_titleLabel);
    if (title.empty() && m_titleLabel->superview()) m_titleLabel->removeFromSuperview();
    // Images under the title.
    if (img && m_titleLabel->superview()) bringSubviewToFront(m_titleLabel);
    // Dims only the foreground image; drawRect does the same for a background image, which is not
    // a subview.
    m_imageView->setAlpha(!isEnabled() && m_adjustDisabled ? 0.5 : 1);
}

// Ignores the size offered and reports what the content needs. An image of 20 by 20 beside a title
// of 50 by 18, with content insets of 5 on each side, gives 80 by 30. A larger background image
// raises the size before the insets are added.
CGSize UIButton::sizeThatFits(CGSize) const {
    auto img = currentImage();
    CGSize s = img ? img->size() : CGSizeZero;
    std::string title = currentTitle();
    if (!title.empty()) {
        CGSize t = sizeWithFont(title, m_titleLabel->font().get());
        s.width += t.width;
        s.height = std::max(s.height, m_titleLabel->font()->lineHeight());
    }
    if (auto bg = currentBackgroundImage()) {
        s.width = std::max(s.width, bg->size().width);
        s.height = std::max(s.height, bg->size().height);
    }
    s.width += m_contentInsets.left + m_contentInsets.right;
    s.height += m_contentInsets.top + m_contentInsets.bottom;
    return s;
}

void UIButton::drawRect(CGRect rect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    // A background image replaces the shape that belongs to the button's type, pressed look
    // included.
    if (auto bg = currentBackgroundImage()) {
        ctx->drawImage(rect, bg.get(), !isEnabled() && m_adjustDisabled ? 0.5 : 1);
        return;
    }
    if (m_type == UIButtonTypeRoundedRect) {
        // The half-point inset keeps the 1-point border whole: a stroke is centred on its path, so
        // on the bare edge half of it would fall outside.
        CGRect r = CGRectInset(rect, 0.5, 0.5);
        ctx->beginPath();
        ctx->addRoundedRect(r, 9);
        if (isHighlighted()) {
            // The clip confines the gradient to the rounded shape. It must be undone before the
            // border is stroked, or the outer half of the line would be cut off.
            ctx->saveGState();
            ctx->clip();
            ctx->drawLinearGradient({UIColor::colorWithHex(0x058cf5), UIColor::colorWithHex(0x015ee6)}, {},
                                    {0, r.origin.y}, {0, r.origin.y + r.size.height});
            ctx->restoreGState();
        } else {
            ctx->setFillColorWithColor(UIColor::whiteColor());
            ctx->fillPath();
        }
        // The path is built again because filling or clipping uses up the current one.
        ctx->beginPath();
        ctx->addRoundedRect(r, 9);
        ctx->setStrokeColorWithColor(UIColor::colorWithWhite_alpha(0.55, 1));
        ctx->setLineWidth(1);
        ctx->strokePath();
    } else if (m_type == UIButtonTypeDetailDisclosure || m_type == UIButtonTypeInfoLight || m_type == UIButtonTypeInfoDark ||
               m_type == UIButtonTypeContactAdd) {
        CGRect c = CGRectInset(UIViewContentRect(UIViewContentModeCenter, rect, {20, 20}), 0, 0);
        ctx->setFillColorWithColor(m_type == UIButtonTypeInfoLight ? UIColor::whiteColor() : UIColor::colorWithHex(0x2f7fe0));
        ctx->fillEllipseInRect(c);
        ctx->setFillColorWithColor(m_type == UIButtonTypeInfoLight ? UIColor::colorWithHex(0x2f7fe0) : UIColor::whiteColor());
        auto f = UIFont::boldSystemFontOfSize(14);
        drawInRect_withFont_lineBreakMode_alignment(m_type == UIButtonTypeContactAdd ? "+" : m_type == UIButtonTypeDetailDisclosure ? ">" : "i",
                                                    CGRectOffset(c, 0, 1), f.get(), NSLineBreakByClipping, NSTextAlignmentCenter, 1);
    }
}

// The glow has a radius of 20 and can reach past a small button, so the area grows to a 42-point
// square about the centre. Bounds of 30 by 30 become 42 by 42, starting at -6, -6.
CGRect UIButton::drawnArea(CGRect b) const {
    if (!m_glow) return b;
    return CGRectUnion(b, CGRectMake(CGRectGetMidX(b) - 21, CGRectGetMidY(b) - 21, 42, 42));
}

// Paints the pressed effect, and the glow takes precedence over darkening. Only custom buttons
// with a picture are darkened, as the rounded type has its own pressed gradient in drawRect.
void UIButton::drawOverlay(CGRect rect) {
    if (!isHighlighted()) return;
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    if (m_glow) {
        // A soft white glow at the centre while pressed.
        CGPoint c{CGRectGetMidX(rect), CGRectGetMidY(rect)};
        ctx->drawRadialGradient({UIColor::colorWithWhite_alpha(1, 0.9), UIColor::colorWithWhite_alpha(1, 0)}, {}, c, 0, c, 20);
    } else if (m_type == UIButtonTypeCustom && m_adjustImage && (currentImage() || currentBackgroundImage())) {
        ctx->setFillColorWithColor(UIColor::colorWithWhite_alpha(0, 0.3));
        // With a foreground image only its frame is darkened; with just a background image, the
        // whole area is.
        ctx->fillRect(m_imageView->superview() ? m_imageView->frame() : rect);
    }
}
