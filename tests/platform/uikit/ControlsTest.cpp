// Scroll views, layouts, system versions, long presses, the life cycle and the image loader.
#include "BadPictures.h"
#include "ImageLoader.h"
#include "NSPaths.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIGestureRecognizer.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIScrollView.h"
#include "UIWindow.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace {

// Drives the simulated UIKit from outside: touches go in through the shared application, time
// passes only where a test advances the main run loop's manual clock, and results are read back
// from views, counters and logs. The run loop, application, screen and device version are shared
// by the whole process, so the fixture sets them before each test makes its views. Delegates write
// their calls into a list that is compared as a whole, which checks order as well as presence. The
// image test differs in needing a real local HTTP server on a second thread.
class ControlsTest : public ::testing::Test {
protected:
    // The shared state is set first and the window made last, so the window is built for a 480
    // point screen on system 6.1, whatever the test before left behind.
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock(2000);
        UIApplication::resetForTests();
        UIScreen::configure(480, 1);
        UIDevice::currentDevice()->setSystemVersion("6.1");
        window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    // The window goes first and the loop then runs until idle, so work still queued is done on the
    // manual clock, before the queue is reset and the real clock returns.
    void TearDown() override {
        window.reset();
        UIDevice::currentDevice()->setSystemVersion("6.1");
        RunLoop::main().runUntilIdle();
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }
    // Goes from a to b in equal moves 0.02 s apart, the last landing exactly on b. With the
    // default 6 steps, 250 to 100 is 25 points a move, or 1250 points a second on the manual
    // clock. The finger lifts with no pause after the last move, so the drag ends as a swipe.
    void drag(CGPoint a, CGPoint b, int steps = 6) {
        auto app = UIApplication::sharedApplication();
        app->sendTouch(UITouchPhaseBegan, a);
        for (int i = 1; i <= steps; ++i) {
            RunLoop::main().advance(0.02);
            app->sendTouch(UITouchPhaseMoved, {a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
        }
        app->sendTouch(UITouchPhaseEnded, b);
    }
    Ref<UIWindow> window;
};

struct ScrollLog : NSObject, UIScrollViewDelegate {
    std::vector<std::string> log;
    Ref<UIView> zoomed;
    void scrollViewWillBeginDragging(UIScrollView*) override { log.push_back("willBegin"); }
    // The flag is folded into the entry, so one comparison of the log also tells whether a
    // deceleration was announced.
    void scrollViewDidEndDragging_willDecelerate(UIScrollView*, bool d) override {
        log.push_back(d ? "endDrag+decelerate" : "endDrag");
    }
    void scrollViewDidEndDecelerating(UIScrollView*) override { log.push_back("endDecelerating"); }
    // Null until a test sets the view to be zoomed.
    Ref<UIView> viewForZoomingInScrollView(UIScrollView*) override { return zoomed; }
};

// Three pages of 320 points. The drag covers 150, less than half a page, so rounding to the
// nearest page would go back to 0; reaching 320 takes the speed of the swipe into account.
TEST_F(ControlsTest, PagingDragSettlesOnTheNextPageAndTakesTheTouchFromTheButton) {
    auto scroll = make<UIScrollView>(CGRectMake(0, 0, 320, 200));
    scroll->setPagingEnabled(true);
    scroll->setBounces(false);
    scroll->setContentSize({960, 200});
    auto button = make<UIButton>(CGRectMake(0, 0, 320, 200));
    int taps = 0;
    button->addAction_forControlEvents([&](UIControl*) { ++taps; }, UIControlEventTouchUpInside);
    scroll->addSubview(button);
    window->addSubview(scroll);
    auto log = make<ScrollLog>();
    scroll->setDelegate(log);

    drag({250, 100}, {100, 100});
    EXPECT_EQ(taps, 0); // the drag was no tap
    RunLoop::main().advance(0.5);
    EXPECT_EQ(scroll->contentOffset().x, 320);
    EXPECT_EQ(log->log, (std::vector<std::string>{"willBegin", "endDrag+decelerate", "endDecelerating"}));

    // Without bouncing, dragging back past the first page stops at 0.
    drag({20, 100}, {310, 100});
    // One drag of 290 points from 320 would still leave 30, so a second follows at once to push
    // against the start of the content.
    drag({20, 100}, {310, 100});
    RunLoop::main().advance(0.5);
    EXPECT_EQ(scroll->contentOffset().x, 0);
    // A touch that does not move must still reach the button. The count of exactly 1 also shows
    // that the drags back added no tap.
    UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, {100, 100});
    UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, {100, 100});
    EXPECT_EQ(taps, 1);
}

