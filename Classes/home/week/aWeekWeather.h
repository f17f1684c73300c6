#pragma once
// "一周天气": a table of forecast days, one 75-point row per day with the day's icon, date,
// weekday, high temperature and weather, and the night's icon, low temperature and weather.
// It moves the bottom menu out of the way itself while it is shown.
#include "FcModel.h"
#include "UITableView.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"

class aWeekWeather : public UIViewController,
                     public UITableViewDataSource,
                     public UITableViewDelegate,
                     public ZYNetworkHelperDelegate {
public:
    // A copy of the list; the table reloads.
    void setData(const std::vector<Ref<FcModel>>& days);
    const std::vector<Ref<FcModel>>& dataSource() const { return m_dataSource; }
    const Ref<UITableView>& m_tableView() const { return m_table; }

    void viewDidLoad() override;
    void creatNagBar();
    void backClick();
    // The menu slides between H − 50 and H for a screen H points high.
    void hideMenuVC();
    void showMenuVC();

    long tableView_numberOfRowsInSection(UITableView*, long) override { return long(m_dataSource.size()); }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* t, const NSIndexPath& p) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 75; }

    void didFailed(int flag) override;
    std::string description() const override { return "<aWeekWeather>"; }

private:
    void slideMenu(double fromY, double toY);
    Ref<UITableView> m_table;
    std::vector<Ref<FcModel>> m_dataSource;
};
