#pragma once
// The life-index page of the home screen: one row per index with its icon, name and verdict;
// a tapped row opens to show its advice (one open row at a time). Hidden while it has no list.
//
// Made in two steps (see popInfoView.h): make<mainVClifeV>() then initWithFrame(frame), or create.
#include "UITableView.h"
#include "idexModel.h"

#include <optional>
#include <vector>

class mainVClifeV : public UIView, public UITableViewDataSource, public UITableViewDelegate {
public:
    mainVClifeV() = default;
    // The home screen passes (0, 0, 320, screen height - 130).
    void initWithFrame(CGRect frame);
    static Ref<mainVClifeV> create(CGRect frame);

    // Keeps a copy of the list and reloads; nullopt (no list) hides the page.
    void updateView(const std::optional<std::vector<Ref<idexModel>>>& list);
    void deselect();

    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    const Ref<UITableView>& m_tableView() const { return m_table; }
    const std::vector<Ref<idexModel>>& m_dataSource() const { return m_list; }
    long expandRow() const { return m_expandRow; }

    std::string description() const override { return "<mainVClifeV>"; }

private:
    Ref<UITableView> m_table;
    std::vector<Ref<idexModel>> m_list;
    long m_expandRow = -1;
};
