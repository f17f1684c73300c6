/*
 * Builds a tabbed article screen: viewDidLoad asks the service for the channels, the reply fills
 * three parallel lists and creates the tab bar, and the first channel's list is opened. A tab tap
 * then swaps the shown list for another one. The position in the parallel lists is the shared key:
 * the tab index, the offset of a list's view tag and the slot changed by a "changeCount"
 * notification are all that same number. The shared menu slides away when the screen loads and
 * comes back when the back button is used.
 */
#include "InformationViewController.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "MenuViewController.h"
#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "NSString.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "UIBarButtonItem.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "ViewFactory.h"
#include "setting.h"

InformationViewController::~InformationViewController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void InformationViewController::viewDidLoad() {
    view()->setBackgroundColor(UIColor::clearColor());
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setBackgroundColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);
    m_names.clear();
    m_ids.clear();
    m_counts.clear();
    hideMenuVC();
    creatNagBar();
    getInformation();
    // The callback holds only a weak reference, so it does not itself keep the screen alive, and a
    // notification that comes after the screen is gone does nothing.
    Weak<InformationViewController> weak = selfRef<InformationViewController>();
    NSNotificationCenter::defaultCenter()->addObserver(selfRef<InformationViewController>(), "changeCount",
                                                       [weak](const NSNotification& n) {
                                                           if (auto self = weak.lock()) self->changeCount(n);
                                                       });
}

// The first setFrame fixes the start of the slide, so the menu moves 50 points down from y 430
// wherever it was before. At y 480 it lies just below a 480-point screen. showMenuVC runs the same
// slide backwards.
void InformationViewController::hideMenuVC() {
    auto menu = MenuViewController::sharedMenuVC()->view();
    menu->setFrame(CGRectMake(0, 430, 320, 50));
    UIView::animateWithDuration_animations(0.2, [&] { menu->setFrame(CGRectMake(0, 480, 320, 50)); });
}

void InformationViewController::showMenuVC() {
    auto menu = MenuViewController::sharedMenuVC()->view();
    menu->setFrame(CGRectMake(0, 480, 320, 50));
    UIView::animateWithDuration_animations(0.2, [&] { menu->setFrame(CGRectMake(0, 430, 320, 50)); });
}

void InformationViewController::creatNagBar() {
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 40, 40), "back.png",
                                                                     selfRef<InformationViewController>(), &InformationViewController::leftBtn));
    auto titleView = make<UIView>(CGRectMake(0, 0, 262, 44));
    auto title = ViewFactory::clearLabel(CGRectMake(45, 0, 120, 44), "天气万象",
                                         UIFont::fontWithName_size("Helvetica-Bold", 20), UIColor::whiteColor(),
                                         NSTextAlignmentCenter);
    titleView->addSubview(title);
    navigationItem()->setTitleView(titleView);
}

void InformationViewController::getInformation() {
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    const Json envelope = RequestEnvelope::make("art_channel");
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, envelope, selfRef<InformationViewController>(), kFlagChannels);
}

void InformationViewController::didFinishDownloadData_withFlag(const Json& data, int flag) {
    // Replies with another flag are dropped before the overlay or the lists are touched.
    if (flag != kFlagChannels) return;
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
    const Json* payload = ReplyFields::payload(data, "art_channel");
    if (!payload) return;
    m_names.clear();
    m_ids.clear();
    m_counts.clear();
    // The three lists must grow together, since one index reads all of them. The channel reply
    // brings no count, so each channel starts with "10" until a "changeCount" notification
    // replaces it.
    for (const Json& c : ReplyFields::list(*payload, "channels")) {
        m_names.push_back(ReplyFields::text(c, "name"));
        m_ids.push_back(ReplyFields::text(c, "id"));
        m_counts.push_back("10");
    }
    creatToolBar();
    // With an empty channel list the bounds test in Information_ ends this call, and only the tab
    // bar appears.
    Information_(0);
}

void InformationViewController::didFailed(int) {
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
    FailureAlert::showShared();
}

void InformationViewController::creatToolBar() {
    // An earlier bar is taken out first, so a repeated call does not stack two bars in the view.
    if (m_bar) m_bar->removeFromSuperview();
    m_bar = make<UIToolBar>(CGRectMake(0, 0, 320, 45));
    m_bar->setDelegate(selfRef<InformationViewController>());
    m_bar->setFontSize(15);
    m_bar->setCountPerPage(4);
    m_bar->setSelected("底部选中背景.png");
    m_bar->setType(UIToolBar::TypeTitleOnly);
    m_bar->setBg("底部背景.png");
    view()->addSubview(m_bar);
}

void InformationViewController::Information_(int index) {
    // Also covers a tab index that arrives when no channels are loaded.
    if (index < 0 || index >= static_cast<int>(m_ids.size())) return;
    const std::size_t i = static_cast<std::size_t>(index);
    auto list = make<Information>(CGRectMake(0, 45, 320, 395));
    // The tag is how removePopView finds the list again and how changeCount learns its channel:
    // index 2 gets tag 3053.
    list->setTag(kFirstListTag + index);
    view()->addSubview(list);
    list->setM_channel(m_names[i]);
    list->getInformation_withCount(m_ids[i], m_counts[i]);
}

void InformationViewController::removePopView() {
    // Tries the tag of every channel instead of remembering which one is shown; tags without a
    // view are skipped.
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        auto v = view()->viewWithTag(kFirstListTag + static_cast<int>(i));
        if (!v) continue;
        // Only this screen's lists lose their requests; the rest of the queue goes on.
        if (auto list = std::dynamic_pointer_cast<Information>(v))
            ZYNetworkHelper::shareZYNetworkHelper()->cancelRequestsForDelegate(list.get());
        v->removeFromSuperview();
    }
}

void InformationViewController::DidSelectToolbar_withIdx(UIToolBar*, int idx) {
    NSLog("toolbar did select %d item!", idx);
    // Removal has to come first. It matches lists by tag, so a list added before it would be taken
    // out again at once.
    removePopView();
    Information_(idx);
}

void InformationViewController::changeCount(const NSNotification& note) {
    // Turns the sender's view tag back into a channel index: "3053" gives 2. A missing tag gives
    // -1, which the range test below rejects together with tags of other views.
    const int index = ReplyFields::has(note.userInfo, "tag") ? intValue(ReplyFields::text(note.userInfo, "tag")) - kFirstListTag : -1;
    if (index < 0 || index >= static_cast<int>(m_counts.size())) return;
    // Only the stored number changes here; it is used the next time Information_ opens this
    // channel.
    m_counts[static_cast<std::size_t>(index)] = ReplyFields::text(note.userInfo, "count");
}

void InformationViewController::leftBtn(UIControl*) {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    // Runs even without a navigation controller, so the menu hidden by viewDidLoad always returns.
    showMenuVC();
}
