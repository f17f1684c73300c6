// The home pages inside the home screen against the local service: a city with warnings
// (南宁 on a July morning) gives three pages; the warning strip, the six-hour panel, the PM2.5
// button, the city chooser and the service rows do what a person's tap asks.
#include "PagesFixture.h"

#include "AirIndex.h"
#include "DAReloadActivityButton.h"
#include "HourView.h"
#include "JIXDialog.h"
#include "JIXScrollView.h"
#include "MainViewController.h"
#include "MenuViewController.h"
#include "PluginDetailVC.h"
#include "SimScreen.h"
#include "UIApplication.h"
#include "UIWebView.h"
#include "UINavigationController.h"
#include "cityWarning.h"
#include "mainVCinfoV.h"
#include "mainVClifeV.h"
#include "mainVCmainV.h"
#include "warningInfoView.h"

#include <cstdlib>

namespace {

// Gives code that asks the application delegate for its window the one the test uses. The fixture
// fills m_window before it installs the delegate.
class AppWithWindow : public NSObject, public UIApplicationDelegate {
public:
    Ref<UIWindow> window() const override { return m_window; }
    Ref<UIWindow> m_window;
};

// Builds the whole home screen in its constructor, so every test starts with the first refresh
// already under way and waits for its end before touching the pages.
class HomePagesTest : public PagesTest {
protected:
    // The order matters: the key, the file server and the current city have to be in place before
    // the home screen is made and pushed, because it starts loading by itself and no test asks for
    // the first refresh.
    HomePagesTest() {
        obtainClientKey();
        useFileServer();
        NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord("南宁", "广西", "南宁"), "crtCity");
        app = make<AppWithWindow>();
        nav = UINavigationController::withRootViewController(make<UIViewController>());
        window->setRootViewController(nav);
        app->m_window = window;
        UIApplication::sharedApplication()->setDelegate(app);
        home = make<MainViewController>();
        nav->pushViewController_animated(home, false);
    }
    // The menu controller is shared and outlives the test, so its delegate and view are detached
    // before the home screen is released. The run loop is drained last, so that work still queued
    // runs before the base fixture goes.
    ~HomePagesTest() override {
        auto menu = MenuViewController::sharedMenuVC();
        menu->setDelegate(nullptr);
        menu->view()->removeFromSuperview();
        UIApplication::sharedApplication()->setDelegate(nullptr);
        home.reset();
        nav.reset();
        RunLoop::main().runUntilIdle();
    }
    // The refresh is over when no request is queued and the button has stopped. The queue is
    // looked at first, so the clock does not move while replies are outstanding.
    bool waitForRefreshEnd() {
        auto helper = ZYNetworkHelper::shareZYNetworkHelper();
        return waitFor([&] {
            if (helper->queuedCount() > 0) return false;
            if (home->refreshBtn()->isAnimating()) {
                // The button's animation follows the test's clock, which does not move by itself.
                // Without this step the wait would never see it stop; returning false has the
                // state checked again.
                clock.advance(1.0);
                return false;
            }
            return true;
        });
    }
    // A person's tap in the middle of a view.
    static void tap(const Ref<UIView>& v) {
        // The middle is taken in the view's own bounds and then converted, so a view of 40 by 40
        // is touched at its (20, 20) wherever it sits. The touch is sent to a screen point rather
        // than to the view, so something lying on top would receive it instead.
        const CGRect b = v->bounds();
        const CGPoint p = v->convertPointToScreen(CGPointMake(b.size.width / 2, b.size.height / 2));
        auto app = UIApplication::sharedApplication();
        app->sendTouch(UITouchPhaseBegan, p);
        app->sendTouch(UITouchPhaseEnded, p);
    }
    // Popups are looked for among the direct children of the navigation controller's view, so one
    // that has been removed no longer counts.
    std::vector<Ref<warningInfoView>> shownPopups() const {
        std::vector<Ref<warningInfoView>> found;
        for (auto& v : nav->view()->subviews())
            if (auto p = std::dynamic_pointer_cast<warningInfoView>(v)) found.push_back(p);
        return found;
    }

    Ref<AppWithWindow> app;
    Ref<UINavigationController> nav;
    Ref<MainViewController> home;
};

