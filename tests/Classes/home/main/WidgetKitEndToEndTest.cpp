// The page web view against the in-process service and Documents, and the week view fed with
// the service's forecast days.
#include "HomeHarness.h"

#include "CustomWebView.h"
#include "MenuViewController.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "RunLoop.h"
#include "UIAlertView.h"
#include "UIScreen.h"
#include "UITableViewCell.h"
#include "aWeekWeather.h"

namespace {

// Counts loadUrlDone calls, so a test can tell both that the callback came and how often: it stays
// 0 while the fade is pending or after a failed load, and reaches 1 when the fade starts.
struct DoneCounter : NSObject, CustomWebViewDelegate {
    int done = 0;
    bool loadUrlDone() override {
        ++done;
        return true;
    }
};
// Overrides nothing, so it runs with whatever CustomWebViewDelegate does by itself. It also
// requires that the interface has no pure virtual method, or make<Deaf>() would not compile.
struct Deaf : NSObject, CustomWebViewDelegate {};

class WidgetKitTest : public HomeTest {
protected:
    // The base fixture comes first because window belongs to it. The log sink goes in before the
    // web view is made, so lines logged from its creation onwards are collected.
    void SetUp() override {
        HomeTest::SetUp();
        // The sink captures this, so it must be taken out again before the fixture is destroyed;
        // TearDown does that.
        NSLogSetSink([this](const std::string& l) { logLines.push_back(l); });
        web = make<CustomWebView>(CGRectMake(0, 0, 320, 460));
        window->addSubview(web);
    }
    // Undoes SetUp in reverse: the view goes while the sink is still in place, and the sink goes
    // before the base fixture is torn down.
    void TearDown() override {
        web->removeFromSuperview();
        web.reset();
        NSLogSetSink(nullptr);
        HomeTest::TearDown();
    }
    // Loads until did-finish (or failure) has been delivered.
    bool waitForLoad() { return waitFor([&] { return !web->isLoading(); }); }
    Ref<CustomWebView> web;
    // Holds the lines of one test in the order they were logged. Other code logs too, so tests
    // search it rather than compare the whole list.
    std::vector<std::string> logLines;
};

TEST_F(WidgetKitTest, ServicePageWithoutTheFunctionsStillFadesIn) {
    auto counter = make<DoneCounter>();
    web->setCustomWebViewDelegate(counter);
    EXPECT_EQ(web->alpha(), 0);
    EXPECT_FALSE(web->isOpaque());
    std::string base = service->fileServerBase();
    // Cuts the base at its last "/files", because the service's pages sit beside that folder:
    // X/files becomes X/sh/fyzn.html.
    web->loadUrl(base.substr(0, base.rfind("/files")) + "/sh/fyzn.html");
    ASSERT_TRUE(waitForLoad());
    EXPECT_FALSE(UIAlertView::visibleAlert());
    EXPECT_NE(web->visibleText(), "");
    // Finishing the load does not show the view by itself. The fade waits on the test's clock,
    // which has not moved since.
    EXPECT_EQ(web->alpha(), 0);
    clock.advance(0.19);
    EXPECT_EQ(web->alpha(), 0);
    EXPECT_EQ(counter->done, 0);
    clock.advance(0.02); // 0.2 s after did-finish the fade starts
    EXPECT_EQ(web->alpha(), 1);
    EXPECT_EQ(counter->done, 1);
    // alpha is the model value and jumps to 1 as the fade starts, while the presentation opacity
    // follows the animation. At 0.21 s the fade is only 0.01 s old, so almost nothing shows yet.
    EXPECT_LT(web->layer()->presentationOpacity(), 0.1);
    clock.advance(0.5);
    EXPECT_EQ(web->layer()->presentationOpacity(), 1) << "fully shown 0.7 s after did-finish";
}

TEST_F(WidgetKitTest, DocumentsPageReceivesTheThreeCallsInOrder) {
    // The page records each call with its argument type, so the test sees the order and that both
    // sizes arrive as strings. The spelling setHeigth is the name the view calls, so a page has to
    // define it exactly so.
    writeFileAtomically(NSDocumentsDirectory() + "/sized.html",
                        "<script>var calls = [];"
                        "function getTest(){ calls.push('getTest'); return '测试' }"
                        "function setWidth(w){ calls.push('setWidth ' + typeof w + ' ' + w) }"
                        "function setHeigth(h){ calls.push('setHeigth ' + typeof h + ' ' + h) }</script><p>页</p>");
    auto deaf = make<Deaf>();
    web->setCustomWebViewDelegate(deaf); // answers no loadUrlDone: nothing reaches it
    web->loadLocalUrl("sized.html");
    ASSERT_TRUE(waitForLoad());
    // Reads the record back out of the page itself. 320 and 460 are the size of the frame given to
    // the view in SetUp.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("calls.join('|')"),
              "getTest|setWidth string 320|setHeigth string 460");
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), "fullPath = " + NSDocumentsDirectory() + "/sized.html"), logLines.end());
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), "测试"), logLines.end()) << "getTest's result is logged";
    // 0.8 s covers the 0.2 s wait and the fade, which go ahead although the delegate does not
    // answer.
    clock.advance(0.8);
    EXPECT_EQ(web->alpha(), 1);
}

