/*
 * Shows a table of two icon grids, a fixed set of tools above a list of channels fetched from the
 * service, and opens a screen for the icon tapped. Loading the view builds the table and sends the
 * request; a good reply refills two parallel vectors, names and ids, and reloads the table. Each
 * icon's button carries a tag made from its section and index, which the tap handler splits again
 * to pick the screen. The names vector holds one entry more than the ids, the weibo entry at its
 * end, and both drawing and tapping rely on that.
 */
#include "ToolViewContoller.h"

#include "AirRank.h"
#include "CalendarViewController.h"
#include "FailureAlert.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "LovelyCityViewController.h"
#include "NSLog.h"
#include "NSString.h"
#include "PluginDetailVC.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RootScreen.h"
#include "ScreenHelpers.h"
#include "ServiceHosts.h"
#include "ShareFun.h"
#include "TqwxVC.h"
#include "TravelViewController.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UITableViewCell.h"
#include "ViewFactory.h"
#include "huangliViewController.h"
#include "setting.h"

// The order is tied to the switch in pluginAction: index 2 here is case 2 there. Each title is
// also the name of its icon picture, so a changed title needs a picture of the same name.
const std::vector<std::string>& ToolViewContoller::toolTitles() {
    static const std::vector<std::string> titles = {"亲情城市", "旅游气象", "黄历", "日历", "空气质量"};
    return titles;
}

bool ToolViewContoller::isIconName(const std::string& name) {
    // Channel names come from the service, so anything that could form a path is turned away
    // before the name reaches the picture lookup.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
        return false;
    return bool(UIImage::imageNamed(name));
}

ToolViewContoller::~ToolViewContoller() {
    // Only this page's requests go; other screens' requests are still sent and answered.
    ZYNetworkHelper::shareZYNetworkHelper()->cancelRequestsForDelegate(this);
}

void ToolViewContoller::loadView() {
    // The layout is registered once per nib name, as a bare view of screen size, and later pages
    // with that name reuse it. It has to be in place before the base class loads the view. An
    // empty nib name registers nothing.
    if (!hasLayout(nibName()) && !nibName().empty())
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    UIViewController::loadView();
}

void ToolViewContoller::viewDidLoad() {
    auto self = selfRef<ToolViewContoller>();
    view()->setBackgroundColor(UIColor::clearColor());
    RootScreen::showClearNavigationBar(navigationController());
    navigationItem()->setHidesBackButton(true);
    setTitle("应用中心");

    m_names.reserve(5);
    m_ids.reserve(5);
    // Until a reply arrives the weibo entry is the only one in the second section. With no ids its
    // index 0 equals m_ids.size(), so a tap on it already works.
    m_names.push_back(kWeiboEntry);

    // The table exists before the request goes out: a cached reply is delivered inside the send.
    m_table = make<UITableView>(CGRectMake(0, 0, 320, screenHeight() - 115), UITableViewStylePlain);
    m_table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_table->setBackgroundColor(UIColor::clearColor());
    m_table->setBackgroundView(nullptr);
    m_table->setAutoresizesSubviews(true);
    m_table->setShowsHorizontalScrollIndicator(false);
    m_table->setShowsVerticalScrollIndicator(true);
    m_table->setDelegate(self);
    m_table->setDataSource(self);
    view()->addSubview(m_table);

    getTqwxInfo();
}

void ToolViewContoller::viewWillAppear(bool) { RootScreen::relayBackground(m_background, "bg_apply.jpg"); }

// Undoes what viewWillAppear set up; the page holds the picture view only through a weak
// reference.
void ToolViewContoller::viewWillDisappear(bool) { RootScreen::removeBackground(m_background); }

void ToolViewContoller::viewDidDisappear(bool) {
    // The client keeps a request's delegate until the request is done, so a popped page
    // would otherwise wait for its own reply before it goes.
    auto* nav = navigationController();
    // Being covered by a pushed screen also ends in this call, but then the page is still in the
    // stack and its request must live on. Without a navigation controller the page counts as gone
    // and its requests are cancelled.
    bool onStack = false;
    if (nav)
        for (const auto& vc : nav->viewControllers()) onStack = onStack || vc.get() == this;
    if (!onStack) ZYNetworkHelper::shareZYNetworkHelper()->cancelRequestsForDelegate(this);
}

// ---- the channel list

