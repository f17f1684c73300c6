// The settings page: its eight rows, the warning-push switch at the service, the version check,
// the service's texts for the SMS composer and the about screen, and the disclaimer panel.
#include "CentreFixture.h"

#include "NSFileManager.h"
#include "SimScreen.h"
#include "UILabel.h"
#include "UISwitch.h"
#include "aboutFUV.h"
#include "timingSpeak.h"

#include <cstdlib>

namespace {

// The subviews of a view of one type, depth first.
template <class T> void collect(const Ref<UIView>& v, std::vector<Ref<T>>& out) {
    // The view itself is tested before its children, so results come in tree order and a cell's
    // first label is at index 0. Matches are appended without clearing out, and v must not be null
    // because its subviews are read.
    if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
    for (const auto& s : v->subviews()) collect(s, out);
}

class SettingsPageTest : public CentreTest {
protected:
    // The cell of a row, scrolled into view.
    Ref<UITableViewCell> cell(long section, long row) {
        auto table = settings->tableView();
        // The index path takes the row first, while this helper and tapRow take the section first;
        // swapping them would quietly address another row.
        const NSIndexPath path = NSIndexPath::indexPathForRow_inSection(row, section);
        table->layoutIfNeeded();
        table->scrollToRowAtIndexPath_atScrollPosition_animated(path, UITableViewScrollPositionNone, false);
        return table->cellForRowAtIndexPath(path);
    }
    // Gives null unless the row holds exactly one switch. The tests look it up again after a
    // reply, so that they check the switch now in the row and not one held from before.
    Ref<UISwitch> pushSwitch() {
        std::vector<Ref<UISwitch>> found;
        if (auto c = cell(1, 1)) collect(c, found);
        return found.size() == 1 ? found[0] : nullptr;
    }
    // The right-hand label of the row "语音播报".
    std::string broadcastState() {
        std::vector<Ref<UILabel>> labels;
        if (auto c = cell(1, 0)) collect(c, labels);
        return labels.size() == 2 ? labels[1]->text() : "<none>";
    }
    // Builds the service's envelope, with the payload stored in the body under the request's own
    // name. A null payload leaves the body empty: reply("check", "-5", nullptr) gives {"h": {"is":
    // "-5", "pt": "check"}, "b": {}}.
    static Json reply(const std::string& pt, const std::string& is, const Json& payload) {
        Json r{{"h", {{"is", is}, {"pt", pt}}}, {"b", Json::object()}};
        if (!payload.is_null()) r["b"][pt] = payload;
        return r;
    }
    // The stored value is inverted: true means pushes are off. A key that was never written reads
    // as false, which is why pushes start on.
    bool pushOffStored() const { return NSUserDefaults::standardUserDefaults()->boolForKey("pushNotification"); }
};

TEST_F(SettingsPageTest, EightRowsInFourSectionsWithTheMenuShownAndTheBackgroundBehind) {
    openSettings();
    const std::vector<std::vector<std::string>> rows = {
        {"管理分享帐号", "推荐好友使用"}, {"语音播报", "预警信息推送"}, {"新版本检测"}, {"您的建议", "免责声明", "关于晴屿"}};
    EXPECT_EQ(settings->settingArray(), rows);
    auto table = settings->tableView();
    table->layoutIfNeeded();
    ASSERT_EQ(table->numberOfSections(), 4);
    for (long s = 0; s < 4; ++s) {
        ASSERT_EQ(table->numberOfRowsInSection(s), long(rows[s].size()));
        for (long r = 0; r < long(rows[s].size()); ++r) {
            std::vector<Ref<UILabel>> labels;
            auto c = cell(s, r);
            ASSERT_TRUE(c);
            collect(c, labels);
            ASSERT_FALSE(labels.empty());
            // The title is the first label in tree order; the broadcast row has a second one for
            // its state.
            EXPECT_EQ(labels[0]->text(), rows[s][r]);
        }
    }
    EXPECT_EQ(table->frame(), CGRectMake(0, 0, 320, 480 - 115));
    EXPECT_EQ(settings->title(), "设置");
    EXPECT_TRUE(MenuViewController::sharedMenuVC()->view()->isVisibleOnScreen());
    // The page's picture lies in the root view behind all screens while shown.
    auto rootSubviews = nav->view()->subviews();
    // Both positions start at -1 for not found. Once bgAt is known to be 0 or more, a screensAt
    // still at -1 also fails the comparison below.
    long bgAt = -1, screensAt = -1;
    for (long i = 0; i < long(rootSubviews.size()); ++i) {
        auto image = std::dynamic_pointer_cast<UIImageView>(rootSubviews[i]);
        if (image && image->image() == UIImage::imageNamed("bg_more.jpg")) bgAt = i;
        // Finds the direct child of the root view that contains the settings page, so that both
        // indexes refer to the same list of siblings and their order gives the depth.
        if (settings->view()->isDescendantOfView(rootSubviews[i].get())) screensAt = i;
    }
    ASSERT_GE(bgAt, 0);
    EXPECT_LT(bgAt, screensAt);
    // Held here so that its superview can still be asked for after the picture has been taken out
    // of the root view.
    auto bg = rootSubviews[bgAt];

    // Reading the cells scrolled the table down to its last row; the picture should show the page
    // from the top.
    table->setContentOffset(CGPointMake(0, 0));
    const char* dir = std::getenv("QINGYU_SHOT_DIR");
    // With the variable unset or empty the test writes no file and the other checks still run.
    if (dir && *dir) {
        EXPECT_TRUE(SimScreen::writePNG(std::string(dir) + "/110-settings.png", 1));
    }

    // Back to the home tab: the picture goes with the page.
    home->didSelectMenuItem_withIndex(MenuViewController::sharedMenuVC().get(), 0);
    clock.advance(0.5);
    EXPECT_FALSE(bg->superview());
}

// The first element of the stored array is the switch: "1" reads as 开启. With nothing stored, or
// with a plain string where the array belongs, the row reads 关闭. The notification is posted after
// each write because it is what tells the page to read the value again.
TEST_F(SettingsPageTest, BroadcastRowShowsTheStoredSwitchAndFollowsItsChanges) {
    openSettings();
    EXPECT_EQ(broadcastState(), "关闭");
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json::array({"1", "09:00", "关闭", "关闭"}), "timingSpeak");
    NSNotificationCenter::defaultCenter()->postNotificationName("autoSpeakChange");
    EXPECT_EQ(broadcastState(), "开启");
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json("damaged"), "timingSpeak");
    NSNotificationCenter::defaultCenter()->postNotificationName("autoSpeakChange");
    EXPECT_EQ(broadcastState(), "关闭");
}

