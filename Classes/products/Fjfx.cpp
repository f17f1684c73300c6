#include "Fjfx.h"

#include "UIColor.h"
#include "UIFont.h"
#include "UILabel.h"

void Fjfx::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("福建防汛");
    auto label = make<UILabel>(CGRectMake(10, 0, widthOfContent() - 20, 50));
    label->setText("该功能即将上线，敬请期待！");
    label->setFont(UIFont::boldSystemFontOfSize(18));
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::clearColor());
    view()->addSubview(label);
}

void Fjfx::backAction() { backRestoringMenu(); }