void ToolViewContoller::getTqwxInfo() {
    // The progress display goes up before the send, because a cached reply arrives inside it and
    // hides the display again; shown afterwards, it would stay.
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    const Json envelope = RequestEnvelope::make("art_channel");
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, envelope, selfRef<ToolViewContoller>(),
                                                                     kFlagChannels);
}

void ToolViewContoller::hideProgress() {
    // Asking for the view only when it is loaded keeps a late reply from creating one just to hide
    // the progress display.
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
}

void ToolViewContoller::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlagChannels) return;
    // Hidden before the reply is examined, so that the early return for a bad reply does not leave
    // it showing.
    hideProgress();
    // Only a successful reply with a channel list replaces the entries; anything else keeps
    // what the page shows and says so.
    const Json* h = ReplyFields::object(data, "h");
    const Json* payload = ReplyFields::payload(data, "art_channel");
    const Json* channels = payload && payload->is_object() ? &*payload : nullptr;
    if (!h || ReplyFields::text(*h, "is") != "1" || !channels || !channels->contains("channels") ||
        !(*channels)["channels"].is_array()) {
        ShareFun::showError(kFailedMessage);
        return;
    }
    m_names.clear();
    m_ids.clear();
    for (const Json& c : (*channels)["channels"]) {
        const Json* name = jsonMember(c, "name");
        const Json* id = jsonMember(c, "id");
        // An entry lacking a string name or a string id is skipped whole, so that m_names[i] and
        // m_ids[i] keep describing the same channel.
        if (!name || !name->is_string() || !id || !id->is_string()) continue;
        m_names.push_back(name->get<std::string>());
        m_ids.push_back(id->get<std::string>());
    }
    // Added last and without an id, which keeps the names one longer than the ids. An empty
    // channel list leaves just this entry.
    m_names.push_back(kWeiboEntry);
    if (m_table) m_table->reloadData();
}

// The entries stay as they were, so the weibo entry can still be used after a failed request.
void ToolViewContoller::didFailed(int flag) {
    if (flag != kFlagChannels) return;
    hideProgress();
    FailureAlert::showShared();
}

// ---- the table

Ref<UIView> ToolViewContoller::tableView_viewForHeaderInSection(UITableView*, long section) {
    auto header = make<UIView>(CGRectMake(0, 0, 320, 30));
    header->setBackgroundColor(UIColor::clearColor());
    auto line = make<UIImageView>(CGRectMake(62, 15, 238, 8));
    if (auto image = UIImage::imageNamed("线条1.png")) line->setImage(image->stretchableImageWithLeftCapWidth_topCapHeight(10, 0));
    header->addSubview(line);
    auto label = ViewFactory::clearLabel(CGRectMake(10, 5, 240, 25), section == 0 ? "常用工具" : "天气万象",
                                         UIFont::boldSystemFontOfSize(12),
                                         UIColor::colorWithRed_green_blue_alpha(0.9, 0.9, 0.9, 1));
    label->setShadowColor(UIColor::colorWithRed_green_blue_alpha(0.1, 0.1, 0.1, 1));
    label->setShadowOffset(CGSizeMake(1, 1));
    header->addSubview(label);
    return header;
}

CGFloat ToolViewContoller::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    if (indexPath.section() == 0) return 160;
    // Rounds up to full lines of four icons, 80 points each: 4 names give 7 / 4 = 1 line and 80
    // points, 5 names give 8 / 4 = 2 lines and 160. The fixed 160 above is the same sum for the
    // five tools.
    return CGFloat((long(m_names.size()) + 3) / 4 * 80);
}

Ref<UITableViewCell> ToolViewContoller::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) {
    const long section = indexPath.section();
    const std::string identifier = stringWithFormat("%d_%d", section, indexPath.row());
    // A cell is never refilled: a reused one is taken out of the table and a new one built, so no
    // buttons of an earlier channel list remain under the new ones.
    if (auto old = tableView->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(UIColor::clearColor());
    const std::vector<std::string>& entries = section == 0 ? toolTitles() : m_names;
    auto self = selfRef<ToolViewContoller>();
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const std::string& title = entries[j];
        const CGFloat col = CGFloat(j % 4), line = CGFloat(j / 4);
        // The caption goes under the button in the view order: a search by the entry's title
        // finds the button, which shows the same title in a clear colour.
        auto label = ViewFactory::clearLabel(CGRectMake(20 + 72 * col, 80 * line + 60, 60, 15), title,
                                             UIFont::fontWithName_size("Helvetica", 13), UIColor::whiteColor(),
                                             NSTextAlignmentCenter);
        cell->contentView()->addSubview(label);
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(25 + 72 * col, 80 * line + 5, 50, 50));
        // The tools' pictures are set without a check, while a channel must pass isIconName. A
        // channel without a picture keeps its caption and a button that still takes taps.
        if (section == 0 || isIconName(title))
            button->setBackgroundImage_forState(UIImage::imageNamed(title), UIControlStateNormal);
        button->setTag(int(100 * section + long(j)));
        button->setTitle_forState(title, UIControlStateNormal);
        button->setTitleColor_forState(UIColor::clearColor(), UIControlStateNormal);
        button->addTarget_action_forControlEvents(self, &ToolViewContoller::pluginAction, UIControlEventTouchUpInside);
        cell->contentView()->addSubview(button);
    }
    return cell;
}

