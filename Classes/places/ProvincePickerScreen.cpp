/*
 * Drives a table of collapsible province sections with a search bar, leaving the row contents to
 * the subclass. m_list holds the trees, the open section and the matching rows; takeRows() turns
 * those rows into the subclass's own, and rowText() reads them back for the cells. Row counts come
 * from m_list but texts from the subclass, so each change of the matching rows is followed by
 * takeRows() and only then by a table reload. Loading goes through startLoading(), which resets
 * the state, and then finishLoading(), which builds the views, fills the lists and observes the
 * keyboard.
 */
#include "ProvincePickerScreen.h"

#include "NSNotificationCenter.h"
#include "NSTimer.h"
#include "UIFont.h"
#include "UIKeyboard.h"
#include "UINavigationController.h"
#include "UIScreen.h"

#include <algorithm>

ProvincePickerScreen::ProvincePickerScreen(const std::string& nibName, ProvinceSectionList::Layout layout,
                                           long arrowlessSection)
    : UIViewController(nibName), m_list(layout), m_arrowlessSection(arrowlessSection) {}

// The raw pointer is used because a strong reference to this object can no longer be made here.
ProvincePickerScreen::~ProvincePickerScreen() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// When either tree is missing, nothing changes and the old lists stay. It may be called before the
// views exist; the reload is then skipped.
void ProvincePickerScreen::setDataSource_withCitys(const Ref<TreeNode>& provinces, const Ref<TreeNode>& rows) {
    if (!m_list.setTrees(provinces, rows)) return;
    takeRows();
    if (m_tableView) m_tableView->reloadData();
}

void ProvincePickerScreen::loadProvinceList() { m_list.loadProvinceList(); }

// Reaches the pure virtual takeRows(), so it must not be called while a constructor of this class
// is running.
void ProvincePickerScreen::loadCityList() {
    m_list.loadCityList();
    takeRows();
}

// ---- the shared steps of loading

void ProvincePickerScreen::resetListState() {
    // With a negative province id loadCityList() finds no rows, and with sec at -1 the first
    // header tap counts as a new section and opens it.
    m_list.m_provinceId = -1;
    m_list.sec = -1;
    m_list.isShow = false;
    m_list.isSearch = false;
}

void ProvincePickerScreen::startLoading(const Ref<UIColor>& background, CGFloat backdropHeight) {
    view()->setBackgroundColor(background);
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setTintColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);
    // The reset has to precede finishLoading(), because the city rows loaded there are filtered by
    // m_provinceId.
    resetListState();
    layBackdrop(backdropHeight);
}

void ProvincePickerScreen::finishLoading() {
    // The table is created before the lists are loaded so that the reload in loadListsOnce()
    // reaches it.
    layListViews();
    loadListsOnce();
    observeKeyboard();
}

Ref<UIButton> ProvincePickerScreen::layTitleButton(CGRect viewFrame, CGRect buttonFrame, const std::string& title) {
    auto titleView = UIView::view(viewFrame);
    titleView->setBackgroundColor(UIColor::clearColor());
    titleView->setOpaque(false);
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(buttonFrame);
    button->setBackgroundColor(UIColor::clearColor());
    button->setTitle_forState(title, UIControlStateNormal);
    button->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica-Bold", 20));
    // Touch down is used here, so editing ends as soon as the finger lands, without waiting for
    // its release.
    button->addTarget_action_forControlEvents(selfRef<ProvincePickerScreen>(), &ProvincePickerScreen::searchDone,
                                              UIControlEventTouchDown);
    titleView->addSubview(button);
    navigationItem()->setTitleView(titleView);
    return button;
}

