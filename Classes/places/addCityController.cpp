/*
 * Runs a screen for choosing a city: a list of provinces that open to show their cities, a text
 * search across the cities, and a lookup of the device's own position. The two source trees feed
 * m_provinceData (section titles) and m_cityData (the rows now on show), and the table callbacks
 * read from those two lists, with isSearch, isShow and sec deciding what is visible. Taps on a
 * header, typed text and geocoder results change this state and then reload the table. A choice
 * goes to the delegate as a CityRecord, after which the screen pops itself. Section 0 is special:
 * its title holds the located city, and a tap on it picks that city or starts a lookup.
 */
#include "addCityController.h"

#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "NSString.h"
#include "NSTimer.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "ShareFun.h"
#include "TreeNode.h"
#include "UIBarButtonItem.h"
#include "UIFont.h"
#include "UIKeyboard.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {
const char* const kAppTitle = "晴屿";
// Joined to a located city's name after one blank. btnAction relies on that blank to tell a
// located title from the list's own.
const char* const kLocatedSuffix = "(当前定位城市)";
// Marks the alert of the automatic attempt, so that alertView_clickedButtonAtIndex can tell its
// button 0 from that of the manual alert.
constexpr int kFirstRunAlertTag = 10;

CGFloat screenHeight() { return UIScreen::mainScreen()->bounds().size.height; }

// The text of field `i` of a list row, "" when the row has no such field or it is empty.
std::string field(const Ref<TreeNode>& row, std::size_t i) {
    // Missing rows, missing fields and fields without a value all end as "", so callers can
    // compare or join the result without checks of their own.
    if (!row) return "";
    auto f = row->objectAtIndex(i);
    return f && f->leafvalue ? *f->leafvalue : std::string();
}

std::string upper(std::string s) {
    // ASCII only: the romanised fields are ASCII, and UTF-8 bytes of other text stay as they are.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// An empty needle is found in every string. The search handles empty text before it gets here, so
// a blank query doesn't turn into a match on all cities.
bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Always gives at least one part, and blanks in a row give empty parts: "" gives one empty part,
// "A B" gives "A" and "B", and "A  B" gives "A", "" and "B".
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

// Used to pick the wording of the "location is off" alert, whose path through the settings has one
// more step on this screen size. A null mode counts as not tall.
bool isTallScreen() {
    auto mode = UIScreen::mainScreen()->currentMode();
    return mode && mode->size().width == 640 && mode->size().height == 1136;
}
} // namespace

addCityController::addCityController(const std::string& nibName) : UIViewController(nibName) {}