TEST_F(SettingsPageTest, PushSwitchAsksTheServiceAndShowsTheStoredState) {
    // The service files the push state under this token, so the same text is used below to ask
    // what it has stored.
    setting::sharedSetting()->setDevToken("0a1b2c");
    openSettings();
    auto sw = pushSwitch();
    ASSERT_TRUE(sw);
    EXPECT_TRUE(sw->isOn()) << "absent means pushes on";

    // Off, and the service agrees: YES is stored and the switch stays off. The reply comes
    // late, so the overlay is seen before it arrives.
    service->delayNextReplies(0.3, 1, "pushStatus");
    tapView(sw);
    EXPECT_TRUE(overlayShown(settings));
    ASSERT_TRUE(waitForIdle());
    EXPECT_FALSE(overlayShown(settings));
    EXPECT_EQ(service->replies().settings().pushStatusOf("0a1b2c"), "0");
    EXPECT_TRUE(pushOffStored());
    ASSERT_TRUE(pushSwitch());
    EXPECT_FALSE(pushSwitch()->isOn());

    // On again, but the connection fails: nothing stored, the switch is off again.
    service->closeNextReplies(1, "pushStatus");
    tapView(pushSwitch());
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(pushOffStored());
    EXPECT_FALSE(pushSwitch()->isOn());
    // A lost connection puts the switch back without a message, unlike the refusal below, which
    // raises an alert.
    EXPECT_TRUE(panels.alerts.empty());

    // A reply other than "1" changes nothing and says so.
    settings->didFinishDownloadData_withFlag(reply("pushStatus", "1", {{"rs", "0"}}), SettingViewController::kFlagPush);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"操作失败！"});
    EXPECT_TRUE(pushOffStored());

    // Each switch goes to the service, not to the reply cache.
    tapView(pushSwitch());
    ASSERT_TRUE(waitForIdle());
    EXPECT_FALSE(pushOffStored());
    EXPECT_TRUE(pushSwitch()->isOn());
    // Off, the attempt whose connection closed, and on again make three. The refusal was passed
    // straight to the callback and is not counted.
    EXPECT_EQ(service->requestCount("pushStatus"), 3);
    EXPECT_EQ(service->replies().settings().pushStatusOf("0a1b2c"), "1");
}

