// The product screens' base: metrics, bar buttons, the back action with its request cancel,
// and the empty product screens the plug-in grid opens.
#include "ProductsFixture.h"

#include "BaseViewController.h"
#include "Fjfx.h"
#include "QxfwVC.h"
#include "RunLoop.h"
#include "SZYBListVC.h"
#include "TqzsVC.h"
#include "TrendVC.h"
#include "UIColor.h"
#include "UIScreen.h"
#include "YuQingVC.h"
#include "ZtybVC.h"
#include "imageVC.h"
#include "oceanWeatherVC.h"

#include <functional>

namespace {

// A product screen that sends requests of its own.
class RequestingScreen : public BaseViewController, public ZYNetworkHelperDelegate {
public:
    // A reply is noted as its flag and a failure as the negative flag, so one list shows the order
    // and the outcome of both.
    void didFinishDownloadData_withFlag(const Json&, int flag) override { answered.push_back(flag); }
    void didFailed(int flag) override { answered.push_back(-flag); }
    std::vector<int> answered;
};

} // namespace

TEST_F(ProductsTest, MetricsFollowTheScreenTheStatusBarAndTheTitleBar) {
    struct Case {
        int screen;
        bool statusHidden, barHidden;
        int content, withoutMenu, status, title;
    };
    // The content height is the screen less the status bar, the title bar and the 50 points of the
    // menu. For the first case 480 - 20 - 44 = 416 without the menu and 366 with it. With both
    // bars hidden, 568 stays whole and leaves 518 above the menu.
    const Case cases[] = {
        {480, false, false, 366, 416, 20, 44},
        {568, false, false, 454, 504, 20, 44},
        {480, true, false, 386, 436, 0, 44},
        {480, false, true, 410, 460, 20, 0},
        {568, true, true, 518, 568, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen << (c.statusHidden ? " no status bar" : "")
                                        << (c.barHidden ? " no title bar" : ""));
        // The size is set before the screen is made, so whatever it measures while loading already
        // fits this case.
        UIScreen::configure(c.screen, 1);
        UIApplication::sharedApplication()->setStatusBarHidden(c.statusHidden);
        auto screen = make<BaseViewController>();
        nav->pushViewController_animated(screen, false);
        screen->setTitleHidden(c.barHidden);
        EXPECT_EQ(BaseVC::getMainScreenHeght(), c.screen);
        EXPECT_EQ(screen->widthOfContent(), 320);
        EXPECT_EQ(screen->heightOfStatusBar(), c.status);
        EXPECT_EQ(screen->heightOfTitle(), c.title);
        EXPECT_EQ(screen->heightOfMenu(), 50);
        EXPECT_EQ(screen->heightOfContent(), c.content);
        EXPECT_EQ(screen->heightOfContentWithOutMenu(), c.withoutMenu);
        // The navigation controller serves all the rounds, so its bar is shown again before the
        // next screen is pushed.
        screen->setTitleHidden(false);
        nav->popToRootViewControllerAnimated(false);
    }
    // The status bar and the screen size are shared by the whole process, so they must not keep
    // the last case's values for the tests that follow.
    UIApplication::sharedApplication()->setStatusBarHidden(false);
    UIScreen::configure(568, 2);
}

TEST_F(ProductsTest, BarButtonsBackgroundAndTitleAttributes) {
    auto screen = make<BaseViewController>();
    nav->pushViewController_animated(screen, false);
    screen->setBackgroud("bg_weather.jpg");
    auto first = screen->backgroud();
    ASSERT_TRUE(first);
    screen->setBackgroud("chengshibg.jpg");
    EXPECT_EQ(screen->backgroud(), first) << "the second call only changes the picture";
    // The picture has to stay the rearmost subview, or it would cover the screen's content.
    EXPECT_EQ(screen->view()->subviews().front(), first);

    // The left button adds 1 and the right one 10, so the totals 1 and 11 show which action ran
    // and that each ran once.
    int taps = 0;
    // The action gets the controller as its argument, and the button it returns becomes the custom
    // view of the left bar item.
    auto left = screen->setLBtn_image_imageSel_target_action("", "返回.png", "", screen,
                                                             [&taps](BaseViewController*) { ++taps; });
    EXPECT_EQ(left->frame(), CGRectMake(0, 0, 50, 30));
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->customView(), left);
    const UITextAttributes& a = nav->navigationBar()->titleTextAttributes();
    ASSERT_TRUE(a.font && a.textColor);
    EXPECT_EQ(a.font->fontName(), "Helvetica-Bold");
    EXPECT_EQ(a.font->pointSize(), 20);
    EXPECT_TRUE(a.textColor->isEqual(*UIColor::whiteColor()));
    left->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);

    auto right = screen->setRBtn_image_imageSel_target_action("", "刷新.png", "", screen,
                                                              [&taps](BaseViewController*) { taps += 10; });
    EXPECT_EQ(right->frame(), CGRectMake(0, 2, 40, 40));
    right->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(taps, 11);
    screen->setRBtnHidden(true);
    // Hiding leaves the bar item in place and gives it an empty view of zero size, so code that
    // asks for the item still finds one.
    auto emptied = screen->navigationItem()->rightBarButtonItem()->customView();
    ASSERT_TRUE(emptied);
    EXPECT_EQ(emptied->frame().size, CGSizeMake(0, 0));
    nav->popToRootViewControllerAnimated(false);
}

