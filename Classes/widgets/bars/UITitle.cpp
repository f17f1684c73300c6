/*
 * Builds a fixed title bar in one pass in the constructor: background first, then each side button
 * followed by its icon, then the middle button. That order is also the drawing order, so an icon
 * covers its button and the middle button lies on top. Heights follow the frame, while the x
 * positions and widths of the buttons and icons are fixed; the right button ends at x 315, which
 * suits a bar 320 points wide.
 */
#include "UITitle.h"

#include "UIFont.h"

namespace {
Ref<UIImageView> picture(CGRect f, const char* name, bool touchable) {
    auto v = make<UIImageView>(f);
    v->setImage(UIImage::imageNamed(name));
    v->setUserInteractionEnabled(touchable);
    return v;
}
Ref<UIButton> sideButton(CGRect f, const char* bg, const char* over, const char* font) {
    auto b = make<UIButton>(f, UIButtonTypeCustom);
    b->setBackgroundImage_forState(UIImage::imageNamed(bg), UIControlStateNormal);
    b->setBackgroundImage_forState(UIImage::imageNamed(over), UIControlStateHighlighted);
    b->titleLabel()->setFont(UIFont::fontWithName_size(font, 14));
    return b;
}
} // namespace

UITitle::UITitle(CGRect frame) : UIView(frame) {
    double w = frame.size.width, h = frame.size.height;
    // The background lies over the bar's own bounds, wherever the bar is placed.
    addSubview(picture(CGRectMake(0, 0, w, h), "title_bg.png", false));
    m_leftBtn = sideButton(CGRectMake(5, 2, 50, h - 5), "titlebtn_left.png", "titlebtn_left_over.png", "Helvetica");
    addSubview(m_leftBtn);
    m_leftImageView = picture(CGRectMake(15, 5, 30, h - 10), "titlebtn_back.png", false);
    addSubview(m_leftImageView);
    m_rightBtn = sideButton(CGRectMake(265, 2, 50, h - 5), "titlebtn_right.png", "titlebtn_right_over.png", "Helvetica-bold");
    addSubview(m_rightBtn);
    m_rightImageView = picture(CGRectMake(275, 5, 30, h - 10), "titlebtn_login.png", false);
    addSubview(m_rightImageView);
    // Spans x 50 to 270, so it overlaps each side button by 5 points; added last, it lies over
    // them there.
    m_midBtn = make<UIButton>(CGRectMake(50, 5, 220, h - 5), UIButtonTypeCustom);
    m_midBtn->setTitle_forState("", UIControlStateNormal);
    m_midBtn->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica", 20));
    m_midBtn->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
    m_midBtn->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    addSubview(m_midBtn);
}
