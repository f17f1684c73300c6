/*
 * Drives the settings table: a tapped row opens a screen, shows a built-in text or sends a
 * request, and the reply is led by its flag to the handler for version, push or text. The section
 * and row numbers tie the table's titles, its cells and its tap handling together. Texts fetched
 * from the service have built-in counterparts, used when the network is down or the reply brings
 * nothing usable. The push switch follows the stored state, which changes only after the service
 * has confirmed. The view must be loaded before a version reply is handled, since viewDidLoad
 * creates the version model.
 */
#include "SettingViewController.h"

#include "AboutView.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "NSNotificationCenter.h"
#include "NSString.h"
#include "NSTimer.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RootScreen.h"
#include "RootViewController.h"
#include "ScreenHelpers.h"
#include "SendFeedBack.h"
#include "ServiceHosts.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "aboutFUV.h"
#include "setting.h"
#include "timingSpeak.h"
#include "weiboManage.h"

namespace {

// Presents from the root controller rather than from this one, whose view may be just a page
// inside another screen. When the root is gone nothing is shown.
void presentOnRoot(const Ref<UIViewController>& screen, bool animated) {
    if (auto root = gRootViewController.lock()) root->presentViewController_animated_completion(screen, animated, nullptr);
}

// A reply's payload of its request when the reply succeeded (h.is "1"); null otherwise.
const Json* successfulPayload(const Json& data, const char* name) {
    // For {"h":{"is":"1"},"b":{"check":{...}}} and the name "check" the inner object is returned.
    // A payload that is a string, a list or a number gives null, so callers may read members from
    // the result without a further type test.
    const Json* h = jsonMember(data, "h");
    if (!h || !h->is_object() || ReplyFields::text(*h, "is") != "1") return nullptr;
    const Json* b = jsonMember(data, "b");
    const Json* payload = b ? jsonMember(*b, name) : nullptr;
    return payload && payload->is_object() ? payload : nullptr;
}

} // namespace

// ---- built-in texts

std::string SettingViewController::recommendText() {
    // The fallback for the recommendation message, used offline and when the service sends no
    // text. The address comes from the host table, so it is not fixed in the sentence.
    return "我现在正在使用“晴屿”掌上气象客户端，发觉还挺好用的，好东西大家齐分享，分享地址为：" +
           ServiceHosts::stringForKey("SharePageUrl") + "。";
}

std::string SettingViewController::aboutText() {
    return "       “晴屿”是国内首款汇聚了各省特色气象信息资源的气象客户端，由各省气象局联合打造，为全国用户提供最及时、最丰富、"
           "最实用、最专业的气象服务。";
}

std::string SettingViewController::disclaimerText() {
    // Neighbouring literals without a comma join into one string, so the nine literals here make
    // six paragraphs. A comma added or lost inside a paragraph moves a line break.
    static const char* const lines[] = {
        "       1、 “晴屿”提供的天气预报信息产品服务仅供用户作为生活、生产等活动的参考信息，用户据此作出的行为及所产生的后果与“晴"
        "屿”及其关联的单位无关。",
        "       2、 由于不可抗力或互联网传输原因等造成信息传播的延迟、中断和缺失，“晴屿”不承担任何责任。因不可预测或无法控制的系统"
        "故障、设备故障、通讯故障等原因给用户造成损失的，“晴屿”不承担任何的赔偿责任。",
        "       3、 “晴屿”努力给用户提供及时、准确的天气信息产品服务，但不承担因预报准确率原因引起的任何损失、损害。您在使用“晴屿”"
        "时可能产生的GPRS流量资费各地不同，由当地运营商收取。",
        "       4、 “晴屿”掌上气象提供的所有数据仅供参考，不具备法律效力，不得挪为他用。",
        "       5、 本声明的最终解释权归“晴屿”所有。",
        "       以上风险提示，您已阅读并理解，如果继续使用，即表明您同意承担使用“晴屿”所有服务可能存在的风险。",
    };
    std::string text;
    for (const char* line : lines) {
        // The break goes before every paragraph but the first, so the text has five breaks and
        // none at its end.
        if (!text.empty()) text += "\n";
        text += line;
    }
    return text;
}

