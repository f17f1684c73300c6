// The web view: reading pages, loading them from strings, files and http, and tapped links.
#include "Fixture.h"
#include "HeadlessDriver.h"
#include "NSPaths.h"
#include "UIWebView.h"

#include <httplib.h>

#include <thread>

namespace {

struct WebLog : NSObject, UIWebViewDelegate {
    std::vector<std::string> events;
    std::vector<std::pair<std::string, UIWebViewNavigationType>> asked;
    bool allowLinks = true;
    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& r,
                                                           UIWebViewNavigationType t) override {
        asked.push_back({r.URL(), t});
        return t != UIWebViewNavigationTypeLinkClicked || allowLinks;
    }
    void webViewDidStartLoad(UIWebView*) override { events.push_back("start"); }
    void webViewDidFinishLoad(UIWebView*) override { events.push_back("finish"); }
    void webView_didFailLoadWithError(UIWebView*, const NSError& e) override { events.push_back("fail " + e.localizedDescription()); }
};

const std::string kData = QINGYU_TEST_DATA;

TEST(WebDocumentTest, ReadsWhatAReaderSees) {
    auto doc = WebDocumentParse(*readFileContents(kData + "/page.html"));
    EXPECT_EQ(doc.title, "福州 & 周边");
    ASSERT_EQ(doc.blocks.size(), 6u) << doc.text();
    EXPECT_EQ(doc.blocks[0].kind, WebBlock::Heading);
    EXPECT_EQ(doc.blocks[0].level, 1);
    EXPECT_EQ(doc.blocks[1].text, "晴，25℃。详见明日预报");
    ASSERT_EQ(doc.blocks[1].links.size(), 1u);
    const WebLink& l = doc.blocks[1].links[0];
    EXPECT_EQ(doc.blocks[1].text.substr(l.begin, l.end - l.begin), "明日预报");
    EXPECT_EQ(l.href, "next.html");
    EXPECT_EQ(doc.blocks[2].kind, WebBlock::ListItem);
    EXPECT_EQ(doc.blocks[2].text, "湿度 60%");
    EXPECT_EQ(doc.blocks[3].text, "风力 3级");
    EXPECT_EQ(doc.blocks[4].kind, WebBlock::Image);
    EXPECT_EQ(doc.blocks[4].src, "sun.png");
    EXPECT_EQ(doc.blocks[4].text, "太阳");
    EXPECT_EQ(doc.blocks[4].imageLink, "http://example.invalid/big");
    EXPECT_EQ(doc.blocks[5].text, "unclosed tags");
    EXPECT_EQ(doc.text().find("never"), std::string::npos);
    EXPECT_EQ(doc.text().find("hidden"), std::string::npos);
    EXPECT_EQ(doc.links(), (std::vector<std::string>{"next.html", "http://example.invalid/big"}));
}

TEST(WebDocumentTest, ToleratesBrokenMarkup) {
    const char* cases[] = {"", "<", "<<>>", "<p", "<a href=\"x", "a < b && c > d", "<!-- open", "<script>x",
                           "&#xZZ; &#99999999; &bogus; &", "<p>\xff\xfe</p>", "</p></div></a>text"};
    for (auto* html : cases) {
        SCOPED_TRACE(html);
        auto doc = WebDocumentParse(html);
        for (auto& b : doc.blocks)
            for (auto& link : b.links) EXPECT_LE(link.end, b.text.size());
    }
    EXPECT_EQ(WebDocumentParse("a < b && c > d").text(), "a < b && c > d");
    EXPECT_EQ(WebDecodeEntities("&lt;&#20013;&#x6587;&gt; &nope; &amp"), "<中文> &nope; &amp");
}

TEST(WebDocumentTest, ResolvesLinksAgainstThePage) {
    const std::pair<const char*, const char*> cases[] = {
        {"next.html", "http://h.cn/a/b/next.html"},
        {"../up.html", "http://h.cn/a/up.html"},
        {"./x/../y.html", "http://h.cn/a/b/y.html"},
        {"/root.html", "http://h.cn/root.html"},
        {"//other.cn/p", "http://other.cn/p"},
        {"?q=1", "http://h.cn/a/b/page.html?q=1"},
        {"#top", "http://h.cn/a/b/page.html?x=2#top"},
        {"https://s.cn/", "https://s.cn/"},
        {"mailto:a@b.cn", "mailto:a@b.cn"},
    };
    for (auto& [href, want] : cases) EXPECT_EQ(WebResolveURL("http://h.cn/a/b/page.html?x=2", href), want) << href;
    EXPECT_EQ(WebResolveURL("file:///data/page.html", "next.html"), "file:///data/next.html");
    EXPECT_EQ(WebResolveURL("http://h.cn", "x.html"), "http://h.cn/x.html");
}

class WebViewTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        web = make<UIWebView>(CGRectMake(0, 0, 320, 460));
        web->setDelegate(log);
        window->addSubview(web);
    }
    void TearDown() override {
        web->removeFromSuperview();
        web.reset();
        UIFixture::TearDown();
    }
    Ref<UIWebView> web;
    Ref<WebLog> log = make<WebLog>();
};

TEST_F(WebViewTest, StringLoadStartsAndFinishesInTheNextPassAndShowsTheText) {
    web->loadHTMLString_baseURL("<title>标题</title><p>第一段</p><p>第二段</p>", "http://h.cn/");
    EXPECT_TRUE(web->isLoading());
    EXPECT_TRUE(log->events.empty());
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    ASSERT_EQ(log->asked.size(), 1u);
    EXPECT_EQ(log->asked[0].second, UIWebViewNavigationTypeOther);
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->visibleText(), "标题\n第一段\n第二段");
    EXPECT_EQ(web->request().URL(), "http://h.cn/");
}

TEST_F(WebViewTest, TappedLinkAsksShouldStartAsLinkClickedThenLoads) {
    web->loadFile(kData + "/page.html");
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    auto links = web->visibleLinks();
    ASSERT_FALSE(links.empty());
    ASSERT_EQ(links[0].first, "next.html");
    CGRect r = links[0].second;
    log->asked.clear();
    log->events.clear();
    tap(web->convertPointToScreen({CGRectGetMidX(r), CGRectGetMidY(r)}));
    ASSERT_EQ(log->asked.size(), 1u);
    EXPECT_EQ(log->asked[0].second, UIWebViewNavigationTypeLinkClicked);
    EXPECT_EQ(log->asked[0].first, "file://" + kData + "/next.html");
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->document().title, "明日");

    // A refused link leaves the page as it is.
    log->allowLinks = false;
    log->events.clear();
    EXPECT_TRUE(web->activateLink("page.html"));
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(log->events.empty());
    EXPECT_EQ(web->document().title, "明日");
    EXPECT_FALSE(web->activateLink("not-on-the-page.html"));
}

TEST_F(WebViewTest, ScriptTapByTextLandsOnTheLink) {
    web->loadFile(kData + "/page.html");
    RunLoop::main().runUntilIdle();
    log->asked.clear();
    HeadlessDriver driver(true);
    ASSERT_TRUE(driver.runCommand("tap \"明日预报\"")) << driver.error();
    ASSERT_EQ(log->asked.size(), 1u);
    EXPECT_EQ(log->asked[0].second, UIWebViewNavigationTypeLinkClicked);
    EXPECT_EQ(log->asked[0].first, "file://" + kData + "/next.html");
}

TEST_F(WebViewTest, TapOutsideLinksDoesNothing) {
    web->loadHTMLString_baseURL("<p>没有链接的一段文字</p><p><a href=\"x.html\">链接</a></p>", "");
    RunLoop::main().runUntilIdle();
    log->asked.clear();
    tap(web->convertPointToScreen({300, 400}));
    tap(web->convertPointToScreen({20, 14}));
    EXPECT_TRUE(log->asked.empty());
}

TEST_F(WebViewTest, FailuresCarryADescription) {
    web->loadFile(kData + "/missing.html");
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[0], "start");
    EXPECT_EQ(log->events[1].rfind("fail ", 0), 0u);
    EXPECT_GT(log->events[1].size(), 5u);
    log->events.clear();
    web->loadRequest(NSURLRequest("ftp://h.cn/x"));
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[1].rfind("fail ", 0), 0u);
}

TEST_F(WebViewTest, ScriptsGoToTheHandler) {
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("getTest()"), "");
    web->setScriptHandler([](UIWebView*, const std::string& s) { return s == "document.title" ? "页" : ""; });
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "页");
    EXPECT_EQ(web->evaluatedScripts(), (std::vector<std::string>{"getTest()", "document.title"}));
}

TEST_F(WebViewTest, HttpPagesLoadThroughTheNetworkAndLinksResolveAgainstThem) {
    httplib::Server server;
    server.Get("/a/page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<title>网页</title><p><a href=\"next.html\">下一页</a></p>", "text/html; charset=utf-8");
    });
    server.Get("/a/next.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("第二页", "text/plain");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    web->loadRequest(NSURLRequest(base + "/a/page.html"));
    RunLoop::main().runUntil([&] { return !web->isLoading(); }, 10);
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->document().title, "网页");
    log->events.clear();
    EXPECT_TRUE(web->activateLink("next.html"));
    RunLoop::main().runUntilIdle();
    RunLoop::main().runUntil([&] { return !web->isLoading(); }, 10);
    EXPECT_EQ(log->asked.back().first, base + "/a/next.html");
    EXPECT_EQ(web->visibleText(), "第二页");
    server.stop();
    t.join();
}

TEST_F(WebViewTest, StopLoadingMeansNoFurtherCallbacks) {
    web->loadHTMLString_baseURL("<p>x</p>", "");
    web->stopLoading();
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(log->events.empty());
    EXPECT_FALSE(web->isLoading());
}

} // namespace
