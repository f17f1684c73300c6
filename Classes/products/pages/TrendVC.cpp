/*
 * Runs the page of hourly charts for one city. viewDidLoad builds the bar, chooses the starting
 * city, sends the "qst" request and then creates the table; a reply replaces m_tableData and
 * reloads it. m_city is what the next request asks for, whether it comes from the start, the
 * picker or a refresh. m_expandRow names the one open row, and the height and cell methods must
 * both follow it, so a tap changes it and reloads the table.
 */
#include "TrendVC.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "NSLog.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RunLoop.h"
#include "ShareFun.h"
#include "TrendCellView.h"
#include "UIBarButtonItem.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

namespace {

const TrendVC::Edition kEditions[] = {
    {200, "福建", "福州", "25169"}, {201, "海南", "海口", "25177"}, {202, "江西", "南昌", "25170"}, {203, "吉林", "长春", "25152"}};

struct ChartSpec {
    const char* key;
    const char* name;
    const char* current;
    const char* unit;
    const char* icon;
    int min, max;
    bool hasMin, hasMax;
};
// The key names the point list in the reply, and the order here is the order of the table rows.
// Wind, rain and humidity have a fixed bottom of 0; temperature has no fixed end, so its scale
// follows the data and can go below zero.
const ChartSpec kCharts[] = {
    {"ct", "24小时温度统计", "当前温度", "℃", "温度.png", 100, 0, false, false},
    {"windpower", "24小时风速统计", "当前风速", "m/s", "风速.png", 0, 10, true, false},
    {"rainfall", "24小时降雨量统计", "当前降水量", "mm", "降水量.png", 0, 10, true, false},
    {"humidity", "24小时相对湿度统计", "当前湿度", "%", "湿度.png", 0, 100, true, false},
};

// The left 100 and top 20 points keep their size when the image is stretched, so one picture
// serves closed and open rows.
Ref<UIImageView> stretched(const std::string& name, CGRect frame) {
    auto img = UIImage::imageNamed(name);
    auto v = make<UIImageView>(frame);
    v->setImage(img ? img->stretchableImageWithLeftCapWidth_topCapHeight(100, 20) : nullptr);
    return v;
}

} // namespace

// The result points into the static table, so callers need not free it; the loop must go by
// reference, or the pointer would outlive its copy.
const TrendVC::Edition* TrendVC::editionOf(int plugin) {
    for (const auto& e : kEditions)
        if (e.plugin == plugin) return &e;
    return nullptr;
}

std::vector<Ref<TrendModel>> TrendVC::chartsOfReply(const Json& qst) {
    std::vector<Ref<TrendModel>> charts;
    // A chart is made even when its list brings no points, so an object payload fills four rows.
    for (const auto& chart : kCharts) {
        auto m = make<TrendModel>();
        m->setTrendName(chart.name);
        m->setTrendCurrent(chart.current);
        m->setTrendUnit(chart.unit);
        m->setTrendIcon(chart.icon);
        m->setTrendMin(chart.min);
        m->setTrendMax(chart.max);
        m->setHasMin(chart.hasMin);
        m->setHasMax(chart.hasMax);
        std::vector<Ref<TrendPointModel>> points;
        for (const Json& p : ReplyFields::list(qst, chart.key)) {
            auto point = make<TrendPointModel>();
            point->setTrendHour(ReplyFields::text(p, "x"));
            point->setTrendValue(ReplyFields::text(p, "y"));
            points.push_back(point);
        }
        m->setTrendArray(points);
        charts.push_back(m);
    }
    return charts;
}

void TrendVC::loadView() {
    // Gives a nib name without a layout a plain view of screen size. This must come before the
    // base loadView; a layout already registered is kept.
    if (!nibName().empty() && !hasLayout(nibName()))
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    BaseViewController::loadView();
}

void TrendVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitleHidden(false);
    HomeScreen::hideMenu();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<TrendVC>(), &TrendVC::backAction);

    auto right = make<UIView>(CGRectMake(0, 0, 80, 40));
    auto search = make<UIButton>(CGRectMake(0, 0, 40, 40));
    search->setImage_forState(UIImage::imageNamed("搜索.png"), UIControlStateNormal);
    search->addTarget_action_forControlEvents(selfRef<TrendVC>(), &TrendVC::searchAction, UIControlEventTouchUpInside);
    right->addSubview(search);
    auto refresh = make<UIButton>(CGRectMake(41, 0, 40, 40));
    refresh->setImage_forState(UIImage::imageNamed("刷新.png"), UIControlStateNormal);
    refresh->addTarget_action_forControlEvents(selfRef<TrendVC>(), &TrendVC::refreshAction, UIControlEventTouchUpInside);
    right->addSubview(refresh);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(right));

    setTitle("整点实况");
    auto root = view();
    auto strip = make<UIImageView>(CGRectMake(0, 0, widthOfContent(), 50));
    strip->setImage(UIImage::imageNamed("tab背景.png"));
    root->addSubview(strip);
    auto tab = make<UIImageView>(CGRectMake(10, 5, 120, 45));
    tab->setImage(UIImage::imageNamed("tab按钮.png"));
    root->addSubview(tab);
    m_cityLabel = make<UILabel>(CGRectMake(10, 5, 120, 45));
    m_cityLabel->setBackgroundColor(UIColor::clearColor());
    m_cityLabel->setFont(UIFont::systemFontOfSize(18));
    m_cityLabel->setTextAlignment(NSTextAlignmentCenter);
    m_cityLabel->setTextColor(UIColor::whiteColor());
    root->addSubview(m_cityLabel);

    // For plugin 200 a current city inside 福建 is used as it is, while a city of another province,
    // or an empty one, gives 福州. A plugin outside the table leaves start unset, and the request
    // goes out with m_city unchanged.
    std::optional<std::string> start;
    if (const Edition* e = editionOf(m_plugin)) {
        const Json current = NSUserDefaults::standardUserDefaults()->objectForKey("crtCity");
        const std::string province = ReplyFields::text(current, "province");
        NSLog("%s", province.c_str());
        start = province == e->province && !ReplyFields::text(current, "city").empty() ? ReplyFields::text(current, "city")
                                                                                       : std::string(e->capital);
    }
    // A reply may come before the table exists: didFinishDownloadData_withFlag then just stores
    // the charts, and the table made below reads them.
    getTrend(start);
    m_expandRow = -1;

    m_tableView = ViewFactory::clearTable(CGRectMake(0, 50, 320, heightOfContent()), selfRef<TrendVC>());
    m_tableView->setShowsHorizontalScrollIndicator(false);
    root->addSubview(m_tableView);
}

