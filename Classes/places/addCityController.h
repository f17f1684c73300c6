#pragma once
// The city picker: the packaged provinces as collapsible sections with their cities as rows,
// a search over all cities by name, full pinyin or initials (case-insensitive), and the
// location section (section 0) that locates the device and names the nearest city through
// reverse geocoding. The choice goes to the delegate as a CityRecord and the picker pops.
#include "CLLocationManager.h"
#include "CityRecord.h"
#include "PickerLocation.h"
#include "ProvinceSectionList.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UISearchBar.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <string>
#include <vector>

class TreeNode;
struct NSNotification;

class addCityControllerDelegate {
public:
    virtual ~addCityControllerDelegate() = default;
    virtual void didSelectedCity(const CityRecord& city) = 0;
};

class addCityController : public UIViewController,
                          public UITableViewDataSource,
                          public UITableViewDelegate,
                          public UISearchBarDelegate {
public:
    explicit addCityController(const std::string& nibName = "addCityController");
    ~addCityController() override;

    // Both roots are needed; the trees are not owned (they live for the whole process).
    void setDataSource_withCitys(const Ref<TreeNode>& provinces, const Ref<TreeNode>& cities);
    Ref<addCityControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<addCityControllerDelegate>& d) { m_delegate = d; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Table.
    long numberOfSectionsInTableView(UITableView*) override;
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForHeaderInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    Ref<UIView> tableView_viewForHeaderInSection(UITableView*, long section) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    // Search bar.
    void searchBar_textDidChange(UISearchBar*, const std::string& searchText) override;
    void searchBarSearchButtonClicked(UISearchBar* bar) override;

    // Keyboard.
    void keyboardWillShow(const NSNotification& note);
    void keyboardWillHide(const NSNotification& note);
    void changeShareContentHeight_withDuration(CGFloat height, double duration);

    // Its own steps.
    void loadProvinceList();
    void loadCityList();
    std::string getProvinceWithID(const std::string& provinceId) const;
    void btnAction(UIButton* button);
    void changeColor(UIButton* button);
    void resetColor(UIButton* button);
    void reloadData(UIButton* button);
    void deselect();
    void searchDone();
    void leftBtn();
    void startLocation();
    void startLocationfirst();

    // Read access for the grid screen and tests.
    const Ref<UITableView>& tableView() const { return m_tableView; }
    const Ref<UISearchBar>& searchBar() const { return m_searchBar; }
    const std::vector<std::string>& provinceData() const { return m_list.provinceData(); }
    const std::vector<CityRecord>& cityData() const { return m_cityData; }
    long openSection() const { return m_list.sec; }
    bool isShowing() const { return m_list.isShow; }
    bool isSearching() const { return m_list.isSearch; }
    Ref<CLLocationManager> locationManager() const { return m_location ? m_location->manager() : nullptr; }

    std::string description() const override { return "<addCityController>"; }

private:
    CityRecord recordOfCityRow(const Ref<TreeNode>& row) const;
    // The records of the list's rows.
    void takeRows();
    void startAttempt(bool automatic);
    void locatedTitle(const std::string& title);
    void popSelf(bool animated);

    Weak<addCityControllerDelegate> m_delegate;
    Ref<UITableView> m_tableView;
    Ref<UISearchBar> m_searchBar;
    ProvinceSectionList m_list{ProvinceSectionList::Layout::AllProvinces};
    std::vector<CityRecord> m_cityData;
    Ref<PickerLocation> m_location;
    Weak<UIImageView> m_cmBg;
};
