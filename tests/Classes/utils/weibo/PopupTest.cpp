// The popup frame (size, orientation, bounce, border), the Tencent and Renren login popups'
// handling of page loads, and the picture preview.
#include "WeiboFixture.h"

#include "CGContext.h"
#include "NSPaths.h"
#include "RenRenAuthorizeView.h"
#include "myImageSeeView.h"
#include "tcWeiboauthorizeView.h"
#include "tencentLogIn.h"

#include <cmath>

namespace {

class PopupTest : public WeiboTest {};

// A delegate that records what the Tencent popup reports.
struct TokenSink : NSObject, tcWeiboauthorizeViewDelegate {
    // Both lists keep every call, so their sizes show not only that a report came but also that it
    // came just once.
    std::vector<std::string> tokens;
    std::vector<NSError> errors;
    void authorize_didSucceedWithAccessToken(UIView*, const std::string& t) override { tokens.push_back(t); }
    void authorize_didFailuredWithError(UIView*, const NSError& e) override { errors.push_back(e); }
};

// Compares only the rotation and scale part; tx and ty are left out. The tolerance is needed
// because cos(π/2) comes out near 6e-17 rather than 0, and it also makes −π and π the same turn.
bool near(const CGAffineTransform& a, const CGAffineTransform& b) {
    return std::fabs(a.a - b.a) < 1e-6 && std::fabs(a.b - b.b) < 1e-6 && std::fabs(a.c - b.c) < 1e-6 &&
           std::fabs(a.d - b.d) < 1e-6;
}

// The expected numbers follow from a 320 x 460 application frame that starts 20 points down: the
// centre is at 20 + 460 / 2 = 250, and the web view, 11 points in, is 320 − 22 = 298 wide.
TEST_F(PopupTest, FrameSizeOrientationBounceAndBorder) {
    auto sink = make<TokenSink>();
    auto popup = tcWeiboauthorizeView::initWithURLString_delegate("about:blank", sink);
    popup->show();
    // Phone: the whole application frame (below the status bar), centred on it.
    EXPECT_EQ(popup->bounds().size.width, 320);
    EXPECT_EQ(popup->bounds().size.height, 460);
    EXPECT_EQ(popup->center().x, 160);
    EXPECT_EQ(popup->center().y, 250);
    EXPECT_EQ(popup->closeButton()->frame(), CGRectMake(2, 2, 29, 29));
    EXPECT_EQ(popup->webView()->frame(), CGRectMake(11, 11, 298, 439));
    EXPECT_TRUE(popup->modalBackgroundView()->superview() == window);
    // The bounce ends on the plain transform after 0.2 + 0.15 + 0.15 s.
    EXPECT_FALSE(near(popup->transform(), CGAffineTransformIdentity));
    clock.advance(0.51);
    EXPECT_TRUE(near(popup->transform(), CGAffineTransformIdentity));

    struct Case {
        UIDeviceOrientation device;
        double angle;
        bool landscape;
    } cases[] = {{UIDeviceOrientationLandscapeRight, M_PI * 1.5, true}, // interface landscape left
                 {UIDeviceOrientationLandscapeLeft, M_PI / 2, true},
                 {UIDeviceOrientationPortraitUpsideDown, -M_PI, false},
                 {UIDeviceOrientationPortrait, 0, false}};
    // Each row must differ from the orientation before it, since a repeated one is ignored. The
    // table starts from portrait and comes back to it only after upside down, so all four rows
    // cause a real turn. In landscape the bounds swap their sides, hence the width of 460.
    for (const auto& c : cases) {
        UIOrientation::rotateDeviceTo(c.device);
        clock.advance(0.4);
        EXPECT_TRUE(near(popup->transform(), CGAffineTransformMakeRotation(c.angle))) << c.device;
        EXPECT_EQ(popup->bounds().size.width, c.landscape ? 460 : 320) << c.device;
        EXPECT_EQ(popup->previousOrientation(), UIOrientation::statusBarOrientation());
    }
    // The same orientation again changes nothing.
    popup->setBounds(CGRectMake(0, 0, 100, 100));
    UIOrientation::rotateDeviceTo(UIDeviceOrientationPortrait);
    clock.advance(0.4);
    EXPECT_EQ(popup->bounds().size.width, 100);
    EXPECT_FALSE(popup->shouldRotateToOrientation(UIInterfaceOrientationPortrait));

    // Border: a dark fill and, 10 points in, a one-point line of full opacity.
    popup->setBounds(CGRectMake(0, 0, 320, 460));
    // Scale 1 makes a pixel equal to a point, so the coordinates below read as points. The context
    // is not opaque, so the alpha left behind is that of the drawing itself: 0.8 × 255 = 204 for
    // the fill.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(320, 460), false, 1);
    popup->drawRect(popup->bounds());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->pixelAt(5, 100).a, 204, 2);   // fill 0.8
    EXPECT_EQ(image->pixelAt(10, 100).a, 255);       // left line at x + 0.5
    EXPECT_EQ(image->pixelAt(100, 10).a, 255);       // top line at y - 0.5 of y = 11
    // The mirror of the left line: 319 − 10 = 309.
    EXPECT_EQ(image->pixelAt(309, 100).a, 255);      // right line
    EXPECT_NEAR(image->pixelAt(100, 200).a, 204, 2); // inside: fill only

