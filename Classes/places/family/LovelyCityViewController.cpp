/*
 * Keeps a list of city names and shows each with its weather in an editable table. viewDidLoad
 * reads the names from "lovelyCity" into fav_city and requests weather for all of them; replies go
 * by city name into city_tq, from which the cells are drawn and which is also handed to the detail
 * pages. kFlagAll marks the requests for the whole list, which are counted until the batch ends,
 * and kFlagOne the single request after adding a city. Adding, deleting and moving each save the
 * list at once.
 */
#include "LovelyCityViewController.h"

#include "Globals.h"
#include "HomeScreen.h"
#include "IndexReply.h"
#include "NSLog.h"
#include "NSTimer.h"
#include "NSUserDefaults.h"
#include "PlaceScreens.h"
#include "RequestEnvelope.h"
#include "RootScreen.h"
#include "ProgressOverlay.h"
#include "ScreenHelpers.h"
#include "UIBarButtonItem.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "moreLovelyCityController.h"
#include "setting.h"

#include <algorithm>

namespace {

Ref<UILabel> whiteLabel(CGRect frame, const std::string& text, const char* font, CGFloat size) {
    return ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size(font, size), UIColor::whiteColor());
}
} // namespace

LovelyCityViewController::LovelyCityViewController(const std::string& nibName) : UIViewController(nibName) {}

LovelyCityViewController::~LovelyCityViewController() = default;

Json LovelyCityViewController::envelope(const std::string& city) const {
    return RequestEnvelope::index(city);
}

// Stores the names in table order; the weather in city_tq is not saved and is requested again on
// the next load.
void LovelyCityViewController::save() const {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json(fav_city), "lovelyCity");
}

void LovelyCityViewController::viewDidLoad() {
    auto self = selfRef<LovelyCityViewController>();
    view()->setBackgroundColor(UIColor::clearColor());
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setTintColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);
    HomeScreen::hideMenu();

    fav_city.clear();
    Json stored = NSUserDefaults::standardUserDefaults()->objectForKey("lovelyCity");
    // Keeps strings only, and the first of any repeated name: A, B, A loads as A, B. Names have to
    // be unique because city_tq is keyed by them.
    if (stored.is_array())
        for (auto& n : stored)
            if (n.is_string() && std::find(fav_city.begin(), fav_city.end(), n.get<std::string>()) == fav_city.end())
                fav_city.push_back(n.get<std::string>());
    // Applies to stored data the same limit that didSelectedCity applies to new cities.
    if (fav_city.size() > kMaxCities) fav_city.resize(kMaxCities);
    // With nothing to show, the picker opens by itself after a second, once loading has long
    // returned.
    if (fav_city.empty()) performAfterDelay(self, 1.0, [this] { addlovelicity(); });
    // The map is emptied in place, so city_tq has to point to one before the view loads.
    city_tq->clear();

    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     self, &LovelyCityViewController::backClick));
    m_editBtn = UIButton::buttonWithType(UIButtonTypeCustom);
    m_editBtn->setFrame(CGRectMake(0, 0, 45, 30));
    m_editBtn->setBackgroundImage_forState(UIImage::imageNamed("edit.png"), UIControlStateNormal);
    m_editBtn->setTitle_forState("编辑", UIControlStateNormal);
    m_editBtn->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    m_editBtn->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica", 15));
    m_editBtn->addTarget_action_forControlEvents(self, &LovelyCityViewController::edit, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(m_editBtn));
    setTitle("亲情城市");

    // The bar only stands for the picker: a tap on it opens the picker.
    m_searchBar = ProvinceSectionList::makeSearchBar(self);
    view()->addSubview(m_searchBar);

    m_tableView = ViewFactory::clearTable(CGRectMake(0, 45, 320, screenHeight() - 115), self);
    m_tableView->setOpaque(false);
    m_tableView->setShowsHorizontalScrollIndicator(false);
    view()->addSubview(m_tableView);

    // Comes after the table is built, since cached answers can arrive during the call and end the
    // batch with a reload.
    if (!fav_city.empty()) getSstqs();
}

// Laid on each appearance and removed in viewDidDisappear, so it is back after a return from the
// picker or the detail pages.
void LovelyCityViewController::viewWillAppear(bool) { RootScreen::relayBackground(m_gdBg, "chengshibg.jpg"); }

void LovelyCityViewController::viewDidDisappear(bool) { RootScreen::removeBackground(m_gdBg); }

// ---- weather

void LovelyCityViewController::send(const std::string& city, int flag) {
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, envelope(city), selfRef<LovelyCityViewController>(), flag);
}

// Old weather is dropped first, so a city whose request brings nothing shows its name alone. An
// empty list returns before the overlay goes up, as no answer would come to take it down.
void LovelyCityViewController::getSstqs() {
    if (fav_city.empty()) return;
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    city_tq->clear();
    // Cached answers arrive inside the send: the batch knows its size before the first one.
    m_batchSize = fav_city.size();
    m_batchAnswers = 0;
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    // The loop runs over a copy, so a change to fav_city during a send cannot invalidate it.
    auto names = fav_city;
    for (auto& name : names) send(name, kFlagAll);
}