TEST_F(HomePagesTest, RefreshOfACityWithWarningsShowsThreePages) {
    ASSERT_TRUE(waitForRefreshEnd());
    // The order is that of sliding: current weather, life, then warnings. The third page is there
    // because this city has warnings.
    auto pages = home->jixScrollView()->slideViews();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], home->mainView());
    EXPECT_EQ(pages[1], home->lifeView());
    EXPECT_EQ(pages[2], home->infoView());
    auto page = home->mainView();
    EXPECT_NE(page->m_tempNow()->text(), "N/A");
    EXPECT_TRUE(hasPrefix(page->m_textToSpeak(), "晴屿为您播报最新天气预报，南宁"));
    EXPECT_GT(home->lifeView()->m_dataSource().size(), 0u);
    auto warnings = home->infoView()->m_dataSource();
    ASSERT_TRUE(warnings);
    EXPECT_FALSE(warnings->dws_city_list().empty());
    // A later refresh keeps the three pages.
    home->refreshClick2();
    ASSERT_TRUE(waitForRefreshEnd());
    // Checks that the second refresh reuses or replaces the pages; adding them again would give
    // six.
    EXPECT_EQ(home->jixScrollView()->count(), 3);
}

TEST_F(HomePagesTest, WarningStripOpensThePopupWithItsGuide) {
    ASSERT_TRUE(waitForRefreshEnd());
    auto page = home->mainView();
    ASSERT_TRUE(page->m_tipModel());
    ASSERT_EQ(page->warningView()->superview(), page);
    tap(page->warningView());
    auto popups = shownPopups();
    ASSERT_EQ(popups.size(), 1u);
    // A copy taken from the page's model, used both to check the popup and to look up its guide.
    const std::string ico = page->m_tipModel()->ico();
    EXPECT_EQ(popups[0]->info()->ico(), ico);
    clock.advance(0.5); // the entrance bounce

    // The button is reached by position, third from the end of the subviews, so adding or
    // reordering views at the end of yjxxView breaks this line.
    tap(popups[0]->yjxxView()->subviews().end()[-3]); // "防御指南"
    ASSERT_TRUE(popups[0]->fyznView());
    // at throws for an icon without an entry, so a warning whose guide is missing fails the test
    // here.
    const Json entry = warningInfoView::fyznDic().at(ico);
    std::vector<std::string> texts;
    // Calls itself through the captured reference to visit the whole guide view, so the text is
    // found at any depth.
    std::function<void(const Ref<UIView>&)> walk = [&](const Ref<UIView>& v) {
        if (auto l = std::dynamic_pointer_cast<UILabel>(v)) texts.push_back(l->text());
        for (auto& s : v->subviews()) walk(s);
    };
    walk(popups[0]->fyznView());
    EXPECT_NE(std::find(texts.begin(), texts.end(), entry.at("fyzn").get<std::string>()), texts.end());
    // The closing button has to stay the last subview of the guide. Tapping it closes the whole
    // popup, which is gone within 0.4 s.
    tap(popups[0]->fyznView()->subviews().back()); // "知道了"
    clock.advance(0.4);
    EXPECT_TRUE(shownPopups().empty());
}

TEST_F(HomePagesTest, SixHourPanelOpensAndCloses) {
    ASSERT_TRUE(waitForRefreshEnd());
    auto page = home->mainView();
    tap(page->m_sixbutton());
    EXPECT_EQ(page->m_sixView()->superview(), page);
    // Counts the rows present at this moment. It starts below four, since the panel opens at once
    // and the rows come with the service's reply.
    auto rows = [&] {
        int n = 0;
        for (auto& v : page->m_sixView()->subviews()) n += std::dynamic_pointer_cast<HourView>(v) != nullptr;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return rows() == 4; }));
    EXPECT_TRUE(hasSuffix(page->time_label()->text(), "更新"));
    EXPECT_TRUE(hasPrefix(page->shareStr(), "南宁逐6小时天气预报："));
    // Nothing of the page reads through the panel: a new update time under it leaves the
    // panel's pixels as they were.
    auto upt = page->m_upt();
    // The comparison below means something only if the label is on screen; a hidden one would
    // leave the pixels unchanged whatever the panel does.
    ASSERT_TRUE(upt->isVisibleOnScreen());
    const CGPoint at = upt->convertPointToScreen(CGPointMake(0, 0));
    // Rendered at two pixels per point, which is why the points are multiplied by 2 in the loops
    // below.
    auto before = SimScreen::render(2);
    // The text is changed between the two pictures and nothing else is, so a difference inside the
    // label's rectangle can come only from the label.
    upt->setText("88:88 更新");
    auto after = SimScreen::render(2);
    ASSERT_TRUE(before && after);
    int through = 0;
    for (int y = int(at.y * 2); y < int((at.y + upt->bounds().size.height) * 2); ++y)
        for (int x = int(at.x * 2); x < int((at.x + upt->bounds().size.width) * 2); ++x) {
            const RGBA8 a = before->pixelAt(x, y), b = after->pixelAt(x, y);
            // A pixel counts once if any of its channels differs by more than 2: 250 against 247
            // counts, 250 against 248 does not.
            through += std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2;
        }
    EXPECT_EQ(through, 0) << "pixels of the update time read through the panel";
    tap(page->close_button());
    EXPECT_FALSE(page->m_sixView()->superview());
    // A refresh closes an open panel too.
    tap(page->m_sixbutton());
    // Lets the panel's own request finish first, so that the refresh below starts with an empty
    // queue.
    waitFor([] { return ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0; });
    home->refreshClick2();
    EXPECT_FALSE(page->m_sixView()->superview());
}

