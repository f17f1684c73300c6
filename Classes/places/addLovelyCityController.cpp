/*
 * Runs a picker screen that hands a single name to its delegate and then leaves the navigation
 * stack. m_list keeps the sections, the search state and the current rows, while takeRows copies
 * the row texts into two vectors that the table cells and the tap handler read. Whenever the rows
 * change here, through new trees, another layout, a section toggle or a search, takeRows has to
 * run before the table reloads, or cells and taps would use old texts. The keyboard notifications
 * resize the table, and leftBtn chooses between a plain pop and a longer way back.
 */
#include "addLovelyCityController.h"

#include "Globals.h"
#include "MainViewController.h"
#include "NSNotificationCenter.h"
#include "NSTimer.h"
#include "NSUserDefaults.h"
#include "PickerLocation.h"
#include "PlaceScreens.h"
#include "ToolViewContoller.h"
#include "TreeNode.h"
#include "UIBarButtonItem.h"
#include "UIFont.h"
#include "UIKeyboard.h"
#include "UINavigationController.h"
#include "UIScreen.h"

namespace {
CGFloat screenHeight() { return UIScreen::mainScreen()->bounds().size.height; }
} // namespace

addLovelyCityController::addLovelyCityController(const std::string& nibName) : UIViewController(nibName) {}

// m_location exists only once startLocation has run, hence the check. Removing the observer drops
// the keyboard registrations made in viewDidLoad.
addLovelyCityController::~addLovelyCityController() {
    if (m_location) m_location->stop();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// The flag is set before the reload because takeRows reads it to choose the display field. Without
// trees only the flag and the layout are stored; with trees the titles and rows are rebuilt at
// once for the new layout.
void addLovelyCityController::setIsFromTravel(bool v) {
    m_isFromTravel = v;
    m_list.setLayout(v ? ProvinceSectionList::Layout::Spots : ProvinceSectionList::Layout::Cities);
    if (!m_list.provinces()) return;
    loadProvinceList();
    loadCityList();
    if (m_tableView) m_tableView->reloadData();
}

// If setTrees returns false, the copied texts and the table stay as they are. The table is null
// until viewDidLoad, so trees may be given before the view exists.
void addLovelyCityController::setDataSource_withCitys(const Ref<TreeNode>& provinces, const Ref<TreeNode>& cities) {
    if (!m_list.setTrees(provinces, cities)) return;
    takeRows();
    if (m_tableView) m_tableView->reloadData();
}

// Field 2 is the name that goes to the delegate, the other vector is display text. Both are filled
// in row order, so where both have entries the same index means the same row.
void addLovelyCityController::takeRows() {
    m_cityData.clear();
    m_pCityData.clear();
    for (auto& row : m_list.rows()) {
        m_cityData.push_back(ProvinceSectionList::field(row, 2));
        if (m_showReturn) continue;
        std::string shown = ProvinceSectionList::field(row, m_isFromTravel ? 2 : 5);
        m_pCityData.push_back(shown.empty() ? "NULL" : shown);
    }
}

void addLovelyCityController::loadProvinceList() { m_list.loadProvinceList(); }

// The cells read the copies, not the list, so takeRows must follow each load of rows.
void addLovelyCityController::loadCityList() {
    m_list.loadCityList();
    takeRows();
}

// Before viewDidLoad there is no title button, and the result is an empty string.
std::string addLovelyCityController::titleText() const {
    return m_titleButton ? m_titleButton->titleForState(UIControlStateNormal) : std::string();
}

void addLovelyCityController::viewDidLoad() {
    auto self = selfRef<addLovelyCityController>();
    auto v = view();
    v->setBackgroundColor(UIColor::clearColor());
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setTintColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);

    // Starts with no province chosen and no section open. The -1 in sec is also why reloadData
    // clamps it to 0 before computing an offset.
    m_list.m_provinceId = -1;
    m_list.sec = -1;
    m_list.isShow = false;
    m_list.isSearch = false;

    CGFloat h = screenHeight();
    // A clear button at index 0, behind the search bar and the table, so a touch that neither of
    // them takes closes the keyboard.
    auto backdrop = UIButton::buttonWithType(UIButtonTypeCustom);
    backdrop->setFrame(CGRectMake(0, 0, 320, h - 20));
    backdrop->setBackgroundColor(UIColor::clearColor());
    backdrop->addTarget_action_forControlEvents(self, &addLovelyCityController::searchDone, UIControlEventTouchDown);
    v->insertSubview_atIndex(backdrop, 0);

    auto back = PlaceScreens::imageButton(CGRectMake(0, 0, 50, 30), "back.png");
    back->addTarget_action_forControlEvents(self, &addLovelyCityController::leftBtn, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithCustomView(back));

    auto titleView = UIView::view(CGRectMake(0, 0, 264, 40));
    titleView->setBackgroundColor(UIColor::clearColor());
    titleView->setOpaque(false);
    m_titleButton = UIButton::buttonWithType(UIButtonTypeCustom);
    // The button is wider than its 264-point holder: it runs from -52 to 268, which puts its
    // middle at 108 instead of the holder's 132.
    m_titleButton->setFrame(CGRectMake(-52, 0, 320, 40));
    m_titleButton->setBackgroundColor(UIColor::clearColor());
    // The title is read once, here. A setM_str call after loading changes m_title but not the
    // button.
    m_titleButton->setTitle_forState(m_title ? *m_title : std::string("添加亲情城市"), UIControlStateNormal);
    m_titleButton->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    m_titleButton->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica-Bold", 20));
    m_titleButton->addTarget_action_forControlEvents(self, &addLovelyCityController::searchDone,
                                                     UIControlEventTouchDown);
    titleView->addSubview(m_titleButton);
    navigationItem()->setTitleView(titleView);

    m_searchBar = ProvinceSectionList::makeSearchBar(self);
    v->addSubview(m_searchBar);
    m_tableView = ProvinceSectionList::makeTable(self, self);
    v->addSubview(m_tableView);

    auto center = NSNotificationCenter::defaultCenter();
    // The handlers capture a weak reference, so they do not keep the screen alive themselves and
    // do nothing once it is gone.
    Weak<addLovelyCityController> weak = self;
    auto onShow = [weak](const NSNotification& n) {
        if (auto s = weak.lock()) s->keyboardWillShow(n);
    };
    center->addObserver(self, UIKeyboardWillShowNotification, onShow);
    center->addObserver(self, UIKeyboardWillHideNotification, [weak](const NSNotification& n) {
        if (auto s = weak.lock()) s->keyboardWillHide(n);
    });
    // The frame-change notification exists from iOS 5 on. It shares the show handler, so the table
    // also follows a keyboard that changes height while it stays up.
    if (UIDevice::currentDevice()->systemVersionNumber() >= 5)
        center->addObserver(self, UIKeyboardWillChangeFrameNotification, onShow);

    // Skipped when titles are already there, for example after setIsFromTravel ran with the trees
    // set.
    if (m_list.provinceData().empty()) {
        loadProvinceList();
        loadCityList();
        m_list.isSearch = false;
        m_tableView->reloadData();
    }
}

