/*
 * Runs a search over another controller's view: it listens to the search bar as its delegate and
 * lays a results table below the bar. Editing or a change of text makes it active, and the cancel
 * button ends it. placeResults decides whether the table is on screen, and reloadResults refreshes
 * its rows and the label for an empty result.
 */
#include "UISearchDisplayController.h"

#include "UIColor.h"
#include "UIFont.h"

UISearchDisplayController::UISearchDisplayController(const Ref<UISearchBar>& searchBar,
                                                     const Ref<UIViewController>& contentsController)
    : m_bar(searchBar), m_contents(contentsController) {}

Ref<UISearchDisplayController> UISearchDisplayController::withSearchBar_contentsController(const Ref<UISearchBar>& bar,
                                                                                         const Ref<UIViewController>& contents) {
    auto c = make<UISearchDisplayController>(bar, contents);
    // Done here and not in the constructor, which has no counted reference to itself to give. The
    // bar holds its delegate weakly, so the caller must keep the returned controller.
    if (bar) bar->setDelegate(c);
    return c;
}

Ref<UITableView> UISearchDisplayController::searchResultsTableView() {
    if (!m_results) {
        // A starting frame only; placeResults fits the table under the bar each time it shows it.
        m_results = make<UITableView>(CGRectMake(0, 44, 320, 416), UITableViewStylePlain);
        // Hands over a source and delegate that were set before the table existed.
        m_results->setDataSource(m_dataSource.lock());
        m_results->setDelegate(m_tableDelegate.lock());
        m_noResults = make<UILabel>(CGRectMake(0, 40, 320, 30));
        m_noResults->setText(kNoResultsText);
        m_noResults->setTextAlignment(NSTextAlignmentCenter);
        m_noResults->setFont(UIFont::boldSystemFontOfSize(18));
        m_noResults->setTextColor(UIColor::colorWithWhite_alpha(0.5, 1));
        m_noResults->setBackgroundColor(UIColor::clearColor());
        m_noResults->setHidden(true);
        m_results->addSubview(m_noResults);
        auto keep = selfRef<UISearchDisplayController>();
        // Sent after m_results is set, so a delegate that asks for the table during this call gets
        // it and doesn't start a second load.
        if (auto d = delegate()) d->searchDisplayController_didLoadSearchResultsTableView(this, m_results.get());
    }
    return m_results;
}

void UISearchDisplayController::setSearchResultsDataSource(const Ref<UITableViewDataSource>& d) {
    m_dataSource = d;
    if (m_results) m_results->setDataSource(d);
}

void UISearchDisplayController::setSearchResultsDelegate(const Ref<UITableViewDelegate>& d) {
    m_tableDelegate = d;
    if (m_results) m_results->setDelegate(d);
}

bool UISearchDisplayController::isShowingResults() const { return m_results && m_results->superview() != nullptr; }

void UISearchDisplayController::placeResults() {
    auto contents = searchContentsController();
    // Empty text takes the table away even during a search, so the contents stay visible until
    // something is typed. The table itself is kept for the next time.
    const bool show = m_active && m_bar && !m_bar->text().empty() && contents;
    if (!show) {
        if (m_results) m_results->removeFromSuperview();
        return;
    }
    auto table = searchResultsTableView();
    auto root = contents->view();
    // The bar may sit inside another view, so its lower edge is converted to the root's
    // coordinates. A bar at y 20 and 44 high in a root 480 high puts the table at 64 with a height
    // of 416.
    const CGRect barFrame = m_bar->convertRect_toView(m_bar->bounds(), root.get());
    const CGFloat top = barFrame.origin.y + barFrame.size.height;
    table->setFrame(CGRectMake(0, top, root->bounds().size.width, std::max<CGFloat>(0, root->bounds().size.height - top)));
    if (table->superview() != root) root->addSubview(table);
    else root->bringSubviewToFront(table);
}

void UISearchDisplayController::reloadResults() {
    auto table = searchResultsTableView();
    table->reloadData();
    long rows = 0;
    // Rows are added up over the sections, so one filled section is enough to hide the label.
    for (long s = 0; s < table->numberOfSections(); ++s) rows += table->numberOfRowsInSection(s);
    m_noResults->setHidden(rows > 0);
}

void UISearchDisplayController::setActive_animated(bool active, bool) {
    // Editing that begins again during a search ends here, without a second round of delegate
    // messages.
    if (active == m_active) return;
    auto keep = selfRef<UISearchDisplayController>();
    auto d = delegate();
    if (active) {
        if (d) d->searchDisplayControllerWillBeginSearch(this);
        m_active = true;
        if (m_bar) m_bar->setShowsCancelButton(true);
        // Places the cancel button now, before the delegate hears that the search has begun.
        if (m_bar) m_bar->layoutIfNeeded();
        // With empty text placeResults wouldn't make the table, so this loads it and lets the
        // delegate set it up in time.
        searchResultsTableView();
        placeResults();
        if (d) d->searchDisplayControllerDidBeginSearch(this);
    } else {
        if (d) d->searchDisplayControllerWillEndSearch(this);
        m_active = false;
        if (m_bar) {
            m_bar->setShowsCancelButton(false);
            m_bar->setText("");
            m_bar->resignFirstResponder();
        }
        placeResults();
        if (d) d->searchDisplayControllerDidEndSearch(this);
    }
}

void UISearchDisplayController::searchBarTextDidBeginEditing(UISearchBar*) { setActive(true); }

void UISearchDisplayController::searchBar_textDidChange(UISearchBar*, const std::string& searchText) {
    auto keep = selfRef<UISearchDisplayController>();
    if (!m_active) setActive(true);
    placeResults();
    auto d = delegate();
    // Returning false leaves the reload to the delegate, for instance while results are still
    // being fetched; the table is already placed by then.
    if (!d || d->searchDisplayController_shouldReloadTableForSearchString(this, searchText)) reloadResults();
}

void UISearchDisplayController::searchBarSearchButtonClicked(UISearchBar*) {
    // Ends the typing but not the search, so the results stay on screen.
    if (m_bar) m_bar->resignFirstResponder();
}

void UISearchDisplayController::searchBarCancelButtonClicked(UISearchBar*) { setActive(false); }
