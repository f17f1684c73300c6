/*
 * Keeps the favourite spots in a grid with their weather and lets the user add, delete and move
 * them. m_array holds the names in tile order and is stored under "travelCity", while
 * m_weatherData maps a name to its weather. getSstq sends one request per spot; the answers are
 * counted against the batch size, fill the map and redraw the grid. While m_showAdd is set, one
 * more tile follows the spots, so an index equal to the number of spots means that tile. A name
 * picked there comes back through didSelectedCity.
 */
#include "collectTravelController.h"

#include "Globals.h"
#include "IndexReply.h"
#include "NSNotificationCenter.h"
#include "NSUserDefaults.h"
#include "PlaceScreens.h"
#include "RootScreen.h"
#include "ProgressOverlay.h"
#include "ScreenHelpers.h"
#include "TravelViewController.h"
#include "UIBarButtonItem.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "moreTravelController.h"
#include "travelWeaView.h"

#include <algorithm>

namespace {

Ref<UILabel> blackLabel(CGRect frame, const std::string& text, const char* font, CGFloat size) {
    return ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size(font, size), UIColor::blackColor());
}

} // namespace

collectTravelController::collectTravelController(const std::string& nibName) : UIViewController(nibName) {}

// Both registrations go by this object's address, so they have to end with it. The grid is missing
// if the view never loaded.
collectTravelController::~collectTravelController() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (m_gridView) m_gridView->deleteActivingObservable().removeObserver(this);
}

// Overwrites the stored list with m_array as a whole, order included.
void collectTravelController::save() const {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json(m_array), "travelCity");
}

void collectTravelController::viewDidLoad() {
    auto self = selfRef<collectTravelController>();
    view()->setBackgroundColor(UIColor::clearColor());
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setTintColor(UIColor::clearColor());
    }
    setTitle("景点收藏");
    observeDeleteModeNotices();
    creatNagBar();
    // The names and m_showAdd have to be ready before the grid's first reload, because its item
    // count is made from them.
    m_array = travelWeaView::storedSpots();
    m_showAdd = m_array.size() < kMaxSpots;
    m_weatherData.clear();

    CGFloat h = screenHeight();
    m_gridView = UIGridView::initWithFrame(CGRectMake(0, 0, 320, h - 20));
    m_gridView->setDelegate(self);
    m_gridView->setDataSource(self);
    view()->addSubview(m_gridView);
    m_gridView->reloadData();
    observeAddTile(kMaxSpots);

    auto hint = ViewFactory::shadowedLabel(CGRectMake(15, h - 95, 200, 20), "长按图标可删除城市",
                                           UIFont::fontWithName_size("Helvetica", 15), UIColor::whiteColor());
    view()->addSubview(hint);
    // Runs last: an answer can arrive during the call and redraws the grid, which exists by now.
    getSstq();
}

void collectTravelController::creatNagBar() {
    auto self = selfRef<collectTravelController>();
    navigationItem()->setHidesBackButton(true);
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     self, &collectTravelController::backClick));
    navigationItem()->setRightBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 44, 44), "编辑2.png",
                                                                      self, &collectTravelController::editClick));
}

void collectTravelController::viewWillAppear(bool) { RootScreen::relayBackground(m_gdBg, "chengshibg.jpg"); }

void collectTravelController::viewDidDisappear(bool) { RootScreen::removeBackground(m_gdBg); }

// ---- weather

void collectTravelController::getSstq() {
    // With no requests there would be no answer to take the overlay down again.
    if (m_array.empty()) return;
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    // Cached answers arrive inside the send: the batch knows its size before the first one.
    m_batchSize = m_array.size();
    m_batchAnswers = 0;
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    auto self = selfRef<collectTravelController>();
    // The loop runs over a copy, since answers can come in while it is still sending and the loop
    // should not depend on m_array meanwhile.
    auto spots = m_array;
    for (auto& spot : spots)
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, moreTravelController::envelope(spot),
                                                                          self, kFlagSpot);
}

