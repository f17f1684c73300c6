/*
 * Builds a table of account switches in code and turns each flip into a login or logout on that
 * account's client. Every row's switch gets a tag, and that tag is the thread through the code:
 * switchChange picks the client by it, and the login and logout callbacks find the switch again by
 * it in m_switches. The clients are made on first use and then kept, so the login state shown in a
 * row and the later login or logout come from the same object. For Sina Weibo each finished login
 * or logout is also written back to storage.
 */
#include "weiboManage.h"

#include "ProgressOverlay.h"
#include "RenrenDialogs.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "WeiboAccounts.h"
#include "tencentLogIn.h"

weiboManage::~weiboManage() = default;

void weiboManage::loadView() { setView(make<UIView>(UIScreen::mainScreen()->bounds())); }

void weiboManage::viewDidLoad() {
    auto root = view();
    auto self = selfRef<weiboManage>();
    const bool ios7 = UIDevice::currentDevice()->systemVersionNumber() >= 7;
    // From system 7 on, the content reaches under the status bar, so everything moves down by 20
    // points. On a screen 568 high the table then starts at 70 and is 498 high, ending exactly at
    // the bottom edge.
    const CGFloat top = ios7 ? 20 : 0, W = root->bounds().size.width, H = root->bounds().size.height;
    root->setBackgroundColor(UIColor::clearColor());
    root->addSubview(ViewFactory::imageView(CGRectMake(0, 0, W, H), "对话框背景.png"));
    auto title = make<UILabel>(CGRectMake(0, top, 320, 44));
    title->setUserInteractionEnabled(false);
    title->setText("管理分享帐号");
    title->setFont(UIFont::boldSystemFontOfSize(20));
    title->setTextColor(UIColor::whiteColor());
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setBackgroundColor(UIColor::clearColor());
    root->addSubview(title);
    auto back = UIButton::buttonWithType(UIButtonTypeCustom);
    back->setFrame(CGRectMake(10, top + 7, 50, 30));
    back->setImage_forState(UIImage::imageNamed("返回.png"), UIControlStateNormal);
    back->addTarget_action_forControlEvents(self, &weiboManage::backButtonEvent, UIControlEventTouchUpInside);
    root->addSubview(back);
    m_tableView = make<UITableView>(ios7 ? CGRectMake(0, top + 50, 320, H - 50 - top) : CGRectMake(10, top + 50, 300, H - 50 - top),
                                    UITableViewStyleGrouped);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setScrollEnabled(false);
    m_tableView->setDataSource(self);
    m_tableView->setDelegate(self);
    root->addSubview(m_tableView);
}

Ref<UITableViewCell> weiboManage::tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    const bool ios7 = UIDevice::currentDevice()->systemVersionNumber() >= 7;
    const long row = indexPath.row();
    // A new cell is made on each call instead of reusing one, because every cell carries its own
    // switch and starting state.
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault,
                                      "weiboManage cell " + std::to_string(indexPath.section()) + "_" + std::to_string(row));
    if (ios7) {
        cell->setBackgroundColor(UIColor::clearColor());
        cell->contentView()->addSubview(ViewFactory::imageView(CGRectMake(0, 0, 320, 45), "huisebeijingwubian.png"));
    }
    auto label = make<UILabel>(CGRectMake(15, 0, 200, 40));
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::fontWithName_size("Helvetica", 15));
    label->setText(row == 0 ? "绑定新浪微博" : "绑定腾讯微博");
    cell->contentView()->addSubview(label);
    auto sw = make<UISwitch>();
    sw->setFrame(ios7 ? CGRectMake(240, 5, sw->frame().size.width, sw->frame().size.height)
                      : CGRectMake(180, 7, sw->frame().size.width, sw->frame().size.height));
    if (ios7) sw->setOnTintColor(UIColor::whiteColor());
    // Row 0 gives tag 100 and row 1 gives tag 101. switchChange and the callbacks use these
    // numbers literally, so reordering the rows means changing them there too.
    const int tag = 100 + static_cast<int>(row);
    sw->setTag(tag);
    // The two clients tell their state differently: Sina Weibo is asked whether its login is still
    // valid, while Tencent Weibo counts as bound as soon as it has an openid.
    sw->setOn(row == 0 ? sinaweibo()->isAuthValid() : !tcweibo()->openid().empty());
    sw->addTarget_action_forControlEvents(selfRef<weiboManage>(), &weiboManage::switchChange, UIControlEventValueChanged);
    cell->contentView()->addSubview(sw);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    // If the table asks for a row again, the newer switch replaces the older one, so callbacks
    // change the one made last.
    m_switches[tag] = sw;
    return cell;
}

