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
    // Scrolls the table to the header button's section (the open one, or the first, without a
    // button) and reloads it.
    void reloadData(UIButton* button);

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

    // The steps of viewDidLoad the pickers share. First: the view's background colour, the bar
    // over the picker shown with a clear tint and no back button, the list's state reset and
    // a clear button of that height under everything that ends editing.
    void startLoading(const Ref<UIColor>& background, CGFloat backdropHeight);
    // Last: the search bar and the table, the sections loaded when there are none yet, and the
    // keyboard observed.
    void finishLoading();
    void resetListState();
    // The title: a clear view of `viewFrame` holding a clear button of `buttonFrame` with the
    // title in white "Helvetica-Bold" 20 that ends editing when touched. Answers the button.
    Ref<UIButton> layTitleButton(CGRect viewFrame, CGRect buttonFrame, const std::string& title);
    void layBackdrop(CGFloat height);
    void layListViews();
    void observeKeyboard();
    void loadListsOnce();
    // Deselects the tapped row a moment later and ends editing.
    void settleRowTap();
    // A header tap: its pressed colour goes after `colorDelay`, editing ends, the section opens
    // or closes with the rows taken at once, and the table follows 0.2 s later.
    void toggleSectionSoon(UIButton* button, double colorDelay);
    // The header's pressed colour taken back after the delay.
    void resetColorAfter(UIButton* button, double delay);
    void popSelf(bool animated);

    Ref<UITableView> m_tableView;
    Ref<UISearchBar> m_searchBar;
    ProvinceSectionList m_list;

private:
    long m_arrowlessSection;
};
