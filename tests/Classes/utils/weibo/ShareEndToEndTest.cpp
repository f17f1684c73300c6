// The home screen's share as a person makes it, in the whole client on the manual clock against
// the in-process service: the share button captures the screen, the sheet's network opens the
// composer, the first share tap opens the network's login in its popup, a tap on the page's
// grant binds it, and the second share tap posts the text and the full-size screenshot to the
// network's stand-in.
#include "../../shell/ShellFixture.h"
#include "WeiboFixture.h"

#include "CityRecord.h"
#include "NSPaths.h"
#include "NSUserDefaults.h"
#include "RenRenAuthorizeView.h"
#include "ScreenTaps.h"
#include "UIWebView.h"
#include "mainVCmainV.h"
#include "tcWeiboauthorizeView.h"

#include <cstdio>

namespace {

class ShareEndToEnd : public ShellTest {
protected:
    ShareEndToEnd() {
        UIScreen::configure(568, 2);
        Json settings = socialSettingsFor(service->port());
        settings["ProductionServiceUrl"] = service.url();
        ServiceHosts::setSettingsForTests(settings);
        Renren::resetSharedForTests();
        RenrenDialogs::resetSharedForTests();
        NSHTTPCookieStorage::sharedHTTPCookieStorage()->deleteAllCookies();
        // A returning user: a client key, the file server, a current city.
        obtainClientKey();
        setting::sharedSetting()->setFs(service->fileServerBase());
        setting::sharedSetting()->saveSetting();
        NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord("福州", "福建", "福州"), "crtCity");
    }
    ~ShareEndToEnd() override {
        if (auto r = root(); r && r->presentedViewController()) r->dismissViewControllerAnimated_completion(false, nullptr);
        clock.advance(5);
        RunLoop::main().runUntilIdle();
        Renren::resetSharedForTests();
        RenrenDialogs::resetSharedForTests();
    }

    // The login page's grant once the page is in: the link tapped where the popup shows it, or
    // the form's button (Renren's popup follows no link into its own server).
    bool grant(const Ref<UIWebView>& web, bool byForm) {
        if (!web || !pump([&] { return !CGRectIsEmpty(web->rectOfLinkWithText("授权")); }, 10)) return false;
        if (byForm) return web->submitForm("授权");
        const CGRect r = web->rectOfLinkWithText("授权");
        tapScreenAt(web->convertPointToScreen(CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2)));
        return true;
    }
};

struct ShareNetwork {
    int type;
    const char* title;
    const char* bound;    // the status after the login
    const char* shared;   // the status after the post
    const char* endpoint; // where the picture post arrives
};

TEST_F(ShareEndToEnd, TheHomeScreenShotReachesEachNetworkAfterItsLoginInThePopup) {
    launch();
    ASSERT_TRUE(pump([&] { return homePushed(); }, 40));
    ASSERT_TRUE(pump([&] { return ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0; }, 20));
    clock.advance(1); // the home page drawn with its replies
    auto home = root()->mainVC();
    const ShareNetwork networks[] = {
        {1, "新浪微博", "绑定新浪成功", "分享新浪成功", "statuses/upload.json"},
        {2, "腾讯微博", "绑定腾讯成功", "分享腾讯成功", "t/add_pic"},
        // The sheet offers only the two weibo networks; the composer takes Renren all the same.
        {3, "人人网", "绑定人人网成功", "分享人人网成功", "photos.upload"},
    };
    const std::string shot = NSTemporaryDirectory() + "/weiboShare.png";
    for (const ShareNetwork& n : networks) {
        SCOPED_TRACE(n.title);
        const std::size_t before = service->socialPosts().size();
        std::remove(shot.c_str());
        home->mainView()->shareTianqi(nullptr);
        ASSERT_EQ(panels.shareSheets, n.type);
        const std::string text = NSUserDefaults::standardUserDefaults()->stringForKey("shareContent");
        ASSERT_FALSE(text.empty());
        if (n.type < 3) home->actionSheet_clickedButtonAtIndex(nullptr, n.type - 1);
        else { // as the sheet's buttons do
            auto composer = make<weiboVC>("weiboVC");
            composer->setShareText(text);
            composer->setShareImage("weiboShare.png");
            composer->setShareType(3);
            root()->presentViewController_animated_completion(composer, true, nullptr);
        }
        clock.advance(0.5);
        auto vc = std::dynamic_pointer_cast<weiboVC>(root()->presentedViewController());
        ASSERT_TRUE(vc);
        // The screen as the client captures it (320 x 548 points at one pixel a point), larger
        // than the envelope's 64 KiB bound.
        const std::string picture = readFileContents(shot).value_or("");
        ASSERT_GT(picture.size(), 64u * 1024);
        const Ref<UIImage> captured = UIImage::imageWithData(picture);
        ASSERT_TRUE(captured);
        EXPECT_EQ(captured->size(), CGSizeMake(320, 548));
        ASSERT_TRUE(vc->view()->viewWithTag(10086)) << "the picture is shown";
        EXPECT_EQ(vc->stateLabel()->text(), "未绑定");

        vc->shareBtnClicked();
        Ref<UIWebView> page;
        if (n.type == 1) {
            if (auto v = vc->sinaweibo()->authorizeView()) page = v->webView();
        } else if (n.type == 2) {
            if (auto v = findViewOfType<tcWeiboauthorizeView>(app->window())) page = v->webView();
        } else if (auto v = findViewOfType<RenRenAuthorizeView>(app->window())) {
            page = v->webView();
        }
        ASSERT_TRUE(grant(page, n.type == 3));
        ASSERT_TRUE(pump([&] { return vc->stateLabel()->text() == "已绑定"; }, 10));
        EXPECT_EQ(vc->statusBar()->lblStatus()->text(), n.bound);
        EXPECT_EQ(service->socialPosts().size(), before) << "the login posts nothing";
        clock.advance(2.1);
        ASSERT_TRUE(vc->shareBtn()->isEnabled());

        vc->shareBtnClicked();
        ASSERT_TRUE(pump([&] { return !root()->presentedViewController(); }, 10)) << "the post was refused";
        EXPECT_EQ(vc->statusBar()->lblStatus()->text(), n.shared);
        EXPECT_TRUE(panels.alerts.empty());
        const auto posts = service->socialPosts();
        ASSERT_EQ(posts.size(), before + 1);
        const SocialPost& post = posts.back();
        EXPECT_EQ(post.endpoint, n.endpoint);
        EXPECT_EQ(post.text, text);
        if (n.type == 1) {
            EXPECT_EQ(post.picture, picture) << "the file's bytes";
        } else { // the screenshot as JPEG at quality 1.0
            EXPECT_EQ(post.pictureType, "image/jpeg");
            EXPECT_GT(post.picture.size(), picture.size());
            const Ref<UIImage> sent = UIImage::imageWithData(post.picture);
            ASSERT_TRUE(sent);
            EXPECT_EQ(sent->size(), captured->size());
        }
        std::printf("[ share ] %s: screenshot %zu bytes, posted picture %zu bytes\n", n.title, picture.size(), post.picture.size());
        clock.advance(2.1);
    }
    // No login leaves its token in a log line.
    const std::string tokens[] = {WeiboAccounts::sinaWeiboAuthData().value("AccessTokenKey", ""), WeiboAccounts::makeTCWeibo(nullptr)->accessToken(),
              WeiboAccounts::sharedRenren()->accessToken()};
    for (const std::string& t : tokens) {
        ASSERT_FALSE(t.empty());
        EXPECT_FALSE(logged(t));
    }
}

} // namespace
