#pragma once
// The counties of one city as an icon grid with a hint below; a county opens its list of
// service categories.
#include "BaseViewController.h"
#include "UITableView.h"

class secondVC : public BaseViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    secondVC() = default;
    const std::vector<std::string>& citys() const { return m_xianjiCity; }
    void setCitys(const std::vector<std::string>& c) { m_xianjiCity = c; }
    const Ref<UITableView>& tableView() const { return m_tableView; }

    void viewDidLoad() override;
    void cityClick(UIButton* button);

    long numberOfSectionsInTableView(UITableView*) override { return 3; }
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& p) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;

    std::string description() const override { return "<secondVC>"; }

private:
    std::vector<std::string> m_xianjiCity;
    Ref<UITableView> m_tableView;
};
