#pragma once
// Action sheets: a title and a column of buttons sliding up from the bottom of the screen,
// in their own window above the client's. Subclasses may add their own content views to
// the sheet (above the buttons, see contentHeight).
#include "UIAlertView.h"

class UIActionSheet;

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheet_clickedButtonAtIndex(UIActionSheet*, long buttonIndex) {}
    virtual void willPresentActionSheet(UIActionSheet*) {}
    virtual void actionSheet_willDismissWithButtonIndex(UIActionSheet*, long buttonIndex) {}
    virtual void actionSheet_didDismissWithButtonIndex(UIActionSheet*, long buttonIndex) {}
};

enum UIActionSheetStyle { UIActionSheetStyleAutomatic = -1, UIActionSheetStyleDefault = 0, UIActionSheetStyleBlackTranslucent = 2, UIActionSheetStyleBlackOpaque = 1 };

class UIActionSheet : public UIView {
public:
    // Buttons in order: destructive (when given), others, then cancel (when given).
    UIActionSheet(const std::string& title, const Ref<UIActionSheetDelegate>& delegate, const std::string& cancelButtonTitle,
                  const std::string& destructiveButtonTitle, const std::vector<std::string>& otherButtonTitles = {});
    UIActionSheet() : UIActionSheet("", nullptr, "", "", {}) {}

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& t) { m_title = t; setNeedsLayout(); }
    Ref<UIActionSheetDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<UIActionSheetDelegate>& d) { m_delegate = d; }
    UIActionSheetStyle actionSheetStyle() const { return m_style; }
    void setActionSheetStyle(UIActionSheetStyle s) { m_style = s; setNeedsDisplay(); }

    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return long(m_buttonTitles.size()); }
    std::string buttonTitleAtIndex(long i) const;
    long cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(long i) { m_cancelIndex = i; setNeedsLayout(); }
    long destructiveButtonIndex() const { return m_destructiveIndex; }
    long firstOtherButtonIndex() const;

    // Shows the sheet at the bottom of the screen (the view only names where it belongs).
    void showInView(const Ref<UIView>& view);
    bool isVisible() const { return m_visible; }
    // What a tap on button i does: the delegate hears clicked, then the sheet closes.
    void clickButtonAtIndex(long i);
    void dismissWithClickedButtonIndex_animated(long i, bool animated);
    // Subclasses' own content takes this much room above the buttons.
    virtual CGFloat contentHeight() const { return 0; }
    static Ref<UIActionSheet> visibleSheet();

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    std::string visibleText() const override { return m_title; }
    std::string description() const override { return "<UIActionSheet " + m_title + ">"; }

private:
    std::string m_title;
    Weak<UIActionSheetDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    std::vector<Ref<UIButton>> m_buttons;
    Ref<UILabel> m_titleLabel;
    long m_cancelIndex = -1, m_destructiveIndex = -1;
    UIActionSheetStyle m_style = UIActionSheetStyleAutomatic;
    bool m_visible = false;
    Ref<UIWindow> m_window;
};
