// Sharing as a new user meets it, the whole client on the manual clock against the
// in-process service and its social stand-ins: the home screen's share button, the composer,
// the login in its popup, the post; then the share accounts.
#include "../../shell/ShellFixture.h"
#include "WeiboFixture.h"

#include "CityRecord.h"
#include "Keychain.h"
#include "NSUserDefaults.h"
#include "UIWebView.h"
#include "mainVCmainV.h"
#include "tcWeiboauthorizeView.h"

#include <sys/stat.h>

namespace {

// Sets up the client to talk to the in-process service before launch() runs; each test calls
// launch() itself, so the settings, file server and stored city are in place by then.
class ShareEndToEnd : public ShellTest {
protected:
    ShareEndToEnd() {
        // The social settings and the service address go into one value because they are handed
        // over in a single call.
        Json settings = socialSettingsFor(service->port());
        settings["ProductionServiceUrl"] = service.url();
        ServiceHosts::setSettingsForTests(settings);
        Renren::resetSharedForTests();
        ASSERT_FALSE(obtainClientKey().empty());
        setting::sharedSetting()->setFs(service->fileServerBase());
        setting::sharedSetting()->saveSetting();
        NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord("福州", "福建", "福州"), "crtCity");
    }
    // The button index picks the network: the tests pass 0 for Sina and 1 for Tencent. The result
    // is null when the presented controller is not a composer, so callers assert it before use.
    Ref<weiboVC> openComposer(long button) {
        auto home = root()->mainVC();
        home->mainView()->shareTianqi(nullptr);
        home->actionSheet_clickedButtonAtIndex(nullptr, button);
        auto vc = std::dynamic_pointer_cast<weiboVC>(root()->presentedViewController());
        clock.advance(0.5);
        return vc;
    }
    // Follows the link showing the text on the page of the web view once it has loaded.
    bool followLink(const Ref<UIWebView>& web, const std::string& text) {
        // An empty rectangle means the link is not on the page yet.
        if (!pump([&] { return !CGRectIsEmpty(web->rectOfLinkWithText(text)); }, 10)) return false;
        // The text lookup gives only a rectangle, so the address to activate is found by matching
        // that rectangle against the visible links.
        for (const auto& [href, rect] : web->visibleLinks())
            if (CGRectEqualToRect(rect, web->rectOfLinkWithText(text))) return web->activateLink(href);
        return false;
    }
};

TEST_F(ShareEndToEnd, SinaBindsInThePopupThenPosts) {
    launch();
    ASSERT_TRUE(pump([&] { return homePushed() && service->requestCount("index") >= 1; }, 60));
    // A condition that never holds keeps the pump going for its whole limit, giving work begun at
    // launch time to settle.
    pump([] { return false; }, 2);
    auto vc = openComposer(0);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->stateLabel()->text(), "未绑定");
    // With no account bound, this press opens the login instead of posting; the same button posts
    // once the label reads bound.
    vc->shareBtnClicked();
    auto login = vc->sinaweibo()->authorizeView();
    ASSERT_TRUE(login);
    ASSERT_TRUE(followLink(login->webView(), "授权"));
    ASSERT_TRUE(pump([&] { return vc->stateLabel()->text() == "已绑定"; }));
    EXPECT_EQ(vc->statusBar()->lblStatus()->text(), "绑定新浪成功");
    EXPECT_FALSE(vc->sinaweibo()->authorizeView());
    // Binding alone must post nothing; the text goes out only on the second press.
    EXPECT_TRUE(service->socialPosts().empty());
    clock.advance(2.1);
    EXPECT_TRUE(vc->shareBtn()->isEnabled());

    vc->shareBtnClicked();
    EXPECT_EQ(vc->statusBar()->lblStatus()->text(), "发布中...");
    // The composer leaving the screen marks the end of the post. The reference held here keeps it
    // alive, so its status bar can still be read.
    ASSERT_TRUE(pump([&] { return !root()->presentedViewController(); }));
    EXPECT_EQ(vc->statusBar()->lblStatus()->text(), "分享新浪成功");
    clock.advance(4);
    EXPECT_TRUE(vc->statusBar()->isHidden());
    ASSERT_EQ(service->socialPosts().size(), 1u);
    EXPECT_EQ(service->socialPosts()[0].endpoint, "statuses/upload.json");
    EXPECT_FALSE(service->socialPosts()[0].text.empty());

    struct stat st {};
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    ASSERT_EQ(::stat(Keychain::path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string token = WeiboAccounts::sinaWeiboAuthData().value("AccessTokenKey", "");
    // Checked first, since searching the log for an empty token would prove nothing.
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("SinaWeiboAuthData").is_null());
    EXPECT_FALSE(logged(token));
    EXPECT_FALSE(logged("code="));
    EXPECT_FALSE(logged(ServiceHosts::stringForKey("SinaAppSecret")));
}

TEST_F(ShareEndToEnd, TencentBindsThroughItsPopupThenPosts) {
    launch();
    ASSERT_TRUE(pump([&] { return homePushed() && service->requestCount("index") >= 1; }, 60));
    pump([] { return false; }, 2);
    auto vc = openComposer(1);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->stateLabel()->text(), "未绑定");
    vc->shareBtnClicked();
    Ref<tcWeiboauthorizeView> popup;
    // The popup is looked up in the window's views, and the condition keeps it in the outer
    // variable for the steps after.
    ASSERT_TRUE(pump([&] {
        popup = findViewOfType<tcWeiboauthorizeView>(app->window());
        return bool(popup);
    }));
    ASSERT_TRUE(followLink(popup->webView(), "授权"));
    ASSERT_TRUE(pump([&] { return vc->stateLabel()->text() == "已绑定"; }));
    EXPECT_EQ(vc->statusBar()->lblStatus()->text(), "绑定腾讯成功");
    clock.advance(2.1);
    vc->shareBtnClicked();
    ASSERT_TRUE(pump([&] { return !root()->presentedViewController(); }));
    EXPECT_EQ(vc->statusBar()->lblStatus()->text(), "分享腾讯成功");
    ASSERT_EQ(service->socialPosts().size(), 1u);
    EXPECT_EQ(service->socialPosts()[0].endpoint, "t/add_pic");
    EXPECT_FALSE(logged(vc->tcweibo()->accessToken()));
}

} // namespace
