#pragma once
// The details of one sea area or fishing ground ("详细信息"): weather, wind, waves, water
// temperature.
#include "BaseViewController.h"
#include "UITableView.h"
#include "oceanWeatherModel.h"

class oceanDetailVC : public BaseViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    oceanDetailVC() = default;
    void setData_withNum(const std::vector<Ref<oceanWeatherModel>>& list, int index) {
        m_array = list;
        m_num = index;
    }
    void viewDidLoad() override;

    long numberOfSectionsInTableView(UITableView*) override { return 1; }
    long tableView_numberOfRowsInSection(UITableView*, long) override { return 4; }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 60; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) override;

    // The record shown (none for an index outside the list).
    Ref<oceanWeatherModel> record() const;
    const Ref<UITableView>& tableView() const { return m_tableView; }
    std::string description() const override { return "<oceanDetailVC>"; }

private:
    Ref<UITableView> m_tableView;
    std::vector<Ref<oceanWeatherModel>> m_array;
    int m_num = 0;
};
