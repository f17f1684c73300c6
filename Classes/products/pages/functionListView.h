#pragma once
// The service categories of one place ("专业气象", "决策服务", "临近预报"), each opening to
// its products, one at a time; the products have no content yet and say so.
#include "BaseViewController.h"
#include "UITableView.h"

class functionListView : public BaseViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    functionListView() = default;
    const std::string& city() const { return m_city; }
    void setCity(const std::string& c) { m_city = c; }
    int expandSection() const { return m_expandSection; }
    const Ref<UITableView>& tableView() const { return m_tableView; }

    void viewDidLoad() override;

    long numberOfSectionsInTableView(UITableView*) override { return static_cast<long>(m_sectionData.size()); }
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& p) override { return p.row() == 0 ? 50 : 34; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;

    std::string description() const override { return "<functionListView>"; }

private:
    Ref<UITableView> m_tableView;
    std::string m_city;
    std::vector<std::string> m_sectionData, m_rowData;
    int m_expandSection = -1;
};
