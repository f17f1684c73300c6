/*
 * Creates buttons, text fields and labels with a common look, taking images by name and leaving
 * placement to the caller. The template button makers in the header rely on styledButton for
 * everything except the target and action.
 */
#include "ShareFunction.h"

#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "ViewFactory.h"

Ref<UIButton> ShareFunction::styledButton(const std::string& title, const std::string& normalImage,
                                          const std::string& highlightedImage) {
    auto normal = UIImage::imageNamed(normalImage);
    auto highlighted = UIImage::imageNamed(highlightedImage);
    // The normal image alone sets the size; if it is missing, the button is 0 × 0 until the caller
    // gives it a frame.
    const CGSize size = normal ? normal->size() : CGSizeZero;
    auto button = make<UIButton>(CGRectMake(0, 0, size.width, size.height), UIButtonTypeCustom);
    button->setTitle_forState(title, UIControlStateNormal);
    button->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica-Bold", 14));
    button->setBackgroundImage_forState(normal, UIControlStateNormal);
    button->setBackgroundImage_forState(highlighted, UIControlStateHighlighted);
    return button;
}

Ref<UITextField> ShareFunction::TextFieldWithDelegate_withFrame(const Ref<UITextFieldDelegate>& delegate, CGRect frame) {
    auto field = make<UITextField>(frame);
    // The 10-point caps keep the image's edges undistorted as it stretches to the frame. Without
    // the image, the field simply has no background.
    if (auto bg = UIImage::imageNamed("chat_bg.png")) field->setBackground(bg->stretchableImageWithLeftCapWidth_topCapHeight(10, 10));
    field->setFont(UIFont::fontWithName_size("Helvetica", 15));
    field->setDelegate(delegate);
    return field;
}

Ref<UILabel> ShareFunction::LabelWithText_withFrame(const std::string& text, CGRect frame) {
    // Passes the default size on, so both label makers share one style.
    return LabelWithText_withFrame_withFontSize(text, frame, 14);
}

Ref<UILabel> ShareFunction::LabelWithText_withFrame_withFontSize(const std::string& text, CGRect frame, unsigned size) {
    return ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size("Helvetica", size), UIColor::whiteColor());
}
