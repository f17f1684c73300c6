#include "TqwxVC.h"

#include "Globals.h"
#include "MainViewController.h"
#include "UIBarButtonItem.h"
#include "UIColor.h"
#include "UINavigationController.h"
#include "UIScreen.h"

TqwxVC::~TqwxVC() {
    if (auto home = gMainViewController.lock()) home->addMenuVC();
}

void TqwxVC::viewDidLoad() {
    if (auto home = gMainViewController.lock()) home->removeMeneVC();
    view()->setBackgroundColor(UIColor::clearColor());
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setBackgroundColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);
    auto back = make<UIButton>(CGRectMake(0, 0, 50, 30));
    back->setBackgroundColor(UIColor::clearColor());
    back->setImage_forState(UIImage::imageNamed("back.png"), UIControlStateNormal);
    back->addTarget_action_forControlEvents(selfRef<TqwxVC>(), &TqwxVC::backAction, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithCustomView(back));
}

void TqwxVC::getInfoWithChannel_andID(const std::string& name, const std::string& channelID) {
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    if (m_info) m_info->removeFromSuperview();
    m_info = make<Information>(CGRectMake(0, 0, 320, h - 65));
    view()->addSubview(m_info);
    m_info->setM_channel(name);
    m_info->getInformation_withCount(channelID, "10");
}

void TqwxVC::backAction() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
