#pragma once
// The city and spot picker: one name out of a packaged list, a city of the city list for the
// family cities or a scenic spot of the landscape list for the travel favourites, shown as
// collapsible province sections with a search over all rows. The name (field 2 of the row)
// goes to the delegate, then the picker pops itself.
#include "ProvincePickerScreen.h"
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

class addLovelyCityController : public ProvincePickerScreen {
public:
    explicit addLovelyCityController(const std::string& nibName = "addLovelyCityController");
    ~addLovelyCityController() override;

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

    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    // Its own steps.
    void btnAction(UIButton* button) override;
    void leftBtn();
    // Locates the device and names the nearest city as the first section's title. Nothing
    // in the client starts it.
    void startLocation();

    // Read access for tests.
    const std::vector<std::string>& cityData() const { return m_cityData; }
    const std::vector<std::string>& pCityData() const { return m_pCityData; }
    std::string titleText() const;

    std::string description() const override { return "<addLovelyCityController>"; }

private:
    void takeRows() override;
    std::string rowText(std::size_t row) const override;

    Weak<addLovelyCityControllerDelegate> m_delegate;
    bool m_isFromTravel = false;
    bool m_showReturn = false;
    std::optional<std::string> m_title;
    std::vector<std::string> m_cityData;
    std::vector<std::string> m_pCityData;
    Ref<UIButton> m_titleButton;
    Weak<UIImageView> m_gdBg;
    Ref<PickerLocation> m_location;
};
