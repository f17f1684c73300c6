#pragma once
// "数值预报": the edition's built-in two-level list of numerical-product columns. A section
// opens to its items (one open at a time); an item, or the header of the item-less section,
// asks the service for its column ("szyb") and opens the product page with the reply.
#include "BaseViewController.h"
#include "UITableView.h"
#include "ZYNetworkHelper.h"

class SZYBListVC : public BaseViewController,
                   public UITableViewDataSource,
                   public UITableViewDelegate,
                   public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlag = 1;

    SZYBListVC() = default;

    int plugin() const { return m_plugin; }
    void setPlugin(int p) { m_plugin = p; }
    // A section: its title, its id, then each item's title and id.
    using Section = std::vector<std::string>;
    static std::vector<Section> treeForEdition(int plugin);
    const std::vector<Section>& tableData() const { return m_tableData; }
    int expandSection() const { return m_expandSection; }
    const Ref<UITableView>& tableView() const { return m_tableView; }

    void viewDidLoad() override;
    void getSZYBInfo(const std::string& columnID);
    void backAction() override;

    long numberOfSectionsInTableView(UITableView*) override { return static_cast<long>(m_tableData.size()); }
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 50; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    std::string description() const override { return "<SZYBListVC>"; }

private:
    int m_plugin = 0;
    std::vector<Section> m_tableData;
    int m_expandSection = -1;
    Ref<UITableView> m_tableView;
};
