#pragma once
// A two-choice radio button, "男" on the left and "女" on the right; a tap on either half
// flips the choice.
#include "UIButton.h"

class CustomRadioButton : public UIView {
public:
    explicit CustomRadioButton(CGRect frame);
    CustomRadioButton() : CustomRadioButton(CGRectZero) {}

    const Ref<UIButton>& leftBtn() const { return m_leftBtn; }
    const Ref<UIButton>& rightBtn() const { return m_rightBtn; }
    // 0: the left choice; 1: the right one. Writing does not redraw the marks.
    int m_select() const { return m_selectValue; }
    void setM_select(int s) { m_selectValue = s; }
    // Flips the choice and its marks (the sender is not used).
    void checkAction(UIControl* sender);
    std::string description() const override { return "<CustomRadioButton>"; }

private:
    std::shared_ptr<CustomRadioButton*> m_alive = std::make_shared<CustomRadioButton*>(this);
    Ref<UIButton> m_leftBtn, m_rightBtn;
    int m_selectValue = 0;
};
