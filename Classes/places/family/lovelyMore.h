#pragma once
// One family city's page: a table with a large current-conditions row and one row per
// forecast day; a city without a record shows its name, the "00" icon and "N/A".
#include "UITableView.h"
#include "mainVCmainVModel.h"

#include <string>

class lovelyMore : public UIView, public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit lovelyMore(CGRect frame);

    void setLovelyCity(const std::string& name) { city = name; }
    const std::string& lovelyCity() const { return city; }
    void updateView(const Ref<mainVCmainVModel>& record);
    const Ref<mainVCmainVModel>& record() const { return m_mainVCmainVModel; }
    Ref<UITableView> tableView();

    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    // The texts of the big row: weather and temperature, by day and at night (with is_early
    // "0" the evening before: "夜间" and the low alone); forecast rows low first at night.
    static std::string weatherText(const SstqModel& s);
    static std::string temperatureText(const SstqModel& s);
    static std::string dayTemperatureText(const FcModel& d, bool night);
    // The current-conditions row (a family page's, or a spot page's with its smaller lines)
    // and a forecast-day row, as both place pages show them.
    static void addNowRow(UIView* content, const SstqModel* s, const std::string& name, bool spotPage);
    static void addDayRow(UIView* content, const FcModel& d, bool night);

    std::string description() const override { return "<lovelyMore>"; }

private:
    std::string city;
    Ref<mainVCmainVModel> m_mainVCmainVModel;
    Ref<UITableView> m_tableView;
};