// The geocoder and the location manager have this object as their delegate, so both are stopped
// before it goes, and the keyboard observers are taken off.
addCityController::~addCityController() {
    if (m_geocoder) m_geocoder->cancel();
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// Both trees are held through weak pointers: the caller must keep them alive, and once they are
// gone the lists load as empty. If either argument is null, the old data stays as it was. The call
// may come before the view is loaded, since the table is reloaded only if it exists.
void addCityController::setDataSource_withCitys(const Ref<TreeNode>& provinces, const Ref<TreeNode>& cities) {
    if (!provinces || !cities) return;
    m_province = provinces;
    m_allCity = cities;
    loadProvinceList();
    loadCityList();
    if (m_tableView) m_tableView->reloadData();
}

// In a city row, field 1 is the province id, which is turned into the province's name here, and
// field 2 is the city's name. Field 5 is passed on unchanged.
CityRecord addCityController::recordOfCityRow(const Ref<TreeNode>& row) const {
    return makeCityRecord(field(row, 2), getProvinceWithID(field(row, 1)), field(row, 5));
}

void addCityController::viewDidLoad() {
    auto self = selfRef<addCityController>();
    auto v = view();
    v->setBackgroundColor(UIColor::blackColor());
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setTintColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);

    // -1 means that no province is chosen: loadCityList then leaves the city list empty, and no
    // section number equals sec.
    m_provinceId = -1;
    sec = -1;
    isShow = false;
    isSearch = false;

    CGFloat h = screenHeight();
    // A clear button behind all the other views: a touch that lands on none of them puts the
    // keyboard away.
    auto backdrop = UIButton::buttonWithType(UIButtonTypeCustom);
    backdrop->setFrame(CGRectMake(0, 0, 320, h - 65));
    backdrop->setBackgroundColor(UIColor::clearColor());
    backdrop->addTarget_action_forControlEvents(self, &addCityController::searchDone, UIControlEventTouchDown);
    v->insertSubview_atIndex(backdrop, 0);

    // Without a current city there is no way back: a city must be chosen.
    if (!NSUserDefaults::standardUserDefaults()->objectForKey("crtCity").is_null()) {
        auto back = UIButton::buttonWithType(UIButtonTypeCustom);
        back->setFrame(CGRectMake(0, 0, 50, 30));
        back->setBackgroundColor(UIColor::clearColor());
        back->setImage_forState(UIImage::imageNamed("back.png"), UIControlStateNormal);
        back->addTarget_action_forControlEvents(self, &addCityController::leftBtn, UIControlEventTouchUpInside);
        navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithCustomView(back));
    }

    auto titleView = UIView::view(CGRectMake(0, 0, 264, 40));
    titleView->setBackgroundColor(UIColor::clearColor());
    titleView->setOpaque(false);
    auto titleButton = UIButton::buttonWithType(UIButtonTypeCustom);
    titleButton->setFrame(CGRectMake(-60, 0, 320, 40));
    titleButton->setTitle_forState("选择城市", UIControlStateNormal);
    titleButton->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    titleButton->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica-Bold", 20));
    titleButton->addTarget_action_forControlEvents(self, &addCityController::searchDone, UIControlEventTouchDown);
    titleView->addSubview(titleButton);
    navigationItem()->setTitleView(titleView);

    m_searchBar = make<UISearchBar>(CGRectMake(10, 0, 300, 45));
    m_searchBar->setPlaceholder("请输入城市名或拼音");
    m_searchBar->setDelegate(self);
    v->addSubview(m_searchBar);
    // Walks a copy of the list, because removeFromSuperview changes the search bar's own list of
    // subviews.
    for (auto& sub : std::vector<Ref<UIView>>(m_searchBar->subviews()))
        if (std::dynamic_pointer_cast<UISearchBarBackground>(sub)) {
            sub->removeFromSuperview();
            break;
        }
    if (auto bg = m_searchBar->backgroundView()) bg->removeFromSuperview();
    m_searchBar->setBarTintColor(UIColor::clearColor());

    // The table starts right under the 45 point search bar. changeShareContentHeight_withDuration
    // repeats this frame to restore it when the keyboard goes, so the two must be changed
    // together.
    m_tableView = make<UITableView>(CGRectMake(10, 45, 300, h - 115), UITableViewStylePlain);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setClipsToBounds(true);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setOpaque(false);
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setShowsHorizontalScrollIndicator(false);
    m_tableView->setShowsVerticalScrollIndicator(true);
    m_tableView->setDelegate(self);
    m_tableView->setDataSource(self);
    v->addSubview(m_tableView);

    // The lists may already be filled if setDataSource_withCitys ran before the view was loaded.
    if (m_provinceData.empty()) {
        loadProvinceList();
        loadCityList();
        isSearch = false;
        m_tableView->reloadData();
    }

    auto center = NSNotificationCenter::defaultCenter();
    // The handlers capture a weak pointer, so they don't keep the controller alive, and a
    // notification that comes after its end does nothing.
    Weak<addCityController> weak = self;
    auto onShow = [weak](const NSNotification& n) {
        if (auto s = weak.lock()) s->keyboardWillShow(n);
    };
    center->addObserver(self, UIKeyboardWillShowNotification, onShow);
    center->addObserver(self, UIKeyboardWillHideNotification, [weak](const NSNotification& n) {
        if (auto s = weak.lock()) s->keyboardWillHide(n);
    });
    // Uses the same handler as the show notification, so the table also follows a keyboard that
    // changes its height while it is up.
    if (UIDevice::currentDevice()->systemVersionNumber() >= 5) center->addObserver(self, UIKeyboardWillChangeFrameNotification, onShow);

    // "localcity" becomes 1 when the user answers the first alert with "不再提示". From then on the
    // screen no longer looks for the position by itself, but a tap on section 0 still does.
    if (NSUserDefaults::standardUserDefaults()->integerForKey("localcity") != 1) startLocationfirst();
}