void ProvincePickerScreen::layBackdrop(CGFloat height) {
    auto backdrop = UIButton::buttonWithType(UIButtonTypeCustom);
    backdrop->setFrame(CGRectMake(0, 0, 320, height));
    backdrop->setBackgroundColor(UIColor::clearColor());
    backdrop->addTarget_action_forControlEvents(selfRef<ProvincePickerScreen>(), &ProvincePickerScreen::searchDone,
                                                UIControlEventTouchDown);
    // At index 0 the button lies beneath all other subviews and gets just the touches that none of
    // them takes.
    view()->insertSubview_atIndex(backdrop, 0);
}

void ProvincePickerScreen::layListViews() {
    auto self = selfRef<ProvincePickerScreen>();
    m_searchBar = ProvinceSectionList::makeSearchBar(self);
    view()->addSubview(m_searchBar);
    m_tableView = ProvinceSectionList::makeTable(self, self);
    view()->addSubview(m_tableView);
}

void ProvincePickerScreen::observeKeyboard() {
    auto self = selfRef<ProvincePickerScreen>();
    auto center = NSNotificationCenter::defaultCenter();
    // The blocks capture the screen weakly. A strong capture would keep it alive for as long as
    // the centre holds them, and the destructor that unregisters it would not run.
    Weak<ProvincePickerScreen> weak = self;
    auto onShow = [weak](const NSNotification& n) {
        if (auto s = weak.lock()) s->keyboardWillShow(n);
    };
    center->addObserver(self, UIKeyboardWillShowNotification, onShow);
    center->addObserver(self, UIKeyboardWillHideNotification, [weak](const NSNotification& n) {
        if (auto s = weak.lock()) s->keyboardWillHide(n);
    });
    // This notification exists from iOS 5 on. It can share the show handler, which reads nothing
    // but the end frame and the duration.
    if (UIDevice::currentDevice()->systemVersionNumber() >= 5)
        center->addObserver(self, UIKeyboardWillChangeFrameNotification, onShow);
}

void ProvincePickerScreen::loadListsOnce() {
    // Province names already present mean the lists were filled earlier, for instance by
    // setDataSource_withCitys(), and they are kept.
    if (!m_list.provinceData().empty()) return;
    loadProvinceList();
    loadCityList();
    m_list.isSearch = false;
    if (m_tableView) m_tableView->reloadData();
}

// ---- table

long ProvincePickerScreen::numberOfSectionsInTableView(UITableView*) { return m_list.numberOfSections(); }

long ProvincePickerScreen::tableView_numberOfRowsInSection(UITableView*, long section) {
    return m_list.numberOfRows(section);
}

CGFloat ProvincePickerScreen::tableView_heightForHeaderInSection(UITableView*, long) { return m_list.headerHeight(); }

CGFloat ProvincePickerScreen::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) {
    return ProvinceSectionList::kRowHeight;
}

Ref<UIView> ProvincePickerScreen::tableView_viewForHeaderInSection(UITableView*, long section) {
    Ref<UIButton> button;
    auto header = m_list.headerView(section, m_arrowlessSection, button);
    // There is no header for a section without a province name, as during a search, when the names
    // are cleared; the button is null then too.
    if (!header) return nullptr;
    auto self = selfRef<ProvincePickerScreen>();
    button->addTarget_action_forControlEvents(self, &ProvincePickerScreen::btnAction, UIControlEventTouchUpInside);
    button->addTarget_action_forControlEvents(self, &ProvincePickerScreen::changeColor, UIControlEventTouchDown);
    // Dragging off the button takes the pressed colour back. After a completed tap only btnAction
    // runs, so it has to see to the colour itself, for example through toggleSectionSoon().
    button->addTarget_action_forControlEvents(self, &ProvincePickerScreen::resetColor, UIControlEventTouchDragOutside);
    return header;
}

Ref<UITableViewCell> ProvincePickerScreen::tableView_cellForRowAtIndexPath(UITableView* table,
                                                                           const NSIndexPath& indexPath) {
    // A negative row is caught before the cast, which would turn it into a huge index for
    // rowText().
    return ProvinceSectionList::cell(table, indexPath, indexPath.row() < 0 ? std::string() : rowText(std::size_t(indexPath.row())));
}