    popup->cancel();
    // cancel() finishes on the main loop; without draining it both views could still be attached.
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(popup->superview());
    EXPECT_FALSE(popup->modalBackgroundView()->superview());
    EXPECT_TRUE(sink->tokens.empty() && sink->errors.empty()); // closing tells nobody
}

// Six tenths of 320 x 460 is 192 x 276, around the same centre as on a phone. The preview ignores
// the pad rule and fills the frame, even though its image file does not exist.
TEST_F(PopupTest, OnAPadThePopupTakesSixTenthsAndThePreviewAll) {
    UIOrientation::setPadIdiomForTests(true);
    auto popup = tcWeiboauthorizeView::initWithURLString_delegate("about:blank", make<TokenSink>());
    popup->show();
    EXPECT_EQ(popup->bounds().size.width, 192);
    EXPECT_EQ(popup->bounds().size.height, 276);
    EXPECT_EQ(popup->center(), CGPointMake(160, 250));
    popup->cancel();
    auto preview = myImageSeeView::initWithImageName("none.png");
    preview->show();
    EXPECT_EQ(preview->bounds().size.width, 320);
    EXPECT_EQ(preview->bounds().size.height, 460);
    preview->cancel();
    RunLoop::main().runUntilIdle();
}

// The rows separate three results. The exact redirect ends the login, with a token if the fragment
// and the state fit and with an error if not. A foreign or merely similar address, such as the
// path ending in callbackX, is stopped without a report. A page of the login server itself loads.
TEST_F(PopupTest, TencentPopupTakesOnlyItsRedirectWithItsState) {
    const std::string redirect = "http://127.0.0.1:1/social/tencent/callback";
    const std::string fragment = "access_token=T0K&expires_in=604800&openid=0A1B&openkey=K&state=S1";
    struct Case {
        std::string address;
        bool loads;
        int tokens, errors;
    } cases[] = {{redirect + "#" + fragment, false, 1, 0},
                 {redirect + "#access_token=T0K&openid=0A1B&state=WRONG", false, 0, 1},
                 {redirect + "?access_token=T0K&openid=0A1B&state=S1", false, 0, 1}, // no "#"
                 {"http://evil.example/cb#" + fragment, false, 0, 0},
                 {"http://127.0.0.1:1/social/tencent/callbackX#" + fragment, false, 0, 0},
                 {"http://127.0.0.1:1/social/tencent/cgi-bin/oauth2/authorize/ios?x=1", true, 0, 0}};
    for (const auto& c : cases) {
        auto sink = make<TokenSink>();
        auto popup = tcWeiboauthorizeView::initWithURLString_delegate("about:blank", sink);
        // "S1" is the state each row is held against; the row carrying "WRONG" differs from the
        // first mainly in this and must give an error, not a token.
        popup->setExpectedRedirect_state(redirect, "S1");
        popup->show();
        // The popup's decision method is called directly, so none of these addresses has to be
        // served.
        EXPECT_EQ(popup->webView_shouldStartLoadWithRequest_navigationType(popup->webView().get(), NSURLRequest(c.address),
                                                                           UIWebViewNavigationTypeOther),
                  c.loads)
            << c.address;
        // These must be ASSERTs: the code below indexes element 0 of the list.
        ASSERT_EQ(int(sink->tokens.size()), c.tokens) << c.address;
        ASSERT_EQ(int(sink->errors.size()), c.errors) << c.address;
        if (c.tokens) { // the whole text after "#", unchanged
            EXPECT_EQ(sink->tokens[0], fragment);
        }
        if (c.errors) {
            EXPECT_EQ(sink->errors[0].code, 101);
            EXPECT_NE(sink->errors[0].description.find("203"), std::string::npos);
        }
        RunLoop::main().runUntilIdle();
        // A report of either kind closes the popup; with no report it stays, whether the page was
        // loaded or stopped. The foreign address has loads false and both counts 0, so the right
        // side is true and the popup must still be there.
        EXPECT_EQ(bool(popup->superview()), c.loads || (!c.tokens && !c.errors)) << c.address;
        // For rows that ended in a report the popup is already closed, so this also runs cancel()
        // on a popup that has left the window.
        popup->cancel();
        RunLoop::main().runUntilIdle();
    }
}