// The picture goes into the navigation controller's view, not this one, so it must be taken out
// again in viewWillDisappear or it would stay behind the other screens. m_cmBg is only a weak
// handle to it.
void addCityController::viewWillAppear(bool) {
    auto* nav = navigationController();
    if (!nav) return;
    auto bg = make<UIImageView>(UIImage::imageNamed("城市管理背景.jpg"));
    bg->setFrame(CGRectMake(0, 0, 320, screenHeight()));
    nav->view()->insertSubview_atIndex(bg, 1);
    m_cmBg = bg;
}

void addCityController::viewWillDisappear(bool) {
    if (auto bg = m_cmBg.lock()) bg->removeFromSuperview();
    m_cmBg.reset();
}

// ---- lists

void addCityController::loadProvinceList() {
    // Adds one title per source row, even an empty one, so that a section number is also the index
    // of its row in the province tree. btnAction depends on this.
    m_provinceData.clear();
    auto provinces = m_province.lock();
    if (!provinces) return;
    for (auto& row : *provinces) m_provinceData.push_back(field(row, 2));
}

// Fills the list with the cities whose field 1 equals m_provinceId. The old rows are cleared
// first, so a missing tree or a negative id leaves an empty list.
void addCityController::loadCityList() {
    m_cityData.clear();
    auto cities = m_allCity.lock();
    if (!cities || m_provinceId < 0) return;
    for (auto& row : *cities)
        if (intValue(field(row, 1)) == m_provinceId) m_cityData.push_back(recordOfCityRow(row));
}

// Ids are compared as text, so they must be written the same way in both trees. An unknown id
// gives "".
std::string addCityController::getProvinceWithID(const std::string& provinceId) const {
    auto provinces = m_province.lock();
    if (!provinces) return "";
    for (auto& row : *provinces)
        if (field(row, 0) == provinceId) return field(row, 2);
    return "";
}

// ---- table

long addCityController::numberOfSectionsInTableView(UITableView*) {
    // A search empties m_provinceData, so its single section of results has to be given here as a
    // fixed 1.
    return isSearch ? 1 : long(m_provinceData.size());
}

// While browsing, m_cityData belongs to the open section alone, so each other section reports no
// rows. With sec 3 open and 12 cities loaded, section 3 has 12 rows and section 4 has 0.
long addCityController::tableView_numberOfRowsInSection(UITableView*, long section) {
    if (isSearch) return long(m_cityData.size());
    return isShow && section == sec ? long(m_cityData.size()) : 0;
}

CGFloat addCityController::tableView_heightForHeaderInSection(UITableView*, long) { return isSearch ? 0 : 40; }

CGFloat addCityController::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return 38; }

