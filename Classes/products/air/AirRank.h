#pragma once
// The ranking of cities by an air-quality index ("AQI" at first, "PM2.5", or another type the
// service lists), in the order of the reply or reversed: rank, province, city and the value,
// on its band's colour for the AQI. The header's buttons open the city picker and the type
// list and reverse the order; the bottom button shows the description of the current index.
// A city picked or a row tapped opens its detail. Opened from the tools page (menu flag 1:
// leaving brings the bottom menu back) and from the city air index (menu flag 0).
#include "AirDialog.h"
#include "BaseViewController.h"
#include "FailureAlert.h"
#include "CityRankDialog.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UITableView.h"
#include "ZYNetworkHelper.h"
#include "rankListModle.h"

#include <string>
#include <vector>

class AirRank : public BaseViewController,
                public ZYNetworkHelperDelegate,
                public UITableViewDataSource,
                public UITableViewDelegate,
                public AirDialogDelegate,
                public CityDialogDelegate {
public:
    static constexpr int kFlag = 100;

    AirRank() = default;
    ~AirRank() override;

    // Stores the flag and hides the bottom menu; menuflag/setMenuflag only keep the value.
    void setmenuflag(int flag);
    int menuflag() const { return m_menuflag; }
    void setMenuflag(int flag) { m_menuflag = flag; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void myviewnint();
    // Sends the ranking request for a type as shown ("PM2.5" goes out as "PM2_5").
    void getDate(const std::string& type);
    void buttonclick(UIControl* sender);
    void cityList();
    void airList();
    void cityRank();
    void showAirDes();
    void cityAqi();
    void backAction() override;

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void selectTable_type(long row, int type) override;
    void selectTable(const std::string& city) override;

    long tableView_numberOfRowsInSection(UITableView*, long) override { return long(m_tableData.size()); }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 30; }
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    const std::string& airDes() const { return m_airDes; }
    void setAirDes(const std::string& s) { m_airDes = s; }
    const std::string& aqiCity() const { return m_aqiCity; }
    void setAqiCity(const std::string& s) { m_aqiCity = s; }
    const std::vector<std::string>& m_airArray() const { return _airArray; }
    const std::vector<std::string>& m_airValue() const { return _airValue; }
    const std::vector<std::string>& m_cityArray() const { return _cityArray; }
    const std::vector<std::string>& m_cityValue() const { return _cityValue; }
    const std::vector<Ref<rankListModle>>& tableData() const { return m_tableData; }
    const std::string& rankType() const { return m_rankType; }
    const std::string& airNamge() const { return m_airNamge; }
    bool orderflag() const { return m_orderflag; }
    bool showcolor() const { return m_showcolor; }
    const Ref<UITableView>& tableView() const { return m_tableView; }
    const Ref<UIButton>& kqzlButton() const { return kqzl_button; }
    const Ref<UIButton>& airButton() const { return air_button; }
    const Ref<UIButton>& orderButton() const { return order_button; }
    Ref<UIImageView> background() const { return m_gdBg.lock(); }

    std::string description() const override { return "<AirRank>"; }

private:
    FailureAlert m_failureAlert;
    Ref<UIButton> headerButton(CGRect frame, int tag, const std::string& image);

    Ref<UITableView> m_tableView;
    std::vector<Ref<rankListModle>> m_tableData;
    Ref<UIButton> kqzl_button;
    Ref<UIButton> air_button;
    Ref<UIButton> order_button;
    std::string m_rankType = "AQI";
    std::string m_airNamge;
    bool m_orderflag = true;
    std::string m_aqiCity;
    bool m_showcolor = true;
    std::string m_airDes;
    std::vector<std::string> _airArray, _airValue, _cityArray, _cityValue;
    int m_menuflag = 0;
    Weak<UIImageView> m_gdBg;
};