// Asks only for the last name, which is the new city because didSelectedCity appends it just
// before calling this.
void LovelyCityViewController::getSstq() {
    if (fav_city.empty()) return;
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    ZYNetworkHelper::shareZYNetworkHelper()->setShowError(true);
    send(fav_city.back(), kFlagOne);
}

// With m_batchSize back at zero, batchAnswered ignores answers that arrive later.
void LovelyCityViewController::endBatch() {
    m_batchSize = 0;
    m_batchAnswers = 0;
    ProgressOverlay::hideHUDForView_animated(view(), false);
    if (m_tableView) m_tableView->reloadData();
}

void LovelyCityViewController::batchAnswered() {
    if (m_batchSize == 0) return; // not part of a running batch
    // Counts first, then compares: with three names the count runs 1, 2, 3 and the third answer
    // ends the batch.
    if (++m_batchAnswers >= m_batchSize) endBatch();
}

void LovelyCityViewController::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlagAll && flag != kFlagOne) return;
    auto keep = selfRef<LovelyCityViewController>();
    // nm is filled by IndexReply::record before the condition is tested, and the record is stored
    // under that name. A reply without a record or name stores nothing but still counts as an
    // answer below, so it cannot hold the batch open.
    std::string nm;
    if (auto record = IndexReply::record(data, "index", &nm); record && !nm.empty())
        (*city_tq)[nm] = record;
    if (flag == kFlagAll) {
        batchAnswered();
        return;
    }
    ProgressOverlay::hideHUDForView_animated(view(), false);
    if (m_tableView) m_tableView->reloadData();
}

// Weather received before the failure stays in city_tq, so the reload shows those cities in full
// and the others by name only. A kFlagAll failure with no batch running takes the same path as a
// single request.
void LovelyCityViewController::didFailed(int flag) {
    if (flag != kFlagAll && flag != kFlagOne) return;
    auto keep = selfRef<LovelyCityViewController>();
    // The client drops the rest of its queue with a failure: a running batch ends here.
    if (flag == kFlagAll && m_batchSize > 0) {
        endBatch();
        return;
    }
    ProgressOverlay::hideHUDForView_animated(view(), false);
    if (m_tableView) m_tableView->reloadData();
}

// ---- adding

void LovelyCityViewController::addlovelicity() {
    // The delayed call from viewDidLoad can come after the screen has left its navigation
    // controller, in which case nothing is opened.
    auto* nav = navigationController();
    if (!nav) return;
    auto picker = make<addLovelyCityController>("addLovelyCityController");
    picker->setDataSource_withCitys(gProvinceListTree, gCityListTree);
    picker->setDelegate(selfRef<LovelyCityViewController>());
    nav->pushViewController_animated(picker, false);
}

// Returning false keeps the bar from starting to edit, so no keyboard comes up over the picker.
bool LovelyCityViewController::searchBarShouldBeginEditing(UISearchBar*) {
    addlovelicity();
    return false;
}

// Refuses a full list first, then a duplicate. The name must be appended before getSstq, which
// requests the last entry. The table is not reloaded here: the new row appears when the answer or
// the failure reloads it.
void LovelyCityViewController::didSelectedCity(const std::string& name) {
    if (fav_city.size() >= kMaxCities) {
        alert("亲情城市数量已达到10个，请删除后再增加！");
        return;
    }
    if (std::find(fav_city.begin(), fav_city.end(), name) != fav_city.end()) {
        alert("该城市已经添加！");
        return;
    }
    fav_city.push_back(name);
    save();
    getSstq();
}

// ---- table

long LovelyCityViewController::tableView_numberOfRowsInSection(UITableView*, long) { return long(fav_city.size()); }

CGFloat LovelyCityViewController::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return 55; }

