// The web-page screen the warnings page presents on the home screen.
#include "HomeHarness.h"

#include "MenuViewController.h"
#include "PluginDetailVC.h"
#include "RunLoop.h"

TEST_F(HomeTest, WebPageScreenHidesTheMenuSendsLinksToTheBrowserAndReportsFailures) {
    setCurrentCity("福州", "福建");
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    auto menu = MenuViewController::sharedMenuVC();

    auto page = make<PluginDetailVC>("PluginDetailVC");
    mainVC->presentViewController_animated_completion(page, true, nullptr);
    page->setTitle("防御指南");
    clock.advance(0.5);
    EXPECT_TRUE(menu->view()->isHidden());
    EXPECT_EQ(page->titleLabel()->text(), "防御指南");
    ASSERT_TRUE(page->m_webView);
    EXPECT_TRUE(page->m_webView->scalesPageToFit());
    EXPECT_FALSE(page->m_webView->isOpaque());

    // A tapped link is not followed in the screen: http addresses go to the browser, others nowhere.
    page->m_webView->loadHTMLString_baseURL(
        "<html><body><a href=\"http://example.com/a\">a</a> <a href=\"file:///etc/passwd\">b</a></body></html>",
        "http://example.com/");
    RunLoop::main().runUntilIdle();
    const std::string before = page->m_webView->request().URL();
    ASSERT_TRUE(page->m_webView->activateLink("http://example.com/a"));
    page->m_webView->activateLink("file:///etc/passwd");
    EXPECT_EQ(UIApplication::sharedApplication()->openedURLs(), std::vector<std::string>{"http://example.com/a"});
    EXPECT_EQ(page->m_webView->request().URL(), before);

    // A failed load stops the spinner and shows the error.
    page->loadWebPage("http://127.0.0.1:1/nothing-listens-here");
    ASSERT_TRUE(waitFor([&] { return !page->m_webView->isLoading(); }));
    EXPECT_FALSE(page->spinner()->isAnimating());
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].cancel, "确定");
    EXPECT_FALSE(panels.alerts[0].message.empty());

    // Going back releases the screen, which puts the menu back.
    Weak<PluginDetailVC> weak = page;
    page->backAction();
    page.reset();
    clock.advance(0.5);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired());
    clock.advance(0.5);
    EXPECT_FALSE(menu->view()->isHidden());
    EXPECT_EQ(menu->delegate(), mainVC);
}

// The service's plug-in page and the screen speak through the bridge: the page asks for the
// device when it is ready, the screen hands it over, and the page shows it is linked.
TEST_F(HomeTest, PlugInPageTalksToTheScreenThroughTheBridge) {
    setCurrentCity("福州", "福建");
    showHome();
    ASSERT_TRUE(waitForRefreshEnd());
    auto page = make<PluginDetailVC>("PluginDetailVC");
    mainVC->presentViewController_animated_completion(page, true, nullptr);
    clock.advance(0.5);
    std::string base = service->fileServerBase();
    base = base.substr(0, base.rfind("/files"));
    page->loadWebPage(base + "/sh/qxwb.html");
    // What the page shows is what its page process laid out, not only what its text says.
    auto shows = [&] {
        for (const std::string& line : page->m_webView->pageLines())
            if (line.find("已连接晴屿客户端") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(waitFor(shows)) << page->m_webView->visibleText();
    page->backAction();
    page.reset();
    clock.advance(0.5);
    RunLoop::main().runUntilIdle();
}
