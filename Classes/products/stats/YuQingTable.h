#pragma once
// One tab of the statistics: a list of statistics tables drawn as one scrolling table, with
// the links and controls of its type. The holder sets the type before the view is first used
// and places the view; the tab is never pushed.
//   0 rain: "降雨量统计对比" on the first table; after the tables the rain-map row and the
//     county buttons.
//   1 wind: "地图显示" on the second table.
//   2, 3 high and low temperatures.
//   4 rainfall comparison: taller rows, two-line cells, a query row on the first table.
#include "TimePicker.h"
#include "UIButton.h"
#include "UITableView.h"
#include "UIViewController.h"
#include "tableModel.h"

#include <string>
#include <vector>

class YuQingTable : public UIViewController,
                    public UITableViewDataSource,
                    public UITableViewDelegate,
                    public TimePickDelegate {
public:
    enum Tag { kFromDate = 1001, kFromHour = 1002, kToDate = 1003, kToHour = 1004 };

    YuQingTable() = default;

    int type() const { return _type; }
    void setType(int t) { _type = t; }
    const std::string& t_area() const { return m_area; }
    void setT_area(const std::string& v) { m_area = v; }
    const std::string& crtCity() const { return m_crtCity; }
    void setCrtCity(const std::string& v) { m_crtCity = v; }
    // Takes the new list whole and redraws.
    void setTableData(const std::vector<Ref<tableModel>>& data);
    const std::vector<Ref<tableModel>>& tableData() const { return m_tableData; }

    const std::vector<std::string>& dateArray() const { return m_dateArray; }
    const std::vector<std::string>& hourArray() const { return m_hourArray; }
    const std::string& fromtimeDate() const { return m_fromDate; }
    const std::string& fromtimeHour() const { return m_fromHour; }
    const std::string& toTimeDate() const { return m_toDate; }
    const std::string& toTimeHour() const { return m_toHour; }
    const std::string& fromtime() const { return m_fromtime; }
    const std::string& totime() const { return m_totime; }
    const Ref<UITableView>& tableView() const { return m_tableView; }
    // The county names of t_area: the pieces before the last one, at most twelve.
    std::vector<std::string> counties() const;

    // A data row's cell rectangles for a row of `len` cells in a tab of `type`, and where the
    // vertical lines go (one per cell after the first).
    struct Column {
        CGRect label;
        bool line = false;
        CGFloat lineX = 0;
    };
    static std::vector<Column> columnsFor(int len, int type);
    // The cells of a row, or none when "tds" does not split into len + 1 pieces or len < 1.
    static std::vector<std::string> cellsOf(int len, const std::string& tds);

    void viewDidLoad() override;

    long numberOfSectionsInTableView(UITableView*) override;
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& p) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;

    void selectTable_type(int row, int tag) override;
    void jyldbBtnClicked();
    void mapBtnClicked();
    void areaBtnClicked(UIButton* button);
    void timePicker(UIButton* button);
    void search();

    std::string description() const override { return "<YuQingTable>"; }

private:
    long tables() const { return static_cast<long>(m_tableData.size()); }
    void buildTitleRow(UITableViewCell* cell, long section, CGFloat width);
    void buildDataRow(UITableViewCell* cell, const tableModel& table, long row);
    void buildMapRow(UITableViewCell* cell);
    void buildCountyRow(UITableViewCell* cell, long row, CGFloat width);
    void buildQueryRow(UITableViewCell* cell);
    void pushScreen(const Ref<UIViewController>& screen);

    int _type = 0;
    Ref<UITableView> m_tableView;
    std::vector<Ref<tableModel>> m_tableData;
    std::string m_area, m_crtCity;
    std::vector<std::string> m_dateArray, m_hourArray;
    std::string m_fromDate, m_fromHour, m_toDate, m_toHour, m_fromtime, m_totime;
};
