/*
 * Draws a spot's forecast as table rows and adds the spot to the stored favourites. The controller
 * hands over the model through updateView, which reloads the table; row 0 holds the current
 * weather and the buttons, the rows after it one day each. The stored list is read afresh both
 * when row 0 decides on its add button and when that button is tapped.
 */
#include "travelWeaView.h"

#include "NSTimer.h"
#include "NSUserDefaults.h"
#include "PlaceScreens.h"
#include "ScreenHelpers.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "lovelyMore.h"
#include "moreTravelController.h"

#include <algorithm>

travelWeaView::travelWeaView(CGRect frame) : UIView(frame) { setBackgroundColor(UIColor::clearColor()); }

// Anything but an array gives an empty list, and entries that are not strings are skipped. When
// collect adds a spot it writes this filtered list back, so skipped entries then vanish from the
// store.
std::vector<std::string> travelWeaView::storedSpots() {
    std::vector<std::string> out;
    Json stored = NSUserDefaults::standardUserDefaults()->objectForKey("travelCity");
    if (stored.is_array())
        for (auto& n : stored)
            if (n.is_string()) out.push_back(n.get<std::string>());
    return out;
}

Ref<UITableView> travelWeaView::tableView() {
    if (m_tableView) return m_tableView;
    m_tableView = ViewFactory::clearTable(CGRectMake(0, 0, 320, UIScreen::mainScreen()->bounds().size.height - 80),
                                          selfRef<travelWeaView>());
    m_tableView->setOpaque(false);
    m_tableView->setShowsHorizontalScrollIndicator(true);
    addSubview(m_tableView);
    return m_tableView;
}

void travelWeaView::updateView(const Ref<mainVCmainVModel>& record) {
    m_mainVCmainVModel = record;
    tableView()->reloadData();
}

// One row for the current weather plus one per day: six days give seven rows. Without a model
// there is just the first row.
long travelWeaView::tableView_numberOfRowsInSection(UITableView*, long) {
    return m_mainVCmainVModel ? long(m_mainVCmainVModel->fcModelArray().size()) + 1 : 1;
}

CGFloat travelWeaView::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    return indexPath.row() == 0 ? 155 : 45;
}

Ref<UITableViewCell> travelWeaView::tableView_cellForRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) {
    auto cell = ViewFactory::freshClearCell(table, indexPath);
    // Blank until the reply has brought forecast days.
    if (!m_mainVCmainVModel || m_mainVCmainVModel->fcModelArray().empty()) return cell;
    auto content = cell->contentView();
    const SstqModel* s = m_mainVCmainVModel->sstq().get();
    if (indexPath.row() > 0) {
        const auto& days = m_mainVCmainVModel->fcModelArray();
        // Row 1 shows day 0; a null day entry leaves its row blank.
        std::size_t d = std::size_t(indexPath.row() - 1);
        if (d < days.size() && days[d]) lovelyMore::addDayRow(content.get(), *days[d], s && s->isNight());
        return cell;
    }
    // Days may arrive without current weather; the empty model then stands in, so the row and its
    // buttons still appear.
    SstqModel empty;
    lovelyMore::addNowRow(content.get(), s ? s : &empty, city, true);
    auto self = selfRef<travelWeaView>();
    auto shareButton = ViewFactory::imageButton(CGRectMake(155, 110, 40, 40), "分享.png");
    shareButton->addTarget_action_forControlEvents(self, &travelWeaView::share, UIControlEventTouchUpInside);
    content->addSubview(shareButton);
    mybutton = ViewFactory::imageButton(CGRectMake(200, 110, 40, 40), "collect.png");
    mybutton->addTarget_action_forControlEvents(self, &travelWeaView::collect, UIControlEventTouchDown);
    auto saved = storedSpots();
    // The button is remade with every build of row 0 that has data, but attached only for a spot
    // not yet stored.
    if (std::find(saved.begin(), saved.end(), city) == saved.end()) content->addSubview(mybutton);
    return cell;
}

void travelWeaView::share() {
    if (auto t = m_target.lock()) t->share();
}

void travelWeaView::collect() {
    auto saved = storedSpots();
    // A spot already saved is not added twice.
    if (std::find(saved.begin(), saved.end(), city) != saved.end()) {
        if (mybutton) mybutton->removeFromSuperview();
        alert("该景点已经添加！");
        return;
    }
    // With eight stored the ninth is accepted, with nine the tap is refused. The duplicate check
    // runs first, so a stored spot gets its own message even when the list is full.
    if (saved.size() >= kMaxSpots) {
        alert("最多只能收藏9个景点!");
        return;
    }
    saved.push_back(city);
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json(saved), "travelCity");
    if (mybutton) mybutton->removeFromSuperview();
    showAlert();
}

void travelWeaView::showAlert() {
    auto alert = make<UIAlertView>("晴屿", "添加收藏成功!", nullptr, "确定");
    alert->show();
    // The timer closes this alert only (one the user closed earlier is left alone), also
    // when the page has gone meanwhile.
    Weak<UIAlertView> weak = alert;
    performAfterDelay(alert, 2.0, [weak] { timerFireMethod(weak.lock()); });
}

void travelWeaView::timerFireMethod(const Ref<UIAlertView>& alert) {
    if (alert) alert->dismissWithClickedButtonIndex_animated(0, true);
}
