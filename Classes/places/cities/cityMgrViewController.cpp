/*
 * Shows the saved cities as grid tiles with their weather and lets the user choose, add, delete
 * and reorder them. viewDidLoad reads the list from the user defaults into m_array, fills
 * m_weatherData from the network cache and then sends one request per city. Replies return through
 * didFinishDownloadData_withFlag, where the flag tells a batch answer from a single-city one. The
 * grid draws from both members: m_array gives order and count, m_weatherData is looked up by city
 * name. Leaving by a tile or by the back button hands the navigation delegate back to parentClass
 * before the pop.
 */
#include "cityMgrViewController.h"

#include "DAReloadActivityButton.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "IndexReply.h"
#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "NSTimer.h"
#include "NSUserDefaults.h"
#include "PlaceScreens.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RootScreen.h"
#include "ScreenHelpers.h"
#include "ShareFun.h"
#include "UIBarButtonItem.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

#include <algorithm>

namespace {

// Read from the user defaults on each call, so a tile drawn right after a new choice already
// compares against the new name.
std::string currentCityName() {
    return cityRecordText(NSUserDefaults::standardUserDefaults()->objectForKey("crtCity"), "city");
}

} // namespace

cityMgrViewController::cityMgrViewController(const std::string& nibName) : UIViewController(nibName) {}

// Both registries are given this plain pointer, so it has to be withdrawn before the object goes.
// m_gridView is null if the view was never loaded.
cityMgrViewController::~cityMgrViewController() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (m_gridView) m_gridView->deleteActivingObservable().removeObserver(this);
}

Json cityMgrViewController::indexEnvelope(const std::string& city) const {
    return RequestEnvelope::index(city);
}

// Writes the whole list in its present order, replacing what was stored; viewDidLoad reads it back
// from the same key.
void cityMgrViewController::saveList() const {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json(m_array), "cityManger");
}

// The list, the cached weather and m_showAdd are set before the grid gets its data source, because
// gridItemCount and gridItemWithIndex_withIndex answer from them. The network refresh comes last,
// so that replies delivered at once find a grid to reload.
void cityMgrViewController::viewDidLoad() {
    auto self = selfRef<cityMgrViewController>();
    // Clear, so that the city-management picture laid behind the screens shows.
    view()->setBackgroundColor(UIColor::clearColor());
    // Needed for the didShow callback that rebuilds the bar; restoreParentAsNavigationDelegate
    // undoes it on the way out.
    if (auto* nav = navigationController()) nav->setDelegate(self);
    creatNagBar();
    HomeScreen::hideMenu();

    observeDeleteModeNotices();

    m_array.clear();
    Json stored = NSUserDefaults::standardUserDefaults()->objectForKey("cityManger");
    // Entries without a city name are dropped, because the name is the key for requests, weather
    // lookup and the duplicate check. A stored value that is not an array leaves the list empty,
    // which getCacheData treats as first use.
    if (stored.is_array())
        for (auto& r : stored)
            if (r.is_object() && !cityRecordText(r, "city").empty()) m_array.push_back(r);
    m_weatherData.clear();
    getCacheData();
    // Eight cities plus the add tile fill nine places; with nine cities the add tile is left out.
    m_showAdd = m_array.size() < kMaxCities;

    m_gridView = UIGridView::initWithFrame(CGRectMake(0, 0, 320, screenHeight() - 20));
    m_gridView->setDelegate(self);
    m_gridView->setDataSource(self);
    view()->addSubview(m_gridView);
    m_gridView->reloadData();
    observeAddTile(kMaxCities);

    view()->addSubview(ViewFactory::clearLabel(CGRectMake(15, screenHeight() - 95, 200, 20), "长按图标可删除城市", "Helvetica", 15,
                                 UIColor::grayColor()));
    refreshCash();
}

