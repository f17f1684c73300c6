#pragma once
// An action sheet that slides up with a black bar on top (a cancel button at the left, the
// title in the middle, a confirm button at the right) and an empty content view under it for
// the caller's own controls. Blank sheet buttons give it its height.
#include "UIActionSheet.h"
#include "UINavigationBar.h"

class CustomActionSheetDelegate {
public:
    virtual ~CustomActionSheetDelegate() = default;
    virtual void doneBtnClicked() {}
    virtual void cancelBtnClicked() {}
};

class CustomActionSheet : public UIActionSheet {
public:
    CustomActionSheet(CGFloat height, const std::string& title, const std::string& leftTitle, const std::string& rightTitle);
    static Ref<CustomActionSheet> initWithHeight_WithSheetTitle_withLeftBtn_withRightBtn(
        CGFloat height, const std::string& title, const std::string& leftTitle, const std::string& rightTitle);

    // How many blank buttons a sheet of this height gets.
    static int blankButtonsForHeight(CGFloat height);

    // The delegate hears of the button before the sheet starts to close.
    void done();
    void docancel();

    Ref<CustomActionSheetDelegate> customDelegate() const { return m_delegate.lock(); }
    void setCustomDelegate(const Ref<CustomActionSheetDelegate>& d) { m_delegate = d; }
    const Ref<UIToolbar>& toolBar() const { return m_toolBar; }
    void setToolBar(const Ref<UIToolbar>& t) { m_toolBar = t; }
    const Ref<UIView>& view() const { return m_view; }
    void setView(const Ref<UIView>& v) { m_view = v; }
    const Ref<UIBarButtonItem>& leftItem() const { return m_left; }
    const Ref<UIBarButtonItem>& rightItem() const { return m_right; }
    const Ref<UILabel>& titleLabel() const { return m_titleLabel; }

    // The blank buttons lie under the bar and the content view, and the sheet is as tall as asked.
    CGFloat contentHeight() const override;
    void layoutSubviews() override;
    std::string description() const override { return "<CustomActionSheet>"; }

private:
    void build(const std::string& title, const std::string& leftTitle, const std::string& rightTitle);
    Weak<CustomActionSheetDelegate> m_delegate;
    Ref<UIToolbar> m_toolBar;
    Ref<UIView> m_view;
    Ref<UIBarButtonItem> m_left, m_right;
    Ref<UILabel> m_titleLabel;
    CGFloat m_height;
};
