// The share-account screen: switches that bind and unbind, shared with the composer.
#include "WeiboFixture.h"

#include "Keychain.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "Reachability.h"
#include "tcWeiboauthorizeView.h"
#include "weiboManage.h"

#include <sys/stat.h>

namespace {

// Drives the account screen as a user would, through its switches and login pages. By the checks
// below, tag 100 is the Sina switch and tag 101 the Tencent one.
class AccountsTest : public WeiboTest {
protected:
    Ref<weiboManage> presentAccounts() {
        auto vc = make<weiboManage>();
        presenter->presentViewController_animated_completion(vc, true, nullptr);
        // The presentation is animated and time stands still under the manual clock, so half a
        // second is added before a test uses the screen.
        clock.advance(0.5);
        return vc;
    }
    void flip(const Ref<UISwitch>& sw, bool on) {
        // In UIKit, setting a switch from code does not send its value-changed event, so the event
        // is sent by hand to reach the screen's handler.
        sw->setOn(on);
        sw->sendActionsForControlEvents(UIControlEventValueChanged);
    }
    // Follows the stand-in's grant (or refusal) of the Sina login page now showing.
    void answerSinaLogin(weiboManage* screen, bool grant) {
        auto view = screen->sinaweibo()->authorizeView();
        ASSERT_TRUE(view);
        const std::string location = standInDecision(view->webView()->request().URL(), grant);
        ASSERT_FALSE(location.empty());
        // The page's redirect carries the answer. The delegate has to take it and return false, so
        // that the web view never loads that address.
        EXPECT_FALSE(view->webView_shouldStartLoadWithRequest_navigationType(view->webView().get(), NSURLRequest(location),
                                                                             UIWebViewNavigationTypeLinkClicked));
    }
};

TEST_F(AccountsTest, BothSwitchesAreOffWithoutLogins) {
    auto vc = presentAccounts();
    ASSERT_TRUE(vc->switchWithTag(100));
    ASSERT_TRUE(vc->switchWithTag(101));
    EXPECT_FALSE(vc->switchWithTag(100)->isOn());
    EXPECT_FALSE(vc->switchWithTag(101)->isOn());
    vc->backButtonEvent(nullptr);
    clock.advance(0.5);
    bindSina();
    bindTencent();
    // A newly presented screen must show logins that were made while no account screen was open.
    auto bound = presentAccounts();
    EXPECT_TRUE(bound->switchWithTag(100)->isOn());
    EXPECT_TRUE(bound->switchWithTag(101)->isOn());
}

TEST_F(AccountsTest, OfflineSwitchingOnAlertsAndOpensNoPopup) {
    Reachability::setOverrideStatus(NotReachable);
    auto vc = presentAccounts();
    flip(vc->switchWithTag(101), true);
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].message, "绑定失败,请检查网络连接");
    EXPECT_FALSE(vc->switchWithTag(101)->isOn());
    EXPECT_FALSE(onScreen<tcWeiboauthorizeView>());
}

TEST_F(AccountsTest, SinaLoginCloseButtonIsBelowTheStatusBarAndCancels) {
    auto vc = presentAccounts();
    flip(vc->switchWithTag(100), true);
    auto view = vc->sinaweibo()->authorizeView();
    ASSERT_TRUE(view);
    Ref<UIButton> close;
    // The close button is found by its title, so a changed text would leave the pointer null and
    // stop at the next assertion.
    for (auto& s : view->subviews())
        if (auto b = std::dynamic_pointer_cast<UIButton>(s); b && b->titleForState(UIControlStateNormal) == "关闭") close = b;
    ASSERT_TRUE(close);
    const double barBottom = UIScreen::mainScreen()->applicationFrame().origin.y;
    // With no status bar the position check below would pass for a button at the very top, so a
    // bar height above zero is required first.
    ASSERT_GT(barBottom, 0);
    // Positions are converted to screen coordinates, because the button, the web page and the
    // status bar do not share one parent's coordinates.
    const CGPoint closeTop = close->convertPointToScreen({0, 0});
    const CGPoint closeBottom = close->convertPointToScreen({0, close->bounds().size.height});
    EXPECT_GE(closeTop.y, barBottom);
    EXPECT_GE(view->webView()->convertPointToScreen({0, 0}).y, closeBottom.y); // the page starts under it
    close->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(view->superview());
    EXPECT_FALSE(vc->switchWithTag(100)->isOn());
}

