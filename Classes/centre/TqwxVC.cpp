/*
 * Hosts one Information view, the title list of a channel, under a transparent navigation bar.
 * Loading the view hides the home menu and the destructor brings it back, so the menu returns only
 * when the screen object itself is destroyed.
 */
#include "TqwxVC.h"

#include "Globals.h"
#include "HomeScreen.h"
#include "UIBarButtonItem.h"
#include "UIColor.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"

TqwxVC::~TqwxVC() {
    HomeScreen::showMenu();
}

void TqwxVC::viewDidLoad() {
    HomeScreen::hideMenu();
    view()->setBackgroundColor(UIColor::clearColor());
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setBackgroundColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     selfRef<TqwxVC>(), &TqwxVC::backAction));
}

void TqwxVC::getInfoWithChannel_andID(const std::string& name, const std::string& channelID) {
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    // A second call replaces the list instead of stacking another on top. The old view must leave
    // its parent before m_info is reassigned, since afterwards nothing here could reach it.
    if (m_info) m_info->removeFromSuperview();
    m_info = make<Information>(CGRectMake(0, 0, 320, h - 65));
    view()->addSubview(m_info);
    m_info->setM_channel(name);
    m_info->getInformation_withCount(channelID, "10");
}

void TqwxVC::backAction() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
