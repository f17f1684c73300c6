#pragma once
// The modal list of province plug-in sets: one row per set name, the current one checked.
// Choosing another row saves it in the settings and tells the delegate; any choice, and the
// back button, dismiss the list.
#include "UITableView.h"
#include "UIViewController.h"

#include <string>
#include <vector>

class pluginListViewControllerDelegate {
public:
    virtual ~pluginListViewControllerDelegate() = default;
    virtual void didSelectedPlugin(int index) {}
};

class pluginListViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    pluginListViewController() = default;

    void viewDidLoad() override;
    void setDataSource(const std::vector<std::string>& names);
    void backButtonEvent();
    void createView(const Ref<UIView>& view);
    void deselect();

    Ref<pluginListViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<pluginListViewControllerDelegate>& d) { m_delegate = d; }
    int selectId() const { return m_selectId; }
    const Ref<UITableView>& tableView() const { return m_tableView; }

    long tableView_numberOfRowsInSection(UITableView*, long section) override { return long(m_array.size()); }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 40; }
    CGFloat tableView_heightForHeaderInSection(UITableView*, long) override { return 60; }
    Ref<UIView> tableView_viewForHeaderInSection(UITableView*, long section) override;
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    std::string description() const override { return "<pluginListViewController>"; }

private:
    std::vector<std::string> m_array;
    Ref<UITableView> m_tableView;
    int m_selectId = 0;
    Weak<pluginListViewControllerDelegate> m_delegate;
};
