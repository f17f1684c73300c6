#include "ToolViewContoller.h"

#include "Globals.h"
#include "LovelyCityViewController.h"
#include "MainViewController.h"
#include "TravelViewController.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UINavigationController.h"
#include "UIScreen.h"

void ToolViewContoller::viewDidLoad() {
    setTitle("应用中心");
    view()->setBackgroundColor(UIColor::clearColor());
    auto self = selfRef<ToolViewContoller>();
    struct Entry {
        const char* title;
        void (ToolViewContoller::*action)();
    } entries[] = {{"亲情城市", &ToolViewContoller::qinqingCity}, {"旅游气象", &ToolViewContoller::travelClick}};
    CGFloat y = 30;
    for (auto& e : entries) {
        auto b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setFrame(CGRectMake(40, y, 240, 44));
        b->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0, 0.4, 0.9, 0.6));
        b->setTitle_forState(e.title, UIControlStateNormal);
        b->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
        b->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica-Bold", 17));
        b->addTarget_action_forControlEvents(self, e.action, UIControlEventTouchUpInside);
        view()->addSubview(b);
        y += 64;
    }
}

void ToolViewContoller::qinqingCity() {
    auto home = gMainViewController.lock();
    auto* nav = home ? home->navigationController() : nullptr;
    if (!nav) return;
    nav->pushViewController_animated(make<LovelyCityViewController>("LovelyCityViewController"), false);
}

void ToolViewContoller::travelClick() {
    auto home = gMainViewController.lock();
    auto* nav = home ? home->navigationController() : nullptr;
    if (!nav) return;
    auto travel = make<TravelViewController>("TravelViewController");
    travel->setDataSource_withCitys(gProvinceListTree, gLandscapeListTree);
    nav->pushViewController_animated(travel, UIDevice::currentDevice()->systemVersionNumber() < 7);
}
