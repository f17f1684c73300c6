/*
 * Declares one controller that is data source and delegate of its table and delegate of its search
 * bar, so the three sets of callbacks share one state. That state is the section list plus a flat
 * copy of its row texts, and the copy has to be renewed whenever the list's rows change.
 */
#pragma once
// The travel-weather screen "旅游气象": the provinces as collapsible sections of their scenic
// spots, a search over all spots, a spot tap that opens its weather, and the favourites
// button. It sits at index 3 of the navigation stack (over the tools page) and sends nothing.
#include "ProvinceSectionList.h"
#include "UIImageView.h"
#include "UISearchBar.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <string>
#include <vector>

struct NSNotification;

// Must be held by a Ref before its view loads, because viewDidLoad passes a reference to itself as
// target, delegate and observer.
class TravelViewController : public UIViewController,
                             public UITableViewDataSource,
                             public UITableViewDelegate,
                             public UISearchBarDelegate {
public:
    explicit TravelViewController(const std::string& nibName = "TravelViewController");
    ~TravelViewController() override;

    void setDataSource_withCitys(const Ref<TreeNode>& provinces, const Ref<TreeNode>& spots);
    void loadProvinceList();
    // Loads the rows and renews m_cityData, but leaves the table reload to the caller.
    void loadCityList();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    long numberOfSectionsInTableView(UITableView*) override;
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForHeaderInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    Ref<UIView> tableView_viewForHeaderInSection(UITableView*, long section) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void searchBar_textDidChange(UISearchBar*, const std::string& searchText) override;
    void searchBarSearchButtonClicked(UISearchBar* bar) override;

    void backAction();
    void rightBtn();
    void btnAction(UIButton* button);
    void changeColor(UIButton* button);
    void resetColor(UIButton* button);
    // Puts the keyboard away without ending the search.
    void searchDone();
    void deselect();
    void keyboardWillShow(const NSNotification& note);
    void keyboardWillHide(const NSNotification& note);
    // Height 0 means no keyboard.
    void changeShareContentHeight_withDuration(CGFloat height, double duration);
    // Opens a spot's weather, not as a favourite.
    void openSpot(const std::string& name);

    // Read access for tests.
    const Ref<UITableView>& tableView() const { return m_tableView; }
    const Ref<UISearchBar>& searchBar() const { return m_searchBar; }
    const std::vector<std::string>& provinceData() const { return m_list.provinceData(); }
    const std::vector<std::string>& cityData() const { return m_cityData; }
    // -1 after the view has loaded, until a section is opened.
    long openSection() const { return m_list.sec; }
    bool isShowing() const { return m_list.isShow; }
    bool isSearching() const { return m_list.isSearch; }
    long provinceId() const { return m_list.m_provinceId; }

    std::string description() const override { return "<TravelViewController>"; }

private:
    // Call after anything that changes the list's rows, before the table reloads.
    void takeRows();

    Ref<UITableView> m_tableView;
    Ref<UISearchBar> m_searchBar;
    // This layout leaves out some province rows, so a section number is not a row number: section
    // 8 is row 9, but section 9 is row 11.
    ProvinceSectionList m_list{ProvinceSectionList::Layout::Spots};
    // Indexed by table row, in the sections as in search results.
    std::vector<std::string> m_cityData;
    // Weak, so this screen does not itself keep the image alive.
    Weak<UIImageView> m_gdBg;
};
