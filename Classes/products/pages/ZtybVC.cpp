/*
 * Lists the special forecasts and opens the tapped one. viewDidLoad requests "ztyb_title" and then
 * creates the table; a valid reply rebuilds m_tableData, from which the cells are made. A tap
 * pushes a ZtybContent page and, by the item's type, tells it to load an article or a web address.
 */
#include "ZtybVC.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "NSString.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "ZtybContent.h"
#include "setting.h"

#include <regex>

// Turns "2014-3-7" into "03-07". The whole text must match, so a date followed by a time gives "",
// as does month 13. The day is checked against 31 whatever the month.
std::string ZtybVC::shortDate(const std::string& pubt) {
    static const std::regex ymd(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)");
    std::smatch m;
    if (!std::regex_match(pubt, m, ymd)) return "";
    // The pattern allows one or two digits, so stoi can neither fail nor overflow, and the result
    // of five characters fits the buffer.
    const int month = std::stoi(m[2]), day = std::stoi(m[3]);
    if (month < 1 || month > 12 || day < 1 || day > 31) return "";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d-%02d", month, day);
    return buf;
}

void ZtybVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitleHidden(false);
    HomeScreen::hideMenu();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<ZtybVC>(), &ZtybVC::backAction);
    setRBtn_image_imageSel_target_action("", "刷新.png", "", selfRef<ZtybVC>(), &ZtybVC::refreshZtybList);
    setTitle("专题预报");
    // Must come before the request: clearing afterwards would throw away a reply that had already
    // arrived.
    m_tableData.clear();
    getZtybList(); // a fresh cached reply arrives at once; the table below shows it
    m_tableView = ViewFactory::clearTable(CGRectMake(0, 0, 320, heightOfContent() + 50), selfRef<ZtybVC>());
    m_tableView->setShowsHorizontalScrollIndicator(false);
    view()->addSubview(m_tableView);
}

// Both ways in differ in the cache alone: the first load accepts a stored reply, the refresh
// button asks past it.
void ZtybVC::request(bool useCache) {
    const Json envelope = RequestEnvelope::plugged("ztyb_title", m_plugin);
    ProgressOverlay::showHUDAddedTo_animated(view(), true);
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, envelope, selfRef<ZtybVC>(),
                                                                                kFlag, useCache);
}

void ZtybVC::getZtybList() { request(true); }
void ZtybVC::refreshZtybList() { request(false); }

void ZtybVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag == kFlag) {
        const Json* payload = ReplyFields::payload(data, "ztyb_title");
        const bool good = payload && payload->is_object() && ReplyFields::has(*payload, "titles") &&
                          (*payload)["titles"].is_array();
        // didFailed takes the overlay down here, since this path returns before the end of the
        // method. The old list stays, as it is cleared further below, once the reply has proved
        // good.
        if (!good) {
            didFailed(flag);
            ShareFun::showError("暂无数据");
            return;
        }
        m_tableData.clear();
        for (const Json& e : (*payload)["titles"]) {
            auto m = make<ZtybListModel>();
            m->setTid(ReplyFields::text(e, "tid"));
            m->setTitle(ReplyFields::text(e, "title"));
            m->setType(ReplyFields::text(e, "type"));
            m->setDesc(ReplyFields::text(e, "desc"));
            m->setPubt(ReplyFields::text(e, "pubt"));
            m->setIco(ReplyFields::text(e, "ico"));
            m->setUrl(ReplyFields::text(e, "url"));
            m_tableData.push_back(m);
        }
        // The first reply can arrive while viewDidLoad has not made the table yet; the rows are
        // then read when it is created.
        if (m_tableView) m_tableView->reloadData();
    }
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
}

void ZtybVC::didFailed(int) {
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
    FailureAlert::showShared();
}

Ref<UITableViewCell> ZtybVC::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    const std::string identifier = std::to_string(p.section()) + "_" + std::to_string(p.row());
    // The labels below are added to the content view without looking for old ones, so a reused
    // cell would stack them; the old cell is dropped instead.
    if (auto old = tableView->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    // A row outside the data gets a bare, clear cell, so the index below stays in range.
    if (p.row() < 0 || p.row() >= static_cast<long>(m_tableData.size())) return cell;
    const auto& item = m_tableData[static_cast<std::size_t>(p.row())];
    auto bg = UIImage::imageNamed("cell背景.png");
    auto bgView = make<UIImageView>(CGRectMake(5, 3, 310, 44));
    bgView->setImage(bg ? bg->stretchableImageWithLeftCapWidth_topCapHeight(100, 20) : nullptr);
    cell->setBackgroundView(bgView);
    auto sel = UIImage::imageNamed("cell背景-over.png");
    auto selView = make<UIImageView>(CGRectMake(5, 3, 310, 44));
    selView->setImage(sel ? sel->stretchableImageWithLeftCapWidth_topCapHeight(100, 20) : nullptr);
    cell->setSelectedBackgroundView(selView);
    auto title = make<UILabel>(CGRectMake(15, 3, 250, 44));
    title->setFont(UIFont::systemFontOfSize(15));
    title->setTextColor(UIColor::whiteColor());
    title->setBackgroundColor(UIColor::clearColor());
    title->setText(item->title());
    cell->contentView()->addSubview(title);
    // A publication date that shortDate cannot read leaves this label empty.
    auto date = ViewFactory::clearLabel(CGRectMake(255, 3, 50, 44), shortDate(item->pubt()),
                                        UIFont::systemFontOfSize(12), UIColor::whiteColor(), NSTextAlignmentRight);
    cell->contentView()->addSubview(date);
    return cell;
}

void ZtybVC::tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    tableView->deselectRowAtIndexPath_animated(p, true);
    if (p.row() < 0 || p.row() >= static_cast<long>(m_tableData.size())) return;
    // Holds its own reference to the item, so it stays valid even if a reply rebuilds m_tableData
    // meanwhile.
    const auto item = m_tableData[static_cast<std::size_t>(p.row())];
    auto page = make<ZtybContent>();
    if (auto* nav = navigationController())
        nav->pushViewController_animated(page, UIDevice::currentDevice()->systemVersionNumber() < 7);
    // Makes the page run its viewDidLoad now, so its web view is ready before the update calls use
    // it.
    page->view();
    // The type is kept as text and read here: 0 loads by id, 1 loads by address, and another
    // number leaves the pushed page empty.
    const int type = intValue(item->type());
    if (type == 0) page->updateWithTid(item->tid());
    else if (type == 1) page->updateWithUrl(item->url());
}

// Shows the menu again that viewDidLoad hid, then lets the base class go back.
void ZtybVC::backAction() {
    HomeScreen::showMenu();
    BaseViewController::backAction();
}