TEST_F(AccountsTest, SinaBindAndUnbindAreSharedWithTheComposer) {
    auto vc = presentAccounts();
    flip(vc->switchWithTag(100), true);
    // The user's flip is taken back at once; only the stored login may turn the switch on.
    EXPECT_FALSE(vc->switchWithTag(100)->isOn()); // on only after the login
    answerSinaLogin(vc.get(), true);
    // The login finishes later, after the redirect was handled, so the run loop is pumped until
    // the switch changes.
    ASSERT_TRUE(pump([&] { return vc->switchWithTag(100)->isOn(); }));
    const Json stored = WeiboAccounts::sinaWeiboAuthData();
    EXPECT_EQ(stored.value("UserIDKey", ""), "1900000001");
    // Kept until the end of the test, where neither this token nor the app secret may have
    // appeared in the log.
    const std::string token = stored.value("AccessTokenKey", "");
    EXPECT_FALSE(token.empty());
    // The keychain file is the user's alone; user defaults hold no login.
    struct stat st {};
    ASSERT_EQ(::stat(Keychain::path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("SinaWeiboAuthData").is_null());

    vc->backButtonEvent(nullptr);
    clock.advance(0.5);
    auto composer = presentComposer(1, "多云");
    EXPECT_EQ(composer->stateLabel()->text(), "已绑定");
    composer->backBtnClicked();
    clock.advance(0.5);

    // A second screen does the unbinding, which shows that it works from the stored login and not
    // from what the first screen remembered.
    auto again = presentAccounts();
    EXPECT_TRUE(again->switchWithTag(100)->isOn());
    flip(again->switchWithTag(100), false);
    EXPECT_FALSE(again->switchWithTag(100)->isOn());
    EXPECT_FALSE(ProgressOverlay::HUDForView(again->view())); // the logout is done at once
    EXPECT_TRUE(WeiboAccounts::sinaWeiboAuthData().empty());
    std::string password;
    // The keychain item must be gone, not merely emptied.
    EXPECT_EQ(Keychain::copyGenericPassword(social::keychainService(), "SinaWeiboAuthData", &password), errSecItemNotFound);
    again->backButtonEvent(nullptr);
    clock.advance(0.5);
    EXPECT_EQ(presentComposer(1, "多云")->stateLabel()->text(), "未绑定");
    expectNotLogged({token, ServiceHosts::stringForKey("SinaAppSecret")});
}

TEST_F(AccountsTest, ARefusedOrClosedLoginLeavesTheSwitchOff) {
    auto vc = presentAccounts();
    flip(vc->switchWithTag(100), true);
    answerSinaLogin(vc.get(), false);
    // The condition never becomes true, so this simply waits half a second, giving a late reply
    // the chance to turn the switch on by mistake.
    pump([] { return false; }, 0.5);
    EXPECT_FALSE(vc->switchWithTag(100)->isOn());
    EXPECT_TRUE(WeiboAccounts::sinaWeiboAuthData().empty());

    flip(vc->switchWithTag(101), true);
    auto popup = onScreen<tcWeiboauthorizeView>();
    ASSERT_TRUE(popup);
    popup->cancel();
    // Runs the work queued by the cancel before checking that the popup has gone.
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(onScreen<tcWeiboauthorizeView>());
    EXPECT_FALSE(vc->switchWithTag(101)->isOn());
}

TEST_F(AccountsTest, TencentBindsThroughThePopupAndUnbinds) {
    auto vc = presentAccounts();
    flip(vc->switchWithTag(101), true);
    auto popup = onScreen<tcWeiboauthorizeView>();
    ASSERT_TRUE(popup);
    const std::string location = standInDecision(popup->URLString(), true);
    popup->webView_shouldStartLoadWithRequest_navigationType(popup->webView().get(), NSURLRequest(location),
                                                            UIWebViewNavigationTypeLinkClicked);
    // Unlike the Sina case nothing is pumped here: the Tencent login has to be complete when the
    // delegate call returns.
    EXPECT_TRUE(vc->switchWithTag(101)->isOn());
    flip(vc->switchWithTag(101), false);
    EXPECT_TRUE(vc->tcweibo()->openid().empty());
    // Unbinding must clear both places, the openid held in memory and the stored login; a leftover
    // in the keychain would bind the account again later.
    EXPECT_TRUE(social::readLogin(TCWeibo::kKeychainAccount).empty());
}

TEST_F(AccountsTest, ALoginExpiringOnTheClockShowsUnbound) {
    bindSina(3600);
    bindTencent(3600);
    auto composer = presentComposer(1, "多云");
    EXPECT_EQ(composer->stateLabel()->text(), "已绑定");
    // One second past the 3600 the logins were given. No server answers here, so expiry is judged
    // from the clock alone.
    clock.advance(3601);
    composer->refreshView();
    EXPECT_EQ(composer->stateLabel()->text(), "未绑定");
    composer->backBtnClicked();
    clock.advance(0.5);
    // The same check for the other account: the composer of kind 2 is opened only after the expiry
    // and must start out unbound.
    EXPECT_EQ(presentComposer(2, "多云")->stateLabel()->text(), "未绑定");
}

} // namespace
