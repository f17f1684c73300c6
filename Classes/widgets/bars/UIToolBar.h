#pragma once
// A bar of tappable items (icon, title or both) side by side in a horizontally scrolling
// strip, with a selection background that moves to the chosen item and a selected icon
// for it. Item i is a button tagged 100 + i with an icon view tagged 200 + i and a title
// label above it; no other view in the bar may use tags 100..109 or 200..209.
//
// A tap on the selected item posts "menuSelectedCurrentItem" (object: the bar, details
// {"idx": i}) and tells nobody else; a tap on another item selects it and tells the delegate.
#include "UIButton.h"
#include "UIImageView.h"
#include "UIScrollView.h"
#include "UIView.h"

#include <string>
#include <vector>

class UIToolBar;

class UIToolBarDelegate {
public:
    virtual ~UIToolBarDelegate() = default;
    virtual void DidSelectToolbar_withIdx(UIToolBar* toolBar, int idx) = 0;
};

class UIToolBar : public UIView, public UIScrollViewDelegate {
public:
    // Item layouts for putItem.
    enum { TypeIconAndTitle = 0, TypeIconOnly = 1, TypeTitleOnly = 2 };

    UIToolBar() : UIToolBar(CGRectZero) {}
    explicit UIToolBar(CGRect frame);

    // 0 when added; -1 once more than the maximum were put (every later put is refused too).
    // A null (empty) selected icon uses the icon for both states.
    int putItem_icon_andSelecedIco(const std::string& title, const std::string& icon, const std::string& selectedIcon);
    // Selects item i without telling anyone; an index outside the items is ignored.
    void setSelectedIndex(int i);
    // The items' touch-up-inside action.
    void click(UIButton* sender);
    // Removes every item and the selection background, then makes a fresh background.
    int removeAllButton();
    // -1 for 0 (nothing changes); otherwise resets the item count and the item size.
    int setCountPerPage(int n);
    int setCountMax(int n);
    void setBg(const std::string& imageName);
    // Empty names are ignored.
    void setHighlighted(const std::string& imageName);
    void setSelected(const std::string& imageName);

    int type() const { return m_type; }
    void setType(int t) { m_type = t; }
    int fontSize() const { return m_fontSize; }
    void setFontSize(int s) { m_fontSize = s; }
    bool hasAnimation() const { return m_hasAnimation; }
    void setHasAnimation(bool a) { m_hasAnimation = a; }
    Ref<UIToolBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<UIToolBarDelegate>& d) { m_delegate = d; }

    // Read access for the screens and tests.
    int toolbarCount() const { return m_toolbarCount; }
    int toolbarCountMax() const { return m_toolbarCountMax; }
    int toolbarCountPerPage() const { return m_toolbarCountPerPage; }
    int toolbarIndex() const { return m_toolbarIndex; }
    CGSize itemSize() const { return m_itemSize; }
    const std::vector<std::string>& icoArr() const { return m_icoArr; }
    const std::vector<std::string>& seleIcoArr() const { return m_seleIcoArr; }
    const Ref<UIScrollView>& scrollView() const { return m_scrollView; }
    const Ref<UIImageView>& itemBg() const { return m_itemBg; }
    const Ref<UIImageView>& bgView() const { return m_bg; }

    void willMoveToSuperview(UIView* newSuperview) override;
    void layoutSubviews() override;
    std::string description() const override { return "<UIToolBar>"; }

private:
    void attachParts();
    void showIcon(int idx, bool selected);

    bool m_attached = false;
    int m_toolbarCount = 0;
    int m_toolbarCountMax = 10;
    int m_toolbarCountPerPage = 4;
    int m_toolbarIndex = 0;
    CGSize m_itemSize;
    Weak<UIToolBarDelegate> m_delegate;
    Ref<UIScrollView> m_scrollView;
    Ref<UIImageView> m_bg;
    Ref<UIImageView> m_itemBg;
    std::string m_hlImg;
    std::string m_sltImg;
    int m_type = TypeIconAndTitle;
    int m_fontSize = 14;
    bool m_hasAnimation = false;
    std::vector<std::string> m_icoArr;
    std::vector<std::string> m_seleIcoArr;
};