// Stores the weather under the name the reply carries. A tile looks it up by the name in m_array,
// so the two have to be equal for the weather to show. A reply without current conditions leaves
// any earlier weather of the spot in place.
void collectTravelController::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlagSpot) return;
    auto keep = selfRef<collectTravelController>();
    std::string nm;
    if (auto record = IndexReply::record(data, "lx", &nm); record && record->sstq())
        m_weatherData[nm] = record->sstq();
    // Every answer counts, with weather or without, so the batch's last one ends it.
    if (m_batchSize > 0 && ++m_batchAnswers >= m_batchSize) {
        // With three spots the first two answers bring the count to 1 and 2, and the third reaches
        // the size and ends the batch. A size of zero means that no batch is running, so further
        // answers are not counted.
        m_batchSize = 0;
        m_batchAnswers = 0;
        ProgressOverlay::hideHUDForView_animated(view(), false);
    }
    // Redraws at each answer, so the tiles fill in one after the other and not only at the end of
    // the batch.
    if (m_gridView) m_gridView->reloadData();
}

void collectTravelController::didFailed(int flag) {
    if (flag != kFlagSpot) return;
    // The client drops the requests still queued: the batch ends here.
    if (m_batchSize > 0) ProgressOverlay::hideHUDForView_animated(view(), false);
    // With the size at zero a second failure does not hide the overlay again, and a late answer
    // still updates its tile without being counted.
    m_batchSize = 0;
    m_batchAnswers = 0;
}

void collectTravelController::refreshClick() {
    // Delete mode ends first, as every answer to the new requests rebuilds the tiles.
    cancelDeleteAnimation();
    getSstq();
}

// ---- grid

long collectTravelController::gridItemCount(UIGridView*) { return long(m_array.size()) + (m_showAdd ? 1 : 0); }

