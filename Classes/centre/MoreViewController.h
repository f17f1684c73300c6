#pragma once
// Three pages side by side in one looping paging container: the plug-in grid of the current
// province set, the tools page and the settings page. The catalogue comes from the weather
// service ("plug"); the modal province list changes the set. No screen opens it; the pages'
// appearance calls are not forwarded to them.
#include "JIXScrollView.h"
#include "NSNotificationCenter.h"
#include "PluginViewController.h"
#include "ProvincePlugsModel.h"
#include "SettingViewController.h"
#include "ToolViewContoller.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"
#include "pluginListViewController.h"

#include <vector>

class MoreViewController : public UIViewController,
                           public pluginListViewControllerDelegate,
                           public JIXScrollViewDelegate,
                           public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlagCatalogue = 1;

    MoreViewController() = default;
    explicit MoreViewController(const std::string& nibName) : UIViewController(nibName) {}
    ~MoreViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void createScrollView();
    void getPluginList();
    void provinceAction();
    void backHomeAction();
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void scrollViewDidScroll(JIXScrollView* container) override;
    void didSelectedPlugin(int index) override;
    void menuSelectedCurrentItem(const NSNotification& note);

    const Ref<JIXScrollView>& scrollerView() const { return m_scroller; }
    const Ref<PluginViewController>& m_pluginVC() const { return m_plugin; }
    const Ref<ToolViewContoller>& m_toolVC() const { return m_tool; }
    const Ref<SettingViewController>& m_setVC() const { return m_set; }
    const std::vector<Ref<ProvincePlugsModel>>& m_tableData() const { return m_data; }
    int m_provinceIndex() const { return m_index; }

    std::string description() const override { return "<MoreViewController>"; }

private:
    void setSearchButton();
    void setEmptyItem(bool left);

    Ref<JIXScrollView> m_scroller;
    Ref<PluginViewController> m_plugin;
    Ref<ToolViewContoller> m_tool;
    Ref<SettingViewController> m_set;
    std::vector<Ref<ProvincePlugsModel>> m_data;
    int m_index = 0;
};
