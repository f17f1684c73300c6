#pragma once
// The travel-weather screen "旅游气象": the provinces as collapsible sections of their scenic
// spots, a search over all spots, a spot tap that opens its weather, and the favourites
// button. It sits at index 3 of the navigation stack (over the tools page) and sends nothing.
#include "ProvincePickerScreen.h"
#include "UIImageView.h"
#include "UISearchBar.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <string>
#include <vector>

struct NSNotification;

class TravelViewController : public ProvincePickerScreen {
public:
    explicit TravelViewController(const std::string& nibName = "TravelViewController");
    ~TravelViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    void backAction();
    void rightBtn();
    void btnAction(UIButton* button) override;
    // Opens a spot's weather, not as a favourite.
    void openSpot(const std::string& name);

    // Read access for tests.
    const std::vector<std::string>& cityData() const { return m_cityData; }

    std::string description() const override { return "<TravelViewController>"; }

private:
    void takeRows() override;
    std::string rowText(std::size_t row) const override;

    std::vector<std::string> m_cityData;
    Weak<UIImageView> m_gdBg;
};
