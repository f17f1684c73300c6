/*
 * Ranks cities by one air measure and lets the user change the measure, flip the order or open a
 * city's detail. One reply fills three stores: the ranked rows, the measures for one popup and the
 * cities for the other. A picked measure sends a new request through getDate, while a picked city,
 * from a popup or from the table, is stored in m_aqiCity and opened by cityAqi. The table and
 * buttons must exist before the first request, because the reply handler uses them without a null
 * check.
 */
#include "AirRank.h"

#include "AirQualityBand.h"
#include "CityRecord.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "NSLog.h"
#include "NSString.h"
#include "NSUserDefaults.h"
#include "PMViewController.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RootScreen.h"
#include "ShareFun.h"
#include "UIImage.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

namespace {

// The two spellings of one type: requests and replies carry "PM2_5", the screen and m_rankType
// hold "PM2.5". Other types pass through unchanged in both directions, so the stored type can be
// compared with a reply's type once that has gone through shownType.
std::string shownType(const std::string& sent) { return sent == "PM2_5" ? "PM2.5" : sent; }
std::string sentType(const std::string& shown) { return shown == "PM2.5" ? "PM2_5" : shown; }

Ref<UILabel> cellLabel(CGRect frame, const std::string& text, NSTextAlignment align, const Ref<UIColor>& colour,
                       bool shadow) {
    auto l = ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size("Helvetica-Bold", 14), colour, align);
    if (shadow) l->setShadowColor(UIColor::blackColor());
    return l;
}

} // namespace

// Covers a screen that is destroyed without viewDidDisappear having run, so its background does
// not stay behind.
AirRank::~AirRank() { RootScreen::removeBackground(m_gdBg); }

// The flag matters only when leaving: backAction shows the menu again for 1 and for no other
// value. The menu is hidden here whatever the flag.
void AirRank::setmenuflag(int flag) {
    m_menuflag = flag;
    NSLog("menuflag:%d%d", flag, flag);
    HomeScreen::hideMenu();
}

void AirRank::viewDidLoad() {
    BaseViewController::viewDidLoad();
    m_showcolor = true;
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<AirRank>(), &AirRank::backAction);
    view()->setBackgroundColor(UIColor::clearColor());
    navigationItem()->setHidesBackButton(true);
    const CGFloat H = UIScreen::mainScreen()->bounds().size.height;
    // Starts below the header buttons, which end at 30, and stops where the bottom button begins:
    // 35 + (H - 140) is H - 105. On a height of 568 the table runs from 35 to 463.
    m_tableView = make<UITableView>(CGRectMake(0, 35, 320, H - 140), UITableViewStylePlain);
    view()->addSubview(m_tableView);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setAutoresizesSubviews(true);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setShowsHorizontalScrollIndicator(false);
    m_tableView->setDelegate(selfRef<AirRank>());
    m_tableView->setDataSource(selfRef<AirRank>());
    m_tableData.clear();
    _airArray.clear();
    _airValue.clear();
    _cityArray.clear();
    _cityValue.clear();
    m_rankType = "AQI";
    m_airNamge.clear();
    m_orderflag = true;
    m_airDes.clear();
    m_aqiCity = cityRecordText(NSUserDefaults::standardUserDefaults()->objectForKey("crtCity"), "city");
    // The buttons come before the request, since a reply may be answered at once and sets their
    // titles and pictures.
    myviewnint();
    getDate(m_rankType);
}

// The four buttons share one handler, which tells them apart by tag alone. The new button is added
// to the view here, so a caller keeps the result only if it has to change it later.
Ref<UIButton> AirRank::headerButton(CGRect frame, int tag, const std::string& image) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(frame);
    b->setTag(tag);
    b->setBackgroundImage_forState(UIImage::imageNamed(image), UIControlStateNormal);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    b->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    b->addTarget_action_forControlEvents(selfRef<AirRank>(), &AirRank::buttonclick, UIControlEventTouchUpInside);
    view()->addSubview(b);
    return b;
}

void AirRank::myviewnint() {
    const CGFloat W = UIScreen::mainScreen()->bounds().size.width;
    const CGFloat H = UIScreen::mainScreen()->bounds().size.height;
    auto heading = ViewFactory::clearLabel(CGRectMake(0, 5, 60, 25), "排名", UIFont::fontWithName_size("Helvetica", 16),
                                           UIColor::whiteColor(), NSTextAlignmentCenter);
    heading->setShadowColor(UIColor::blackColor());
    view()->addSubview(heading);
    headerButton(CGRectMake(60, 5, 70, 25), 1, "pm按钮.png")->setTitle_forState("城市", UIControlStateNormal);
    kqzl_button = headerButton(CGRectMake(135, 5, 125, 25), 2, "pm按钮.png");
    // The name is still empty at this point; the title appears when a reply describes the current
    // type.
    kqzl_button->setTitle_forState(m_airNamge, UIControlStateNormal);
    order_button = headerButton(CGRectMake(W - 60, 5, 40, 25), 3, "指数按钮1.png");
    air_button = headerButton(CGRectMake(0, H - 105, W, 45), 4, "kqzl320.png");
}

