#pragma once
// What the three province-section pickers (saved city, family city or spot, travel spot) do
// alike: the table of collapsible province sections over one packaged list, the search bar
// over all its rows, the table fitted above the keyboard, the header's pressed colour and the
// selection that goes a moment after a tap. A picker says what its rows are (`takeRows`),
// what a row shows and what a header or a row tap does.
#include "ProvinceSectionList.h"
#include "UIButton.h"
#include "UISearchBar.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <string>
#include <vector>

class TreeNode;
struct NSNotification;

class ProvincePickerScreen : public UIViewController,
                             public UITableViewDataSource,
                             public UITableViewDelegate,
                             public UISearchBarDelegate {
public:
    ProvincePickerScreen(const std::string& nibName, ProvinceSectionList::Layout layout, long arrowlessSection);
    ~ProvincePickerScreen() override;

    // Both roots are needed; the trees are not owned (they live for the whole process).
    void setDataSource_withCitys(const Ref<TreeNode>& provinces, const Ref<TreeNode>& rows);
    void loadProvinceList();
    void loadCityList();

    // Table.
    long numberOfSectionsInTableView(UITableView*) override;
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForHeaderInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    Ref<UIView> tableView_viewForHeaderInSection(UITableView*, long section) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    // Search bar.
    void searchBar_textDidChange(UISearchBar*, const std::string& searchText) override;
    void searchBarSearchButtonClicked(UISearchBar* bar) override;
    void searchDone();

    // Keyboard.
    void keyboardWillShow(const NSNotification& note);
    void keyboardWillHide(const NSNotification& note);
    void changeShareContentHeight_withDuration(CGFloat height, double duration);

    // A section header's button: pressed colour, back, and the tap.
    void changeColor(UIButton* button);
    void resetColor(UIButton* button);
    virtual void btnAction(UIButton* button) = 0;
    void deselect();

    // Read access for tests.
    const Ref<UITableView>& tableView() const { return m_tableView; }
    const Ref<UISearchBar>& searchBar() const { return m_searchBar; }
    const std::vector<std::string>& provinceData() const { return m_list.provinceData(); }
    long openSection() const { return m_list.sec; }
    bool isShowing() const { return m_list.isShow; }
    bool isSearching() const { return m_list.isSearch; }
    long provinceId() const { return m_list.m_provinceId; }

protected:
    // The picker's rows out of the list's matching rows.
    virtual void takeRows() = 0;
    // The text of row `row` of the table.
    virtual std::string rowText(std::size_t row) const = 0;

    // The steps of viewDidLoad the pickers share: the list's state reset, a clear button of
    // that height under everything that ends editing, the search bar and the table, the
    // keyboard observers, and the sections loaded when there are none yet.
    void resetListState();
    void layBackdrop(CGFloat height);
    void layListViews();
    void observeKeyboard();
    void loadListsOnce();
    // Deselects the tapped row a moment later and ends editing.
    void settleRowTap();
    void popSelf(bool animated);

    Ref<UITableView> m_tableView;
    Ref<UISearchBar> m_searchBar;
    ProvinceSectionList m_list;

private:
    long m_arrowlessSection;
};
