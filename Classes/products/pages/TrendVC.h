#pragma once
// "整点实况": four 24-hour observation charts (temperature, wind, rain, humidity) of one city
// of the edition's province, as table rows that open into their chart. The city starts from
// the current city when it lies in the province, else the capital; the search button picks
// another from the province's cities, the refresh button reloads without the cache.
#include "BaseViewController.h"
#include "TrendModel.h"
#include "UITableView.h"
#include "ZYNetworkHelper.h"
#include "citylistVC.h"

class TrendVC : public BaseViewController,
                public UITableViewDataSource,
                public UITableViewDelegate,
                public ZYNetworkHelperDelegate,
                public citylistVCDelegate {
public:
    static constexpr int kFlag = 1;

    TrendVC() : BaseViewController("TrendVC") {}
    explicit TrendVC(const std::string& nibName) : BaseViewController(nibName) {}

    struct Edition {
        int plugin;
        const char* province;
        const char* capital;
        const char* provinceId;
    };
    // The edition's province, capital and city-list province id; nullptr for another code.
    static const Edition* editionOf(int plugin);
    // The four charts of a "qst" payload, in their fixed order.
    static std::vector<Ref<TrendModel>> chartsOfReply(const Json& qst);

    int plugin() const { return m_plugin; }
    void setPlugin(int p) { m_plugin = p; }
    const std::string& city() const { return m_city; }
    const Ref<UILabel>& cityLabel() const { return m_cityLabel; }
    const std::vector<Ref<TrendModel>>& tableData() const { return m_tableData; }
    int expandRow() const { return m_expandRow; }
    const Ref<UITableView>& tableView() const { return m_tableView; }

    void loadView() override;
    void viewDidLoad() override;
    void getTrend(const std::optional<std::string>& city);
    void refreshAction();
    void searchAction();
    void backAction() override;

    void didSelectCity_withCity(citylistVC* picker, const Ref<cityModel>& city) override;

    long tableView_numberOfRowsInSection(UITableView*, long) override { return static_cast<long>(m_tableData.size()); }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& p) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    std::string description() const override { return "<TrendVC>"; }

private:
    void request(bool useCache);
    int m_plugin = 0;
    std::string m_city;
    Ref<UILabel> m_cityLabel;
    std::vector<Ref<TrendModel>> m_tableData;
    int m_expandRow = -1;
    Ref<UITableView> m_tableView;
};
