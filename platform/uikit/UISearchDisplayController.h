#pragma once
// A search over a screen's list: it takes over its search bar's delegate, becomes active when
// the bar starts editing, shows its own results table under the bar while there is search
// text, asks its delegate whether to reload the results on every change, and ends the search
// on the bar's cancel button. With no rows the results table shows its no-results caption, a
// label among the table's direct subviews (made once; screens may replace its text).
#include "UISearchBar.h"
#include "UITableView.h"
#include "UIViewController.h"

class UISearchDisplayController;

class UISearchDisplayDelegate {
public:
    virtual ~UISearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(UISearchDisplayController*) {}
    virtual void searchDisplayControllerDidBeginSearch(UISearchDisplayController*) {}
    virtual void searchDisplayControllerWillEndSearch(UISearchDisplayController*) {}
    virtual void searchDisplayControllerDidEndSearch(UISearchDisplayController*) {}
    virtual void searchDisplayController_didLoadSearchResultsTableView(UISearchDisplayController*, UITableView*) {}
    // True: the results table reloads after the search text changed.
    virtual bool searchDisplayController_shouldReloadTableForSearchString(UISearchDisplayController*,
                                                                          const std::string& searchString) {
        return true;
    }
};

class UISearchDisplayController : public NSObject, public UISearchBarDelegate {
public:
    static constexpr const char* kNoResultsText = "No Results";

    UISearchDisplayController(const Ref<UISearchBar>& searchBar, const Ref<UIViewController>& contentsController);
    // Makes the controller the bar's delegate (needs the controller to be owned).
    static Ref<UISearchDisplayController> withSearchBar_contentsController(const Ref<UISearchBar>& bar,
                                                                          const Ref<UIViewController>& contents);

    const Ref<UISearchBar>& searchBar() const { return m_bar; }
    Ref<UIViewController> searchContentsController() const { return m_contents.lock(); }
    // Made on first use.
    Ref<UITableView> searchResultsTableView();

    Ref<UISearchDisplayDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<UISearchDisplayDelegate>& d) { m_delegate = d; }
    void setSearchResultsDataSource(const Ref<UITableViewDataSource>& d);
    void setSearchResultsDelegate(const Ref<UITableViewDelegate>& d);

    bool isActive() const { return m_active; }
    void setActive_animated(bool active, bool animated);
    void setActive(bool active) { setActive_animated(active, false); }
    // Whether the results table is on screen (active with search text).
    bool isShowingResults() const;
    // The no-results caption (made with the results table).
    const Ref<UILabel>& noResultsLabel() const { return m_noResults; }
    // Reloads the results and shows or hides the caption.
    void reloadResults();

    bool searchBarShouldBeginEditing(UISearchBar*) override { return true; }
    void searchBarTextDidBeginEditing(UISearchBar*) override;
    void searchBar_textDidChange(UISearchBar*, const std::string& searchText) override;
    void searchBarSearchButtonClicked(UISearchBar*) override;
    void searchBarCancelButtonClicked(UISearchBar*) override;

    std::string description() const override { return "<UISearchDisplayController>"; }

private:
    void placeResults();
    Ref<UISearchBar> m_bar;
    Weak<UIViewController> m_contents;
    Weak<UISearchDisplayDelegate> m_delegate;
    Weak<UITableViewDataSource> m_dataSource;
    Weak<UITableViewDelegate> m_tableDelegate;
    Ref<UITableView> m_results;
    Ref<UILabel> m_noResults;
    bool m_active = false;
};
