#pragma once
// The timed-broadcast screen "语音播报", presented modally on the root screen by the settings
// page. The user switches the timed broadcast on or off, sets up to three daily times with a
// picker and looks for a newer voice pack.
//
// Every change is stored at once under the user-defaults key "timingSpeak" (the switch "1" or
// "0", then three times "HH:MM" or "关闭"), announced with "autoSpeakChange" and turned into
// daily local notifications, one per set time, carrying {"autoSpeak": time}. What happens when
// one comes due belongs to the application delegate and the home screen.
#include "CHStatusBar.h"
#include "DownLoadingViewController.h"
#include "Json.h"
#include "UIAlertView.h"
#include "UIPickerView.h"
#include "UISwitch.h"
#include "UITableView.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"
#include "yuyinModel.h"

#include <optional>
#include <string>
#include <vector>

class timingSpeak : public UIViewController,
                    public UITableViewDataSource,
                    public UITableViewDelegate,
                    public UIPickerViewDataSource,
                    public UIPickerViewDelegate,
                    public UIAlertViewDelegate,
                    public ZYNetworkHelperDelegate,
                    public DownLoadingViewControllerDelegate {
public:
    static constexpr const char* kListKey = "timingSpeak";
    static constexpr const char* kOff = "关闭";
    static constexpr const char* kNotificationBody = "晴屿定时语音播报";
    static constexpr int kFlagYuyin = 963;
    static constexpr long kNewPackAlertTag = 100;

    // The stored list as the screen uses it: four texts, the switch then three times. A value
    // that is not a list of texts gives the defaults ("0", "09:00", "关闭", "关闭"); a shorter
    // list is padded with "关闭", a longer one cut to four; a time that is not HH:MM (hour
    // 00–23, minute 00–59) reads as "关闭".
    static std::vector<std::string> storedList();
    static std::vector<std::string> defaultList();
    // Hour and minute of an "HH:MM" text, nothing for anything else.
    static std::optional<std::pair<int, int>> parseTime(const std::string& text);
    // Whether the stored switch is on (the whole-number value of entry 0 is not 0).
    static bool storedSwitchIsOn();

    timingSpeak() = default;
    ~timingSpeak() override;

    void viewDidLoad() override;
    void backButtonEvent();
    // Stores the list, posts "autoSpeakChange" and schedules the notifications anew.
    void saveButtonEvent();

    long numberOfSectionsInTableView(UITableView*) override { return 2; }
    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 45; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void deselect();
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    long numberOfComponentsInPickerView(UIPickerView*) override { return m_components; }
    long pickerView_numberOfRowsInComponent(UIPickerView*, long component) override;
    std::string pickerView_titleForRow_forComponent(UIPickerView*, long row, long component) override;
    CGFloat pickerView_widthForComponent(UIPickerView*, long) override { return 100; }
    void pickerView_didSelectRow_inComponent(UIPickerView* picker, long row, long component) override;

    void switchChange(UISwitch* sender);
    void bgClicked();

    void didFailed(int flag) override;
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void alertView_clickedButtonAtIndex(UIAlertView* alert, long buttonIndex) override;
    void downLoadFinish() override;
    void downLoadFailed() override;

    // State, for tests.
    const std::vector<std::string>& list() const { return m_array; }
    bool showTimes() const { return m_showTimes; }
    const Ref<UITableView>& tableView() const { return m_tableView; }
    const Ref<UIPickerView>& pickerView() const { return m_pickerView; }
    const Ref<UIView>& pickerBackground() const { return pickbgview; }
    long components() const { return m_components; }
    long selectRow() const { return m_selectRow; }

    std::string description() const override { return "<timingSpeak>"; }

private:
    // The width a row gives up to its disclosure arrow.
    static constexpr double kDisclosureWidth = 30;
    void closePicker();
    void showPicker();
    void dropStatusBar();

    std::vector<std::string> m_array;
    bool m_showTimes = false;
    Ref<UITableView> m_tableView;
    Ref<UIPickerView> m_pickerView;
    Ref<UIView> pickbgview;
    long m_components = 1;
    long m_selectRow = 0;
    std::vector<std::vector<std::string>> pickerTitle;
    Ref<yuyinModel> m_yuyinModel;
    Ref<CHStatusBar> _statusBar;
};