// ---- dispatch

void ToolViewContoller::pluginAction(UIButton* sender) {
    if (!sender) return;
    const int tag = sender->tag();
    const int k = tag % 100;
    if (tag >= 100) {
        // Index m_ids.size() is the weibo entry. With three channels, tag 103 gives k = 3 and
        // opens the weibo choice, while tag 101 gives k = 1 and opens the second channel.
        if (k == int(m_ids.size())) aywbClick();
        else tqwxClick(k);
        return;
    }
    switch (k) {
    case 0: qinqingCity(); break;
    case 1: travelClick(); break;
    case 2: huangliClick(); break;
    case 3: calendarClick(); break;
    case 4: kqzsClick(); break;
    default: break;
    }
}

void ToolViewContoller::push(const Ref<UIViewController>& screen, bool animated) {
    // Uses the home screen's navigation controller, not this page's own. Without one nothing is
    // pushed, and callers may still go on using the screen they hold.
    auto* nav = HomeScreen::navigationController();
    if (nav) nav->pushViewController_animated(screen, animated);
}

void ToolViewContoller::qinqingCity() { push(make<LovelyCityViewController>("LovelyCityViewController"), false); }

void ToolViewContoller::travelClick() {
    auto travel = make<TravelViewController>("TravelViewController");
    // The province and landscape lists are handed over before the push, so the screen has its data
    // by the time it is shown.
    travel->setDataSource_withCitys(gProvinceListTree, gLandscapeListTree);
    push(travel, !systemVersion7());
}

void ToolViewContoller::huangliClick() {
    auto screen = make<huangliViewController>("huangliViewController");
    push(screen, !systemVersion7());
    screen->setTitle("中国黄历");
}

void ToolViewContoller::calendarClick() {
    auto screen = make<CalendarViewController>("CalendarViewController");
    push(screen, !systemVersion7());
    screen->setTitle("日历");
}

void ToolViewContoller::kqzsClick() {
    auto screen = make<AirRank>();
    push(screen, !systemVersion7());
    screen->setmenuflag(1);
}

void ToolViewContoller::tqwxClick(int index) {
    if (index < 0 || std::size_t(index) >= m_ids.size() || std::size_t(index) >= m_names.size()) return;
    // Copies, so the calls after the push do not depend on the lists, which a new reply clears and
    // refills.
    const std::string name = m_names[std::size_t(index)], id = m_ids[std::size_t(index)];
    auto screen = make<TqwxVC>();
    push(screen, !systemVersion7());
    screen->setTitle(name);
    screen->getInfoWithChannel_andID(name, id);
}

void ToolViewContoller::aywbClick() {
    auto alert = make<UIAlertView>(kWeiboEntry, "", selfRef<ToolViewContoller>(), "取消",
                                   std::vector<std::string>{"新浪微博", "腾讯微博"});
    alert->show();
}

void ToolViewContoller::alertView_clickedButtonAtIndex(UIAlertView*, long buttonIndex) {
    // Index 0 is the cancel button; 1 and 2 follow the order of the titles given in aywbClick, so
    // the two places must change together.
    if (buttonIndex != 1 && buttonIndex != 2) return;
    const std::string network = buttonIndex == 1 ? "新浪微博" : "腾讯微博";
    const std::string address = ServiceHosts::stringForKey(buttonIndex == 1 ? "SinaAccountPage" : "TencentAccountPage");
    NSLogText(network);
    auto page = make<PluginDetailVC>("PluginDetailVC");
    // The web page is loaded only once the screen has been presented; if that fails, no title is
    // set and nothing is loaded.
    if (!HomeScreen::present(page)) return;
    page->setTitle(network);
    page->loadWebPage(address);
}