// The picture goes into the navigation controller's view, not this screen's own. m_cmBg is a weak
// handle through which viewWillDisappear takes it off again.
void cityMgrViewController::viewWillAppear(bool) {
    auto* nav = navigationController();
    if (!nav) return;
    RootScreen::relayBackground(m_cmBg, "城市管理背景.jpg", nav->view());
}

void cityMgrViewController::viewWillDisappear(bool) { RootScreen::removeBackground(m_cmBg); }

void cityMgrViewController::navigationController_didShowViewController_animated(UINavigationController*,
                                                                               UIViewController* vc, bool) {
    if (vc == this) creatNagBar();
}

// Builds the bar items from scratch on each call. It runs from viewDidLoad and again whenever the
// navigation controller reports this screen as shown, for instance after the picker is popped.
void cityMgrViewController::creatNagBar() {
    auto self = selfRef<cityMgrViewController>();
    navigationItem()->setHidesBackButton(true);
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     self, &cityMgrViewController::backClick));

    // Width 91 comes from the parts: edit covers 0 to 44, the one-point line stands at 45, and
    // refresh covers 47 to 91.
    auto right = UIView::view(CGRectMake(0, 0, 91, 44));
    right->setBackgroundColor(UIColor::clearColor());
    right->setOpaque(false);
    auto edit = UIButton::buttonWithType(UIButtonTypeCustom);
    edit->setFrame(CGRectMake(0, 0, 44, 44));
    edit->setExclusiveTouch(true);
    edit->setImage_forState(UIImage::imageNamed("编辑2.png"), UIControlStateNormal);
    edit->addTarget_action_forControlEvents(self, &cityMgrViewController::editClick, UIControlEventTouchUpInside);
    right->addSubview(edit);
    right->addSubview(ViewFactory::imageView(CGRectMake(45, 9, 1, 22), "cm_top_line.png"));
    auto refresh = make<DAReloadActivityButton>(CGRectMake(47, 0, 44, 44));
    refresh->setBackgroundColor(UIColor::clearColor());
    refresh->setImage_forState(UIImage::imageNamed("refresh.png"), UIControlStateNormal);
    refresh->addTarget_action_forControlEvents(self, &cityMgrViewController::refreshClick, UIControlEventTouchUpInside);
    right->addSubview(refresh);
    // Points at the newest button after each rebuild. The handle is weak, so refreshBtn() can
    // return null and callers check it.
    m_refreshBtn = refresh;
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(right));
}

// ---- weather

void cityMgrViewController::storeWeatherFromReply(const Json& reply) {
    // The key is the reply's own "nm", not the name that was requested, so a tile finds its
    // weather only if that text equals the city name in its record. A reply without a place or
    // without conditions leaves an earlier entry untouched.
    const Json* first = IndexReply::firstPlace(reply);
    if (!first) return;
    if (auto m = IndexReply::conditions(*first)) m_weatherData[ReplyFields::text(*first, "nm")] = m;
}

// An empty list means first use: m_firstIn is set for backClick to read later, and the picker
// opens by itself. Otherwise the tiles get whatever weather the cache holds before any request is
// sent.
void cityMgrViewController::getCacheData() {
    if (m_array.empty()) {
        m_firstIn = true;
        // This runs inside viewDidLoad, so the picker is pushed 0.3 seconds later and not in the
        // middle of loading this screen.
        performAfterDelay(selfRef(), 0.3, [this] { addCityClick(); });
        return;
    }
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    for (auto& record : m_array)
        storeWeatherFromReply(helper->getCache_withParams(gServiceUrl, indexEnvelope(cityRecordText(record, "city"))));
}

// Callers check for an empty list first: with no request sent, no answer would come to run
// finishBatch.
void cityMgrViewController::sendBatch() {
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    auto self = selfRef<cityMgrViewController>();
    // Counted against the batch's own size: replies can come at once (offline, from the
    // cache) and the list may change while the batch runs.
    cityCount = 0;
    m_batchSize = m_array.size();
    auto cities = m_array;
    helper->setShowError(true);
    for (auto& record : cities)
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
            gServiceUrl, indexEnvelope(cityRecordText(record, "city")), self, kFlagBatch, false);
}