Ref<UITableViewCell> LovelyCityViewController::tableView_cellForRowAtIndexPath(UITableView* table,
                                                                               const NSIndexPath& indexPath) {
    // Section and row form the reuse key, such as 0_3. An old cell under that key is taken off its
    // superview and a new one built, so nothing drawn for a city formerly in that row remains.
    std::string identifier = std::to_string(indexPath.section()) + "_" + std::to_string(indexPath.row());
    if (table)
        if (auto old = table->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    std::size_t row = std::size_t(indexPath.row());
    // The sign is tested on the original value, as a negative row would turn into a huge size_t.
    // Rows outside the list get a blank cell.
    if (indexPath.row() < 0 || row >= fav_city.size()) return cell;
    const std::string& name = fav_city[row];
    auto content = cell->contentView();
    auto bg = make<UIImageView>(UIImage::imageNamed("infoCell_bg.png"));
    bg->setFrame(CGRectMake(-15, -3, 350, 60));
    content->addSubview(bg);
    auto nameLabel = whiteLabel(CGRectMake(10, 0, 110, 55), name, "Helvetica-Bold", 18);
    nameLabel->setTextAlignment(NSTextAlignmentCenter);
    content->addSubview(nameLabel);
    auto found = city_tq->find(name);
    // Three cases end with the name alone: no entry yet, an empty entry, or a record without
    // current conditions.
    if (found == city_tq->end() || !found->second || !found->second->sstq()) return cell;
    const SstqModel& s = *found->second->sstq();
    auto icon = make<UIImageView>(UIImage::imageNamed(imageNameInTable(gWeatherIconTable, s.wd_ico())));
    icon->setFrame(CGRectMake(123, 0, 55, 55));
    content->addSubview(icon);
    content->addSubview(whiteLabel(CGRectMake(183, 8, 200, 18), "    " + s.wd(), "Helvetica", 13));
    // With a high of 25 and a low of 16 the day text is 25~16℃ and the night text 16~25℃.
    std::string temps = s.isNight() ? s.lowt() + "~" + s.higt() + "℃" : s.higt() + "~" + s.lowt() + "℃";
    content->addSubview(whiteLabel(CGRectMake(183, 29, 200, 22), "    " + temps, "Helvetica", 13));
    return cell;
}

void LovelyCityViewController::tableView_didSelectRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) {
    if (table) table->deselectRowAtIndexPath_animated(indexPath, true);
    std::size_t row = std::size_t(indexPath.row());
    if (indexPath.row() < 0 || row >= fav_city.size()) return;
    auto* nav = navigationController();
    if (!nav) return;
    auto pages = make<moreLovelyCityController>("moreLovelyCityController");
    // The pages get their city, row and weather map before createScrollView is called, and are
    // pushed only once that is done.
    pages->setDetailCity_withTag(fav_city[row], long(row));
    pages->setCity_tq(city_tq);
    pages->createScrollView();
    nav->pushViewController_animated(pages, false);
}

// Outside editing mode the style is none, which also turns off swipe-to-delete. In editing mode
// the button title is set to match, because edit() decides by that title.
UITableViewCellEditingStyle LovelyCityViewController::tableView_editingStyleForRowAtIndexPath(UITableView* table,
                                                                                              const NSIndexPath&) {
    if (table && table->isEditing()) {
        if (m_editBtn) m_editBtn->setTitle_forState("完成", UIControlStateNormal);
        return UITableViewCellEditingStyleDelete;
    }
    return UITableViewCellEditingStyleNone;
}

void LovelyCityViewController::tableView_commitEditingStyle_forRowAtIndexPath(UITableView* table,
                                                                              UITableViewCellEditingStyle style,
                                                                              const NSIndexPath& indexPath) {
    if (style != UITableViewCellEditingStyleDelete) return;
    std::size_t row = std::size_t(indexPath.row());
    if (indexPath.row() < 0 || row >= fav_city.size()) return;
    // The weather goes first, while fav_city[row] still names the city being deleted; after the
    // erase that index would mean the next one or lie past the end.
    city_tq->erase(fav_city[row]);
    fav_city.erase(fav_city.begin() + long(row));
    save();
    // Called after fav_city has shrunk, because the table compares its new row count with the data
    // source when rows are deleted.
    if (table) table->deleteRowsAtIndexPaths_withRowAnimation({indexPath}, UITableViewRowAnimationFade);
}

// The target is the index after removal: moving 2 to 0 in A B C leaves A B, then gives C A B.
void LovelyCityViewController::tableView_moveRowAtIndexPath_toIndexPath(UITableView*, const NSIndexPath& from,
                                                                        const NSIndexPath& to) {
    long n = long(fav_city.size());
    long a = from.row(), b = to.row();
    if (a < 0 || b < 0 || a >= n || b >= n) return;
    std::string moved = fav_city[std::size_t(a)];
    fav_city.erase(fav_city.begin() + a);
    fav_city.insert(fav_city.begin() + b, moved);
    save();
}

// The button title is the state: 编辑 means not editing, anything else means editing. Changing the
// text in viewDidLoad without changing it here would break the toggle.
void LovelyCityViewController::edit() {
    if (!m_editBtn || !m_tableView) return;
    if (m_editBtn->titleForState(UIControlStateNormal) == "编辑") {
        m_editBtn->setTitle_forState("完成", UIControlStateNormal);
        m_tableView->setEditing_animated(true, true);
    } else {
        m_editBtn->setTitle_forState("编辑", UIControlStateNormal);
        m_tableView->setEditing_animated(false, true);
    }
}

// The reference keeps the screen alive if the pop drops the last other one. No save is needed, as
// each change to the list has already been stored.
void LovelyCityViewController::backClick() {
    auto keep = selfRef<LovelyCityViewController>();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    HomeScreen::showMenu();
}