// Removing first means that a second appearance without a disappearance replaces the picture
// instead of stacking another one.
void addLovelyCityController::viewWillAppear(bool) {
    PlaceScreens::removeBackground(m_gdBg);
    m_gdBg = PlaceScreens::layBackground("chengshibg.jpg");
}

void addLovelyCityController::viewDidDisappear(bool) { PlaceScreens::removeBackground(m_gdBg); }

// ---- table

long addLovelyCityController::numberOfSectionsInTableView(UITableView*) { return m_list.numberOfSections(); }

long addLovelyCityController::tableView_numberOfRowsInSection(UITableView*, long section) {
    return m_list.numberOfRows(section);
}

CGFloat addLovelyCityController::tableView_heightForHeaderInSection(UITableView*, long) {
    return m_list.headerHeight();
}

CGFloat addLovelyCityController::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) {
    return ProvinceSectionList::kRowHeight;
}

// headerView hands the button back through its last argument, and it is used only after the header
// is known to exist. Touch down colours the button and dragging out restores it; a completed tap
// leaves the restoring to btnAction.
Ref<UIView> addLovelyCityController::tableView_viewForHeaderInSection(UITableView*, long section) {
    Ref<UIButton> button;
    auto header = m_list.headerView(section, 5, button);
    if (!header) return nullptr;
    auto self = selfRef<addLovelyCityController>();
    button->addTarget_action_forControlEvents(self, &addLovelyCityController::btnAction, UIControlEventTouchUpInside);
    button->addTarget_action_forControlEvents(self, &addLovelyCityController::changeColor, UIControlEventTouchDown);
    button->addTarget_action_forControlEvents(self, &addLovelyCityController::resetColor,
                                              UIControlEventTouchDragOutside);
    return header;
}

Ref<UITableViewCell> addLovelyCityController::tableView_cellForRowAtIndexPath(UITableView* table,
                                                                              const NSIndexPath& indexPath) {
    // A spot row shows its name; a city row its parent-city text.
    const auto& shown = m_isFromTravel ? m_cityData : m_pCityData;
    // The bounds check matters after a section toggle: takeRows has already changed the vectors,
    // but the table reloads 0.2 seconds later and may still ask for an old row. A negative row
    // turns into a huge unsigned value and gets an empty text too.
    std::size_t row = std::size_t(indexPath.row());
    return ProvinceSectionList::cell(table, indexPath, row < shown.size() ? shown[row] : std::string());
}

void addLovelyCityController::changeColor(UIButton* button) { ProvinceSectionList::changeColor(button); }

void addLovelyCityController::resetColor(UIButton* button) { ProvinceSectionList::resetColor(button); }