void AirRank::getDate(const std::string& type) {
    const std::string sent = sentType(type);
    const Json envelope = RequestEnvelope::make("airRank", {{"rankType", sent}});
    // The band limits are meant for AQI values, so a ranking by another type, such as "PM2_5",
    // gets a clear background behind its numbers.
    m_showcolor = sent == "AQI";
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope, selfRef<AirRank>(), kFlag, false);
}

void AirRank::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlag) return;
    // Emptied before the checks, so an unusable reply leaves an empty table and not rows that look
    // current. The popup lists are cleared only after the checks and so survive such a reply.
    m_tableData.clear();
    const Json* rank = ReplyFields::payload(data, "airRank");
    // One field that fails its check rejects the whole reply, so the three lists are not filled
    // from a half-usable one.
    if (!rank || !rank->is_object() || ReplyFields::notAList(*rank, "rankList") ||
        ReplyFields::notAList(*rank, "dicList") || ReplyFields::notAList(*rank, "areaList")) {
        m_tableView->reloadData();
        ShareFun::showError("暂无数据");
        return;
    }
    int position = 0;
    for (const Json& e : ReplyFields::list(*rank, "rankList")) {
        auto row = make<rankListModle>();
        // The rank is the place in the received list, counted from 1, and not a field of the
        // reply. It is stored in the row, so it stays with its city when the order is flipped.
        row->setRank(++position);
        row->setProvince(ReplyFields::text(e, "province"));
        row->setCity(ReplyFields::text(e, "city"));
        row->setNumber(ReplyFields::text(e, "num"));
        m_tableData.push_back(row);
    }
    _airArray.clear();
    _airValue.clear();
    for (const Json& e : ReplyFields::list(*rank, "dicList")) {
        const std::string type = shownType(ReplyFields::text(e, "rankType"));
        const std::string name = ReplyFields::text(e, "name");
        // The two lists run in step, because a pick comes back as a row number only. An entry with
        // type "PM2_5" and name 细颗粒物 is listed as "PM2.5细颗粒物" and kept as the value "PM2.5".
        _airArray.push_back(type + name);
        _airValue.push_back(type);
        // Only the entry of the chosen type sets the title, the description and the two button
        // texts; if none matches, they stay as they were.
        if (type == m_rankType) {
            m_airNamge = name;
            m_airDes = ReplyFields::text(e, "des");
            setTitle(name + "-排行榜");
            kqzl_button->setTitle_forState(name, UIControlStateNormal);
            air_button->setTitle_forState(ReplyFields::text(e, "questions"), UIControlStateNormal);
        }
    }
    _cityArray.clear();
    _cityValue.clear();
    for (const Json& e : ReplyFields::list(*rank, "areaList")) {
        // The same index in _cityValue holds the city alone, which is what a picked row is turned
        // into.
        _cityArray.push_back(ReplyFields::text(e, "province") + "," + ReplyFields::text(e, "city"));
        _cityValue.push_back(ReplyFields::text(e, "city"));
    }
    // New rows are in the received order, so the flag and, below, the button's picture go back to
    // their starting state together. If the flag kept its old value, the next tap would set the
    // picture for the wrong order.
    m_orderflag = true;
    m_tableView->reloadData();
    order_button->setBackgroundImage_forState(UIImage::imageNamed("指数按钮1.png"), UIControlStateNormal);
}

void AirRank::didFailed(int flag) {
    if (flag != kFlag) return;
    // The rows already shown stay; a failed request changes nothing but the alert.
    m_failureAlert.show();
}

void AirRank::buttonclick(UIControl* sender) {
    // These numbers must match the tags given in myviewnint. A null sender counts as 0 and does
    // nothing.
    switch (sender ? sender->tag() : 0) {
    case 1: cityList(); break;
    case 2: airList(); break;
    case 3: cityRank(); break;
    case 4: showAirDes(); break;
    default: break;
    }
}

void AirRank::cityList() {
    auto popup = make<CityRankDialog>(UIScreen::mainScreen()->bounds());
    popup->setData_Value(_cityArray, _cityValue);
    popup->setDelegate(selfRef<AirRank>());
    view()->addSubview(popup);
}

void AirRank::airList() {
    auto popup = make<AirDialog>(UIScreen::mainScreen()->bounds());
    // Kind 2 gives a one-column list and comes back as the type in selectTable_type, where it
    // marks the pick as a measure. The description is passed along, but a list popup does not show
    // it.
    popup->initWithArray_Value_labelString_flag(_airArray, _airValue, m_airDes, 2);
    popup->setDelegate(selfRef<AirRank>());
    view()->addSubview(popup);
}

