#pragma once
// A title bar with a left, a middle and a right button over a background picture. The bar
// attaches no actions: its owner adds targets and sets the middle title. The side icons take
// no touches, so a tap on an icon reaches the button beneath.
#include "UIButton.h"
#include "UIImageView.h"

class UITitle : public UIView {
public:
    explicit UITitle(CGRect frame);
    UITitle() : UITitle(CGRectZero) {}

    const Ref<UIButton>& leftBtn() const { return m_leftBtn; }
    const Ref<UIButton>& rightBtn() const { return m_rightBtn; }
    const Ref<UIButton>& midBtn() const { return m_midBtn; }
    const Ref<UIImageView>& leftImageView() const { return m_leftImageView; }
    const Ref<UIImageView>& rightImageView() const { return m_rightImageView; }
    std::string description() const override { return "<UITitle>"; }

private:
    Ref<UIButton> m_leftBtn, m_rightBtn, m_midBtn;
    Ref<UIImageView> m_leftImageView, m_rightImageView;
};