void ProvincePickerScreen::changeColor(UIButton* button) { ProvinceSectionList::changeColor(button); }

void ProvincePickerScreen::resetColor(UIButton* button) { ProvinceSectionList::resetColor(button); }

void ProvincePickerScreen::deselect() {
    if (!m_tableView) return;
    if (auto p = m_tableView->indexPathForSelectedRow()) m_tableView->deselectRowAtIndexPath_animated(*p, true);
}

// Editing ends at once, while the row stays highlighted for 0.2 s so that the tap can be seen.
void ProvincePickerScreen::settleRowTap() {
    Weak<ProvincePickerScreen> weak = selfRef<ProvincePickerScreen>();
    performAfterDelay(selfRef(), 0.2, [weak] {
        if (auto s = weak.lock()) s->deselect();
    });
    searchDone();
}

// The button must not be null. It is held weakly during the delay, because a table reload may
// discard the header it belongs to.
void ProvincePickerScreen::resetColorAfter(UIButton* button, double delay) {
    Weak<UIButton> weakButton = button->selfRef<UIButton>();
    performAfterDelay(selfRef(), delay, [weakButton, this] {
        if (auto b = weakButton.lock()) resetColor(b.get());
    });
}

void ProvincePickerScreen::toggleSectionSoon(UIButton* button, double colorDelay) {
    resetColorAfter(button, colorDelay);
    searchDone();
    m_list.toggleSection(button->tag());
    // Follows the toggle directly, so the subclass's rows agree with m_list's row count before the
    // table is reloaded.
    takeRows();
    Weak<UIButton> weakButton = button->selfRef<UIButton>();
    performAfterDelay(selfRef(), 0.2, [weakButton, this] {
        auto b = weakButton.lock();
        // If the header button has gone in the meantime, null is passed and reloadData() falls
        // back to the open section.
        reloadData(b.get());
    });
}

void ProvincePickerScreen::reloadData(UIButton* button) {
    if (!m_tableView) return;
    long s = button ? button->tag() : std::max<long>(m_list.sec, 0);
    // The offset grows by 33 points per section: the button of section 4 scrolls to 132. Without a
    // button and with no section opened yet, sec is -1 and max() makes the offset 0.
    m_tableView->setContentOffset_animated(CGPointMake(0, 33.0 * double(s)), false);
    m_tableView->reloadData();
}

void ProvincePickerScreen::popSelf(bool animated) {
    // The navigation controller may hold the last reference to this screen, so one is kept until
    // the pop has returned.
    auto keep = selfRef<ProvincePickerScreen>();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(animated);
}

// ---- search

void ProvincePickerScreen::searchBar_textDidChange(UISearchBar*, const std::string& searchText) {
    // The search text is the user's own input and is not written to the log.
    m_list.search(searchText);
    // Needed for an emptied search text as well, since search() then puts the rows of the current
    // province back.
    takeRows();
    if (m_tableView) m_tableView->reloadData();
}

void ProvincePickerScreen::searchBarSearchButtonClicked(UISearchBar* bar) {
    if (bar) bar->resignFirstResponder();
}

void ProvincePickerScreen::searchDone() {
    if (m_searchBar) m_searchBar->resignFirstResponder();
}

// ---- keyboard

void ProvincePickerScreen::keyboardWillShow(const NSNotification& note) {
    changeShareContentHeight_withDuration(ProvinceSectionList::keyboardHeight(note),
                                          ProvinceSectionList::keyboardDuration(note));
}

void ProvincePickerScreen::keyboardWillHide(const NSNotification& note) {
    // Height 0 gives the table its full frame again, animated over the keyboard's own duration.
    changeShareContentHeight_withDuration(0, ProvinceSectionList::keyboardDuration(note));
}

void ProvincePickerScreen::changeShareContentHeight_withDuration(CGFloat height, double duration) {
    ProvinceSectionList::fitTable(m_tableView, height, duration);
}
