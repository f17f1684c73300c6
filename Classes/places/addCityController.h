#pragma once
// The city picker: the packaged provinces as collapsible sections with their cities as rows,
// a search over all cities by name, full pinyin or initials (case-insensitive), and the
// location section (section 0) that locates the device and names the nearest city through
// reverse geocoding. The choice goes to the delegate as a CityRecord and the picker pops.
#include "CLLocationManager.h"
#include "CityRecord.h"
#include "MKReverseGeocoder.h"
#include "UIAlertView.h"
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
                          public UISearchBarDelegate,
                          public UIAlertViewDelegate,
                          public CLLocationManagerDelegate,
                          public MKReverseGeocoderDelegate {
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

    // Location and reverse geocoding (the manager's and geocoder's callbacks).
    void locationManager_didUpdateToLocation_fromLocation(CLLocationManager* manager, const Ref<CLLocation>& newLocation,
                                                          const Ref<CLLocation>& oldLocation) override;
    void locationManager_didFailWithError(CLLocationManager* manager, const NSError& error) override;
    void reverseGeocoder_didFindPlacemark(MKReverseGeocoder* geocoder, const Ref<MKPlacemark>& placemark) override;
    void reverseGeocoder_didFailWithError(MKReverseGeocoder* geocoder, const NSError& error) override;
    void alertView_clickedButtonAtIndex(UIAlertView* alert, long buttonIndex) override;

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
    const std::vector<std::string>& provinceData() const { return m_provinceData; }
    const std::vector<CityRecord>& cityData() const { return m_cityData; }
    long openSection() const { return sec; }
    bool isShowing() const { return isShow; }
    bool isSearching() const { return isSearch; }
    const Ref<CLLocationManager>& locationManager() const { return m_locationManager; }

    std::string description() const override { return "<addCityController>"; }

private:
    CityRecord recordOfCityRow(const Ref<TreeNode>& row) const;
    void startAttempt(bool automatic);
    void popSelf(bool animated);

    Weak<addCityControllerDelegate> m_delegate;
    Ref<UITableView> m_tableView;
    Ref<UISearchBar> m_searchBar;
    Weak<TreeNode> m_province;
    Weak<TreeNode> m_allCity;
    std::vector<std::string> m_provinceData;
    std::vector<CityRecord> m_cityData;
    long m_provinceId = -1;
    long sec = -1;
    bool isShow = false;
    bool isSearch = false;
    bool hasLocated = true;
    Ref<CLLocationManager> m_locationManager;
    Ref<MKReverseGeocoder> m_geocoder;
    Weak<UIImageView> m_cmBg;
};