// Both tokens end the same way: an alert, nothing stored, and the switch back on after the tap had
// turned it off. The page stays open between the two rounds, so the second also shows that a new
// token is picked up without reopening it.
TEST_F(SettingsPageTest, PushSwitchWithoutATokenFails) {
    for (const char* token : {"", "999"}) {
        SCOPED_TRACE(token);
        panels.alerts.clear();
        setting::sharedSetting()->setDevToken(token);
        if (!settings) openSettings();
        tapView(pushSwitch());
        ASSERT_TRUE(waitForIdle());
        EXPECT_EQ(alertMessages(), std::vector<std::string>{"操作失败！"});
        EXPECT_FALSE(pushOffStored());
        EXPECT_TRUE(pushSwitch()->isOn());
    }
}

TEST_F(SettingsPageTest, TappingThePushRowItselfDoesNothing) {
    openSettings();
    // Opening the page may have made requests of its own, so the count starts from zero just
    // before the tap.
    service->resetCounts();
    // Compared afterwards instead of expecting null, so the check is that the tap changes nothing,
    // whatever was presented before.
    const auto presentedBefore = presented();
    tapRow(1, 1);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(service->totalRequests(), 0);
    EXPECT_EQ(presented(), presentedBefore);
    EXPECT_TRUE(pushSwitch()->isOn());
}

TEST_F(SettingsPageTest, VersionRepliesEndInTheirMessages) {
    openSettings();
    const std::string latest = "您现在的“晴屿”版本为最新版本，无需更新！";
    // The boundary lies between 10007, which counts as the latest version, and 10008, which offers
    // the upgrade. A missing nv also counts as the latest, even when a file is given, whereas a
    // version that is a string and not an object is a failed check.
    const struct {
        const char* what;
        Json data;
        bool failure;
        std::string message; // "" for the upgrade alert
    } cases[] = {
        {"nv absent", reply("check", "1", {{"version", {{"file", "http://h/app"}}}}), false, latest},
        {"nv 10007", reply("check", "1", {{"version", {{"nv", "10007"}}}}), false, latest},
        {"nv 10008", reply("check", "1", {{"version", {{"nv", "10008"}, {"des", "新版本"}, {"file", "http://h/app.ipa"}}}}), false, ""},
        {"an error code", reply("check", "-5", nullptr), false, "更新失败！"},
        {"no version object", reply("check", "1", {{"version", "10008"}}), false, "更新失败！"},
        {"not JSON", Json(), false, "更新失败！"},
        {"a failure", Json(), true, "更新失败！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        panels.alerts.clear();
        // Clears an upgrade alert left by an earlier case, so that the one found below belongs to
        // this case.
        UIAlertView::resetForTests();
        if (c.failure) settings->didFailed(SettingViewController::kFlagVersion);
        else settings->didFinishDownloadData_withFlag(c.data, SettingViewController::kFlagVersion);
        // The two outcomes arrive by different routes: plain messages are recorded in
        // panels.alerts, while the upgrade question is a UIAlertView with buttons. An upgrade must
        // leave the first list empty.
        if (c.message.empty()) {
            EXPECT_TRUE(panels.alerts.empty());
            auto upgrade = UIAlertView::visibleAlert();
            ASSERT_TRUE(upgrade);
            EXPECT_EQ(upgrade->title(), "晴屿-升级提示");
            EXPECT_EQ(upgrade->message(), "新版本");
            ASSERT_EQ(upgrade->numberOfButtons(), 2);
            EXPECT_EQ(upgrade->buttonTitleAtIndex(0), "下次再说");
            EXPECT_EQ(upgrade->buttonTitleAtIndex(1), "立即更新");
            upgrade->clickButtonAtIndex(1);
            // The address opened is the file from the reply. The list can be compared whole
            // because a single case in the table reaches this branch.
            EXPECT_EQ(UIApplication::sharedApplication()->openedURLs(), std::vector<std::string>{"http://h/app.ipa"});
        } else {
            EXPECT_EQ(alertMessages(), std::vector<std::string>{c.message});
            ASSERT_EQ(panels.alerts.size(), 1u);
            EXPECT_EQ(panels.alerts[0].title, "晴屿");
            EXPECT_EQ(panels.alerts[0].cancel, "确定");
        }
    }
}

TEST_F(SettingsPageTest, VersionCheckAsksTheServiceEveryTime) {
    openSettings();
    // The reply comes late, so the overlay is seen before it arrives.
    service->delayNextReplies(0.3, 1, "check");
    tapRow(2, 0);
    EXPECT_TRUE(overlayShown(settings));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"您现在的“晴屿”版本为最新版本，无需更新！"});
    // Raised between two identical checks: a cached first reply would report the latest version
    // again and leave the request count at 1.
    service->replies().setNewestVersion("10008");
    tapRow(2, 0);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(service->requestCount("check"), 2);
    auto upgrade = UIAlertView::visibleAlert();
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->title(), "晴屿-升级提示");
    // Putting the upgrade off closes the question without opening any address.
    upgrade->clickButtonAtIndex(0); // 下次再说
    EXPECT_TRUE(UIApplication::sharedApplication()->openedURLs().empty());
    EXPECT_FALSE(overlayShown(settings));
}

