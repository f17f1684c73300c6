/*
 * Lets the user pick a city from a province's rows or from the located name in section 0, and
 * passes it to the delegate as a CityRecord. ProvincePickerScreen supplies the list, the table and
 * the shared steps, and this class fills in the records and row texts through takeRows and
 * rowText. A location result arrives as a title for section 0, and btnAction later splits that
 * same title to find the city.
 */
#include "addCityController.h"

#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "NSString.h"
#include "NSTimer.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "RootScreen.h"
#include "ScreenHelpers.h"
#include "ShareFun.h"
#include "TreeNode.h"
#include "UIBarButtonItem.h"
#include "UIFont.h"
#include "UIKeyboard.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"

#include <algorithm>
#include <cmath>

namespace {

// Splits at each single space and keeps empty parts: "a b" gives two parts, an empty string gives
// one empty part. Fewer than two parts therefore means the text has no space.
std::vector<std::string> splitAtBlanks(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = s.find(' ', start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

} // namespace

addCityController::addCityController(const std::string& nibName)
    : ProvincePickerScreen(nibName, ProvinceSectionList::Layout::AllProvinces, 6) {}

addCityController::~addCityController() {
    if (m_location) m_location->stop();
}

// Field 1 of a city row is a province id, which is turned into the province's name here.
CityRecord addCityController::recordOfCityRow(const Ref<TreeNode>& row) const {
    return makeCityRecord(TreeNode::leafOf(row, 2), getProvinceWithID(TreeNode::leafOf(row, 1)), TreeNode::leafOf(row, 5));
}

// Keeps one record per row in row order, because rowText and the tap handler look records up by
// row index.
void addCityController::takeRows() {
    m_cityData.clear();
    for (auto& row : m_list.rows()) m_cityData.push_back(recordOfCityRow(row));
}

// A row names the city it picks.
std::string addCityController::rowText(std::size_t row) const {
    return row < m_cityData.size() ? cityRecordText(m_cityData[row], "city") : std::string();
}

void addCityController::viewDidLoad() {
    auto self = selfRef<addCityController>();
    // Clear, so that the city-management picture laid behind the screens shows.
    startLoading(UIColor::clearColor(), screenHeight() - 65);

    // Without a current city there is no way back: a city must be chosen.
    if (!NSUserDefaults::standardUserDefaults()->objectForKey("crtCity").is_null()) {
        navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                         self, &addCityController::leftBtn));
    }

    layTitleButton(CGRectMake(0, 0, 264, 40), CGRectMake(-60, 0, 320, 40), "选择城市");

    finishLoading();

    // A key that was never stored reads as 0, so the automatic attempt also starts then.
    if (NSUserDefaults::standardUserDefaults()->integerForKey("localcity") != 1) startLocationfirst();
}

void addCityController::viewWillAppear(bool) {
    auto* nav = navigationController();
    if (!nav) return;
    // A second appearance without a disappearance in between replaces the picture.
    RootScreen::relayBackground(m_cmBg, "城市管理背景.jpg", nav->view());
}

// The picture was laid with the navigation controller's view, not this screen's own, so it has to
// be taken away explicitly.
void addCityController::viewWillDisappear(bool) { RootScreen::removeBackground(m_cmBg); }

// ---- lists

std::string addCityController::getProvinceWithID(const std::string& provinceId) const {
    // Compares the id with field 0 of each province row and returns field 2 of the first match.
    // Missing trees or an unknown id give an empty string.
    auto provinces = m_list.provinces();
    if (!provinces) return "";
    for (auto& row : *provinces)
        if (TreeNode::leafOf(row, 0) == provinceId) return TreeNode::leafOf(row, 2);
    return "";
}

// ---- taps

void addCityController::btnAction(UIButton* button) {
    // Sections other than 0 only open or close. In section 0 a title without a space starts
    // locating, while one with a space counts as a located city.
    if (!button) return;
    if (button->tag() != 0) {
        toggleSectionSoon(button, 0.2);
        return;
    }
    resetColorAfter(button, 0.2);
    searchDone();
    // The location section: its title is the located city, or the list's own title.
    const auto& titles = m_list.provinceData();
    std::string title = titles.empty() ? std::string() : titles[0];
    auto parts = splitAtBlanks(title);
    if (parts.size() < 2) {
        startLocation();
        return;
    }
    const std::string& name = parts[0];
    // This record, with only the name filled in, is used when no row carries the located name.
    // Otherwise the first row with that name supplies the full record.
    CityRecord record = makeCityRecord(name, "", "");
    if (auto cities = m_list.allRows())
        for (auto& row : *cities)
            if (TreeNode::leafOf(row, 2) == name) {
                record = recordOfCityRow(row);
                break;
            }
    if (auto d = delegate()) d->didSelectedCity(record);
    popSelf(true);
}

void addCityController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    settleRowTap();
    std::size_t row = std::size_t(indexPath.row());
    if (indexPath.row() < 0 || row >= m_cityData.size()) return;
    // Copied, so the record stays valid if the delegate's work refills m_cityData.
    CityRecord record = m_cityData[row];
    if (auto d = delegate()) d->didSelectedCity(record);
    popSelf(true);
}

// ---- leaving

void addCityController::leftBtn() {
    // The overlay and the location attempt end before the screen goes. Unlike a choice, going back
    // pops without animation.
    ProgressOverlay::hideHUDForView_animated(view(), false);
    if (m_location) m_location->stop();
    popSelf(false);
}

// ---- location

void addCityController::startLocationfirst() {
    // The flag is stored before the attempt starts: "1" for the automatic one, "0" for one the
    // user asked for.
    NSUserDefaults::standardUserDefaults()->setObject_forKey("1", "myfirst");
    startAttempt(true);
}

void addCityController::startLocation() {
    NSUserDefaults::standardUserDefaults()->setObject_forKey("0", "myfirst");
    startAttempt(false);
}

void addCityController::startAttempt(bool automatic) {
    // One PickerLocation serves all attempts of this screen. Its callback holds the screen weakly,
    // because the screen owns it.
    if (!m_location) {
        Weak<addCityController> weak = selfRef<addCityController>();
        m_location = make<PickerLocation>(Weak<UIView>(view()), [weak](const std::string& title) {
            if (auto s = weak.lock()) s->locatedTitle(title);
        });
    }
    m_location->start(automatic);
}

// Once the title contains a space, the next tap on section 0 picks that city instead of locating
// again.
void addCityController::locatedTitle(const std::string& title) {
    if (!m_list.provinceData().empty()) m_list.provinceData()[0] = title;
    if (m_tableView) m_tableView->reloadData();
}
