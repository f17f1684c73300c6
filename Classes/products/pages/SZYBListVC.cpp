/*
 * Shows the built-in sections for the edition in m_plugin as a table whose rows depend on
 * m_expandSection, the index of the open section or -1. A tap on a header usually opens or closes
 * it; a tap on an item passes its id to getSZYBInfo, which puts up an overlay and sends the
 * request. The reply becomes a model for a pushed SZYBContent2VC, while a failed or empty one
 * leaves the user on the list.
 */
#include "SZYBListVC.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "SZYBContent2VC.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

namespace {

// A section is a flat list of title and id pairs, its own pair first, so pair n describes row n;
// the row code counts on an even number of strings.
const SZYBListVC::Section kCentral = {"中央气象台指导预报", "103", "雨量预报", "10301", "十天天气趋势", "10302",
                                      "重要天气预警", "10303", "国内天气公报", "10304"};
const SZYBListVC::Section kJilin = {"吉林省气象台指导预报", "106", "吉林省短期天气形势分析", "10601",
                                    "吉林省中期天气形势分析", "10602", "吉林省重要天气信息", "10603"};
const SZYBListVC::Section kFujian = {"福建省气象台指导预报", "105", "雨量预报", "10506", "福建省短期天气形势分析", "10501",
                                     "福建省中期天气形势分析", "10502", "福建省重要天气信息", "10503", "福建省临近预报", "10505",
                                     "福建省短时预报", "10504"};
// With just its own pair this section has no items, so a tap on its header makes the request
// itself, with id "102".
const SZYBListVC::Section kJapan = {"日本(9210)预报产品", "102"};
const SZYBListVC::Section kT639 = {"T639(9210)预报产品", "104", "高度", "10401", "温度", "10402", "湿度", "10403", "风场",
                                   "10404", "海平面气压", "10405", "地面风场", "10406", "地面气温", "10407", "雨量预报", "10408"};
const SZYBListVC::Section kEurope = {"欧洲中心预报产品", "101", "高度", "10101", "温度", "10102", "湿度", "10103",
                                     "风场", "10104", "水平流场", "10105", "海平面气压", "10106"};

// The caps keep the left and top edges of the background unstretched; a missing image gives a view
// without a picture.
Ref<UIImageView> imageView(const std::string& name, int left, int top, CGRect frame) {
    auto img = UIImage::imageNamed(name);
    auto view = make<UIImageView>(frame);
    view->setImage(img ? img->stretchableImageWithLeftCapWidth_topCapHeight(left, top) : nullptr);
    return view;
}

} // namespace

// The place of kJapan matters: tableView_didSelectRowAtIndexPath finds it by index, 2 in the
// five-section lists and 1 for edition 201. An unknown edition gives an empty table.
std::vector<SZYBListVC::Section> SZYBListVC::treeForEdition(int plugin) {
    switch (plugin) {
    case 203: return {kCentral, kJilin, kJapan, kT639, kEurope};
    case 200: return {kCentral, kFujian, kJapan, kT639, kEurope};
    case 201: return {kCentral, kJapan, kT639, kEurope};
    default: return {};
    }
}

void SZYBListVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitleHidden(false);
    HomeScreen::hideMenu();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<SZYBListVC>(), &SZYBListVC::backAction);
    setTitle("数值预报");
    // The edition is read once here, so setPlugin has to be called before the view loads.
    m_tableData = treeForEdition(m_plugin);
    m_tableView = ViewFactory::clearTable(CGRectMake(0, 0, 320, heightOfContent() + 50), selfRef<SZYBListVC>());
    m_tableView->setShowsHorizontalScrollIndicator(false);
    view()->addSubview(m_tableView);
    m_expandSection = -1;
}

long SZYBListVC::tableView_numberOfRowsInSection(UITableView*, long section) {
    if (section < 0 || section >= static_cast<long>(m_tableData.size())) return 0;
    // The header counts as a row: kT639 has 18 strings, so it shows 9 rows when open, its header
    // and 8 items, and 1 when closed.
    return section == m_expandSection ? static_cast<long>(m_tableData[static_cast<std::size_t>(section)].size() / 2) : 1;
}

