#pragma once
// "管理分享帐号": one switch per share account (Sina Weibo, Tencent Weibo). Switching on runs
// the network's login and the switch turns on only when it succeeds; switching off unbinds.
// The logins are the same stored ones the share composer uses.
#include "Renren.h"
#include "SinaWeibo.h"
#include "TCWeibo.h"
#include "UIButton.h"
#include "UISwitch.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <map>

class weiboManage : public UIViewController,
                    public UITableViewDataSource,
                    public UITableViewDelegate,
                    public SinaWeiboDelegate,
                    public RenrenDelegate {
public:
    weiboManage() : UIViewController("") {}
    ~weiboManage() override;

    void loadView() override;
    void viewDidLoad() override;

    void backButtonEvent(UIButton* sender);
    void switchChange(UISwitch* sender);
    Ref<SinaWeibo> sinaweibo();
    Ref<TCWeibo> tcweibo();
    void storeAuthData();
    void onSuccessLogin();
    void onFailureLogin(const NSError& error);
    Ref<Renren> renren() const { return _renren; }
    void setRenren(const Ref<Renren>& r) { _renren = r; }

    // The switch of a tag (100 Sina Weibo, 101 Tencent Weibo), once the table has its rows.
    Ref<UISwitch> switchWithTag(int tag);
    const Ref<UITableView>& tableView() const { return m_tableView; }

    long tableView_numberOfRowsInSection(UITableView*, long) override { return 2; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 40; }

    void sinaweiboDidLogIn(SinaWeibo*) override;
    void sinaweiboDidLogOut(SinaWeibo*) override;
    void renrenDidLogin(Renren*) override;
    void renrenDidLogout(Renren*) override;

    std::string description() const override { return "<weiboManage>"; }

private:
    void setSwitch(int tag, bool on);
    Ref<UITableView> m_tableView;
    Ref<SinaWeibo> _sinaweibo;
    Ref<TCWeibo> _TCWeibo;
    Ref<Renren> _renren;
    std::map<int, Ref<UISwitch>> m_switches;
};
