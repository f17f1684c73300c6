#pragma once
// The app-centre page "应用中心", the screen of the bottom menu's tab 2 (the menu stays shown
// over it): one table of two icon sections, "常用工具" with five tools (family cities, travel
// weather, the almanac, the calendar, air quality) and "天气万象" with the service's article
// channels followed by the product's weibo pages, "阿屿微博". Icon tags: section × 100 + index.
#include "NSIndexPath.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UITableView.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"

#include <string>
#include <vector>

class ToolViewContoller : public UIViewController,
                          public UITableViewDataSource,
                          public UITableViewDelegate,
                          public ZYNetworkHelperDelegate,
                          public UIAlertViewDelegate {
public:
    static constexpr int kFlagChannels = 789;
    static constexpr const char* kWeiboEntry = "阿屿微博";
    static constexpr const char* kFailedMessage = "获取数据失败，请稍后重试";

    ToolViewContoller() = default;
    explicit ToolViewContoller(const std::string& nibName) : UIViewController(nibName) {}
    ~ToolViewContoller() override;

    // The tools' titles in tag order.
    static const std::vector<std::string>& toolTitles();
    // Whether a channel name may name a packaged picture: no path separators, no "..", and the
    // picture exists.
    static bool isIconName(const std::string& name);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Once popped, the page's requests waiting in the service client are dropped.
    void viewDidDisappear(bool animated) override;

    void getTqwxInfo();
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    void pluginAction(UIButton* sender);
    void qinqingCity();
    void travelClick();
    void huangliClick();
    void calendarClick();
    void kqzsClick();
    void aywbClick();
    void tqwxClick(int index);
    void alertView_clickedButtonAtIndex(UIAlertView* alert, long buttonIndex) override;

    long numberOfSectionsInTableView(UITableView*) override { return 2; }
    CGFloat tableView_heightForHeaderInSection(UITableView*, long) override { return 30; }
    Ref<UIView> tableView_viewForHeaderInSection(UITableView*, long section) override;
    long tableView_numberOfRowsInSection(UITableView*, long) override { return 1; }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath&) override {}

    const std::vector<std::string>& m_tqwxNameArr() const { return m_names; }
    const std::vector<std::string>& m_tqwxIDArr() const { return m_ids; }
    const Ref<UITableView>& m_tableView() const { return m_table; }
    Ref<UIImageView> m_yyBg() const { return m_background.lock(); }

    std::string description() const override { return "<ToolViewContoller>"; }

private:
    void hideProgress();
    static void push(const Ref<UIViewController>& screen, bool animated);

    Ref<UITableView> m_table;
    std::vector<std::string> m_names, m_ids;
    Weak<UIImageView> m_background;
};