TEST_F(ProductsTest, BackWithTheCancelSwitchDropsOnlyTheScreensOwnRequests) {
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    // Stands for another screen whose request must survive. Its answers go to events, while the
    // screen's own go to answered.
    auto other = delegate("home");
    for (bool cancelSwitch : {false, true}) {
        SCOPED_TRACE(cancelSwitch ? "switch on" : "switch off");
        events->clear();
        auto screen = make<RequestingScreen>();
        screen->setCancelRequestSwitch(cancelSwitch);
        nav->pushViewController_animated(screen, false);
        // The delay keeps all three requests in the queue until backAction runs. Without it some
        // could be answered before there is anything to cancel.
        service->delayNextReplies(0.3);
        // The reply cache stays out of it: the first round's replies would answer the second's inside the send.
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, indexEnvelope("福州"), screen, 1, false);
        // Sent between the screen's two requests, so a cancel that merely cut the queue at one end
        // would be noticed.
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, indexEnvelope("厦门"), other, 200, false);
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, indexEnvelope("泉州"), screen, 2, false);
        screen->backAction();
        // With the switch on, flags 1 and 2 are dropped and one request is left. With it off, all
        // three stay queued.
        EXPECT_EQ(helper->queuedCount(), cancelSwitch ? 1u : 3u);
        ASSERT_TRUE(waitForIdle());
        ASSERT_EQ(events->size(), 1u);
        EXPECT_EQ((*events)[0].flag, 200);
        // Cancelled requests are silent: a failure callback would have left -1 or -2 in the list.
        // Without the cancel both replies still reach the popped screen, in the order sent.
        EXPECT_EQ(screen->answered, cancelSwitch ? std::vector<int>{} : std::vector<int>({1, 2}));
        settle();
        // The weak reference is taken before the last strong one in the test goes, and expires
        // only if neither the navigation stack nor the helper still holds the screen.
        Weak<RequestingScreen> weak = screen;
        screen.reset();
        // Runs what is still waiting in the run loop, as a pending block could hold the screen.
        RunLoop::main().runUntilIdle();
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(ProductsTest, EmptyProductScreensHideTheMenuAndBringItBackOnTheirWayOut) {
    setCurrentCity("福州", "福建");
    showHome();
    ASSERT_TRUE(menuShown());
    struct Case {
        // A function and not a finished screen, so each screen is made in its own round and the
        // table holds no reference that would keep it from being freed.
        std::function<Ref<BaseViewController>()> make;
        std::string title;
    };
    // The title does not follow from the plug-in number: imageVC is listed twice with 202, and its
    // type 0 or 1 decides between the two titles.
    const Case cases[] = {
        {[] { auto s = make<TrendVC>("TrendVC"); s->setPlugin(200); return s; }, "整点实况"},
        {[] { auto s = make<TqzsVC>(); s->setPlugin(202); return s; }, "天气综述"},
        {[] { auto s = make<SZYBListVC>(); s->setPlugin(201); return s; }, "数值预报"},
        {[] { auto s = make<oceanWeatherVC>(); s->setPlugin(200); return s; }, "海洋天气"},
        {[] { auto s = make<YuQingVC>(); s->setPlugin(200); return s; }, "雨情温度"},
        {[] { return make<QxfwVC>(); }, "气象服务"},
        {[] { return make<ZtybVC>(); }, "专题预报"},
        {[] { auto s = make<imageVC>(); s->setPlugin(202); s->setType(0); return s; }, "温度统计"},
        {[] { auto s = make<imageVC>(); s->setPlugin(202); s->setType(1); return s; }, "雨量分布"},
        {[] { return make<Fjfx>(); }, "福建防汛"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Ref<BaseViewController> screen = c.make();
        nav->pushViewController_animated(screen, true);
        settle();
        EXPECT_EQ(top(), screen);
        EXPECT_EQ(screen->title(), c.title);
        // The menu must be gone while the product screen is on top and back once the pop has
        // settled, so both sides of the visit are checked.
        EXPECT_FALSE(menuShown());
        tapBack();
        settle();
        EXPECT_EQ(top(), mainVC);
        EXPECT_TRUE(menuShown());
        Weak<BaseViewController> weak = screen;
        screen.reset();
        // A screen with its requests still out is freed once they have ended.
        EXPECT_TRUE(waitFor([&] {
            // Each try runs the waiting blocks first, since they may hold the last references to
            // the screen.
            RunLoop::main().runUntilIdle();
            return weak.expired();
        })) << "the popped screen is freed";
    }
}
