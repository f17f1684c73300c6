/*
 * Feeds a collapsible picker table from a shared section list and opens a detail screen for the
 * row that is tapped. Header taps and search text arrive as callbacks, change m_list, and are
 * followed by takeRows() and a table reload; the order matters because cells are drawn from
 * m_cityData, the flat text copy that takeRows() makes. A row tap reads the same copy, cuts the
 * name out of it and pushes the next screen. Keyboard notifications only resize the table. They
 * are registered when the view loads and dropped in the destructor.
 */
#include "TravelViewController.h"

#include "Globals.h"
#include "MainViewController.h"
#include "NSNotificationCenter.h"
#include "NSTimer.h"
#include "PlaceScreens.h"
#include "TreeNode.h"
#include "UIBarButtonItem.h"
#include "UIFont.h"
#include "UIKeyboard.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "collectTravelController.h"
#include "moreTravelController.h"

namespace {
CGFloat screenHeight() { return UIScreen::mainScreen()->bounds().size.height; }
// Screen pushes are animated only below system version 7.
bool animatedPush() { return UIDevice::currentDevice()->systemVersionNumber() < 7; }
} // namespace

TravelViewController::TravelViewController(const std::string& nibName) : UIViewController(nibName) {}

// viewDidLoad registers the keyboard blocks under this object, so this one call drops all of them.
TravelViewController::~TravelViewController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// May be called before the view loads: the rows are copied at once and the table, when there is
// one, is reloaded. If the list refuses the trees, the copied rows and the table stay as they
// were.
void TravelViewController::setDataSource_withCitys(const Ref<TreeNode>& provinces, const Ref<TreeNode>& spots) {
    if (!m_list.setTrees(provinces, spots)) return;
    takeRows();
    if (m_tableView) m_tableView->reloadData();
}

// Copies field 2 of each row. A row without that field still adds an empty string, so index i here
// stays the same row as index i in the list.
void TravelViewController::takeRows() {
    m_cityData.clear();
    for (auto& row : m_list.rows()) m_cityData.push_back(ProvinceSectionList::field(row, 2));
}

void TravelViewController::loadProvinceList() { m_list.loadProvinceList(); }

// Refreshes the copy as well, so a caller needs only a table reload afterwards.
void TravelViewController::loadCityList() {
    m_list.loadCityList();
    takeRows();
}