Ref<UITableViewCell> SZYBListVC::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    const std::string identifier = std::to_string(p.section()) + "_" + std::to_string(p.row());
    // A recycled cell is just detached and a new one built, since the old one may carry the look
    // of the section's other state, open or closed.
    if (auto old = tableView->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    if (p.section() < 0 || p.section() >= static_cast<long>(m_tableData.size())) return cell;
    const Section& s = m_tableData[static_cast<std::size_t>(p.section())];
    auto content = cell->contentView();
    if (p.row() == 0) {
        const bool open = p.section() == m_expandSection;
        // In the 50-point row an open header reaches the bottom edge (3 + 47) and joins its items,
        // while a closed one ends at 47 and leaves a gap.
        const CGRect frame = open ? CGRectMake(5, 3, 310, 47) : CGRectMake(5, 3, 310, 44);
        const int top = open ? 10 : 20;
        cell->setBackgroundView(imageView(open ? "透明背景 头部.png" : "cell背景.png", 100, top, frame));
        cell->setSelectedBackgroundView(imageView(open ? "透明背景 头部-over.png" : "cell背景-over.png", 100, top, frame));
        auto arrow = make<UIImageView>(open ? CGRectMake(286, 25, 7, 4) : CGRectMake(289, 20, 4, 7));
        arrow->setImage(UIImage::imageNamed(open ? "小箭头 下.png" : "小箭头 右.png"));
        content->addSubview(arrow);
        auto title = ViewFactory::clearLabel(CGRectMake(20, 3, 250, 44), s.empty() ? "" : s[0],
                                             UIFont::boldSystemFontOfSize(18), UIColor::whiteColor());
        content->addSubview(title);
        return cell;
    }
    // Row 3 of kT639 reads string 6, its title, and a tap on it sends string 7, the id "10403".
    const std::size_t at = 2 * static_cast<std::size_t>(p.row());
    const bool last = p.row() == static_cast<long>(s.size() / 2) - 1;
    auto line = make<UIImageView>(CGRectMake(15, 0, 290, p.row() == 1 ? 2 : 1));
    line->setImage(UIImage::imageNamed("YbcpLine1.png"));
    // Middle rows fill the full 50 points so the panel has no breaks; the last stops at 47, which
    // sets it apart from the next section.
    const CGRect frame = last ? CGRectMake(5, 0, 310, 47) : CGRectMake(5, 0, 310, 50);
    cell->setBackgroundView(imageView(last ? "透明背景 底部.png" : "透明背景 中部.png", 100, last ? 1 : 0, frame));
    cell->setSelectedBackgroundView(imageView(last ? "透明背景 底部-over.png" : "透明背景 中部-over.png", 100, last ? 1 : 0, frame));
    content->addSubview(line);
    auto icon = make<UIImageView>(CGRectMake(20, 18, 15, 15));
    icon->setImage(UIImage::imageNamed("指导预报cell图标.png"));
    content->addSubview(icon);
    auto label = ViewFactory::clearLabel(CGRectMake(45, 15, 250, 20), at < s.size() ? s[at] : "",
                                         UIFont::systemFontOfSize(18), UIColor::whiteColor());
    content->addSubview(label);
    return cell;
}

void SZYBListVC::tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    tableView->deselectRowAtIndexPath_animated(p, true);
    if (p.section() < 0 || p.section() >= static_cast<long>(m_tableData.size())) return;
    const Section& s = m_tableData[static_cast<std::size_t>(p.section())];
    if (p.row() >= 1) {
        const std::size_t at = 2 * static_cast<std::size_t>(p.row()) + 1;
        if (at < s.size()) getSZYBInfo(s[at]);
        return;
    }
    const long itemless = m_plugin == 201 ? 1 : 2;
    if (p.section() == itemless && s.size() >= 2) {
        getSZYBInfo(s[1]);
        return;
    }
    // One index holds the open section, so opening another closes the first; the reload is needed
    // because the row counts change.
    m_expandSection = m_expandSection == p.section() ? -1 : static_cast<int>(p.section());
    m_tableView->reloadData();
}

void SZYBListVC::getSZYBInfo(const std::string& columnID) {
    const Json envelope = RequestEnvelope::plugged("szyb", m_plugin, {{"lm", columnID}});
    // The overlay stays up until didFinishDownloadData_withFlag or didFailed takes it down.
    ProgressOverlay::showHUDAddedTo_animated(view(), true);
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, envelope, selfRef<SZYBListVC>(), kFlag);
}

void SZYBListVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag == kFlag) {
        const Json* szyb = ReplyFields::payload(data, "szyb");
        if (!szyb || !szyb->is_object()) {
            if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
            ShareFun::showError("暂无数据");
            return;
        }
        auto page = make<SZYBContent2VC>();
        // The page builds itself from the model when its view loads, so the model is set before
        // the push.
        page->setMData(SZYBModel::modelFromReply(*szyb));
        if (auto* nav = navigationController())
            nav->pushViewController_animated(page, UIDevice::currentDevice()->systemVersionNumber() < 7);
    }
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
}

void SZYBListVC::didFailed(int) {
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
    FailureAlert::showShared();
}

void SZYBListVC::backAction() {
    HomeScreen::showMenu();
    BaseViewController::backAction();
}