void TrendVC::getTrend(const std::optional<std::string>& city) {
    if (city) {
        m_city = *city;
        if (m_cityLabel) m_cityLabel->setText(m_city);
    }
    request(true);
}

void TrendVC::refreshAction() { request(false); }

void TrendVC::request(bool useCache) {
    const Json envelope = RequestEnvelope::plugged("qst", m_plugin, {{"areaName", m_city}});
    // The overlay goes up before the request, since a reply that came at once would otherwise try
    // to hide it before it was shown.
    ProgressOverlay::showHUDAddedTo_animated(view(), true);
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, envelope, selfRef<TrendVC>(),
                                                                                kFlag, useCache);
}

void TrendVC::searchAction() {
    const Edition* e = editionOf(m_plugin);
    auto picker = make<citylistVC>();
    // A plugin without an edition gets an empty picker.
    picker->setCityList(e ? cityModel::citiesOfProvince(gCityListTree, e->provinceId) : std::vector<Ref<cityModel>>{});
    picker->setDelegate(selfRef<TrendVC>());
    if (auto* nav = navigationController())
        nav->pushViewController_animated(picker, UIDevice::currentDevice()->systemVersionNumber() < 7);
}

// The label changes at once, the request follows 0.1 s later. The step carries its own copy of the
// name, so it loads the picked city even if m_city has changed since, and a page that is gone by
// then sends nothing.
void TrendVC::didSelectCity_withCity(citylistVC*, const Ref<cityModel>& city) {
    if (!city) return;
    m_city = city->cityName();
    if (m_cityLabel) m_cityLabel->setText(m_city);
    Weak<TrendVC> weak = selfRef<TrendVC>();
    const std::string name = m_city;
    RunLoop::main().schedule(0.1, [weak, name] {
        if (auto self = weak.lock()) self->getTrend(name);
    });
}

void TrendVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlag) return;
    const Json* qst = ReplyFields::payload(data, "qst");
    // Without a usable payload the charts already on screen stay.
    if (!qst || !qst->is_object()) {
        if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
        ShareFun::showError("暂无数据");
        return;
    }
    m_tableData = chartsOfReply(*qst);
    if (m_tableView) m_tableView->reloadData();
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
}

void TrendVC::didFailed(int) {
    // Asking for view() would load it, so a reply to a page without a loaded view must not touch
    // the overlay.
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
    FailureAlert::showShared();
}

CGFloat TrendVC::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& p) {
    return p.row() == m_expandRow ? 255 : 66;
}

Ref<UITableViewCell> TrendVC::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    const std::string identifier = std::to_string(p.section()) + "_" + std::to_string(p.row());
    // A reused cell would bring back its old heading, markers and finished line, so it is dropped
    // and the row starts with a new one.
    if (auto old = tableView->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<TrendCellView>(identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    const bool open = p.row() == m_expandRow;
    const CGRect frame = CGRectMake(5, 3, 310, open ? 250 : 60);
    cell->setBackgroundView(stretched("cell背景.png", frame));
    cell->setSelectedBackgroundView(stretched("cell背景-over.png", frame));
    // A row outside the data keeps a cell without a model, which places no labels and draws no
    // chart.
    if (p.row() >= 0 && p.row() < static_cast<long>(m_tableData.size())) cell->setModel(m_tableData[static_cast<std::size_t>(p.row())]);
    cell->setIsExpand(open);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    return cell;
}

void TrendVC::tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    tableView->deselectRowAtIndexPath_animated(p, true);
    // Brings a low row to the top so that its chart has room: row 3 scrolls to 3 * 66 = 198, its
    // top edge while the rows above are closed.
    if (p.row() > 2) tableView->setContentOffset_animated(CGPointMake(0, p.row() * 66.0), false);
    // Tapping the open row closes it; tapping another moves the opening there, so two rows are
    // never open together.
    m_expandRow = m_expandRow == p.row() ? -1 : static_cast<int>(p.row());
    tableView->reloadData();
}

// Undoes the hideMenu of viewDidLoad before the base class takes over.
void TrendVC::backAction() {
    HomeScreen::showMenu();
    BaseViewController::backAction();
}
