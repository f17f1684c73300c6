/*
 * Lists provinces with their scenic spots and opens the weather of a tapped spot, or the
 * favourites from the right bar button. The section list, the search and the table come from
 * ProvincePickerScreen; this class supplies the row texts through takeRows and rowText. m_cityData
 * mirrors the rows of m_list by index and has to be refilled whenever they change, before the
 * table reloads. The menu is hidden on load and shown again in backAction.
 */
#include "TravelViewController.h"

#include "Globals.h"
#include "HomeScreen.h"
#include "NSNotificationCenter.h"
#include "NSTimer.h"
#include "PlaceScreens.h"
#include "RootScreen.h"
#include "ScreenHelpers.h"
#include "TreeNode.h"
#include "UIBarButtonItem.h"
#include "UIFont.h"
#include "UIKeyboard.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "collectTravelController.h"
#include "moreTravelController.h"

namespace {
// True for a system version such as 6.1, false from 7 on, where the pushes happen without
// animation.
bool animatedPush() { return UIDevice::currentDevice()->systemVersionNumber() < 7; }
} // namespace

TravelViewController::TravelViewController(const std::string& nibName)
    : ProvincePickerScreen(nibName, ProvinceSectionList::Layout::Spots, 5) {}

TravelViewController::~TravelViewController() = default;

void TravelViewController::takeRows() {
    m_cityData.clear();
    for (auto& row : m_list.rows()) m_cityData.push_back(ProvinceSectionList::field(row, 2));
}

std::string TravelViewController::rowText(std::size_t row) const {
    // A row beyond the copied names gives an empty text instead of reading past the vector.
    return row < m_cityData.size() ? m_cityData[row] : std::string();
}

void TravelViewController::viewDidLoad() {
    auto self = selfRef<TravelViewController>();
    HomeScreen::hideMenu();
    // The bar items and the title are laid between startLoading and finishLoading, the same frame
    // of steps addLovelyCityController uses.
    startLoading(UIColor::clearColor(), screenHeight() - 45);
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     self, &TravelViewController::backAction));
    navigationItem()->setRightBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 35, 35), "collect1.png",
                                                                      self, &TravelViewController::rightBtn));

    layTitleButton(CGRectMake(0, 0, 320, 40), CGRectMake(0, 0, 220, 44), "旅游气象");

    finishLoading();
}

void TravelViewController::viewWillAppear(bool) { RootScreen::relayBackground(m_gdBg, "chengshibg.jpg"); }

void TravelViewController::viewDidDisappear(bool) { RootScreen::removeBackground(m_gdBg); }

// ---- taps

void TravelViewController::btnAction(UIButton* button) {
    if (!button) return;
    searchDone();
    // The button's tag is the number of the section to open or close.
    m_list.toggleSection(button->tag());
    // Has to run between the toggle and the reload: the toggle changes the list's rows, and the
    // table's texts and taps go by m_cityData.
    takeRows();
    reloadData(button);
}

void TravelViewController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    settleRowTap();
    if (indexPath.row() < 0 || std::size_t(indexPath.row()) >= m_cityData.size()) return;
    const std::string& text = m_cityData[std::size_t(indexPath.row())];
    // Only the part before the first '-' is the spot's name: "A-B" opens "A". Without a '-' find
    // returns npos and substr keeps the whole text.
    openSpot(text.substr(0, text.find('-')));
}

void TravelViewController::openSpot(const std::string& name) {
    auto* nav = navigationController();
    if (!nav) return;
    auto spot = make<moreTravelController>("moreTravelController");
    // The name is set before the push, so it is in place when the pushed page loads its view.
    spot->setTravelCity(name);
    nav->pushViewController_animated(spot, animatedPush());
    spot->setIsFromCollect(false);
}

// ---- leaving

void TravelViewController::rightBtn() {
    // The search is ended first, so that it is not still open when the user returns from the
    // favourites.
    searchDone();
    auto* nav = navigationController();
    if (!nav) return;
    nav->pushViewController_animated(make<collectTravelController>("collectTravelController"), animatedPush());
}

void TravelViewController::backAction() {
    // Keeps the screen alive through the pop, which may release the last other reference.
    auto keep = selfRef<TravelViewController>();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(false);
    // The menu the screen hid when it loaded comes back with the screen gone.
    HomeScreen::showMenu();
}
