/*
 * Builds the two-choice control from two picture marks, two labels and two buttons without
 * pictures that halve its area. A tap on either half reaches checkAction, which flips the stored
 * value and then gives both marks their pictures. The value starts at 0, matching the "radio1.png"
 * first given to the left mark.
 */
#include "CustomRadioButton.h"

#include "UILabel.h"

namespace {
Ref<UIButton> mark(CGRect frame, const char* image) {
    auto b = make<UIButton>(frame, UIButtonTypeCustom);
    b->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    b->setBackgroundImage_forState(UIImage::imageNamed(image), UIControlStateNormal);
    b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentCenter);
    return b;
}
Ref<UILabel> choice(CGRect frame, const char* text) {
    auto l = make<UILabel>(frame);
    l->setText(text);
    l->setTextColor(UIColor::blackColor());
    l->setBackgroundColor(UIColor::clearColor());
    return l;
}
} // namespace

CustomRadioButton::CustomRadioButton(CGRect frame) : UIView(frame) {
    double w = frame.size.width, h = frame.size.height;
    m_leftBtn = mark(CGRectMake(10, 5, 25, 25), "radio1.png");
    addSubview(m_leftBtn);
    addSubview(choice(CGRectMake(40, 5, 50, h - 10), "男"));
    m_rightBtn = mark(CGRectMake(w / 2 + 10, 5, 25, 25), "radio.png");
    addSubview(m_rightBtn);
    addSubview(choice(CGRectMake(w / 2 + 40, 5, 50, h - 10), "女"));
    // The halves act only while the radio button lives (a touch may hold a half longer).
    std::weak_ptr<CustomRadioButton*> alive = m_alive;
    // Added last, the halves lie over the marks and labels and so receive the taps. At a width of
    // 200 they cover 0 to 100 and 100 to 200.
    for (double x : {0.0, w / 2}) {
        auto half = make<UIButton>(CGRectMake(x, 0, w / 2, h), UIButtonTypeCustom);
        half->addAction_forControlEvents(
            [alive](UIControl* sender) {
                if (auto self = alive.lock()) (*self)->checkAction(sender);
            },
            UIControlEventTouchUpInside);
        addSubview(half);
    }
}

void CustomRadioButton::checkAction(UIControl*) {
    // Anything but 0 counts as the right choice, so 1 and 5 both flip to 0. Both marks are written
    // each time, which also brings them into line after setM_select.
    if (m_selectValue != 0) {
        m_selectValue = 0;
        m_leftBtn->setBackgroundImage_forState(UIImage::imageNamed("radio1.png"), UIControlStateNormal);
        m_rightBtn->setBackgroundImage_forState(UIImage::imageNamed("radio.png"), UIControlStateNormal);
    } else {
        m_selectValue = 1;
        m_leftBtn->setBackgroundImage_forState(UIImage::imageNamed("radio.png"), UIControlStateNormal);
        m_rightBtn->setBackgroundImage_forState(UIImage::imageNamed("radio1.png"), UIControlStateNormal);
    }
}