// During a search the title list is empty, so this returns null, which goes with the header height
// of 0.
Ref<UIView> addCityController::tableView_viewForHeaderInSection(UITableView*, long section) {
    if (m_provinceData.empty() || section < 0 || std::size_t(section) >= m_provinceData.size()) return nullptr;
    auto self = selfRef<addCityController>();
    auto header = UIView::view(CGRectMake(0, 0, 300, 40));
    header->setBackgroundColor(UIColor::clearColor());
    header->setOpaque(false);
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, 300, 40));
    // The tag carries the section number to btnAction and reloadData, which get nothing but the
    // button.
    button->setTag(int(section));
    button->addTarget_action_forControlEvents(self, &addCityController::btnAction, UIControlEventTouchUpInside);
    button->addTarget_action_forControlEvents(self, &addCityController::changeColor, UIControlEventTouchDown);
    button->addTarget_action_forControlEvents(self, &addCityController::resetColor, UIControlEventTouchDragOutside);
    header->addSubview(button);
    auto label = make<UILabel>(CGRectMake(0, 0, 300, 40));
    label->setText("    " + m_provinceData[std::size_t(section)]);
    label->setFont(UIFont::fontWithName_size("Helvetica", 15));
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::clearColor());
    header->addSubview(label);
    auto line = make<UIImageView>(UIImage::imageNamed("line_blue.png"));
    line->setFrame(CGRectMake(0, 37, 300, 5));
    header->addSubview(line);
    auto arrow = UIButton::buttonWithType(UIButtonTypeCustom);
    arrow->setFrame(CGRectMake(270, 15, 10, 10));
    // The arrow lies on top of the wide button. With interaction off, a tap on it reaches the
    // button below.
    arrow->setUserInteractionEnabled(false);
    if (section != 6) {
        bool open = isShow && section == sec;
        arrow->setImage_forState(UIImage::imageNamed(open ? "arrow_white.png" : "arrow_white2.png"),
                                 UIControlStateNormal);
    }
    header->addSubview(arrow);
    return header;
}

// The identifier is different for each position, such as "cell 2_5", and a cell found under it is
// taken off and replaced by a new one. Labels are therefore never added twice to the same cell.
Ref<UITableViewCell> addCityController::tableView_cellForRowAtIndexPath(UITableView* table,
                                                                        const NSIndexPath& indexPath) {
    std::string identifier = "cell " + std::to_string(indexPath.section()) + "_" + std::to_string(indexPath.row());
    if (table)
        if (auto old = table->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setAccessoryType(UITableViewCellAccessoryNone);
    cell->setBackgroundColor(UIColor::clearColor());
    auto label = make<UILabel>(CGRectMake(10, 0, 300, 38));
    std::size_t row = std::size_t(indexPath.row());
    // A row names the city it picks.
    if (row < m_cityData.size()) label->setText("       " + cityRecordText(m_cityData[row], "city"));
    label->setFont(UIFont::fontWithName_size("Helvetica", 15));
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::clearColor());
    cell->contentView()->addSubview(label);
    return cell;
}

void addCityController::changeColor(UIButton* button) {
    if (button) button->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0, 0.4, 0.9, 1));
}

// Undoes changeColor when the finger slides off the header, and is also called by btnAction
// shortly after a tap, so that the highlight stays visible for a moment.
void addCityController::resetColor(UIButton* button) {
    if (button) button->setBackgroundColor(nullptr);
}