std::string SettingViewController::getStaticInfoKey(int type) {
    // The flags serve both as request type and as reply flag; this gives the name under which the
    // service keeps each text. Other values give an empty key.
    switch (type) {
    case kFlagShareWeather: return "info_shareWeather";
    case kFlagRecommend: return "info_recommend";
    case kFlagAbout: return "fuv_about";
    default: return "";
    }
}

// ---- life cycle

SettingViewController::~SettingViewController() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // Drops a deselect still waiting from a row tap, so that no delayed call remains for a
    // destroyed screen.
    cancelPreviousPerformRequestsWithTarget(this);
}

void SettingViewController::viewDidLoad() {
    auto self = selfRef<SettingViewController>();
    view()->setBackgroundColor(UIColor::clearColor());
    RootScreen::showClearNavigationBar(navigationController());
    navigationItem()->setHidesBackButton(true);
    setTitle("设置");

    // The positions in this table are the section and row numbers written out in
    // tableView_cellForRowAtIndexPath and tableView_didSelectRowAtIndexPath. Moving a title
    // without changing those would give it another row's action. "免责声明", for example, is section
    // 3, row 1.
    m_settingArray = {{"管理分享帐号", "推荐好友使用"}, {"语音播报", "预警信息推送"}, {"新版本检测"}, {"您的建议", "免责声明", "关于晴屿"}};

    m_tableviewSet = make<UITableView>(CGRectMake(0, 0, 320, screenHeight() - 115), UITableViewStyleGrouped);
    m_tableviewSet->setBackgroundColor(UIColor::clearColor());
    m_tableviewSet->setBackgroundView(nullptr);
    m_tableviewSet->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableviewSet->setSeparatorColor(UIColor::colorWithRed_green_blue_alpha(0.13, 0.13, 0.13, 1.0));
    m_tableviewSet->setShowsVerticalScrollIndicator(false);
    m_tableviewSet->setShowsHorizontalScrollIndicator(false);
    m_tableviewSet->setDelegate(self);
    m_tableviewSet->setDataSource(self);
    view()->addSubview(m_tableviewSet);

    // Created here once and filled by handleVersionReply, which uses it without a null test.
    m_versionModel = make<versionModel>();
    Weak<SettingViewController> weak = self;
    NSNotificationCenter::defaultCenter()->addObserver(self, "autoSpeakChange", [weak](const NSNotification& note) {
        if (auto s = weak.lock()) s->autoSpeakChange(note);
    });
}

// The background is held in m_gdBg between appearing and disappearing, so the two calls belong
// together as a pair.
void SettingViewController::viewWillAppear(bool) { RootScreen::relayBackground(m_gdBg, "bg_more.jpg"); }

void SettingViewController::viewDidDisappear(bool) { RootScreen::removeBackground(m_gdBg); }

void SettingViewController::autoSpeakChange(const NSNotification&) {
    // Reloading builds the cells anew, and the speech row then reads its stored switch again and
    // shows "开启" or "关闭".
    if (m_tableviewSet) m_tableviewSet->reloadData();
}

// ---- the table

long SettingViewController::tableView_numberOfRowsInSection(UITableView*, long section) {
    // A section outside the table, negative ones included, has no rows. The table is also empty
    // until viewDidLoad has filled the titles.
    return section >= 0 && std::size_t(section) < m_settingArray.size() ? long(m_settingArray[section].size()) : 0;
}