TEST_F(ControlsTest, ZoomStaysWithinItsLimits) {
    auto scroll = make<UIScrollView>(CGRectMake(0, 0, 320, 200));
    auto content = make<UIView>(CGRectMake(0, 0, 100, 50));
    scroll->addSubview(content);
    auto log = make<ScrollLog>();
    log->zoomed = content;
    scroll->setDelegate(log);
    scroll->setMinimumZoomScale(0.5);
    scroll->setMaximumZoomScale(4);
    // Pairs of the scale asked for and the scale expected, run in turn on the same view: 10 is
    // held to 4, then 0.1 is raised to 0.5.
    for (auto [ask, want] : std::vector<std::pair<double, double>>{{2, 2}, {10, 4}, {0.1, 0.5}}) {
        scroll->setZoomScale(ask);
        EXPECT_EQ(scroll->zoomScale(), want);
        // Measured from the unzoomed width of 100, not from the last zoom: going from 4 to 0.5
        // gives 50.
        EXPECT_NEAR(scroll->contentSize().width, 100 * want, 1e-9);
        // Scaling about the centre alone would move the origin, to -50 at scale 2; it has to stay
        // at 0.
        EXPECT_NEAR(content->frame().origin.x, 0, 1e-9);
    }
}

struct LayoutScreen : UIViewController {
    using UIViewController::UIViewController;
    int loads = 0;
    void viewDidLoad() override { ++loads; }
    void pressed(UIButton* b) { lastSender = b; }
    // Not owned, and only compared with the button's address.
    UIButton* lastSender = nullptr;
};

TEST_F(ControlsTest, NamedLayoutBuildsTheViewOnceWithItsOutlets) {
    // The builder gets the controller it builds for, so it can fill the outlets before the view is
    // handed back. It captures nothing, so it depends on no local of this test.
    UIViewController::registerLayout("TestLayout", [](UIViewController* owner) {
        auto root = make<UIView>(CGRectMake(0, 0, 320, 460));
        auto title = make<UILabel>(CGRectMake(10, 10, 200, 20));
        title->setText("来自布局");
        root->addSubview(title);
        owner->setOutlet("title", title);
        return root;
    });
    auto vc = make<LayoutScreen>("TestLayout");
    // Has to be asked before view(), since that call is what loads the view.
    EXPECT_FALSE(vc->isViewLoaded());
    auto v = vc->view();
    EXPECT_EQ(vc->view(), v);
    EXPECT_EQ(vc->loads, 1);
    // The cast is unchecked and holds because the builder stored a UILabel under this name.
    EXPECT_EQ(std::static_pointer_cast<UILabel>(vc->outlet("title"))->text(), "来自布局");
    EXPECT_EQ(v->viewController(), vc.get());
    // An unknown layout still gives a plain view.
    auto plain = make<LayoutScreen>("NoSuchLayout");
    EXPECT_TRUE(plain->view());

    // Actions may name the sender's own type.
    auto b = make<UIButton>(CGRectMake(0, 0, 50, 50));
    b->addTarget_action_forControlEvents(vc, &LayoutScreen::pressed, UIControlEventTouchUpInside);
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(vc->lastSender, b.get());
}

