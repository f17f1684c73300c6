#pragma once
// The city and spot picker: one name out of a packaged list, a city of the city list for the
// family cities or a scenic spot of the landscape list for the travel favourites, shown as
// collapsible province sections with a search over all rows. The name (field 2 of the row)
// goes to the delegate, then the picker pops itself.
#include "ProvinceSectionList.h"
#include "UIImageView.h"
#include "UISearchBar.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <optional>
#include <string>
#include <vector>

class TreeNode;
class PickerLocation;
struct NSNotification;

class addLovelyCityControllerDelegate {
public:
    virtual ~addLovelyCityControllerDelegate() = default;
    virtual void didSelectedCity(const std::string& name) = 0;
};

class addLovelyCityController : public UIViewController,
                                public UITableViewDataSource,
                                public UITableViewDelegate,
                                public UISearchBarDelegate {
public:
    explicit addLovelyCityController(const std::string& nibName = "addLovelyCityController");
    ~addLovelyCityController() override;

    void setDataSource_withCitys(const Ref<TreeNode>& provinces, const Ref<TreeNode>& cities);
    Ref<addLovelyCityControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<addLovelyCityControllerDelegate>& d) { m_delegate = d; }
    bool isFromTravel() const { return m_isFromTravel; }
    void setIsFromTravel(bool v);
    bool showReturn() const { return m_showReturn; }
    void setShowReturn(bool v) { m_showReturn = v; }
    const std::optional<std::string>& m_str() const { return m_title; }
    void setM_str(const std::string& title) { m_title = title; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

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
    void btnAction(UIButton* button);
    void changeColor(UIButton* button);
    void resetColor(UIButton* button);
    void reloadData(UIButton* button);
    void deselect();
    void searchDone();
    void leftBtn();
    // Locates the device and names the nearest city as the first section's title. Nothing
    // in the client starts it.
    void startLocation();

    // Read access for tests.
    const Ref<UITableView>& tableView() const { return m_tableView; }
    const Ref<UISearchBar>& searchBar() const { return m_searchBar; }
    const std::vector<std::string>& provinceData() const { return m_list.provinceData(); }
    const std::vector<std::string>& cityData() const { return m_cityData; }
    const std::vector<std::string>& pCityData() const { return m_pCityData; }
    long openSection() const { return m_list.sec; }
    bool isShowing() const { return m_list.isShow; }
    bool isSearching() const { return m_list.isSearch; }
    long provinceId() const { return m_list.m_provinceId; }
    std::string titleText() const;

    std::string description() const override { return "<addLovelyCityController>"; }

private:
    void takeRows();
    void popSelf(bool animated);

    Weak<addLovelyCityControllerDelegate> m_delegate;
    bool m_isFromTravel = false;
    bool m_showReturn = false;
    std::optional<std::string> m_title;
    ProvinceSectionList m_list{ProvinceSectionList::Layout::Cities};
    std::vector<std::string> m_cityData;
    std::vector<std::string> m_pCityData;
    Ref<UITableView> m_tableView;
    Ref<UISearchBar> m_searchBar;
    Ref<UIButton> m_titleButton;
    Weak<UIImageView> m_gdBg;
    Ref<PickerLocation> m_location;
};
