#pragma once
// Makers of the styled buttons, text fields and labels that the statistics and air-quality
// screens put on screen. Class-level operations only; each returns a new view for the caller
// to place and restyle.
#include "UIButton.h"
#include "UILabel.h"
#include "UITextField.h"

#include <string>

class ShareFunction {
public:
    // A custom button sized to its normal image (zero when that image is missing), a white
    // "Helvetica-Bold" 14 title, the two images as normal and highlighted backgrounds, and
    // the action on touch-up-inside sent to the target while it lives.
    template <class T, class F>
    static Ref<UIButton> Button_Target_Sel_Img1_Img2(const std::string& title, const Ref<T>& target, F action,
                                                     const std::string& normalImage,
                                                     const std::string& highlightedImage) {
        auto button = styledButton(title, normalImage, highlightedImage);
        if (target) button->addTarget_action_forControlEvents(target, action, UIControlEventTouchUpInside);
        return button;
    }
    // The same with "btn_black1_0.png" and "btn_black1_1.png".
    template <class T, class F>
    static Ref<UIButton> Button_Target_Sel(const std::string& title, const Ref<T>& target, F action) {
        return Button_Target_Sel_Img1_Img2(title, target, action, "btn_black1_0.png", "btn_black1_1.png");
    }

    // A text field on "chat_bg.png" (caps 10 × 10), "Helvetica" 15, with the delegate.
    static Ref<UITextField> TextFieldWithDelegate_withFrame(const Ref<UITextFieldDelegate>& delegate, CGRect frame);
    // White text on a clear background in "Helvetica" 14, or in the given size.
    static Ref<UILabel> LabelWithText_withFrame(const std::string& text, CGRect frame);
    static Ref<UILabel> LabelWithText_withFrame_withFontSize(const std::string& text, CGRect frame, unsigned size);

private:
    static Ref<UIButton> styledButton(const std::string& title, const std::string& normalImage,
                                      const std::string& highlightedImage);
};