void addCityController::btnAction(UIButton* button) {
    if (!button) return;
    auto self = selfRef<addCityController>();
    // Reloading the table builds new header buttons, so this one may be gone when the delayed
    // calls run. The weak pointer then gives null, which resetColor and reloadData both accept.
    Weak<UIButton> weakButton = button->selfRef<UIButton>();
    long s = button->tag();
    performAfterDelay(self, 0.2, [weakButton, this] {
        if (auto b = weakButton.lock()) resetColor(b.get());
    });
    if (m_searchBar) m_searchBar->resignFirstResponder();
    if (s != 0) {
        // A tap on the open section closes it, and a tap on another one opens that one. With
        // section 3 open, tapping 3 sets isShow to false, while tapping 5 first sets it to false
        // and then, since 5 differs from sec, back to true with sec 5.
        isShow = !isShow;
        if (s != sec) {
            isShow = true;
            sec = s;
        }
        auto provinces = m_province.lock();
        // The section number picks the province row, whose field 0 is the id that the city rows
        // carry in field 1. If the tree is gone, -1 leaves the section without cities.
        m_provinceId = provinces ? intValue(field(provinces->objectAtIndex(std::size_t(sec)), 0)) : -1;
        loadCityList();
        performAfterDelay(self, 0.2, [weakButton, this] {
            auto b = weakButton.lock();
            reloadData(b.get());
        });
        return;
    }
    // The location section: its title is the located city, or the list's own title.
    std::string title = m_provinceData.empty() ? std::string() : m_provinceData[0];
    // A located title such as "北京 (当前定位城市)" splits into two parts and the first is the city. A
    // title without a blank gives one part, which means nothing has been located yet, so the tap
    // starts a lookup.
    auto parts = splitAtBlanks(title);
    if (parts.size() < 2) {
        startLocation();
        return;
    }
    const std::string& name = parts[0];
    // Stands as the result when no city row has exactly this name: the delegate then gets the name
    // with the other two values empty.
    CityRecord record = makeCityRecord(name, "", "");
    if (auto cities = m_allCity.lock())
        for (auto& row : *cities)
            if (field(row, 2) == name) {
                record = recordOfCityRow(row);
                break;
            }
    if (auto d = delegate()) d->didSelectedCity(record);
    popSelf(true);
}

// Scrolls in proportion to the section, so section 4 gives an offset of 132. Without a button it
// uses sec, raised to 0 when no section has been opened.
void addCityController::reloadData(UIButton* button) {
    if (!m_tableView) return;
    long s = button ? button->tag() : std::max<long>(sec, 0);
    m_tableView->setContentOffset_animated(CGPointMake(0, 33.0 * double(s)), false);
    m_tableView->reloadData();
}

void addCityController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    auto self = selfRef<addCityController>();
    performAfterDelay(self, 0.2, [this] { deselect(); });
    if (m_searchBar) m_searchBar->resignFirstResponder();
    std::size_t row = std::size_t(indexPath.row());
    if (indexPath.row() < 0 || row >= m_cityData.size()) return;
    // Takes a copy, so the record stays valid even if the delegate's reaction changes m_cityData.
    CityRecord record = m_cityData[row];
    if (auto d = delegate()) d->didSelectedCity(record);
    popSelf(true);
}

void addCityController::deselect() {
    if (!m_tableView) return;
    if (auto p = m_tableView->indexPathForSelectedRow()) m_tableView->deselectRowAtIndexPath_animated(*p, true);
}

// The navigation controller may hold the last reference to this screen, so keep holds it until the
// pop has returned.
void addCityController::popSelf(bool animated) {
    auto keep = selfRef<addCityController>();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(animated);
}

// ---- search

void addCityController::searchBar_textDidChange(UISearchBar*, const std::string& searchText) {
    // The search text is the user's own input and is not written to the log.
    if (searchText.empty()) {
        // Clearing the text goes back to browsing. isShow, sec and m_provinceId are untouched by a
        // search, so a province that was open before is open again with its cities.
        loadProvinceList();
        loadCityList();
        isSearch = false;
    } else {
        isSearch = true;
        // The titles are emptied too, which switches off the headers and keeps a geocoder result
        // from being written into the list during a search.
        m_provinceData.clear();
        m_cityData.clear();
        std::string wanted = upper(searchText);
        if (auto cities = m_allCity.lock())
            for (auto& row : *cities) {
                // The name in field 2 is matched as typed, while fields 3 and 4 are matched
                // without regard to ASCII case. Typing "bei" becomes "BEI" and finds a row whose
                // field 3 is "Beijing". A match may lie anywhere in the field.
                if (contains(field(row, 2), searchText) || contains(upper(field(row, 3)), wanted) ||
                    contains(upper(field(row, 4)), wanted))
                    m_cityData.push_back(recordOfCityRow(row));
            }
    }
    if (m_tableView) m_tableView->reloadData();
}

void addCityController::searchBarSearchButtonClicked(UISearchBar* bar) {
    if (bar) bar->resignFirstResponder();
}

