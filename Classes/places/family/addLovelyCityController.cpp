/*
 * Fills a picker of cities or scenic spots from a province section list and hands the tapped row's
 * name to the delegate. takeRows copies the list's rows into string vectors, which rowText and the
 * row tap then read by row number, so the vectors have to follow every change of the list. The
 * travel flag chooses both the section layout and the text shown. The back button reads the stored
 * family list to decide how far to pop.
 */
#include "addLovelyCityController.h"

#include "Globals.h"
#include "HomeScreen.h"
#include "NSNotificationCenter.h"
#include "NSTimer.h"
#include "NSUserDefaults.h"
#include "PickerLocation.h"
#include "PlaceScreens.h"
#include "RootScreen.h"
#include "ScreenHelpers.h"
#include "ToolViewContoller.h"
#include "TreeNode.h"
#include "UIBarButtonItem.h"
#include "UIFont.h"
#include "UIKeyboard.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"

addLovelyCityController::addLovelyCityController(const std::string& nibName)
    : ProvincePickerScreen(nibName, ProvinceSectionList::Layout::Cities, 5) {}

addLovelyCityController::~addLovelyCityController() {
    if (m_location) m_location->stop();
}

// Without loaded data only the layout changes; with data present, provinces and rows are loaded
// again under the new layout and the table is redrawn. collectTravelController sets this flag
// first and hands over the data after it.
void addLovelyCityController::setIsFromTravel(bool v) {
    m_isFromTravel = v;
    m_list.setLayout(v ? ProvinceSectionList::Layout::Spots : ProvinceSectionList::Layout::Cities);
    if (!m_list.provinces()) return;
    loadProvinceList();
    loadCityList();
    if (m_tableView) m_tableView->reloadData();
}

// With m_showReturn set, m_pCityData stays empty; a travel picker does not miss it, as its rowText
// reads m_cityData.
void addLovelyCityController::takeRows() {
    m_cityData.clear();
    m_pCityData.clear();
    for (auto& row : m_list.rows()) {
        m_cityData.push_back(ProvinceSectionList::field(row, 2));
        if (m_showReturn) continue;
        std::string shown = ProvinceSectionList::field(row, m_isFromTravel ? 2 : 5);
        // An empty text still takes its place in the vector, as "NULL", so that both vectors keep
        // the same row numbers.
        m_pCityData.push_back(shown.empty() ? "NULL" : shown);
    }
}

// A spot row shows its name; a city row its parent-city text.
std::string addLovelyCityController::rowText(std::size_t row) const {
    const auto& shown = m_isFromTravel ? m_cityData : m_pCityData;
    return row < shown.size() ? shown[row] : std::string();
}

std::string addLovelyCityController::titleText() const {
    return m_titleButton ? m_titleButton->titleForState(UIControlStateNormal) : std::string();
}

void addLovelyCityController::viewDidLoad() {
    auto self = selfRef<addLovelyCityController>();
    startLoading(UIColor::clearColor(), screenHeight() - 20);

    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     self, &addLovelyCityController::leftBtn));

    // A title given through setM_str counts only if it was set before the view loads.
    m_titleButton = layTitleButton(CGRectMake(0, 0, 264, 40), CGRectMake(-52, 0, 320, 40),
                                   m_title ? *m_title : std::string("添加亲情城市"));

    finishLoading();
}

void addLovelyCityController::viewWillAppear(bool) { RootScreen::relayBackground(m_gdBg, "chengshibg.jpg"); }

void addLovelyCityController::viewDidDisappear(bool) { RootScreen::removeBackground(m_gdBg); }

// ---- taps

void addLovelyCityController::btnAction(UIButton* button) {
    if (!button) return;
    toggleSectionSoon(button, 0.1);
}

void addLovelyCityController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    settleRowTap();
    if (indexPath.row() < 0 || std::size_t(indexPath.row()) >= m_cityData.size()) return;
    // The name handed on is field 2, which can differ from the field 5 text that a city row
    // displays.
    std::string name = m_cityData[std::size_t(indexPath.row())];
    // The delegate is held weakly; if it is gone, the tap merely closes the picker.
    if (auto d = delegate()) d->didSelectedCity(name);
    popSelf(true);
}

// ---- leaving

void addLovelyCityController::leftBtn() {
    // Holds the screen alive to the end of the method, since popping it may release the last other
    // reference.
    auto keep = selfRef<addLovelyCityController>();
    if (m_location) m_location->stop();
    Json stored = NSUserDefaults::standardUserDefaults()->objectForKey("lovelyCity");
    // A missing or non-array default counts as an empty family list.
    bool emptyFamily = !stored.is_array() || stored.empty();
    if (!emptyFamily || m_showReturn) {
        popSelf(true);
        return;
    }
    // Nothing was chosen for an empty family list: the list itself is passed by, back to the
    // tools page that opened it, when that is where the stack says it is.
    auto* nav = navigationController();
    bool toTools = PlaceScreens::popToIndexOr(nav, 2, [](const Ref<UIViewController>& vc) {
        return std::dynamic_pointer_cast<ToolViewContoller>(vc) != nullptr;
    });
    if (toTools)
        HomeScreen::showMenu();
}

// ---- location

void addLovelyCityController::startLocation() {
    if (!m_location) {
        // The picker owns m_location, so a strong capture in its callback would keep the two alive
        // in a circle.
        Weak<addLovelyCityController> weak = selfRef<addLovelyCityController>();
        m_location = make<PickerLocation>(Weak<UIView>(view()), [weak](const std::string& title) {
            auto s = weak.lock();
            if (!s) return;
            if (!s->m_list.provinceData().empty()) s->m_list.provinceData()[0] = title;
            if (s->m_tableView) s->m_tableView->reloadData();
        });
    }
    m_location->start(false);
}
