/*
 * Declares the screen that ties together the network replies, the map view and the typhoon picker.
 * It acts as delegate to all three, so most of its public methods are callbacks that change the
 * shared state below. The list, the selected row and the confirmed code decide which typhoon is
 * requested; the model, the map type and the title describe what is on display. A map exists only
 * after the first points reply, and the toolbar actions do nothing until then.
 */
#pragma once
// Typhoon tracks on a map: asks the service for its typhoons, shows one on a typhoonView and
// offers a toolbar at the bottom (play or stop, locate, legend, the typhoon picker, the map
// type).
#include "BaseViewController.h"
#include "CustomActionSheet.h"
#include "UIPickerView.h"
#include "ZYNetworkHelper.h"
#include "tf_historyViewController.h"
#include "typhoonView.h"

class typhoonVC : public BaseViewController,
                  public ZYNetworkHelperDelegate,
                  public typhoonViewDelegate,
                  public CustomActionSheetDelegate,
                  public tf_historyViewControllerDelegate,
                  public UIPickerViewDelegate,
                  public UIPickerViewDataSource {
public:
    // Sent along with each request and returned with its reply; the two must differ, since they
    // alone tell a list from a set of points.
    static constexpr int kFlagList = 156, kFlagPoints = 157;

    typhoonVC() = default;
    ~typhoonVC() override;
    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;

    void getTyphoonYearData();
    void getTyphoonDetailData(const std::string& code);
    void refresh();
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    void drawTyphoonMap();
    void playMap();
    void find();
    void explain();
    void history();
    void change();

    void doneBtnClicked() override;
    void didSelectedTf(int index) override;

    long numberOfComponentsInPickerView(UIPickerView*) override { return 1; }
    long pickerView_numberOfRowsInComponent(UIPickerView*, long) override { return long(tf_list.size()); }
    std::string pickerView_titleForRow_forComponent(UIPickerView*, long row, long) override;
    // Turning the wheel just records the row; nothing is loaded until doneBtnClicked() confirms
    // it.
    void pickerView_didSelectRow_inComponent(UIPickerView*, long row, long) override { selectedPickerRow = int(row); }

    void playMapOver() override;
    // Kept here because the map view is replaced with every typhoon, while the chosen type should
    // last.
    void choiceMapMode(int mode) override { m_mapMode = mode; }
    void showBottom() override;

    int plugin() const { return _plugin; }
    void setPlugin(int v) { _plugin = v; }
    const std::string& currentCode() const { return m_currentCode; }
    // Set before the list reply arrives, this makes the screen open on the typhoon with that code
    // instead of the first one.
    void setCurrentCode(const std::string& c) { m_currentCode = c; }

    // State, read by tests.
    const Ref<typhoonView>& mapView() const { return m_typhoonView; }
    const Ref<typhoonYearModel>& shownTyphoon() const { return tf_yearModel; }
    const std::vector<Ref<typhoonYearModel>>& typhoonList() const { return tf_list; }
    const Ref<UIBarButtonItem>& playButton() const { return m_btnPlay; }
    const std::vector<Ref<UIBarButtonItem>>& toolbarItems() const { return m_toolbarItems; }
    const std::string& shownTitle() const { return m_title; }
    int mapMode() const { return m_mapMode; }
    int pickerRow() const { return selectedPickerRow; }
    const Ref<CustomActionSheet>& sheet() const { return m_sheet; }
    const Ref<UIPickerView>& picker() const { return m_picker; }

    std::string description() const override { return "<typhoonVC>"; }

private:
    void show(const Ref<typhoonYearModel>& entry);
    void showProgress();
    void hideProgress();
    void stopMapTimers();

    int _plugin = 0;
    Ref<typhoonView> m_typhoonView;
    Ref<typhoonYearModel> tf_yearModel;
    Ref<UIBarButtonItem> m_btnPlay;
    // Kept as a member because the whole set is given to the toolbar again after each change of
    // the play title.
    std::vector<Ref<UIBarButtonItem>> m_toolbarItems;
    std::vector<Ref<typhoonYearModel>> tf_list;
    int m_mapMode = 1;
    // The typhoon's name, held apart from the screen title because the legend replaces that for a
    // while.
    std::string m_title;
    // An index into tf_list. The list can shrink or be empty, so doneBtnClicked() checks the range
    // before using it.
    int selectedPickerRow = 0;
    std::string m_currentCode;
    Ref<CustomActionSheet> m_sheet;
    Ref<UIPickerView> m_picker;
};