Ref<UITableViewCell> SettingViewController::tableView_cellForRowAtIndexPath(UITableView* tableView,
                                                                           const NSIndexPath& indexPath) {
    const long section = indexPath.section(), row = indexPath.row();
    // Each row has its own identifier, such as "cell 1_1". A dequeued cell is only taken out of
    // its parent, not used again: the new one starts without old subviews, so labels and switches
    // do not pile up and the shown states are read afresh.
    const std::string identifier = stringWithFormat("cell %d_%d", section, row);
    if (auto old = tableView->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    if (systemVersion7()) {
        auto band = make<UIView>(CGRectMake(0, 0, 320, 44));
        // From iOS 7 on the row gets its own translucent dark band behind the content.
        band->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.13, 0.13, 0.13, 0.4));
        cell->setBackgroundView(band);
    }
    auto content = cell->contentView();
    auto label = ViewFactory::clearLabel(CGRectMake(30, 0, 200, 45), "",
                                         UIFont::fontWithName_size("Helvetica-Bold", 15), UIColor::whiteColor());
    label->setNumberOfLines(0);
    if (section >= 0 && std::size_t(section) < m_settingArray.size() && row >= 0 &&
        std::size_t(row) < m_settingArray[section].size())
        label->setText(m_settingArray[section][row]);
    content->addSubview(label);

    if (section == 1 && row == 1) {
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        auto sw = make<UISwitch>(systemVersion7() ? CGRectMake(250, 5, 79, 27) : CGRectMake(210, 8, 79, 27));
        // The stored value means "push is off", so it is inverted for the switch. A key never
        // written reads as false, which shows push as on by default.
        sw->setOn(!NSUserDefaults::standardUserDefaults()->boolForKey(kPushOffKey));
        sw->addTarget_action_forControlEvents(selfRef<SettingViewController>(), &SettingViewController::switchChange,
                                              UIControlEventValueChanged);
        content->addSubview(sw);
    } else if (section == 1 && row == 0) {
        // A light blue: the row lies on the dark settings background.
        auto state = ViewFactory::clearLabel(CGRectMake(230, 0, 50, 45), timingSpeak::storedSwitchIsOn() ? "开启" : "关闭",
                                             UIFont::fontWithName_size("Helvetica", 15),
                                             UIColor::colorWithRed_green_blue_alpha(0.4, 0.72, 1, 1), NSTextAlignmentRight);
        content->addSubview(state);
    }
    return cell;
}

void SettingViewController::deselect() {
    if (!m_tableviewSet) return;
    // With no row selected there is nothing to undo, which also covers a table reloaded during the
    // delay.
    if (auto selected = m_tableviewSet->indexPathForSelectedRow())
        m_tableviewSet->deselectRowAtIndexPath_animated(*selected, true);
}

void SettingViewController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    Weak<SettingViewController> weak = selfRef<SettingViewController>();
    // The highlight stays for 0.2 seconds as feedback and then fades, whatever the row does. The
    // call holds the screen weakly, and its name "deselect" marks it among the delayed calls.
    performAfterDelay(selfRef(), 0.2, [weak] {
        if (auto self = weak.lock()) self->deselect();
    }, "deselect");
    const long section = indexPath.section(), row = indexPath.row();
    if (section == 0 && row == 0) {
        presentOnRoot(make<weiboManage>(), true);
    } else if (section == 0 && row == 1) {
        // Online, the text is fetched first and the composer opens from the reply; offline it
        // opens at once with the built-in text. The about row below works the same way.
        if (ZYNetworkHelper::shareZYNetworkHelper()->isNetworkOk()) getStaticInfo(kFlagRecommend);
        else openSMS(recommendText());
    } else if (section == 1 && row == 0) {
        presentOnRoot(make<timingSpeak>(), false);
    } else if (section == 2 && row == 0) {
        getVersion();
    } else if (section == 3 && row == 0) {
        presentOnRoot(make<SendFeedBack>(), true);
    } else if (section == 3 && row == 1) {
        showDisclaimer();
    } else if (section == 3 && row == 2) {
        if (ZYNetworkHelper::shareZYNetworkHelper()->isNetworkOk()) getStaticInfo(kFlagAbout);
        else openAbout(aboutText());
    }
    // Row (1, 1), "预警信息推送", acts through its switch only.
}