void TravelViewController::viewDidLoad() {
    auto self = selfRef<TravelViewController>();
    if (auto home = gMainViewController.lock()) home->removeMeneVC();
    auto v = view();
    v->setBackgroundColor(UIColor::clearColor());
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setTintColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);
    auto back = PlaceScreens::imageButton(CGRectMake(0, 0, 50, 30), "back.png");
    back->addTarget_action_forControlEvents(self, &TravelViewController::backAction, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithCustomView(back));
    auto favourites = PlaceScreens::imageButton(CGRectMake(0, 0, 35, 35), "collect1.png");
    favourites->addTarget_action_forControlEvents(self, &TravelViewController::rightBtn, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(favourites));

    // The title is a button so that touching it puts the keyboard away, like the backdrop below.
    auto titleView = UIView::view(CGRectMake(0, 0, 320, 40));
    titleView->setBackgroundColor(UIColor::clearColor());
    titleView->setOpaque(false);
    auto titleButton = UIButton::buttonWithType(UIButtonTypeCustom);
    titleButton->setFrame(CGRectMake(0, 0, 220, 44));
    titleButton->setBackgroundColor(UIColor::clearColor());
    titleButton->setTitle_forState("旅游气象", UIControlStateNormal);
    titleButton->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    titleButton->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica-Bold", 20));
    titleButton->addTarget_action_forControlEvents(self, &TravelViewController::searchDone, UIControlEventTouchDown);
    titleView->addSubview(titleButton);
    navigationItem()->setTitleView(titleView);

    // Starts with no section open and no search running. The table made further down asks for its
    // shape from these fields, so they are reset first.
    m_list.m_provinceId = -1;
    m_list.sec = -1;
    m_list.isShow = false;
    m_list.isSearch = false;

    // A clear button at index 0 lies under the search bar and the table, so it receives just the
    // touches that miss both and uses them to put the keyboard away.
    auto backdrop = UIButton::buttonWithType(UIButtonTypeCustom);
    backdrop->setFrame(CGRectMake(0, 0, 320, screenHeight() - 45));
    backdrop->setBackgroundColor(UIColor::clearColor());
    backdrop->addTarget_action_forControlEvents(self, &TravelViewController::searchDone, UIControlEventTouchDown);
    v->insertSubview_atIndex(backdrop, 0);

    m_searchBar = ProvinceSectionList::makeSearchBar(self);
    v->addSubview(m_searchBar);
    m_tableView = ProvinceSectionList::makeTable(self, self);
    v->addSubview(m_tableView);

    // Titles are already there when the lists were loaded before the view; they are then kept and
    // not read again.
    if (m_list.provinceData().empty()) {
        loadProvinceList();
        loadCityList();
        m_list.isSearch = false;
        m_tableView->reloadData();
    }

    auto center = NSNotificationCenter::defaultCenter();
    // The blocks hold the screen weakly. A strong reference would keep it alive for as long as the
    // center keeps the block, and the destructor that unregisters it would not run.
    Weak<TravelViewController> weak = self;
    auto onShow = [weak](const NSNotification& n) {
        if (auto s = weak.lock()) s->keyboardWillShow(n);
    };
    center->addObserver(self, UIKeyboardWillShowNotification, onShow);
    center->addObserver(self, UIKeyboardWillHideNotification, [weak](const NSNotification& n) {
        if (auto s = weak.lock()) s->keyboardWillHide(n);
    });
    // From system 5 on, a keyboard that changes height while it is up goes through the show
    // handler too, so the table is fitted again.
    if (UIDevice::currentDevice()->systemVersionNumber() >= 5)
        center->addObserver(self, UIKeyboardWillChangeFrameNotification, onShow);
}

void TravelViewController::viewWillAppear(bool) {
    // Any image left from an earlier appearance goes first, so two appearances in a row do not
    // stack two backgrounds.
    PlaceScreens::removeBackground(m_gdBg);
    m_gdBg = PlaceScreens::layBackground("chengshibg.jpg");
}

void TravelViewController::viewDidDisappear(bool) { PlaceScreens::removeBackground(m_gdBg); }

// ---- table

long TravelViewController::numberOfSectionsInTableView(UITableView*) { return m_list.numberOfSections(); }

long TravelViewController::tableView_numberOfRowsInSection(UITableView*, long section) {
    return m_list.numberOfRows(section);
}

CGFloat TravelViewController::tableView_heightForHeaderInSection(UITableView*, long) { return m_list.headerHeight(); }

CGFloat TravelViewController::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) {
    return ProvinceSectionList::kRowHeight;
}

Ref<UIView> TravelViewController::tableView_viewForHeaderInSection(UITableView*, long section) {
    Ref<UIButton> button;
    // Section 5 is drawn without the open/closed arrow. The list hands the button back through the
    // last argument, and the actions are attached here because they belong to this screen.
    auto header = m_list.headerView(section, 5, button);
    if (!header) return nullptr;
    auto self = selfRef<TravelViewController>();
    button->addTarget_action_forControlEvents(self, &TravelViewController::btnAction, UIControlEventTouchUpInside);
    button->addTarget_action_forControlEvents(self, &TravelViewController::changeColor, UIControlEventTouchDown);
    // Dragging off the button undoes the pressed colour; a completed tap goes to btnAction, which
    // reloads the table.
    button->addTarget_action_forControlEvents(self, &TravelViewController::resetColor, UIControlEventTouchDragOutside);
    return header;
}

Ref<UITableViewCell> TravelViewController::tableView_cellForRowAtIndexPath(UITableView* table,
                                                                           const NSIndexPath& indexPath) {
    std::size_t row = std::size_t(indexPath.row());
    // A row past the end of the copy gives an empty cell instead of reading outside the vector.
    return ProvinceSectionList::cell(table, indexPath, row < m_cityData.size() ? m_cityData[row] : std::string());
}

