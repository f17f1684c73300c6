#pragma once
// The one bottom menu: a 320 × 50 view (tag 33333) holding a UIToolBar with the four tabs
// 0 "首页", 1 "气象产品", 2 "应用中心", 3 "设置". The home screen is its delegate while the
// menu is shown. The menu lives for the whole process.
#include "UIToolBar.h"
#include "UIViewController.h"

class MenuViewController;

class MenuViewControllerDelegate {
public:
    virtual ~MenuViewControllerDelegate() = default;
    virtual void didSelectMenuItem_withIndex(MenuViewController* menu, int index) = 0;
};

class MenuViewController : public UIViewController, public UIToolBarDelegate {
public:
    static constexpr int kViewTag = 33333;

    // The one menu, created on the first call (safe from two first callers at once).
    static Ref<MenuViewController> sharedMenuVC();

    MenuViewController() : UIViewController("MenuViewController") {}

    void viewDidLoad() override;
    // Marks tab i without telling the delegate; outside 0..3 nothing changes.
    void setSelectIndex(int i);
    void DidSelectToolbar_withIdx(UIToolBar* toolBar, int idx) override;

    Ref<MenuViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<MenuViewControllerDelegate>& d) { m_delegate = d; }

    // The menu's bar (loads the view when needed).
    Ref<UIToolBar> toolBar() { view(); return m_toolBar; }

    std::string description() const override { return "<MenuViewController>"; }

private:
    Ref<UIToolBar> m_toolBar;
    Weak<MenuViewControllerDelegate> m_delegate;
};
