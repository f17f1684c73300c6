/*
 * Builds the left button of product screens and runs the way back from them. A tap goes through
 * the virtual backAction, so a subclass can bring the menu back before the screen's requests are
 * dropped and BaseVC pops it.
 */
#include "BaseViewController.h"

#include "Globals.h"
#include "HomeScreen.h"
#include "RootScreen.h"
#include "UIColor.h"
#include "UINavigationController.h"
#include "ZYNetworkHelper.h"

Ref<UIButton> BaseViewController::setLBtn_image_imageSel_target_action(const std::string& title, const std::string& image,
                                                                       const std::string& imageSel, BarAction action) {
    auto button = makeBarButton(CGRectMake(0, 0, 50, 30), title, image, imageSel, std::move(action));
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithCustomView(button));
    // A screen outside a navigation controller has no bar to style; it still gets its button.
    if (auto* nav = navigationController())
        nav->navigationBar()->setTitleTextAttributes(RootScreen::barTitleAttributes());
    return button;
}

void BaseViewController::backAction() {
    if (_cancelRequestSwitch) {
        // Only this screen's requests: a request of the home screen waiting behind them still runs.
        if (auto* own = dynamic_cast<ZYNetworkHelperDelegate*>(this))
            ZYNetworkHelper::shareZYNetworkHelper()->cancelRequestsForDelegate(own);
    }
    BaseVC::backAction();
}

void BaseViewController::setUpProductScreen(const std::string& title) {
    HomeScreen::hideMenu();
    auto self = selfRef<BaseViewController>();
    setLBtn_image_imageSel_target_action("", "返回.png", "", self, [](BaseViewController* s) { s->backAction(); });
    setTitle(title);
}

void BaseViewController::backRestoringMenu() {
    HomeScreen::showMenu();
    // The qualified call matters: a subclass's backAction calls this method, so a virtual call
    // here would recurse without end.
    BaseViewController::backAction();
}