// The root view covers the screen with the status bar over its top, on every system: what the
// root view holds in screen coordinates (a bottom menu at y H - 50) lands there. The bar lies
// below the status bar and screens below the bar; without the bar, screens of system 7 reach
// under the status bar and those of earlier systems start below it.
TEST_F(ControlsTest, RootViewCoversTheScreenUnderTheStatusBar) {
    // The expected frames follow from 20 points of status bar and 44 of navigation bar: 20 + 44 =
    // 64, which leaves 480 - 64 = 416. Without the bar, 6.1 leaves 480 - 20 = 460 and 7.0 the full
    // 480.
    struct Case {
        const char* version;
        bool barHidden;
        CGRect content;
    } cases[] = {{"6.1", false, CGRectMake(0, 64, 320, 416)},
                 {"7.0", false, CGRectMake(0, 64, 320, 416)},
                 {"6.1", true, CGRectMake(0, 20, 320, 460)},
                 {"7.0", true, CGRectMake(0, 0, 320, 480)}};
    for (auto& c : cases) {
        // Set before the window and controllers are made, so the whole pass runs under one
        // version.
        UIDevice::currentDevice()->setSystemVersion(c.version);
        auto w = make<UIWindow>(CGRectMake(0, 0, 320, 480));
        auto screen = make<UIViewController>();
        auto nav = UINavigationController::withRootViewController(screen);
        nav->setNavigationBarHidden_animated(c.barHidden, false);
        w->setRootViewController(nav);
        w->makeKeyAndVisible();
        // No frame is rendered here, so layout is asked for before the frames are read.
        w->layoutIfNeeded();
        EXPECT_EQ(nav->view()->frame(), CGRectMake(0, 0, 320, 480)) << c.version;
        EXPECT_EQ(nav->navigationBar()->frame().origin.y, 20) << c.version;
        EXPECT_EQ(screen->view()->frame(), c.content) << c.version << (c.barHidden ? " without the bar" : "");
        // The menu covers y 430 to 480. Were the root view to start below the status bar, the menu
        // would start at 450 and the touch at 435 would miss it.
        auto menu = make<UIButton>(CGRectMake(0, 430, 320, 50));
        nav->view()->addSubview(menu);
        EXPECT_EQ(UIApplication::sharedApplication()->hitTestScreen(CGPointMake(160, 435)), menu) << c.version;
    }
    // The mode is in pixels and the bounds in points: 320 x 568 at scale 2 is 640 x 1136.
    UIScreen::configure(568, 2);
    EXPECT_EQ(UIScreen::mainScreen()->currentMode()->size(), CGSizeMake(640, 1136));
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size.height, 568);
}

TEST_F(ControlsTest, LongPressBeginsAfterItsDurationUnlessTheFingerMoves) {
    auto v = make<UIView>(CGRectMake(0, 0, 320, 480));
    window->addSubview(v);
    std::vector<UIGestureRecognizerState> states;
    auto press = make<UILongPressGestureRecognizer>();
    // The state is copied at each call, because the recognizer goes on to another one afterwards.
    press->addAction([&](UIGestureRecognizer* g) { states.push_back(g->state()); });
    v->addGestureRecognizer(press);
    auto app = UIApplication::sharedApplication();
    app->sendTouch(UITouchPhaseBegan, {100, 100});
    // The press sets no duration of its own, so the default is pinned between two points: nothing
    // after 0.4 s, begun by 0.6 s.
    RunLoop::main().advance(0.4);
    EXPECT_TRUE(states.empty());
    RunLoop::main().advance(0.2);
    app->sendTouch(UITouchPhaseEnded, {100, 100});
    EXPECT_EQ(states, (std::vector<UIGestureRecognizerState>{UIGestureRecognizerStateBegan, UIGestureRecognizerStateEnded}));
    states.clear();
    app->sendTouch(UITouchPhaseBegan, {100, 100});
    // The finger moves 40 points before any time has passed. The full second that follows would be
    // long enough for a press, so the empty list shows that the move ended it, and lifting the
    // finger reports nothing either.
    app->sendTouch(UITouchPhaseMoved, {140, 100});
    RunLoop::main().advance(1);
    app->sendTouch(UITouchPhaseEnded, {140, 100});
    EXPECT_TRUE(states.empty());
}

struct LifeLog : NSObject, UIApplicationDelegate {
    std::vector<std::string> log;
    Json options;
    bool application_didFinishLaunchingWithOptions(UIApplication*, const Json& o) override {
        options = o;
        log.push_back("launch");
        return true;
    }
    void applicationDidBecomeActive(UIApplication*) override { log.push_back("active"); }
    void applicationWillResignActive(UIApplication*) override { log.push_back("resign"); }
    void applicationDidEnterBackground(UIApplication*) override { log.push_back("background"); }
    void applicationWillEnterForeground(UIApplication*) override { log.push_back("foreground"); }
};