// The refresh made on loading shows only the spinning button, while getSstq also covers the view
// with the overlay. Both end in finishBatch.
void cityMgrViewController::refreshCash() {
    if (auto b = refreshBtn()) b->startAnimating();
    if (m_array.empty()) return;
    sendBatch();
}

// Ignored while the client is busy. A second batch would reset the counters while answers to the
// first are still owed, and those would then count towards the new one.
void cityMgrViewController::refreshClick() {
    if (ZYNetworkHelper::shareZYNetworkHelper()->isRunning()) return;
    getSstq();
}

// The overlay goes up before the requests, because answers can arrive during the send and the hide
// has to come after the show.
void cityMgrViewController::getSstq() {
    if (m_array.empty()) return;
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    sendBatch();
}

// Stands outside the batch counting: kFlagOne makes the handlers hide the overlay on this one
// answer.
void cityMgrViewController::getOneSstq(const std::string& city) {
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, indexEnvelope(city), selfRef<cityMgrViewController>(), kFlagOne);
}

void cityMgrViewController::delayAction() { ProgressOverlay::hideHUDForView_animated(view(), false); }

// With three cities m_batchSize is 3 and cityCount runs 1, 2, 3; the third call ends the batch.
void cityMgrViewController::countBatchAnswer() {
    if (m_batchSize == 0) return; // not part of a running batch
    ++cityCount;
    if (cityCount >= m_batchSize) finishBatch();
}

// Setting m_batchSize to zero makes countBatchAnswer ignore answers that come later. The grid is
// reloaded once here, not for each reply, and the overlay goes 0.2 seconds afterwards.
void cityMgrViewController::finishBatch() {
    cityCount = 0;
    m_batchSize = 0;
    if (m_gridView) m_gridView->reloadData();
    performAfterDelay(selfRef(), 0.2, [this] { delayAction(); });
}

void cityMgrViewController::didFinishDownloadData_withFlag(const Json& data, int flag) {
    // Holds a reference so that the screen outlives this call even if something in it lets go of
    // the last other one.
    auto keep = selfRef<cityMgrViewController>();
    if (flag == kFlagOne) {
        storeWeatherFromReply(data);
        if (m_gridView) m_gridView->reloadData();
        ProgressOverlay::hideHUDForView_animated(view(), false);
    } else if (flag == kFlagBatch) {
        if (auto b = refreshBtn()) b->stopAnimating();
        // Stored before counting, since the last answer makes countBatchAnswer reload the grid
        // from m_weatherData.
        storeWeatherFromReply(data);
        countBatchAnswer();
    }
}

// A failed batch request is counted like an answered one, and weather already held for the city
// stays as it was. Any other flag only takes the overlay down.
void cityMgrViewController::didFailed(int flag) {
    auto keep = selfRef<cityMgrViewController>();
    if (flag == kFlagBatch) {
        if (auto b = refreshBtn()) b->stopAnimating();
        countBatchAnswer();
    } else {
        ProgressOverlay::hideHUDForView_animated(view(), false);
    }
}

// ---- grid

long cityMgrViewController::gridItemCount(UIGridView*) { return long(m_array.size()) + (m_showAdd ? 1 : 0); }

