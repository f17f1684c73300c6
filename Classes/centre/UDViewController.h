#pragma once
// The modal list "更新频率": how often the weather should be updated, stored as the update
// interval of the settings object ("ud" in setting.plist). No screen opens it and nothing
// reads the interval yet; any screen may present it, and it dismisses itself.
#include "UITableView.h"
#include "UIViewController.h"

#include <string>
#include <vector>

class UDViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr long kDefaultChoice = 1; // "半小时"

    // Marks the choice of the stored interval at once; the views are built when the view loads.
    UDViewController();

    void viewDidLoad() override;
    void returnHome();
    void deselect();

    long numberOfSectionsInTableView(UITableView*) override { return 1; }
    long tableView_numberOfRowsInSection(UITableView*, long) override { return long(m_udArray.size()); }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 40; }
    CGFloat tableView_heightForHeaderInSection(UITableView*, long) override { return 60; }
    Ref<UIView> tableView_viewForHeaderInSection(UITableView*, long section) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    // The index of an interval in the list of choices; kDefaultChoice when it is not there.
    static long choiceForInterval(int seconds);

    const std::vector<std::string>& udArray() const { return m_udArray; }
    const std::vector<std::string>& udTime() const { return m_udTime; }
    long selectId() const { return m_selectId; }
    const Ref<UITableView>& tableView() const { return m_tableViewSetUd; }

    std::string description() const override { return "<UDViewController>"; }

private:
    std::vector<std::string> m_udArray;
    std::vector<std::string> m_udTime;
    Ref<UITableView> m_tableViewSetUd;
    long m_selectId = kDefaultChoice;
};