TEST_F(ControlsTest, LifeCycleRunsInOrder) {
    auto app = UIApplication::sharedApplication();
    auto d = make<LifeLog>();
    app->setDelegate(d);
    app->launchWithOptions(Json{{"localNotification", {{"body", "播报"}}}});
    app->enterBackground();
    app->enterBackground(); // already there
    app->enterForeground();
    // The second enterBackground leaves no entry. Launching goes straight to active, while coming
    // back passes through foreground first.
    EXPECT_EQ(d->log, (std::vector<std::string>{"launch", "active", "resign", "background", "foreground", "active"}));
    EXPECT_EQ(d->options["localNotification"]["body"], "播报");
    app->setApplicationIconBadgeNumber(3);
    EXPECT_EQ(app->applicationIconBadgeNumber(), 3);
}

TEST_F(ControlsTest, ImageLoaderCachesOnDiskAndReportsFailures) {
    // A writable array, since mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/qy-home-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    // Done before the loader is first used, so that what it keeps under the application's home
    // lands in the temporary directory.
    setAppHome(tmpl);
    UIGraphicsBeginImageContextWithOptions({4, 4}, true, 1);
    auto png = UIImagePNGRepresentation(UIGraphicsGetImageFromCurrentImageContext().get());
    UIGraphicsEndImageContext();
    httplib::Server server;
    int hits = 0;
    server.Get("/pic.png", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content(png, "image/png");
    });
    server.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    // The path picks the picture: /bad/2/1 is the fault at index 2 with the flag true. Both forms
    // are sent as image/jpeg, so the header does not tell them apart.
    server.Get(R"(/bad/(\d+)/(\d))", [](const httplib::Request& req, httplib::Response& res) {
        const auto fault = allPictureFaults()[std::stoul(req.matches[1])];
        res.set_content(badPicture(fault, req.matches[2] == "1"), "image/jpeg");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    // The port is bound before the thread starts, so the address is already known. From here to
    // the join, checks must be EXPECT: an ASSERT would return with the thread still joinable,
    // which ends the program.
    std::thread serving([&] { server.listen_after_bind(); });
    std::string base = "http://127.0.0.1:" + std::to_string(port);

    auto loader = ImageLoader::shared();
    loader->clearDiskCache();
    // Makes the asynchronous load look synchronous by running the main loop until the callback
    // comes, for 10 seconds at most. A null result means a failed load, so a separate flag tells
    // failure from no answer.
    auto load = [&](const std::string& url) {
        Ref<UIImage> got;
        bool done = false;
        loader->loadImageWithURL(url, [&](const Ref<UIImage>& img) {
            got = img;
            done = true;
        });
        RunLoop::main().runUntil([&] { return done; }, 10);
        EXPECT_TRUE(done) << url;
        return got;
    };
    EXPECT_TRUE(load(base + "/pic.png"));
    EXPECT_TRUE(std::filesystem::exists(loader->cachePathForURL(base + "/pic.png")));
    // With the memory copy gone, the next load can only be served from disk or by the server; hits
    // staying at 1 rules out the server.
    loader->clearMemoryCache();
    EXPECT_TRUE(load(base + "/pic.png")); // from disk
    EXPECT_EQ(hits, 1);
    EXPECT_FALSE(load(base + "/text"));    // no picture
    EXPECT_FALSE(load(base + "/missing")); // 404
    // Pictures that are too large or damaged are failed loads, and nothing is kept of them.
    for (std::size_t i = 0; i < allPictureFaults().size(); ++i)
        for (int png : {0, 1}) {
            const std::string url = base + "/bad/" + std::to_string(i) + "/" + std::to_string(png);
            // Names the address and the fault in any failure message below, as all passes share
            // the same two checks.
            SCOPED_TRACE(url + " " + pictureFaultName(allPictureFaults()[i]));
            EXPECT_FALSE(load(url));
            EXPECT_FALSE(std::filesystem::exists(loader->cachePathForURL(url)));
        }
    // The order matters: listen_after_bind returns only once the server is stopped, so joining
    // first would wait forever. The handlers use locals of this test by reference, so the thread
    // must end before they do.
    server.stop();
    serving.join();
    // Cleared while the temporary home is still set, and the directory itself is removed last.
    loader->clearDiskCache();
    setAppHome("");
    std::filesystem::remove_all(tmpl);
}

} // namespace