TEST_F(SettingsPageTest, RecommendAndAboutTakeTheServiceTextOrFallBack) {
    openSettings();
    // The built-in texts are taken before the service has answered, and serve as the expected
    // fallbacks in the cases below.
    const std::string recommend = SettingViewController::recommendText();
    const std::string about = SettingViewController::aboutText();
    EXPECT_EQ(recommend, "我现在正在使用“晴屿”掌上气象客户端，发觉还挺好用的，好东西大家齐分享，分享地址为：http://qingyu.example.com/download。");

    // The service's texts, through the real service.
    tapRow(0, 1);
    ASSERT_TRUE(waitForIdle());
    ASSERT_EQ(smsBodies.size(), 1u);
    EXPECT_EQ(smsBodies[0], "推荐你使用晴屿天气客户端：实况天气、六天预报、逐6小时预报、预警信息和生活指数一应俱全。");
    // The service's text is also stored in the settings. The cases below still expect the built-in
    // text, so a failed request must not fall back to this stored one.
    EXPECT_EQ(setting::sharedSetting()->info_recommend(), smsBodies[0]);
    tapRow(3, 2);
    ASSERT_TRUE(waitForIdle());
    auto aboutScreen = std::dynamic_pointer_cast<aboutFUV>(nav->topViewController());
    ASSERT_TRUE(aboutScreen);
    EXPECT_EQ(aboutScreen->content(), "    晴屿是一款面向手机用户的天气客户端，提供实况天气、天气预报、气象预警、生活指数、气象产品和语音播报等服务。");
    aboutScreen->backClick();
    clock.advance(1);
    ASSERT_EQ(nav->topViewController(), settings);

    // Replies without a value, offline, failures and error codes: the built-in texts.
    enum Kind { Reply, Failure, Offline };
    // The data matters for Reply cases alone; Failure has no payload to pass on, and Offline never
    // gets as far as a request.
    const struct {
        const char* what;
        Kind kind;
        Json data;
    } cases[] = {
        {"no value", Reply, reply("static_info", "1", {{"key", "k"}})},
        {"an empty value", Reply, reply("static_info", "1", {{"value", ""}})},
        {"an error code", Reply, reply("static_info", "-3", nullptr)},
        {"not JSON", Reply, Json()},
        {"a failure", Failure, Json()},
        {"offline", Offline, Json()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        smsBodies.clear();
        service->resetCounts();
        if (c.kind == Offline) {
            // The network is off for the two taps and back on before the checks, so a failed
            // assertion cannot leave later work offline.
            Reachability::setOverrideStatus(NotReachable);
            tapRow(0, 1);
            tapRow(3, 2);
            Reachability::setOverrideStatus(ReachableViaWiFi);
            EXPECT_EQ(service->totalRequests(), 0);
        } else if (c.kind == Failure) {
            settings->didFailed(SettingViewController::kFlagRecommend);
            settings->didFailed(SettingViewController::kFlagAbout);
        } else {
            // Both requests share the name static_info, so the flag is what tells the page whether
            // a reply is for the composer or for the about screen.
            settings->didFinishDownloadData_withFlag(c.data, SettingViewController::kFlagRecommend);
            settings->didFinishDownloadData_withFlag(c.data, SettingViewController::kFlagAbout);
        }
        // Exactly one body: the recommendation opens the composer once, and the about reply must
        // not open it as well.
        EXPECT_EQ(smsBodies, std::vector<std::string>{recommend});
        auto shown = std::dynamic_pointer_cast<aboutFUV>(nav->topViewController());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->content(), about);
        // Removes the about screen before the next case; if it stayed on top, its text could
        // satisfy a case that showed nothing.
        nav->popToViewController_animated(settings, false);
        clock.advance(1);
    }
}