TEST_F(PopupTest, TencentLogInSetsTheOpenIdFromTheStandInRedirect) {
    auto client = WeiboAccounts::makeTCWeibo(nullptr);
    int successes = 0;
    auto popup = tencentLogIn(client, [&] { ++successes; }, [](const NSError&) { ADD_FAILURE(); });
    ASSERT_TRUE(popup);
    const std::string location = standInDecision(popup->URLString(), true);
    ASSERT_FALSE(location.empty());
    EXPECT_FALSE(popup->webView_shouldStartLoadWithRequest_navigationType(popup->webView().get(), NSURLRequest(location),
                                                                          UIWebViewNavigationTypeLinkClicked));
    // Checked without pumping: the success callback runs inside the navigation decision, and the
    // open id is set by then.
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(client->openid(), "0A1B2C3D4E5F");
    // The login outlives the client: another client reads the same item.
    EXPECT_EQ(WeiboAccounts::makeTCWeibo(nullptr)->openid(), "0A1B2C3D4E5F");
    expectNotLogged({client->accessToken()});
}

// Login and widget dialogs end through different delegate methods, so each result is stored with a
// flag telling which was called. The response is kept here so that it can be read after the popup
// has closed.
struct RenrenSink : NSObject, RenRenAuthorizeViewDelegate {
    std::vector<std::pair<bool, RenrenDialogResult>> results; // (login dialog, kind)
    RenrenResponse last;
    void renrenLoginDialogDone(RenRenAuthorizeView* p, RenrenDialogResult k) override {
        results.push_back({true, k});
        last = p->response();
    }
    void renrenWidgetDialogDone(RenRenAuthorizeView* p, RenrenDialogResult k) override {
        results.push_back({false, k});
        last = p->response();
    }
};

