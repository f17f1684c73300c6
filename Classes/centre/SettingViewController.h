#pragma once
// The settings page "设置", the screen of the bottom menu's tab 3: a grouped table of eight rows
// in four sections. It opens the share-account screen, recommends the app by SMS with the
// service's text, opens the timed broadcast, switches warning pushes at the service, checks
// for a new version, opens the feedback form, shows the disclaimer and opens the about screen.
// The bottom menu stays shown under it. Main thread only.
#include "NSIndexPath.h"
#include "UIAlertView.h"
#include "UIImageView.h"
#include "UISwitch.h"
#include "UITableView.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"
#include "versionModel.h"

#include <string>
#include <vector>

class AboutView;
struct NSNotification;

class SettingViewController : public UIViewController,
                              public UITableViewDataSource,
                              public UITableViewDelegate,
                              public ZYNetworkHelperDelegate,
                              public UIAlertViewDelegate {
public:
    static constexpr int kFlagVersion = 0;
    static constexpr int kFlagShareWeather = 1;
    static constexpr int kFlagRecommend = 2;
    static constexpr int kFlagAbout = 3;
    static constexpr int kFlagPush = 10;
    static constexpr long kUpgradeAlertTag = 222;
    // User default: YES means warning pushes are off; absent or NO means on.
    static constexpr const char* kPushOffKey = "pushNotification";

    // The built-in texts (the recommend text ends with the packaged share-page address).
    static std::string recommendText();
    static std::string aboutText();
    static std::string disclaimerText();

    SettingViewController() = default;
    ~SettingViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void getVersion();
    void getStaticInfo(int type);
    static std::string getStaticInfoKey(int type);
    void switchChange(UISwitch* sender);
    void autoSpeakChange(const NSNotification& note);
    void deselect();
    // The disclaimer panel titled "2.0.7" with the text over (0, 0, 320, screen height − 50).
    void showAbout(const std::string& text);

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void alertView_clickedButtonAtIndex(UIAlertView* alert, long buttonIndex) override;

    long numberOfSectionsInTableView(UITableView*) override { return long(m_settingArray.size()); }
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 45; }
    CGFloat tableView_heightForHeaderInSection(UITableView*, long) override { return 10; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    // State, for tests.
    const std::vector<std::vector<std::string>>& settingArray() const { return m_settingArray; }
    const Ref<UITableView>& tableView() const { return m_tableviewSet; }
    const Ref<versionModel>& versionInfo() const { return m_versionModel; }
    // The disclaimer panel while the page is showing it.
    Ref<AboutView> aboutPanel() const { return about.lock(); }

    std::string description() const override { return "<SettingViewController>"; }

private:
    void showProgress();
    void hideProgress();
    void openSMS(const std::string& text);
    void openAbout(const std::string& text);
    void showDisclaimer();
    void handleVersionReply(const Json& data);
    void handleStaticInfoReply(const Json& data, int flag);
    void handlePushReply(const Json& data);

    std::vector<std::vector<std::string>> m_settingArray;
    Ref<UITableView> m_tableviewSet;
    Ref<versionModel> m_versionModel;
    Weak<UIImageView> m_gdBg;
    Weak<AboutView> about;
};
