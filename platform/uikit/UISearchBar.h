#pragma once
// A search field on a bar with a background view, a placeholder and an optional cancel
// button. A tap asks the delegate whether editing may begin; typing reports each change;
// the return key is the search button.
#include "UIButton.h"
#include "UITextField.h"

class UISearchBar;

class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(UISearchBar*) { return true; }
    virtual void searchBarTextDidBeginEditing(UISearchBar*) {}
    virtual bool searchBarShouldEndEditing(UISearchBar*) { return true; }
    virtual void searchBarTextDidEndEditing(UISearchBar*) {}
    virtual void searchBar_textDidChange(UISearchBar*, const std::string& searchText) {}
    virtual void searchBarSearchButtonClicked(UISearchBar*) {}
    virtual void searchBarCancelButtonClicked(UISearchBar*) {}
};

// The bar's background, a subview of its own class so that screens can find and remove it.
class UISearchBarBackground : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGRect rect) override;
    std::string description() const override { return "<UISearchBarBackground>"; }
};

class UISearchBar : public UIView {
public:
    UISearchBar() : UISearchBar(CGRectMake(0, 0, 320, 44)) {}
    explicit UISearchBar(CGRect frame);

    std::string text() const;
    void setText(const std::string& t);
    std::string placeholder() const;
    void setPlaceholder(const std::string& p);
    Ref<UISearchBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<UISearchBarDelegate>& d) { m_delegate = d; }
    Ref<UIColor> tintColor() const { return m_tint; }
    void setTintColor(const Ref<UIColor>& c) { m_tint = c; setNeedsDisplay(); }
    Ref<UIColor> barTintColor() const { return m_tint; }
    void setBarTintColor(const Ref<UIColor>& c) { setTintColor(c); }
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool s) { m_showsCancel = s; setNeedsLayout(); }
    void setShowsCancelButton_animated(bool s, bool) { setShowsCancelButton(s); }
    UIKeyboardType keyboardType() const;
    void setKeyboardType(UIKeyboardType t);

    // The field and the background inside the bar. A view takes subviews only once it is
    // owned, so they are placed on the bar's first layout or first use of these two.
    Ref<UITextField> searchField();
    Ref<UISearchBarBackground> backgroundView();
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const;
    // A tap on the cancel button (also the front ends' and tests' way to press it).
    void cancelButtonTapped();

    void layoutSubviews() override;
    std::string visibleText() const override;
    std::string description() const override { return "<UISearchBar>"; }

private:
    friend class UISearchBarField;
    void build();
    Weak<UISearchBarDelegate> m_delegate;
    Ref<UISearchBarBackground> m_background;
    Ref<UITextField> m_field;
    Ref<UIButton> m_cancel;
    Ref<UIColor> m_tint;
    bool m_showsCancel = false;
    std::string m_pendingText, m_pendingPlaceholder;
};
