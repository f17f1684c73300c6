#pragma once
// A scenic spot's forecast page: the spot now (with the share and add-to-favourites buttons)
// and one row per forecast day. The add button appends the spot to "travelCity".
#include "UIAlertView.h"
#include "UIButton.h"
#include "UITableView.h"
#include "mainVCmainVModel.h"

#include <string>

class moreTravelController;

class travelWeaView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr std::size_t kMaxSpots = 9;

    explicit travelWeaView(CGRect frame);

    void setTravelCity(const std::string& name) { city = name; }
    const std::string& getCity() const { return city; }
    void setCity(const std::string& name) { city = name; }
    Ref<moreTravelController> getM_target() const { return m_target.lock(); }
    void setM_target(const Ref<moreTravelController>& t) { m_target = t; }
    void updateView(const Ref<mainVCmainVModel>& record);

    void collect();
    void showAlert();
    static void timerFireMethod(const Ref<UIAlertView>& alert);
    void share();

    Ref<UITableView> tableView();
    const Ref<UIButton>& collectButton() const { return mybutton; }

    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    // The stored favourites ("travelCity").
    static std::vector<std::string> storedSpots();

    std::string description() const override { return "<travelWeaView>"; }

private:
    Ref<UITableView> m_tableView;
    std::string city;
    Ref<mainVCmainVModel> m_mainVCmainVModel;
    Ref<UIButton> mybutton;
    Weak<moreTravelController> m_target;
};
