/*
 * Hosts three pages in a paging container and feeds the first of them with the plug-in catalogue
 * of the provinces. The catalogue reply fills a list of province sets, picks the set that matches
 * the user's current city, and hands the sets to the plug-in page. An index into that list is the
 * shared state: it starts from the saved setting, can be moved by the city match, and follows the
 * choice in the modal province list. Page changes come back from the container and switch the
 * title and the right bar button.
 */
#include "MoreViewController.h"

#include "CityRecord.h"
#include "FailureAlert.h"
#include "Globals.h"
#include "NSLog.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RootScreen.h"
#include "RootViewController.h"
#include "ShareFun.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "ViewFactory.h"
#include "setting.h"

MoreViewController::~MoreViewController() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // Without the test, view() could load a view while the object is being destroyed.
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
}

void MoreViewController::viewDidLoad() {
    auto self = selfRef<MoreViewController>();
    view()->setBackgroundColor(UIColor::clearColor());
    RootScreen::showClearNavigationBar(navigationController());
    navigationItem()->setHidesBackButton(true);
    setEmptyItem(true);
    setSearchButton();

    m_data.clear();
    // The saved index is only a starting value. It may not fit the catalogue that arrives later,
    // which is why later uses as a position in m_data are range-checked.
    m_index = setting::sharedSetting()->provinceIndex();
    createScrollView();
    getPluginList();
    Weak<MoreViewController> weak = self;
    // The weak reference lets a notification that arrives after the screen has gone pass without
    // effect.
    NSNotificationCenter::defaultCenter()->addObserver(self, "menuSelectedCurrentItem", [weak](const NSNotification& note) {
        if (auto s = weak.lock()) s->menuSelectedCurrentItem(note);
    });
}

void MoreViewController::viewWillAppear(bool) { NSLogText("morevc viewWillAppear"); }
void MoreViewController::viewWillDisappear(bool) { NSLogText("morevc viewWillDisappear"); }

// Fills one side of the bar with a button of zero size. On the right side this also takes the
// search button away, which is how the second and third pages lose it.
void MoreViewController::setEmptyItem(bool left) {
    auto empty = UIBarButtonItem::itemWithCustomView(make<UIButton>(CGRectZero));
    if (left) navigationItem()->setLeftBarButtonItem(empty);
    else navigationItem()->setRightBarButtonItem(empty);
}

void MoreViewController::setSearchButton() {
    navigationItem()->setRightBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 40, 40), "search.png",
                                                                      selfRef<MoreViewController>(), &MoreViewController::provinceAction));
}

void MoreViewController::createScrollView() {
    m_scroller = make<JIXScrollView>(CGRectMake(0, 0, 320, 385));
    m_scroller->setDelegate(selfRef<MoreViewController>());
    // The controllers are kept in members because the container is given only their views.
    m_plugin = make<PluginViewController>("PluginViewController");
    m_tool = make<ToolViewContoller>("ToolViewContoller");
    m_set = make<SettingViewController>();
    // The order of these calls sets the page numbers 0, 1 and 2 that scrollViewDidScroll switches
    // on, so both must change together.
    m_scroller->addSlideView(m_plugin->view());
    m_scroller->addSlideView(m_tool->view());
    m_scroller->addSlideView(m_set->view());
    m_scroller->setScroll(true);
    m_scroller->setCurrentPage(0);
    view()->addSubview(m_scroller);
}

void MoreViewController::getPluginList() {
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    const Json envelope = RequestEnvelope::make("plug");
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, envelope, selfRef<MoreViewController>(), kFlagCatalogue);
}

void MoreViewController::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlagCatalogue) return;
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
    if (data.is_null()) return;
    // A reply that failed or carries no set list keeps the catalogue and says so.
    const Json* h = ReplyFields::object(data, "h");
    const Json* plug = ReplyFields::payload(data, "plug");
    const Json* sets = plug ? jsonMember(*plug, "provincePlugs") : nullptr;
    // Four cases count as a failure: no header, a status other than "1", no "provincePlugs", or
    // one that is not an array. A null reply has already left above without a message.
    if (!h || ReplyFields::text(*h, "is") != "1" || !sets || !sets->is_array()) {
        ShareFun::showError(ToolViewContoller::kFailedMessage);
        return;
    }
    // Entries are appended, so the list must be empty beforehand; viewDidLoad clears it before
    // asking. Entries that are not objects are skipped, so an index counts accepted sets: if the
    // second of three is skipped, the third gets index 1.
    for (const Json& set : *sets)
        if (set.is_object()) m_data.push_back(ProvincePlugsModel::fromJson(set, true));

    const std::string province =
        cityRecordText(NSUserDefaults::standardUserDefaults()->objectForKey("crtCity"), "province");
    if (!province.empty()) {
        for (std::size_t i = 0; i < m_data.size(); ++i) {
            // The city record holds the province without its suffix, the catalogue with it: "浙江"
            // is compared as "浙江省". The first match wins and is saved. With no match, or no
            // province in the record, the index from the settings stays.
            if (m_data[i]->name() != province + "省") continue;
            m_index = int(i);
            auto s = setting::sharedSetting();
            s->setProvinceIndex(m_index);
            s->saveSetting();
            break;
        }
    }
    if (m_index >= 0 && m_index < int(m_data.size())) setTitle(m_data[std::size_t(m_index)]->name());
    if (m_plugin) m_plugin->setDataSource(m_data);
}

void MoreViewController::didFailed(int flag) {
    if (flag != kFlagCatalogue) return;
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
    FailureAlert::showShared();
}

void MoreViewController::scrollViewDidScroll(JIXScrollView* container) {
    if (!container) return;
    // Pages 1 and 2 put an empty item where page 0 has the search button, so the province list can
    // be opened only from the plug-in page.
    switch (container->getCurrentPage()) {
    case 0:
        setEmptyItem(true);
        setSearchButton();
        navigationItem()->setTitle("气象栏目");
        setTitle("气象栏目");
        break;
    case 1:
        setEmptyItem(false);
        setTitle("应用中心");
        break;
    case 2:
        setEmptyItem(false);
        setTitle("设置");
        break;
    default: break;
    }
}

void MoreViewController::provinceAction() {
    std::vector<std::string> names;
    // The names keep the order of m_data, so the row reported to didSelectedPlugin is directly an
    // index into it.
    for (const auto& set : m_data) names.push_back(set->name());
    // Before the catalogue has arrived there is nothing to choose from, and no empty list is
    // presented.
    if (names.empty()) return;
    auto list = make<pluginListViewController>();
    list->setDataSource(names);
    list->setDelegate(selfRef<MoreViewController>());
    if (auto root = gRootViewController.lock()) root->presentViewController_animated_completion(list, true, nullptr);
}

void MoreViewController::didSelectedPlugin(int index) {
    m_index = index;
    // The title changes only for an index inside the catalogue.
    if (index >= 0 && index < int(m_data.size())) setTitle(m_data[std::size_t(index)]->name());
    if (!m_plugin) return;
    m_plugin->setM_provinceIndex(index);
    m_plugin->setDataSource(m_data);
}

void MoreViewController::menuSelectedCurrentItem(const NSNotification& note) {
    const Json* idx = jsonMember(note.userInfo, "idx");
    // Only a numeric "idx" of 3 goes back to the plug-in page; text such as "3" is ignored.
    // Testing m_scroller covers a notification that comes before the pages exist.
    if (idx && idx->is_number() && idx->get<double>() == 3 && m_scroller) m_scroller->setCurrentPage(0);
}

void MoreViewController::backHomeAction() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