// ---- actions

void SettingViewController::showProgress() { ProgressOverlay::showHUDAddedTo_animated(view(), false); }

void SettingViewController::hideProgress() {
    // Replies can come for a screen without a loaded view; the test avoids loading it only for
    // this.
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
}

void SettingViewController::openSMS(const std::string& text) { ShareFun::sendSMS_withContent(std::nullopt, text); }

void SettingViewController::openAbout(const std::string& text) {
    // The about screen is pushed on the home screen's navigation controller, not on this screen's
    // own. Without one the call does nothing. The push is animated only before iOS 7.
    auto* nav = HomeScreen::navigationController();
    if (!nav) return;
    auto screen = make<aboutFUV>();
    screen->setContent(text);
    nav->pushViewController_animated(screen, !systemVersion7());
}

void SettingViewController::showDisclaimer() {
    auto panel = AboutView::initWithView_setMessage_setRect("免责声明", disclaimerText(), CGRectMake(0, 0, 320, screenHeight()));
    about = panel;
    panel->show();
}

void SettingViewController::showAbout(const std::string& text) {
    auto panel = AboutView::initWithView_setMessage_setRect("2.0.7", text, CGRectMake(0, 0, 320, screenHeight() - 50));
    panel->show();
}

void SettingViewController::getStaticInfo(int type) {
    showProgress();
    const Json envelope = RequestEnvelope::make("static_info", {{"key", getStaticInfoKey(type)}});
    // The type goes out as the flag too, so the reply comes back with the number that tells
    // handleStaticInfoReply which text it carries.
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, envelope, selfRef<SettingViewController>(), type);
}

void SettingViewController::getVersion() {
    showProgress();
    const Json envelope = RequestEnvelope::make("check", Json::object(), {.dt = false});
    auto client = ZYNetworkHelper::shareZYNetworkHelper();
    client->setShowError(true);
    // A version check needs a fresh answer: the cached reply for this envelope is removed and the
    // request itself is told not to use the cache.
    client->clearCacheWithParams_withParams(gServiceUrl, envelope);
    client->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope, selfRef<SettingViewController>(), kFlagVersion, false);
}

void SettingViewController::switchChange(UISwitch* sender) {
    if (!sender) return;
    showProgress();
    // Sends the position the user has just chosen, "1" for on, together with the device token.
    // Nothing is stored yet: handlePushReply does that once the service agrees, and a failure puts
    // the switch back.
    const Json envelope = RequestEnvelope::plugged(
        "pushStatus", "100", {{"token", setting::sharedSetting()->devToken()}, {"status", sender->isOn() ? "1" : "0"}});
    auto client = ZYNetworkHelper::shareZYNetworkHelper();
    client->setShowError(true);
    client->clearCacheWithParams_withParams(gServiceUrl, envelope);
    client->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope, selfRef<SettingViewController>(), kFlagPush, false);
}

// ---- replies

void SettingViewController::didFinishDownloadData_withFlag(const Json& data, int flag) {
    // Comes before the flag is looked at, so the overlay goes away for each reply, even one that
    // no handler takes.
    hideProgress();
    if (flag == kFlagVersion) handleVersionReply(data);
    else if (flag == kFlagPush) handlePushReply(data);
    else if (flag >= kFlagShareWeather && flag <= kFlagAbout) handleStaticInfoReply(data, flag);
}

// Each request fails in its own way: the version check gives an alert, the push switch returns to
// its stored state, and the two texts the user asked for fall back to the built-in ones. A failed
// kFlagShareWeather request ends without a message.
void SettingViewController::didFailed(int flag) {
    hideProgress();
    if (flag == kFlagVersion) {
        alert("更新失败！");
    } else if (flag == kFlagPush) {
        if (m_tableviewSet) m_tableviewSet->reloadData(); // the switch shows the stored state again
    } else if (flag == kFlagRecommend || flag == kFlagAbout) {
        // As offline: the built-in text, so the composer or the about screen still opens.
        handleStaticInfoReply(Json(), flag);
    }
}

