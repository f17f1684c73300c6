#pragma once
// The article channels as tabs over one title list each (no screen opens it). A tab change
// drops the shown list and cancels only that list's requests, never the whole queue.
#include "Information.h"
#include "NSNotificationCenter.h"
#include "UIToolBar.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"

class InformationViewController : public UIViewController, public UIToolBarDelegate, public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlagChannels = 789;
    static constexpr int kFirstListTag = 3051;

    InformationViewController() = default;
    ~InformationViewController() override;

    void viewDidLoad() override;
    void hideMenuVC();
    void showMenuVC();
    void creatNagBar();
    void getInformation();
    void creatToolBar();
    void Information_(int index); // shows the list of channel index
    void removePopView();
    void changeCount(const NSNotification& note);
    void leftBtn(UIControl* sender);

    void DidSelectToolbar_withIdx(UIToolBar* toolBar, int idx) override;
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    const std::vector<std::string>& m_array() const { return m_names; }
    const std::vector<std::string>& m_ID() const { return m_ids; }
    const std::vector<std::string>& m_infoCount() const { return m_counts; }
    const Ref<UIToolBar>& m_toolBar() const { return m_bar; }

    std::string description() const override { return "<InformationViewController>"; }

private:
    std::vector<std::string> m_names, m_ids, m_counts;
    Ref<UIToolBar> m_bar;
};
