#pragma once
// The city picker: the packaged provinces as collapsible sections with their cities as rows,
// a search over all cities by name, full pinyin or initials (case-insensitive), and the
// location section (section 0) that locates the device and names the nearest city through
// reverse geocoding. The choice goes to the delegate as a CityRecord and the picker pops.
#include "CLLocationManager.h"
#include "CityRecord.h"
#include "PickerLocation.h"
#include "ProvincePickerScreen.h"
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

class addCityController : public ProvincePickerScreen {
public:
    explicit addCityController(const std::string& nibName = "addCityController");
    ~addCityController() override;

    Ref<addCityControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<addCityControllerDelegate>& d) { m_delegate = d; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    // Its own steps.
    std::string getProvinceWithID(const std::string& provinceId) const;
    void btnAction(UIButton* button) override;
    void leftBtn();
    void startLocation();
    void startLocationfirst();

    // Read access for the grid screen and tests.
    const std::vector<CityRecord>& cityData() const { return m_cityData; }
    Ref<CLLocationManager> locationManager() const { return m_location ? m_location->manager() : nullptr; }

    std::string description() const override { return "<addCityController>"; }

private:
    CityRecord recordOfCityRow(const Ref<TreeNode>& row) const;
    // The records of the list's rows.
    void takeRows() override;
    std::string rowText(std::size_t row) const override;
    void startAttempt(bool automatic);
    void locatedTitle(const std::string& title);

    Weak<addCityControllerDelegate> m_delegate;
    std::vector<CityRecord> m_cityData;
    Ref<PickerLocation> m_location;
    Weak<UIImageView> m_cmBg;
};