// Indexes 0 to size - 1 are cities and index size is the add tile while m_showAdd holds: with four
// cities, index 4. The identifier serves as reuse key, caption and weather key. An index outside
// the range, including a negative one that turns huge as size_t, gives an empty name and no read
// past the list.
Ref<UIGridItem> cityMgrViewController::gridItemWithIndex_withIndex(UIGridView* grid, long index) {
    bool isAdd = m_showAdd && std::size_t(index) == m_array.size();
    std::string identifier =
        isAdd ? std::string(kAddIdentifier)
              : (std::size_t(index) < m_array.size() ? cityRecordText(m_array[std::size_t(index)], "city") : "");
    // An old tile is taken off its superview and not refilled; a fresh item is built, so no
    // earlier label or icon can remain on it.
    if (grid)
        if (auto old = grid->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto item = make<UIGridItem>(identifier);
    item->setFrame(CGRectMake(0, 0, 95, 100));
    bool current = identifier == currentCityName();
    item->addSubview(ViewFactory::imageView(CGRectMake(5, 5, 85, 90), current ? "cm_currentCity_bg.png" : "cm_setCity_bg.png"));
    if (isAdd) {
        item->addSubview(ViewFactory::imageView(CGRectMake(5, 5, 85, 90), "添加城市加号.png"));
        return item;
    }
    auto name = ViewFactory::clearLabel(CGRectMake(5, 5, 85, 25), identifier, "Helvetica-Bold", 18, UIColor::whiteColor());
    name->setTextAlignment(NSTextAlignmentCenter);
    item->addSubview(name);
    item->addSubview(ViewFactory::imageView(CGRectMake(5, 31, 85, 2), "cm_item_line.png"));
    auto found = m_weatherData.find(identifier);
    // No weather stored under this name yet: the tile carries the name and a waiting text until a
    // later reload finds an entry.
    if (found == m_weatherData.end()) {
        auto none = ViewFactory::clearLabel(CGRectMake(10, 45, 75, 20), "数据待同步", "Helvetica", 14, UIColor::whiteColor());
        none->setTextAlignment(NSTextAlignmentCenter);
        item->addSubview(none);
        return item;
    }
    // Can be dereferenced without a check because storeWeatherFromReply stores only conditions it
    // has found.
    const SstqModel& w = *found->second;
    item->addSubview(ViewFactory::imageView(CGRectMake(5, 33, 45, 45), imageNameInTable(gWeatherIconTable, w.wd_ico())));
    // The nearer extreme comes first: with a high of 25 and a low of 16, the day tile reads 25
    // over 16 and the night tile 16 over 25.
    bool night = ShareFun::isNight();
    const std::string& first = night ? w.lowt() : w.higt();
    const std::string& second = night ? w.higt() : w.lowt();
    auto temps = ViewFactory::clearLabel(CGRectMake(50, 33, 40, 45), first + "℃\n" + second + "℃", "Helvetica", 13,
                           UIColor::whiteColor());
    temps->setTextAlignment(NSTextAlignmentCenter);
    // Zero lifts the one-line limit, without which the line break between the temperatures would
    // not show.
    temps->setNumberOfLines(0);
    item->addSubview(temps);
    item->addSubview(ViewFactory::imageView(CGRectMake(10, 81, 12, 12), "时钟.png"));
    // Seconds are appended for parsing, so 08:30 is read as 08:30:00. If that fails, the text is
    // shown as it came.
    std::string when = w.upt();
    if (auto date = ShareFun::NSStringToNSDate(w.upt() + ":00")) when = ShareFun::NSDateToNSString(*date);
    item->addSubview(ViewFactory::clearLabel(CGRectMake(25, 78, 60, 17), when + "更新", "Helvetica", 12, UIColor::grayColor()));
    return item;
}

void cityMgrViewController::viewSelectedWithIndex_withIndex(UIGridView*, long index) {
    // Keeps the screen alive to the end of the method, as the pop may drop the last other
    // reference.
    auto self = selfRef<cityMgrViewController>();
    // Tested before the range check, which would reject the add tile because its index equals the
    // list size.
    if (m_showAdd && std::size_t(index) == m_array.size()) {
        cancelDeleteAnimation();
        addCityClick();
        return;
    }
    if (index < 0 || std::size_t(index) >= m_array.size()) return;
    // Written before choseCityBack, because the delegate re-reads "crtCity" in that call.
    NSUserDefaults::standardUserDefaults()->setObject_forKey(m_array[std::size_t(index)], "crtCity");
    if (m_gridView) m_gridView->reloadData();
    saveList();
    if (auto d = delegate()) d->choseCityBack();
    restoreParentAsNavigationDelegate();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    HomeScreen::showMenu();
}

void cityMgrViewController::viewDeletedWithIndex_withIndex(UIGridView*, long index) {
    if (index < 0 || std::size_t(index) >= m_array.size()) return;
    std::string city = cityRecordText(m_array[std::size_t(index)], "city");
    // Refusing the current city keeps "crtCity" from naming one that is gone from the list.
    if (city == currentCityName()) {
        alert("默认城市不能删除！");
        return;
    }
    m_weatherData.erase(city);
    m_array.erase(m_array.begin() + index);
    saveList();
}

// The target is the final index, counted after the removal: moving 0 to 2 in A B C D gives B C D,
// then B C A D. The add tile's index equals n and is refused. The new order stays in memory until
// the next saveList, such as the one in backClick.
void cityMgrViewController::viewExchangeWithIndex_withIndex1_withIndex2(UIGridView*, long from, long to) {
    long n = long(m_array.size());
    if (from < 0 || to < 0 || from >= n || to >= n) return;
    CityRecord moved = m_array[std::size_t(from)];
    m_array.erase(m_array.begin() + from);
    m_array.insert(m_array.begin() + to, moved);
}

// ---- picker

void cityMgrViewController::addCityClick() {
    // The delayed call from getCacheData may run once the screen has left its navigation
    // controller; then there is nothing to push onto.
    auto* nav = navigationController();
    if (!nav) return;
    auto picker = make<addCityController>("addCityController");
    picker->setDataSource_withCitys(gProvinceListTree, gCityListTree);
    picker->setDelegate(selfRef<cityMgrViewController>());
    nav->pushViewController_animated(picker, UIDevice::currentDevice()->systemVersionNumber() < 7);
}

// The limit is tested before duplicates, so a full list reports the limit even for a city it
// already holds. A refused city changes nothing.
void cityMgrViewController::didSelectedCity(const CityRecord& city) {
    std::string name = cityRecordText(city, "city");
    if (m_array.size() >= kMaxCities) {
        alert("收藏城市数量已达到9个，请删除后再增加！");
        return;
    }
    for (auto& r : m_array)
        if (cityRecordText(r, "city") == name) {
            alert("该城市已经添加！");
            return;
        }
    // Has to come before push_back, while the list can still be seen to be empty: the first city
    // becomes the current one.
    if (m_array.empty()) NSUserDefaults::standardUserDefaults()->setObject_forKey(city, "crtCity");
    m_array.push_back(city);
    saveList();
    // The ninth city makes the size 9, which is above 8, so the add tile goes before the reload
    // and the grid stays at nine tiles.
    if (m_array.size() > kMaxCities - 1) dropAddTile();
    if (m_gridView) m_gridView->reloadData();
    getOneSstq(name);
}

// ---- leaving

void cityMgrViewController::restoreParentAsNavigationDelegate() {
    // Must run before the pop, while navigationController() still leads to the controller. If
    // parentClass is gone or is not a navigation delegate, the cast yields null and the controller
    // is left with no delegate.
    auto* nav = navigationController();
    if (!nav) return;
    nav->setDelegate(std::dynamic_pointer_cast<UINavigationControllerDelegate>(parentClass()));
}

void cityMgrViewController::backClick() {
    // The screen cannot be left without a city, since the rest would have no current city to show.
    if (m_array.empty()) {
        alert("请选择城市！");
        return;
    }
    auto self = selfRef<cityMgrViewController>();
    cancelDeleteAnimation();
    // On first use didSelectedCity stored a new "crtCity" without telling the delegate, so it is
    // told here.
    if (m_firstIn)
        if (auto d = delegate()) d->choseCityBack();
    saveList();
    restoreParentAsNavigationDelegate();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    HomeScreen::showMenu();
}

// ---- delete mode

// editClick, cancelDeleteAnimation and enterBackgroud: PlaceScreens::GridDeleteMode.
