#pragma once
// "专题预报": the special forecasts from "ztyb_title", one row each with its title and date; a
// row opens the forecast's page (an article or a web page).
#include "BaseViewController.h"
#include "UITableView.h"
#include "ZYNetworkHelper.h"
#include "ZtybListModel.h"

class ZtybVC : public BaseViewController,
               public UITableViewDataSource,
               public UITableViewDelegate,
               public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlag = 1;

    ZtybVC() = default;

    int plugin() const { return m_plugin; }
    const std::vector<Ref<ZtybListModel>>& tableData() const { return m_tableData; }
    const Ref<UITableView>& tableView() const { return m_tableView; }
    // "yyyy-MM-dd" shown as "MM-dd"; anything else as "".
    static std::string shortDate(const std::string& pubt);

    void viewDidLoad() override;
    void getZtybList();
    void refreshZtybList();
    void backAction() override;

    long tableView_numberOfRowsInSection(UITableView*, long) override { return static_cast<long>(m_tableData.size()); }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 50; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    std::string description() const override { return "<ZtybVC>"; }

private:
    void request(bool useCache);
    int m_plugin = 201;
    std::vector<Ref<ZtybListModel>> m_tableData;
    Ref<UITableView> m_tableView;
};