// Kind 0 goes with an accepted token or widget result, 1 with a wrong state or a token not behind
// "#", and 2 with an error parameter or an empty token. Links are not followed in the popup: an
// outside web link is passed to the application to open, while a file link and a link under the
// dialog's own address are dropped.
TEST_F(PopupTest, RenrenPopupNavigations) {
    const std::string callback = WeiboAccounts::renrenWidgetCallbackURL();
    const std::string authorize = WeiboAccounts::renrenAuthorizeURL();
    struct Case {
        std::string name, server, address;
        UIWebViewNavigationType type;
        bool loads;
        int kind; // -1: nobody told
        bool opened;
    } cases[] = {
        {"error parameter", authorize, authorize + "?error=access_denied", UIWebViewNavigationTypeOther, false, 2, false},
        {"token", authorize, callback + "#access_token=300000%7C6.ab%7Ccd&expires_in=3600&state=S", UIWebViewNavigationTypeFormSubmitted,
         false, 0, false},
        {"empty token", authorize, callback + "#access_token=&state=S", UIWebViewNavigationTypeFormSubmitted, false, 2, false},
        {"wrong state", authorize, callback + "#access_token=t&state=X", UIWebViewNavigationTypeFormSubmitted, false, 1, false},
        {"token without #", authorize, callback + "?access_token=t&state=S", UIWebViewNavigationTypeFormSubmitted, false, 1, false},
        {"token elsewhere", authorize, "http://evil.example/cb#access_token=t&state=S", UIWebViewNavigationTypeFormSubmitted, false, -1,
         false},
        {"link under the dialog", authorize, authorize + "/help", UIWebViewNavigationTypeLinkClicked, false, -1, false},
        {"outside link", authorize, "http://www.example.com/about", UIWebViewNavigationTypeLinkClicked, false, -1, true},
        {"file link", authorize, "file:///etc/passwd", UIWebViewNavigationTypeLinkClicked, false, -1, false},
        {"other load", authorize, authorize + "/grant", UIWebViewNavigationTypeFormSubmitted, true, -1, false},
        {"widget success", WeiboAccounts::renrenWidgetDialogBase() + "feed", callback + "#flag=success&post_id=9&state=S",
         UIWebViewNavigationTypeFormSubmitted, false, 0, false},
    };
    for (const auto& c : cases) {
        // The opened addresses are counted per row, so the application object starts afresh each
        // time; the window then has to be made key again for the popup to find it.
        UIApplication::resetForTests();
        UIApplication::sharedApplication()->setLaunchesOpener(false);
        window->makeKeyAndVisible();
        auto sink = make<RenrenSink>();
        auto popup = RenRenAuthorizeView::initWithAuthParams();
        popup->setDelegate(sink);
        // The server address decides which delegate method reports the end: the authorize address
        // makes it a login dialog, the widget address a widget dialog.
        popup->setServerURL(c.server);
        // The state sent here is the one the answer must repeat, so "S" passes and "X" in the
        // table fails.
        popup->setParams({{"redirect_uri", callback}, {"state", "S"}, {"client_id", "k"}});
        popup->show();
        EXPECT_EQ(popup->webView_shouldStartLoadWithRequest_navigationType(popup->webView().get(), NSURLRequest(c.address), c.type),
                  c.loads)
            << c.name;
        if (c.kind < 0) {
            EXPECT_TRUE(sink->results.empty()) << c.name;
        } else {
            // Exactly one report is required, which also guards the index 0 below.
            ASSERT_EQ(sink->results.size(), 1u) << c.name;
            EXPECT_EQ(sink->results[0].first, c.server == authorize) << c.name;
            EXPECT_EQ(int(sink->results[0].second), c.kind) << c.name;
        }
        EXPECT_EQ(UIApplication::sharedApplication()->openedURLs().size(), c.opened ? 1u : 0u) << c.name;
        if (c.name == "token") {
            // The token is percent-decoded, so each %7C becomes "|". The lifetime becomes a point
            // in time: expires_in=3600 is added to the manual clock's now, with one second of
            // tolerance.
            EXPECT_EQ(sink->last.root.value("token", ""), "300000|6.ab|cd");
            EXPECT_NEAR(sink->last.root.value("expirationDate", 0.0), clock.now() + 3600, 1);
        }
        if (c.name == "widget success") {
            // A widget answer is passed on whole, and its values stay strings: post_id is "9", not
            // the number 9.
            EXPECT_EQ(sink->last.root, (Json{{"flag", "success"}, {"post_id", "9"}, {"state", "S"}}));
        }
        popup->cancel();
        RunLoop::main().runUntilIdle();
    }
}

TEST_F(PopupTest, RenrenLoadErrorsAndThePostedParameters) {
    auto sink = make<RenrenSink>();
    auto popup = RenRenAuthorizeView::initWithAuthParams();
    popup->setDelegate(sink);
    popup->setServerURL(WeiboAccounts::renrenAuthorizeURL());
    popup->setParams({{"redirect_uri", WeiboAccounts::renrenWidgetCallbackURL()}, {"state", "S"}, {"access_token", "DIALOGTOKEN"}});
    popup->show();
    // The parameters travel in the body, never in the address.
    EXPECT_EQ(popup->webView()->request().URL(), WeiboAccounts::renrenAuthorizeURL());
    EXPECT_EQ(popup->webView()->request().HTTPMethod(), "POST");
    // "ua" is not among the parameters set above; the popup adds it itself.
    EXPECT_NE(popup->webView()->request().HTTPBody().find("ua="), std::string::npos);
    // WebKit reports error 102 when a load is interrupted by a policy decision, which is what the
    // popup causes whenever it refuses a navigation. It must therefore neither report nor close.
    // The loop is drained before the check so that a queued removal would show.
    popup->webView_didFailLoadWithError(popup->webView().get(), NSError{WebKitErrorDomain, 102, "interrupted"});
    EXPECT_TRUE(sink->results.empty());
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(popup->superview());
    // A real connection failure, by contrast, is reported once with its code and closes the popup.
    popup->webView_didFailLoadWithError(popup->webView().get(), NSError{NSURLErrorDomain, -1004, "no connection"});
    ASSERT_EQ(sink->results.size(), 1u);
    EXPECT_EQ(sink->results[0].second, RenrenDialogFailed);
    ASSERT_TRUE(sink->last.error);
    EXPECT_EQ(sink->last.error->code, -1004);
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(popup->superview());
}

