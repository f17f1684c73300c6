/*
 * Shows a single notice under the usual product title; hiding the bottom menu on load is matched
 * by backAction, which brings it back.
 */
#include "Fjfx.h"

#include "UIColor.h"
#include "UIFont.h"
#include "UILabel.h"
#include "ViewFactory.h"

void Fjfx::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("福建防汛");
    auto label = ViewFactory::clearLabel(CGRectMake(10, 0, widthOfContent() - 20, 50), "该功能即将上线，敬请期待！",
                                         UIFont::boldSystemFontOfSize(18), UIColor::whiteColor());
    view()->addSubview(label);
}

void Fjfx::backAction() { backRestoringMenu(); }