TEST_F(HomePagesTest, PM25ButtonAlertsOrOpensTheAirScreen) {
    ASSERT_TRUE(waitForRefreshEnd());
    auto page = home->mainView();
    // The button has to be showing, or the tap would prove nothing about what it opens.
    ASSERT_EQ(page->pmView()->alpha(), 1);
    tap(page->pm_button());
    EXPECT_TRUE(std::dynamic_pointer_cast<AirIndex>(nav->topViewController()));
    // Without animation, so the home screen is on top again at once for the second half.
    nav->popToViewController_animated(home, false);

    // Replaces the service's conditions with made ones, because the alert needs a city without an
    // index.
    page->updateView(weather(conditions(dayConditions({{"pm25", "--"}}))));
    panels.alerts.clear();
    tap(page->pm_button());
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].message, "暂无该城市空气质量指数");
    // The alert takes the place of the air screen, so nothing may have been pushed.
    EXPECT_EQ(nav->topViewController(), home);
}

TEST_F(HomePagesTest, CityButtonOpensThatCitysWarnings) {
    ASSERT_TRUE(waitForRefreshEnd());
    auto info = home->infoView();
    // The chooser is opened by a direct call, but the city in it is picked by a real tap.
    info->selectCity();
    auto dialog = info->dialog();
    ASSERT_TRUE(dialog);
    // Time for the chooser to finish appearing, so that the tap lands where the button ends up.
    clock.advance(0.4);
    Ref<UIButton> liuzhou;
    // Finds the button by its title, so the test does not depend on where the service places this
    // city in the list. No match leaves it null, which the check after the loop catches.
    for (auto& v : dialog->dialogView()->subviews())
        if (auto b = std::dynamic_pointer_cast<UIButton>(v); b && b->currentTitle() == "柳州") liuzhou = b;
    ASSERT_TRUE(liuzhou);
    tap(liuzhou);
    // The screen is pushed only after the city's data has been fetched, so it has to be waited
    // for.
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<cityWarning>(nav->topViewController()) != nullptr; }));
    auto screen = std::dynamic_pointer_cast<cityWarning>(nav->topViewController());
    ASSERT_TRUE(screen->data());
    // Looks for the name inside the title, since the service may give a longer form of it.
    EXPECT_NE(screen->data()->dws_city_name().find("柳州"), std::string::npos);
    clock.advance(0.5);
    EXPECT_FALSE(dialog->superview()); // the chooser closed
    screen->backClick();
    clock.advance(1);
    EXPECT_EQ(nav->topViewController(), home);
}

TEST_F(HomePagesTest, ServiceRowsLoadOnlyWebAddresses) {
    ASSERT_TRUE(waitForRefreshEnd());
    auto info = home->infoView();
    auto model = info->m_dataSource();
    ASSERT_TRUE(model);
    ASSERT_FALSE(model->dws_sh_list().empty());
    const std::string url = model->dws_sh_list()[0]->url();
    // Index path (1, 0) is the first service entry, the one whose address was read from
    // dws_sh_list above.
    info->tableView_didSelectRowAtIndexPath(info->m_tableView().get(), NSIndexPath(1, 0));
    auto page = std::dynamic_pointer_cast<PluginDetailVC>(home->presentedViewController());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->m_webView);
    EXPECT_EQ(page->m_webView->request().URL(), url);
    EXPECT_EQ(page->titleLabel()->text(), model->dws_sh_name());
    // The first page has to be gone before the next row is chosen, or presentedViewController
    // could still return it and the checks below would look at the wrong screen.
    home->dismissModalViewControllerAnimated(false);
    clock.advance(1);

    // A model made by hand with a single entry, so that the same row now leads to a file address.
    auto other = make<warningModel>();
    auto link = make<dwsModel>();
    link->setDesc("本地文件");
    link->setUrl("file:///etc/passwd");
    other->setDws_sh_list({link});
    info->updateView(other);
    info->tableView_didSelectRowAtIndexPath(info->m_tableView().get(), NSIndexPath(1, 0));
    page = std::dynamic_pointer_cast<PluginDetailVC>(home->presentedViewController());
    // The screen still opens for such an entry, but its web view is given no address to load.
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->m_webView);
    EXPECT_EQ(page->m_webView->request().URL(), "");
}

} // namespace