// Puts the keyboard away but leaves the search text and its results in place.
void addCityController::searchDone() {
    if (m_searchBar) m_searchBar->resignFirstResponder();
}

// ---- keyboard

void addCityController::keyboardWillShow(const NSNotification& note) {
    CGRect end = UIKeyboardRectFromValue(note.userInfo.value(UIKeyboardFrameEndUserInfoKey, Json()));
    double duration = note.userInfo.value(UIKeyboardAnimationDurationUserInfoKey, 0.25);
    changeShareContentHeight_withDuration(end.size.height, duration);
}

void addCityController::keyboardWillHide(const NSNotification& note) {
    double duration = note.userInfo.value(UIKeyboardAnimationDurationUserInfoKey, 0.25);
    changeShareContentHeight_withDuration(0, duration);
}

// The height is the full keyboard height, not a change, so repeated notifications don't shrink the
// table further. On a 568 point screen the table is 453 high, and 237 with a 216 point keyboard. A
// height of 0 restores the full table.
void addCityController::changeShareContentHeight_withDuration(CGFloat height, double duration) {
    if (!m_tableView) return;
    auto table = m_tableView;
    CGRect target = CGRectMake(10, 45, 300, screenHeight() - 115 - height);
    UIView::animateWithDuration_animations(duration, [table, target] { table->setFrame(target); });
}

// ---- leaving

void addCityController::leftBtn() {
    // A lookup may still be running with its progress overlay over this view, so both are ended
    // before leaving.
    ProgressOverlay::hideHUDForView_animated(view(), false);
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
    popSelf(false);
}

// ---- location

void addCityController::startLocationfirst() {
    NSUserDefaults::standardUserDefaults()->setObject_forKey("1", "myfirst");
    startAttempt(true);
}

void addCityController::startLocation() {
    NSUserDefaults::standardUserDefaults()->setObject_forKey("0", "myfirst");
    startAttempt(false);
}

void addCityController::startAttempt(bool automatic) {
    auto self = selfRef<addCityController>();
    // Only a denied status is turned away here. One that is not yet determined goes on to start
    // the manager.
    if (CLLocationManager::locationServicesEnabled() &&
        CLLocationManager::authorizationStatus() != kCLAuthorizationStatusDenied) {
        // Opens a new attempt. The manager and geocoder of an earlier one are stopped first, so
        // that its late answer doesn't mix with the new one.
        hasLocated = false;
        if (m_locationManager) m_locationManager->stopUpdatingLocation();
        if (m_geocoder) m_geocoder->cancel();
        m_locationManager = make<CLLocationManager>();
        m_locationManager->setDelegate(self);
        m_locationManager->setDesiredAccuracy(kCLLocationAccuracyBest);
        m_locationManager->setDistanceFilter(1000);
        m_locationManager->startUpdatingLocation();
        if (automatic) NSLog("第一次定位");
        ProgressOverlay::showHUDAddedTo_animated(view(), false);
        return;
    }
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
    std::string message = isTallScreen() ? "您的定位服务未启用，如需开启，请设置手机中“设置->隐私->定位服务”"
                                         : "您的定位服务未启用，如需开启，请设置手机中“设置->定位服务”";
    // The automatic alert has "不再提示" as button 0 and "确定" as button 1. The manual one has just
    // "确定", also as button 0, which is why the first one needs its tag.
    Ref<UIAlertView> alert = automatic ? make<UIAlertView>(kAppTitle, message, self, "不再提示",
                                                           std::vector<std::string>{"确定"})
                                       : make<UIAlertView>(kAppTitle, message, self, "确定");
    if (automatic) alert->setTag(kFirstRunAlertTag);
    alert->show();
}

void addCityController::alertView_clickedButtonAtIndex(UIAlertView* alert, long buttonIndex) {
    if (alert && alert->tag() == kFirstRunAlertTag && buttonIndex == 0) {
        NSLog("不再提示自动定位");
        NSUserDefaults::standardUserDefaults()->setObject_forKey("1", "localcity");
    }
}