// Builds the tile for an index: a spot with its weather, a spot still waiting for it, or the add
// tile. With four spots and m_showAdd set, index 4 is the add tile. A spot's name serves as its
// reuse identifier and as the key to its weather.
Ref<UIGridItem> collectTravelController::gridItemWithIndex_withIndex(UIGridView* grid, long index) {
    bool isAdd = m_showAdd && std::size_t(index) == m_array.size();
    std::string identifier = isAdd ? std::string(kAddIdentifier)
                                   : (index >= 0 && std::size_t(index) < m_array.size() ? m_array[std::size_t(index)]
                                                                                        : std::string());
    // A tile already made for this identifier is only taken out of its parent view; a new one is
    // built below, so it shows the current weather.
    if (grid)
        if (auto old = grid->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto item = make<UIGridItem>(identifier);
    item->setFrame(CGRectMake(0, 0, 95, 100));
    item->addSubview(ViewFactory::imageView(CGRectMake(5, 5, 85, 90), "cm_setCity_bg.png"));
    if (isAdd) {
        item->addSubview(ViewFactory::imageView(CGRectMake(5, 5, 85, 90), "添加城市加号.png"));
        return item;
    }
    item->addSubview(blackLabel(CGRectMake(10, 20, 80, 15), identifier, "Helvetica-Bold", 15));
    auto found = m_weatherData.find(identifier);
    // No answer for this spot yet, or none with weather: the tile says that the data is still to
    // come.
    if (found == m_weatherData.end() || !found->second) {
        auto none = blackLabel(CGRectMake(10, 43, 75, 20), "数据待同步", "Helvetica", 14);
        none->setTextAlignment(NSTextAlignmentCenter);
        item->addSubview(none);
        return item;
    }
    const SstqModel& w = *found->second;
    item->addSubview(blackLabel(CGRectMake(10, 43, 80, 20), w.wd(), "Helvetica", 13));
    // The icon sticks out of the 95 wide tile by 10 points at the top and at the right.
    item->addSubview(ViewFactory::imageView(CGRectMake(60, -10, 45, 45), imageNameInTable(gWeatherIconTable, w.wd_ico())));
    // Night puts the low first: with 25 and 15 it reads "15~25℃", by day "25~15℃".
    std::string temps = w.isNight() ? w.lowt() + "~" + w.higt() + "℃" : w.higt() + "~" + w.lowt() + "℃";
    item->addSubview(blackLabel(CGRectMake(10, 65, 80, 18), temps, "Helvetica", 12));
    return item;
}

// The add tile is checked first, because its index lies just past the names and the range check
// below would drop it.
void collectTravelController::viewSelectedWithIndex_withIndex(UIGridView*, long index) {
    if (m_showAdd && std::size_t(index) == m_array.size()) {
        addCityClick();
        return;
    }
    if (index < 0 || std::size_t(index) >= m_array.size()) return;
    auto* nav = navigationController();
    if (!nav) return;
    auto spot = make<moreTravelController>("moreTravelController");
    spot->setTravelCity(m_array[std::size_t(index)]);
    nav->pushViewController_animated(spot, UIDevice::currentDevice()->systemVersionNumber() < 7);
    spot->setIsFromCollect(true);
}

void collectTravelController::viewDeletedWithIndex_withIndex(UIGridView*, long index) {
    if (index < 0 || std::size_t(index) >= m_array.size()) return;
    // The weather goes first, as its key is read from m_array; after the erase below the same
    // index would mean the next spot or none.
    m_weatherData.erase(m_array[std::size_t(index)]);
    m_array.erase(m_array.begin() + index);
    save();
}

// Moves a spot rather than swapping two: with A, B, C, D, from 0 to 2 gives B, C, A, D. The target
// index counts in the list after the removal. An index equal to the number of spots, which is the
// add tile, is refused.
void collectTravelController::viewExchangeWithIndex_withIndex1_withIndex2(UIGridView*, long from, long to) {
    long n = long(m_array.size());
    if (from < 0 || to < 0 || from >= n || to >= n) return;
    std::string moved = m_array[std::size_t(from)];
    m_array.erase(m_array.begin() + from);
    m_array.insert(m_array.begin() + to, moved);
    save();
}

// ---- adding

void collectTravelController::addCityClick() {
    auto* nav = navigationController();
    if (!nav) return;
    auto picker = make<addLovelyCityController>("addLovelyCityController");
    // With this flag the picker's back button simply returns here, whatever the stored family list
    // holds.
    picker->setShowReturn(true);
    // Set before the data, so that the lists are laid out as spots from the start.
    picker->setIsFromTravel(true);
    picker->setDataSource_withCitys(gProvinceListTree, gLandscapeListTree);
    // The picker reads its title when its view loads, so this comes before the push.
    picker->setM_str("选择景点");
    picker->setDelegate(selfRef<collectTravelController>());
    nav->pushViewController_animated(picker, false);
}

// Takes the name from the picker. A full list is refused first, then a name already present; names
// have to be unique, since they are the keys of m_weatherData and the tile identifiers.
void collectTravelController::didSelectedCity(const std::string& name) {
    if (m_array.size() >= kMaxSpots) {
        alert("旅游气象城市数量已达到9个，请删除后再增加！");
        return;
    }
    if (std::find(m_array.begin(), m_array.end(), name) != m_array.end()) {
        alert("该景点已经添加！");
        return;
    }
    m_array.push_back(name);
    // With a limit of 9 this holds once the ninth spot is in, and the add tile makes way for it.
    if (m_array.size() > kMaxSpots - 1) dropAddTile();
    // Asks for the weather of all spots again, not just the new one.
    getSstq();
    if (m_gridView) m_gridView->reloadData();
    // The new name is appended to the list read back from the defaults, whereas deleting and
    // moving write m_array whole through save.
    auto stored = travelWeaView::storedSpots();
    stored.push_back(name);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json(stored), "travelCity");
}

// ---- delete mode

// editClick, cancelDeleteAnimation and enterBackgroud: PlaceScreens::GridDeleteMode.

// ---- leaving

void collectTravelController::backClick() {
    auto keep = selfRef<collectTravelController>();
    // Delete mode is ended while the screen is still on the stack.
    cancelDeleteAnimation();
    // Index 3 is where the travel screen is expected; the check confirms that the controller there
    // really is one.
    PlaceScreens::popToIndexOr(navigationController(), 3, [](const Ref<UIViewController>& vc) {
        return std::dynamic_pointer_cast<TravelViewController>(vc) != nullptr;
    }, true);
}