void addLovelyCityController::btnAction(UIButton* button) {
    if (!button) return;
    auto self = selfRef<addLovelyCityController>();
    Weak<UIButton> weakButton = button->selfRef<UIButton>();
    performAfterDelay(self, 0.1, [weakButton, this] {
        if (auto b = weakButton.lock()) resetColor(b.get());
    });
    searchDone();
    m_list.toggleSection(button->tag());
    takeRows();
    // If the button no longer exists, reloadData gets null and falls back to the open section.
    performAfterDelay(self, 0.2, [weakButton, this] {
        auto b = weakButton.lock();
        reloadData(b.get());
    });
}

// Scrolls the section to the top by counting 33 points for each section before it and nothing for
// rows: tag 4 gives an offset of 132. Without a button the open section counts, and -1 becomes 0.
void addLovelyCityController::reloadData(UIButton* button) {
    if (!m_tableView) return;
    long s = button ? button->tag() : std::max<long>(m_list.sec, 0);
    m_tableView->setContentOffset_animated(CGPointMake(0, 33.0 * double(s)), false);
    m_tableView->reloadData();
}

// The keyboard closes and the highlight fades even when the row is out of range. The name is
// copied first, so it stays valid if the delegate causes m_cityData to be refilled.
void addLovelyCityController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    auto self = selfRef<addLovelyCityController>();
    performAfterDelay(self, 0.2, [this] { deselect(); });
    searchDone();
    if (indexPath.row() < 0 || std::size_t(indexPath.row()) >= m_cityData.size()) return;
    std::string name = m_cityData[std::size_t(indexPath.row())];
    if (auto d = delegate()) d->didSelectedCity(name);
    popSelf(true);
}

void addLovelyCityController::deselect() {
    if (!m_tableView) return;
    if (auto p = m_tableView->indexPathForSelectedRow()) m_tableView->deselectRowAtIndexPath_animated(*p, true);
}

// The strong reference keeps this object alive until the method returns, since the pop may release
// the navigation controller's own reference.
void addLovelyCityController::popSelf(bool animated) {
    auto keep = selfRef<addLovelyCityController>();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(animated);
}

// ---- search

void addLovelyCityController::searchBar_textDidChange(UISearchBar*, const std::string& searchText) {
    // Runs on each text change, clearing the field included, so the copies and the table follow
    // the search as it is typed.
    m_list.search(searchText);
    takeRows();
    if (m_tableView) m_tableView->reloadData();
}

void addLovelyCityController::searchBarSearchButtonClicked(UISearchBar* bar) {
    if (bar) bar->resignFirstResponder();
}

void addLovelyCityController::searchDone() {
    if (m_searchBar) m_searchBar->resignFirstResponder();
}

// ---- keyboard

void addLovelyCityController::keyboardWillShow(const NSNotification& note) {
    changeShareContentHeight_withDuration(ProvinceSectionList::keyboardHeight(note),
                                          ProvinceSectionList::keyboardDuration(note));
}

void addLovelyCityController::keyboardWillHide(const NSNotification& note) {
    // A height of 0 stands for no keyboard; the duration still comes from the notification, so the
    // table moves along with it.
    changeShareContentHeight_withDuration(0, ProvinceSectionList::keyboardDuration(note));
}

void addLovelyCityController::changeShareContentHeight_withDuration(CGFloat height, double duration) {
    ProvinceSectionList::fitTable(m_tableView, height, duration);
}

// ---- leaving

void addLovelyCityController::leftBtn() {
    auto keep = selfRef<addLovelyCityController>();
    if (m_location) m_location->stop();
    // A missing value, one that is not an array and an empty array all count as an empty family.
    // Any stored entry, or m_showReturn, leads to the plain pop.
    Json stored = NSUserDefaults::standardUserDefaults()->objectForKey("lovelyCity");
    bool emptyFamily = !stored.is_array() || stored.empty();
    if (!emptyFamily || m_showReturn) {
        popSelf(true);
        return;
    }
    // Nothing was chosen for an empty family list: the list itself is passed by, back to the
    // tools page that opened it, when that is where the stack says it is.
    auto* nav = navigationController();
    // The test accepts a target only if it really is a ToolViewContoller. The home menu is added
    // only when the call reports true and the main controller still exists.
    bool toTools = PlaceScreens::popToIndexOr(nav, 2, [](const Ref<UIViewController>& vc) {
        return std::dynamic_pointer_cast<ToolViewContoller>(vc) != nullptr;
    });
    if (toTools)
        if (auto home = gMainViewController.lock()) home->addMenuVC();
}

// ---- location

void addLovelyCityController::startLocation() {
    // Created on first use and kept for later calls. The screen owns m_location, which holds this
    // callback, so a strong capture would form a cycle. The title replaces entry 0, hence the
    // check for an empty list.
    if (!m_location) {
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