// The panel lives in a window of its own, above the status bar, so the test follows that window
// from the slide in to its removal.
TEST_F(SettingsPageTest, DisclaimerPanelCoversTheScreenUntilItsButtonIsTapped) {
    openSettings();
    service->resetCounts();
    tapRow(3, 1);
    auto panel = settings->aboutPanel();
    ASSERT_TRUE(panel);
    auto window = AboutView::maskWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(panel->superview(), window);
    EXPECT_EQ(window->frame(), CGRectMake(0, 0, 320, 480));
    EXPECT_GT(window->windowLevel(), UIWindowLevelStatusBar);
    // The panel slides in, so its frame is compared once the movement has had time to end.
    clock.advance(0.7);
    EXPECT_EQ(panel->frame(), CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(panel->title()->text(), "免责声明");
    EXPECT_EQ(panel->content()->text(), SettingViewController::disclaimerText());
    // Six parts means five line breaks, which catches a text whose paragraphs were joined or cut.
    EXPECT_EQ(componentsSeparatedByString(panel->content()->text(), "\n").size(), 6u);
    EXPECT_FALSE(panel->content()->isEditable());

    // Nothing beneath takes taps: the version row under the panel stays quiet.
    tapRow(2, 0);
    // The tap would start a version check if it reached the row; waiting first gives such a
    // request time to show up in the count.
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(service->totalRequests(), 0);

    tapView(panel->my_button());
    clock.advance(0.5);
    // The window goes between 0.5 and 0.7 seconds after the tap. Taking it away at once would cut
    // the movement short.
    EXPECT_TRUE(AboutView::maskWindow()) << "still sliding out";
    clock.advance(0.2);
    EXPECT_FALSE(AboutView::maskWindow());
    EXPECT_FALSE(panel->superview());
    // The test's own reference would keep the panel alive, so it is dropped before asking the
    // page, which must then have none to return.
    panel.reset();
    clock.advance(1);
    EXPECT_FALSE(settings->aboutPanel()) << "nothing keeps the panel once it has gone";
}

TEST_F(SettingsPageTest, SharedAccountsFeedbackAndBroadcastRowsPresentTheirScreens) {
    openSettings();
    const struct {
        long section, row;
        const char* screen;
    } rows[] = {{0, 0, "<weiboManage>"}, {1, 0, "<timingSpeak>"}, {3, 0, "<SendFeedBack>"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.screen);
        tapRow(r.section, r.row);
        clock.advance(1);
        ASSERT_TRUE(presented());
        EXPECT_EQ(presented()->description(), r.screen);
        // Dismissed without animation so that the next tap lands on the settings table and not on
        // the screen just checked.
        presenter->dismissViewControllerAnimated_completion(false, nullptr);
        clock.advance(1);
    }
}

} // namespace