TEST_F(WidgetKitTest, UnreachableAddressAlertsAndStaysInvisible) {
    auto counter = make<DoneCounter>();
    web->setCustomWebViewDelegate(counter);
    web->loadUrl("http://127.0.0.1:1/nothing-listens-here");
    ASSERT_TRUE(waitForLoad());
    auto alert = UIAlertView::visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_FALSE(alert->message().empty());
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    // Well past the 0.2 s after which a successful load would start its fade, so a fade wrongly
    // scheduled by the failure would show up here.
    clock.advance(1);
    EXPECT_EQ(web->alpha(), 0);
    EXPECT_EQ(counter->done, 0);
}

TEST_F(WidgetKitTest, WeekViewListsTheServiceForecastAndMovesTheMenu) {
    setCurrentCity("福州", "福建");
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    const auto& days = mainVC->yfuvModelArray();
    ASSERT_EQ(days.size(), 6u);

    auto week = make<aWeekWeather>();
    week->setData(days);
    nav->pushViewController_animated(week, false);
    clock.advance(0.5);
    RunLoop::main().runUntilIdle();
    auto menu = MenuViewController::sharedMenuVC()->view();
    double H = UIScreen::mainScreen()->bounds().size.height;
    EXPECT_EQ(menu->frame().origin.y, H) << "slid out below the screen";
    auto table = week->m_tableView();
    ASSERT_TRUE(table);
    table->layoutIfNeeded();
    ASSERT_EQ(table->numberOfRowsInSection(0), 6);
    auto first = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0));
    ASSERT_TRUE(first);
    std::vector<std::string> texts;
    // A std::function captured by reference, because the lambda has to call itself to walk down
    // the subviews. It gathers texts at every depth, so the checks do not depend on how the cell
    // nests its labels.
    std::function<void(const Ref<UIView>&)> collect = [&](const Ref<UIView>& v) {
        if (!v->visibleText().empty()) texts.push_back(v->visibleText());
        for (auto& s : v->subviews()) collect(s);
    };
    collect(first);
    EXPECT_NE(std::find(texts.begin(), texts.end(), days[0]->gdt() + "(" + days[0]->week() + ")"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), days[0]->higt() + "℃  " + days[0]->wd_daytime()), texts.end());

    // Going back also returns the menu, leaving its top 50 points above the bottom edge: y is 430
    // on a screen 480 high.
    week->backClick();
    clock.advance(0.5);
    EXPECT_EQ(menu->frame().origin.y, H - 50);
}

} // namespace