// One cookie lies on the authorization host and one elsewhere, so the test shows that only the
// host's own are deleted. With a valid session the login call returns no popup and puts none on
// screen.
TEST_F(PopupTest, AValidRenrenSessionDeletesTheCookiesAndShowsNoPopup) {
    auto cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    cookies->setCookie({"a", "1", NSHTTPCookieStorage::hostOf(WeiboAccounts::renrenAuthorizationHost()), "/"});
    cookies->setCookie({"b", "2", "other.example", "/"});
    // The session must be bound before the login call, since it is what makes that call skip the
    // popup.
    bindRenren();
    struct Delegate : NSObject, RenrenDelegate {} delegate;
    auto popup = RenrenDialogs::shared()->renrenLogIn({"status_update"}, make<Delegate>());
    EXPECT_FALSE(popup);
    EXPECT_FALSE(onScreen<RenRenAuthorizeView>());
    ASSERT_EQ(cookies->cookies().size(), 1u);
    EXPECT_EQ(cookies->cookies()[0].domain, "other.example");
}

TEST_F(PopupTest, RenrenLoginThroughTheStandInAsksForTheUserId) {
    struct Delegate : NSObject, RenrenDelegate {
        int logins = 0;
        void renrenDidLogin(Renren*) override { ++logins; }
    };
    auto delegate = make<Delegate>();
    auto popup = RenrenDialogs::shared()->renrenLogIn({"status_update", "photo_upload"}, delegate);
    ASSERT_TRUE(popup);
    // The permissions are joined with commas into one scope parameter, in the order given.
    EXPECT_EQ(popup->params().at("scope"), "status_update,photo_upload");
    httplib::Client cli("127.0.0.1", service->port());
    httplib::Params form;
    for (const auto& [k, v] : popup->params()) form.emplace(k, v);
    auto res = cli.Post("/social/renren/auth/oauth/authorize/grant", form);
    // httplib does not follow redirects unless told to, so the 302 and its Location stay visible
    // and can be handed to the popup.
    ASSERT_TRUE(res && res->status == 302);
    EXPECT_FALSE(popup->webView_shouldStartLoadWithRequest_navigationType(
        popup->webView().get(), NSURLRequest(res->get_header_value("Location")), UIWebViewNavigationTypeFormSubmitted));
    // Unlike the Tencent login this one isn't finished inside the navigation: the user id is still
    // to be fetched, so the delegate hears of the login only after the loop has run.
    ASSERT_TRUE(pump([&] { return delegate->logins == 1; }));
    auto renren = WeiboAccounts::sharedRenren();
    EXPECT_TRUE(renren->isSessionValid());
    EXPECT_EQ(renren->userID(), "880001");
    expectNotLogged({renren->accessToken(), renren->sessionKey()});
}

TEST_F(PopupTest, PreviewZoomsAndAnUnreadableFileGivesAnEmptyArea) {
    writeShareImage();
    auto preview = myImageSeeView::initWithImageName("weiboShare.png");
    preview->show();
    EXPECT_TRUE(preview->imageView()->image());
    EXPECT_EQ(preview->scrollView()->minimumZoomScale(), 0.5);
    EXPECT_EQ(preview->scrollView()->maximumZoomScale(), 4.0);
    EXPECT_EQ(preview->viewForZoomingInScrollView(preview->scrollView().get()), preview->imageView());
    EXPECT_EQ(preview->imageView()->frame(), CGRectMake(0, 0, 298, 439));
    // 8 lies beyond the maximum and must be clamped to 4, not refused or taken as it is.
    preview->scrollView()->setZoomScale(8);
    EXPECT_EQ(preview->scrollView()->zoomScale(), 4.0);
    preview->cancel();

    // A missing file must still give a working preview: no image, but a scroll view that zooms and
    // a button that closes.
    auto empty = myImageSeeView::initWithImageName("missing.png");
    empty->show();
    EXPECT_FALSE(empty->imageView()->image());
    empty->scrollView()->setZoomScale(0.5);
    EXPECT_EQ(empty->scrollView()->zoomScale(), 0.5);
    // Sent as a touch on the button rather than by calling cancel(), so the button's wiring is
    // tested as well.
    empty->closeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(empty->superview());
}

} // namespace