void addCityController::locationManager_didUpdateToLocation_fromLocation(CLLocationManager*,
                                                                         const Ref<CLLocation>& newLocation,
                                                                         const Ref<CLLocation>&) {
    // hasLocated means that the attempt is over, whether by success or failure, so further updates
    // are ignored.
    if (hasLocated || !newLocation) return;
    // Core Location may first deliver a stored position. One taken 45 seconds ago gives -45, or 45
    // without the sign, and is skipped, while one from 10 seconds ago is used. After a skip the
    // manager keeps running and a newer position can follow.
    if (std::fabs(newLocation->timestamp().timeIntervalSinceNow()) > 30) return;
    auto self = selfRef<addCityController>();
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
    hasLocated = true;
    // The position itself stays out of the log.
    NSLog("定位成功！");
    if (m_geocoder) m_geocoder->cancel();
    m_geocoder = make<MKReverseGeocoder>(newLocation->coordinate());
    m_geocoder->setDelegate(self);
    m_geocoder->start();
}

// A failure also sets hasLocated, so a later update or second error of this attempt does nothing.
// An automatic attempt ends without an alert and stores "localcity" as 0, so the next visit tries
// again.
void addCityController::locationManager_didFailWithError(CLLocationManager*, const NSError& error) {
    if (hasLocated) return;
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
    hasLocated = true;
    ProgressOverlay::hideHUDForView_animated(view(), false);
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (defaults->integerForKey("myfirst") == 1) {
        defaults->setObject_forKey("0", "localcity");
        return;
    }
    NSLog("获取经纬度失败，失败原因：%s", error.localizedDescription().c_str());
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle(kAppTitle, "操作失败,请检查网络连接！", "确定", "");
}

void addCityController::reverseGeocoder_didFindPlacemark(MKReverseGeocoder*, const Ref<MKPlacemark>& placemark) {
    auto keep = selfRef<addCityController>();
    // The lookup is finished, so the geocoder is let go and a later attempt has none to cancel.
    // The pointer passed in isn't used after this.
    m_geocoder.reset();
    ProgressOverlay::hideHUDForView_animated(view(), false);
    std::string locality = placemark ? placemark->locality() : std::string();
    if (locality.empty()) {
        // A place without a city name cannot be picked: reported like a failed lookup.
        NSLog("反向地理编码成功，无城市");
        ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle(kAppTitle, "很抱歉，自动定位失败，请重试！",
                                                                         "确定", "");
        return;
    }
    NSLog("反向地理编码成功，城市： %s", locality.c_str());
    std::string name = locality;
    const std::string shi = "市";
    // Drops a closing "市": "北京市" is 9 bytes in UTF-8, its last 3 match, and the cut at byte 6
    // leaves "北京". The result matters because btnAction looks for a city row with exactly this
    // name.
    if (name.size() >= shi.size() && name.compare(name.size() - shi.size(), shi.size(), shi) == 0)
        name = name.substr(0, name.find(shi));
    std::string title = name + " " + kLocatedSuffix;
    NSLog("%s", title.c_str());
    // Section 0 now shows the located city, and a tap on it picks that city. During a search the
    // list is empty and the result is not stored.
    if (!m_provinceData.empty()) m_provinceData[0] = title;
    if (m_tableView) m_tableView->reloadData();
}

// Unlike a failed position fix, a failed name lookup is reported with an alert for automatic and
// manual attempts alike.
void addCityController::reverseGeocoder_didFailWithError(MKReverseGeocoder*, const NSError& error) {
    auto keep = selfRef<addCityController>();
    m_geocoder.reset();
    ProgressOverlay::hideHUDForView_animated(view(), false);
    NSLog("反向地理编码失败，失败原因 : %s", error.localizedDescription().c_str());
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle(kAppTitle, "很抱歉，自动定位失败，请重试！", "确定",
                                                                     "");
}