void TravelViewController::changeColor(UIButton* button) { ProvinceSectionList::changeColor(button); }

void TravelViewController::resetColor(UIButton* button) { ProvinceSectionList::resetColor(button); }

void TravelViewController::btnAction(UIButton* button) {
    if (!button) return;
    // Only the keyboard goes away here; the rows change in the toggle that follows.
    searchDone();
    m_list.toggleSection(button->tag());
    takeRows();
    if (!m_tableView) return;
    // Scrolls 33 points per section towards the tapped header. For section 3 the offset is 99,
    // while three closed 40-point headers above it end at 120, so the header sits about 21 points
    // below the top.
    m_tableView->setContentOffset_animated(CGPointMake(0, 33.0 * double(button->tag())), false);
    m_tableView->reloadData();
}

void TravelViewController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    // The row stays highlighted for 0.2 seconds before it fades.
    performAfterDelay(selfRef(), 0.2, [this] { deselect(); });
    searchDone();
    if (indexPath.row() < 0 || std::size_t(indexPath.row()) >= m_cityData.size()) return;
    const std::string& text = m_cityData[std::size_t(indexPath.row())];
    // Keeps the text before the first '-': "A-B" gives "A". Without a '-', find returns npos and
    // substr keeps the whole text.
    openSpot(text.substr(0, text.find('-')));
}

void TravelViewController::openSpot(const std::string& name) {
    auto* nav = navigationController();
    if (!nav) return;
    auto spot = make<moreTravelController>("moreTravelController");
    // The name is set before the push, so it is in place if pushing makes the new screen load its
    // view.
    spot->setTravelCity(name);
    nav->pushViewController_animated(spot, animatedPush());
    spot->setIsFromCollect(false);
}

void TravelViewController::deselect() {
    if (!m_tableView) return;
    // The selection is looked up when the delay ends; if a reload has cleared it meanwhile,
    // nothing is done.
    if (auto p = m_tableView->indexPathForSelectedRow()) m_tableView->deselectRowAtIndexPath_animated(*p, true);
}

// ---- search

void TravelViewController::searchBar_textDidChange(UISearchBar*, const std::string& searchText) {
    // Runs on each change of the text, including when it is cleared, which brings the sections
    // back.
    m_list.search(searchText);
    takeRows();
    if (m_tableView) m_tableView->reloadData();
}

void TravelViewController::searchBarSearchButtonClicked(UISearchBar*) { searchDone(); }

// Ends typing, not the search: the text and the matching rows stay on screen.
void TravelViewController::searchDone() {
    if (m_searchBar) m_searchBar->resignFirstResponder();
}

// ---- keyboard

void TravelViewController::keyboardWillShow(const NSNotification& note) {
    // Also serves the frame-change notification, so it may run several times while one keyboard is
    // up. The fit depends on the height passed, not on an earlier fit.
    changeShareContentHeight_withDuration(ProvinceSectionList::keyboardHeight(note),
                                          ProvinceSectionList::keyboardDuration(note));
}

void TravelViewController::keyboardWillHide(const NSNotification& note) {
    // Height 0 gives the table its full frame back, in step with the keyboard's own animation.
    changeShareContentHeight_withDuration(0, ProvinceSectionList::keyboardDuration(note));
}

void TravelViewController::changeShareContentHeight_withDuration(CGFloat height, double duration) {
    ProvinceSectionList::fitTable(m_tableView, height, duration);
}

// ---- leaving

void TravelViewController::rightBtn() {
    searchDone();
    auto* nav = navigationController();
    if (!nav) return;
    nav->pushViewController_animated(make<collectTravelController>("collectTravelController"), animatedPush());
}

void TravelViewController::backAction() {
    // Popping may release the last other reference to this screen, so it is held until the method
    // returns.
    auto keep = selfRef<TravelViewController>();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(false);
    // The menu the screen hid when it loaded comes back with the screen gone.
    if (auto home = gMainViewController.lock()) home->addMenuVC();
}