void SettingViewController::handleVersionReply(const Json& data) {
    const Json* check = successfulPayload(data, "check");
    const Json* version = check ? jsonMember(*check, "version") : nullptr;
    // A refused reply, one without "check" and one whose "version" is no object all end in the
    // same alert, and the model keeps its former values.
    if (!version || !version->is_object()) {
        alert("更新失败！");
        return;
    }
    m_versionModel->setWVersion(ReplyFields::text(*version, "nv"));
    m_versionModel->setVersionUrl(ReplyFields::text(*version, "file"));
    m_versionModel->setFileName(ReplyFields::text(*version, "file"));
    m_versionModel->setFileSize(ReplyFields::text(*version, "size"));
    m_versionModel->setDesc(ReplyFields::text(*version, "des"));
    // Both versions are compared as whole numbers, and only a greater one prompts: an equal
    // number, or an empty "nv", leads to the message that no update is needed.
    if (!m_versionModel->wVersion().empty() &&
        intValue(m_versionModel->wVersion()) > intValue(setting::getMainVersion())) {
        auto prompt = make<UIAlertView>("晴屿-升级提示", m_versionModel->desc(), selfRef<SettingViewController>(), "下次再说",
                                        std::vector<std::string>{"立即更新"});
        // The tag lets alertView_clickedButtonAtIndex recognise this prompt among the alerts that
        // report to this screen.
        prompt->setTag(kUpgradeAlertTag);
        prompt->show();
    } else {
        alert("您现在的“晴屿”版本为最新版本，无需更新！");
    }
}

void SettingViewController::handleStaticInfoReply(const Json& data, int flag) {
    const Json* info = successfulPayload(data, "static_info");
    const Json* v = info ? jsonMember(*info, "value") : nullptr;
    // A value that is missing or not a string is treated as empty. An empty value never overwrites
    // the stored text, and the composer or about screen then gets the built-in one.
    const std::string value = v && v->is_string() ? v->get<std::string>() : "";
    auto s = setting::sharedSetting();
    if (flag == kFlagShareWeather) {
        if (!value.empty()) s->setInfo_shareWeather(value);
    } else if (flag == kFlagRecommend) {
        if (!value.empty()) s->setInfo_recommend(value);
        openSMS(value.empty() ? recommendText() : value);
    } else if (flag == kFlagAbout) {
        if (!value.empty()) s->setFuv_about(value);
        // The service's text gets four blanks in front as a paragraph indent; the built-in text
        // already has its own.
        openAbout(value.empty() ? aboutText() : stringWithFormat("    %@", value));
    }
}

void SettingViewController::handlePushReply(const Json& data) {
    const Json* b = jsonMember(data, "b");
    const Json* push = b ? jsonMember(*b, "pushStatus") : nullptr;
    if (push && ReplyFields::text(*push, "rs") == "1") {
        auto defaults = NSUserDefaults::standardUserDefaults();
        // The stored value is flipped, not set from the reply. Example: push is on (stored false)
        // and the user turns it off, so "0" is sent; after "rs" is "1" the value becomes true and
        // the switch is drawn as off.
        defaults->setBool_forKey(!defaults->boolForKey(kPushOffKey), kPushOffKey);
    } else {
        alert("操作失败！");
    }
    // Runs after success and refusal alike, since the switch has already moved under the finger.
    // After a refusal the stored value is unchanged, so the reload moves it back.
    if (m_tableviewSet) m_tableviewSet->reloadData();
}

void SettingViewController::alertView_clickedButtonAtIndex(UIAlertView* alertView, long buttonIndex) {
    // Index 1 is "立即更新"; index 0 is the cancel button "下次再说", which needs no action. The address
    // is the one handleVersionReply took from the reply before it showed the prompt.
    if (alertView && alertView->tag() == kUpgradeAlertTag && buttonIndex == 1)
        ShareFun::openUrl(m_versionModel->versionUrl());
}