Ref<UISwitch> weiboManage::switchWithTag(int tag) {
    // The map is filled while cells are made, so the table is laid out first; otherwise a lookup
    // before the first layout could miss. An unknown tag gives null, which setSwitch ignores.
    if (m_tableView) m_tableView->layoutIfNeeded();
    auto it = m_switches.find(tag);
    return it == m_switches.end() ? nullptr : it->second;
}

void weiboManage::setSwitch(int tag, bool on) {
    if (auto sw = switchWithTag(tag)) sw->setOn(on);
}

Ref<SinaWeibo> weiboManage::sinaweibo() {
    if (!_sinaweibo) _sinaweibo = WeiboAccounts::makeSinaWeibo(selfRef<weiboManage>());
    return _sinaweibo;
}

Ref<TCWeibo> weiboManage::tcweibo() {
    if (!_TCWeibo) _TCWeibo = WeiboAccounts::makeTCWeibo(selfRef<weiboManage>());
    return _TCWeibo;
}

void weiboManage::storeAuthData() {
    // Writes only from a client that already exists; storing never creates one.
    if (_sinaweibo) WeiboAccounts::storeSinaWeiboAuthData(*_sinaweibo);
}

void weiboManage::backButtonEvent(UIButton*) { dismissViewControllerAnimated_completion(true, nullptr); }

// The switch already shows the user's new choice here, so isOn means a request to bind and off a
// request to unbind.
void weiboManage::switchChange(UISwitch* sender) {
    if (!sender) return;
    auto self = selfRef<weiboManage>();
    const int tag = sender->tag();
    if (sender->isOn()) {
        sender->setOn(false); // on only once the login has succeeded
        if (!ShareFun::isNetworkAvailable()) {
            ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", "绑定失败,请检查网络连接", "确定", "");
            return;
        }
        if (tag == 100) sinaweibo()->logIn();
        else if (tag == 101) tencentLogIn(tcweibo(), self, &weiboManage::onSuccessLogin, &weiboManage::onFailureLogin);
        else if (tag == 102) RenrenDialogs::shared()->renrenLogIn({"status_update", "photo_upload", "publish_feed"}, self);
        return;
    }
    if (tag == 100) {
        // The overlay goes up before the logout starts, since sinaweiboDidLogOut is what takes it
        // down. The Tencent logout below has no such callback here and so shows no overlay.
        ProgressOverlay::showHUDAddedTo_animated(view(), true)->setLabelText("解除绑定中...");
        sinaweibo()->logOut();
    } else if (tag == 101) {
        tcweibo()->logOut();
    } else if (tag == 102) {
        ProgressOverlay::showHUDAddedTo_animated(view(), true)->setLabelText("解除绑定中...");
        (_renren ? _renren : WeiboAccounts::sharedRenren())->logout(self);
    }
}

void weiboManage::sinaweiboDidLogIn(SinaWeibo*) {
    setSwitch(100, true);
    storeAuthData();
}

void weiboManage::sinaweiboDidLogOut(SinaWeibo*) {
    setSwitch(100, false);
    // Stored after logout as well, so that the saved login follows the client's new state.
    storeAuthData();
    ProgressOverlay::hideHUDForView_animated(view(), true);
}

void weiboManage::onSuccessLogin() { setSwitch(101, true); }

void weiboManage::onFailureLogin(const NSError&) { setSwitch(101, false); }

void weiboManage::renrenDidLogin(Renren*) { setSwitch(102, true); }

void weiboManage::renrenDidLogout(Renren*) {
    setSwitch(102, false);
    ProgressOverlay::hideHUDForView_animated(view(), true);
}
