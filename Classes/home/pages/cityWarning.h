#pragma once
// The warnings of one city chosen on the warnings page's city chooser: a heading row with the
// city's name and one row per warning; a row opens the warning popup. The screen hides the
// bottom menu while it is on the navigation stack.
#include "UITableView.h"
#include "UIViewController.h"
#include "warningModel.h"

class cityWarning : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    cityWarning() : UIViewController("cityWarning") {}
    explicit cityWarning(const std::string& nibName) : UIViewController(nibName) {}

    // Keeps the record in place of the old one and reloads the table.
    void setData(const Ref<warningModel>& data);
    const Ref<warningModel>& data() const { return m_dataSource; }

    void viewDidLoad() override;
    void backClick();
    void deselect();

    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    const Ref<UITableView>& tableView() const { return m_tableView; }
    std::string description() const override { return "<cityWarning>"; }

private:
    Ref<UITableView> m_tableView;
    Ref<warningModel> m_dataSource;
};
