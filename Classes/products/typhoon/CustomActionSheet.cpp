/*
 * Gives an action sheet a chosen height by filling it with blank buttons, then covers these with a
 * toolbar and a content view. The factory constructs the sheet and calls build, which needs a
 * reference to the finished object for its bar buttons. Either bar button tells the custom
 * delegate first and then dismisses the sheet.
 */
#include "CustomActionSheet.h"

#include "UIColor.h"
#include "UILabel.h"

namespace {
// The platform sheet's own spacing: 10 above, 44 + 8 per button, 6 below.
constexpr CGFloat kButtonStep = 52, kMargins = 16;
} // namespace

int CustomActionSheet::blankButtonsForHeight(CGFloat height) {
    // Takes 40 off and counts whole steps of 50: a height of 260 leaves 220 and gives 4 buttons,
    // while 89 leaves 49 and gives none.
    int n = int(height - 40);
    return n >= 50 ? n / 50 : 0;
}

CustomActionSheet::CustomActionSheet(CGFloat height, const std::string&, const std::string&, const std::string&)
    : UIActionSheet(), m_height(height) {}

// Use this and not the constructor alone, which stores the height but adds neither buttons nor
// views.
Ref<CustomActionSheet> CustomActionSheet::initWithHeight_WithSheetTitle_withLeftBtn_withRightBtn(
    CGFloat height, const std::string& title, const std::string& leftTitle, const std::string& rightTitle) {
    auto sheet = make<CustomActionSheet>(height, title, leftTitle, rightTitle);
    sheet->build(title, leftTitle, rightTitle);
    return sheet;
}

void CustomActionSheet::build(const std::string& title, const std::string& leftTitle, const std::string& rightTitle) {
    for (int i = blankButtonsForHeight(m_height); i > 0; --i) addButtonWithTitle(" ");
    auto self = selfRef<CustomActionSheet>();
    m_toolBar = make<UIToolbar>(CGRectMake(0, 0, 320, 44));
    m_toolBar->setTintColor(UIColor::blackColor());
    m_titleLabel = make<UILabel>(CGRectMake(0, 0, 160, 30));
    m_titleLabel->setText(title);
    m_titleLabel->setTextColor(UIColor::whiteColor());
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    auto titleItem = UIBarButtonItem::itemWithCustomView(m_titleLabel);
    m_right = UIBarButtonItem::itemWithTitle_style_target_action(rightTitle, UIBarButtonItemStyleDone, self,
                                                                 [](CustomActionSheet* s) { s->done(); });
    m_left = UIBarButtonItem::itemWithTitle_style_target_action(leftTitle, UIBarButtonItemStyleBordered, self,
                                                                [](CustomActionSheet* s) { s->docancel(); });
    auto flex = [] { return UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFlexibleSpace); };
    m_toolBar->setItems({m_left, flex(), titleItem, flex(), m_right});
    addSubview(m_toolBar);
    // Sits directly under the 44-point bar and takes the rest of the requested height.
    m_view = make<UIView>(CGRectMake(0, 44, 320, m_height - 44));
    m_view->setBackgroundColor(UIColor::groupTableViewBackgroundColor());
    addSubview(m_view);
}

CGFloat CustomActionSheet::contentHeight() const {
    // Returns what the buttons leave uncovered: 4 buttons take 4 * 52 + 16 = 224, so a height of
    // 260 needs 36 more. At 690, 13 buttons already take 692 and the result is 0.
    CGFloat buttons = kButtonStep * CGFloat(numberOfButtons()) + kMargins;
    return m_height > buttons ? m_height - buttons : 0;
}

void CustomActionSheet::layoutSubviews() {
    UIActionSheet::layoutSubviews();
    // Done after the base layout so the blank buttons end up underneath; the bar is raised last
    // and lies on top. The tests cover a layout that runs before build.
    if (m_view) bringSubviewToFront(m_view);
    if (m_toolBar) bringSubviewToFront(m_toolBar);
}

void CustomActionSheet::done() {
    // Holds the sheet until the method returns, as the delegate or the dismissal may release the
    // last other reference.
    auto keep = selfRef<CustomActionSheet>();
    if (auto d = customDelegate()) d->doneBtnClicked();
    dismissWithClickedButtonIndex_animated(0, true);
}

void CustomActionSheet::docancel() {
    auto keep = selfRef<CustomActionSheet>();
    if (auto d = customDelegate()) d->cancelBtnClicked();
    // Index 0 is the same as for the confirm button, so only the custom delegate's call tells the
    // two apart.
    dismissWithClickedButtonIndex_animated(0, true);
}
