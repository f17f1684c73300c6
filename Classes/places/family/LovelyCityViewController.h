#pragma once
// The family-city list "亲情城市": up to ten further cities (user default "lovelyCity") with
// today's weather in a table; cities are added through the city picker, deleted and moved in
// the table's edit mode, and a tap opens the paged weather of all of them at that city.
#include "UISearchBar.h"
#include "UITableView.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"
#include "addLovelyCityController.h"
#include "mainVCmainVModel.h"

#include <map>
#include <string>
#include <vector>

// City name as the service names it in its reply -> that city's weather.
using CityWeatherTable = std::map<std::string, Ref<mainVCmainVModel>>;

class LovelyCityViewController : public UIViewController,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate,
                                 public UISearchBarDelegate,
                                 public ZYNetworkHelperDelegate,
                                 public addLovelyCityControllerDelegate {
public:
    static constexpr std::size_t kMaxCities = 10;
    static constexpr int kFlagAll = 222;
    static constexpr int kFlagOne = 333;

    explicit LovelyCityViewController(const std::string& nibName = "LovelyCityViewController");
    ~LovelyCityViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void addlovelicity();
    bool searchBarShouldBeginEditing(UISearchBar*) override;
    void getSstqs();
    void getSstq();
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void didSelectedCity(const std::string& name) override;
    void edit();
    void backClick();

    // Table.
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    bool tableView_canEditRowAtIndexPath(UITableView*, const NSIndexPath&) override { return true; }
    bool tableView_canMoveRowAtIndexPath(UITableView*, const NSIndexPath&) override { return true; }
    UITableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    std::string tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(UITableView*, const NSIndexPath&) override {
        return "删除";
    }
    void tableView_commitEditingStyle_forRowAtIndexPath(UITableView*, UITableViewCellEditingStyle style,
                                                        const NSIndexPath& indexPath) override;
    void tableView_moveRowAtIndexPath_toIndexPath(UITableView*, const NSIndexPath& from, const NSIndexPath& to) override;

    // Read access for tests.
    const Ref<UITableView>& tableView() const { return m_tableView; }
    const Ref<UIButton>& editButton() const { return m_editBtn; }
    const std::vector<std::string>& favCity() const { return fav_city; }
    const Ref<CityWeatherTable>& cityTq() const { return city_tq; }
    bool batchRunning() const { return m_batchSize > 0; }

    std::string description() const override { return "<LovelyCityViewController>"; }

private:
    Json envelope(const std::string& city) const;
    void send(const std::string& city, int flag);
    void save() const;
    void batchAnswered();
    void endBatch();

    Ref<UITableView> m_tableView;
    Weak<UIImageView> m_gdBg;
    std::vector<std::string> fav_city;
    Ref<CityWeatherTable> city_tq = std::make_shared<CityWeatherTable>();
    Ref<UIButton> m_editBtn;
    Ref<UISearchBar> m_searchBar;
    std::size_t m_batchSize = 0;    // requests of the running batch
    std::size_t m_batchAnswers = 0; // of them answered so far
};