void AirRank::showAirDes() {
    auto popup = make<AirDialog>(UIScreen::mainScreen()->bounds());
    // Kind 0 shows the text alone; it has no rows to pick, so no delegate is set.
    popup->initWithArray_Value_labelString_flag({}, {}, m_airDes, 0);
    view()->addSubview(popup);
}

void AirRank::cityRank() {
    if (m_orderflag) {
        order_button->setBackgroundImage_forState(UIImage::imageNamed("指数按钮2.png"), UIControlStateNormal);
        m_orderflag = false;
    } else {
        m_orderflag = true;
        order_button->setBackgroundImage_forState(UIImage::imageNamed("指数按钮1.png"), UIControlStateNormal);
    }
    // Flips the rows in place without a new request: ranks 1, 2, 3 become 3, 2, 1, and a second
    // tap restores them.
    std::reverse(m_tableData.begin(), m_tableData.end());
    m_tableView->reloadData();
}

// Opens the detail of whatever city m_aqiCity holds, so each caller sets that first. The detail
// screen is pushed before it is told to load its data and given its title.
void AirRank::cityAqi() {
    auto detail = make<PMViewController>();
    UINavigationController* nav = HomeScreen::navigationController();
    if (!nav) nav = navigationController();
    if (!nav) return;
    nav->pushViewController_animated(detail, UIDevice::currentDevice()->systemVersionNumber() < 7);
    detail->getDataWithcity_type(m_aqiCity, "1");
    detail->setTitle("空气质量-" + m_aqiCity);
}

void AirRank::selectTable_type(long row, int type) {
    // Type 2 is a pick from the list of measures; any other type is read as a row of the city
    // list.
    if (type == 2) {
        // Checked against the list as it is now, since a reply that arrives while the popup is
        // open refills it.
        if (row < 0 || std::size_t(row) >= _airValue.size()) return;
        // The type is current before the request goes, so a reply answered at once (from
        // the cache when offline) is read for it.
        m_rankType = _airValue[std::size_t(row)];
        getDate(m_rankType);
        return;
    }
    if (row < 0 || std::size_t(row) >= _cityValue.size()) return;
    m_aqiCity = _cityValue[std::size_t(row)];
    cityAqi();
}

// Takes the city by name, so unlike selectTable_type it needs no row check.
void AirRank::selectTable(const std::string& city) {
    m_aqiCity = city;
    cityAqi();
}

Ref<UITableViewCell> AirRank::tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault,
                                      stringWithFormat("%ld_%ld", indexPath.section(), indexPath.row()));
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    const std::size_t i = std::size_t(indexPath.row());
    // An index past the current rows gives an empty cell.
    if (i >= m_tableData.size()) return cell;
    const auto& row = m_tableData[i];
    const CGFloat W = UIScreen::mainScreen()->bounds().size.width;
    const auto white = UIColor::whiteColor();
    auto content = cell->contentView();
    content->addSubview(cellLabel(CGRectMake(0, 0, 60, 20), stringWithFormat("%d", row->rank()), NSTextAlignmentCenter, white, true));
    content->addSubview(cellLabel(CGRectMake(70, 0, 50, 20), row->province(), NSTextAlignmentLeft, UIColor::lightGrayColor(), true));
    content->addSubview(cellLabel(CGRectMake(130, 0, 80, 20), row->city(), NSTextAlignmentLeft, white, true));
    auto value = cellLabel(CGRectMake(W - 60, 0, 40, 20), row->number(), NSTextAlignmentCenter, white, false);
    value->setBackgroundColor(m_showcolor ? AirQualityBand::colorForAqi(row->number()) : UIColor::clearColor());
    content->addSubview(value);
    return cell;
}

void AirRank::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    const std::size_t i = std::size_t(indexPath.row());
    if (i >= m_tableData.size()) return;
    // m_tableData is kept in the displayed order, so the tapped row finds its own city after a
    // flip too.
    m_aqiCity = m_tableData[i]->city();
    NSLog("select:%s", m_aqiCity.c_str());
    cityAqi();
}

void AirRank::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Put up on each appearance and removed in viewDidDisappear, so the picture does not stay
    // behind other screens; m_gdBg is what ties the two calls together.
    RootScreen::relayBackground(m_gdBg, "chengshibg.jpg");
}

void AirRank::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    RootScreen::removeBackground(m_gdBg);
}

void AirRank::backAction() {
    // Opened from the air quality screen the flag is 0, and the menu stays hidden because that
    // screen hides it as well.
    if (m_menuflag == 1)
        HomeScreen::showMenu();
    NSLog("menuflag:%d%d", m_menuflag, m_menuflag);
    BaseViewController::backAction();
}
