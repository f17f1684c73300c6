/*
 * Builds the shared bottom menu and passes taps on its bar to a weakly held delegate. The first
 * sharedMenuVC call registers a layout and creates the controller, and the bar itself is made when
 * the view loads. Taps travel from the bar to the delegate, while setSelectIndex goes the other
 * way and changes only the bar.
 */
#include "MenuViewController.h"

#include "NSLog.h"
#include "NSThread.h"
#include "SharedInstance.h"
#include "UIColor.h"

Ref<MenuViewController> MenuViewController::sharedMenuVC() {
    // Never destroyed: the menu lives for the whole process.
    return SharedInstance<MenuViewController>::get([] {
        // A layout already registered under this name is kept. The name must match the one the
        // constructor passes to UIViewController.
        if (!UIViewController::hasLayout("MenuViewController")) {
            UIViewController::registerLayout("MenuViewController",
                                             [](UIViewController*) { return make<UIView>(CGRectMake(0, 0, 320, 50)); });
        }
        return make<MenuViewController>();
    });
}

void MenuViewController::viewDidLoad() {
    auto v = view();
    v->setBackgroundColor(UIColor::clearColor());
    v->setTag(kViewTag);

    const CGRect f = v->frame();
    m_toolBar = make<UIToolBar>(CGRectMake(0, 0, f.size.width, f.size.height));
    m_toolBar->setDelegate(selfRef<MenuViewController>());
    m_toolBar->setFontSize(12);
    // Equals the number of items added below, so all the tabs fit on one page.
    m_toolBar->setCountPerPage(4);
    m_toolBar->setSelected("底部选中背景.png");
    m_toolBar->setBg("底部背景.png");
    // The order of these calls fixes the indexes the delegate receives: the first item is 0 and
    // the last is 3.
    m_toolBar->putItem_icon_andSelecedIco("首页", "nav_home.png", "nav_home_a.png");
    m_toolBar->putItem_icon_andSelecedIco("气象产品", "nav_cloud.png", "nav_cloud_a.png");
    m_toolBar->putItem_icon_andSelecedIco("应用中心", "nav_apply.png", "nav_apply_a.png");
    m_toolBar->putItem_icon_andSelecedIco("设置", "nav_more.png", "nav_more_a.png");
    v->addSubview(m_toolBar);

    // The bottom of a 480-point screen; the home screen moves it to the actual bottom.
    CGRect moved = v->frame();
    // Only the origin moves; with the 50-point layout the menu spans 430 to 480.
    moved.origin.y = 430;
    v->setFrame(moved);
}

// Goes through toolBar() because m_toolBar is null until the view has loaded, so a tab can be
// marked before the menu is first shown.
void MenuViewController::setSelectIndex(int i) { toolBar()->setSelectedIndex(i); }

void MenuViewController::DidSelectToolbar_withIdx(UIToolBar*, int idx) {
    NSLog("toolbar did select %d item!", idx);
    // Once the delegate is gone, a tap is logged and has no further effect here.
    if (auto d = delegate()) d->didSelectMenuItem_withIndex(this, idx);
}
