// The web view: loading pages from strings, files and http, laying out their CSS, running
// their scripts on the run loop's clock, and tapped links.
#include "Fixture.h"
#include "HeadlessDriver.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "UIWebView.h"

#include <httplib.h>

#include <array>
#include <mutex>
#include <chrono>
#include <thread>
#include "TestDataDir.h"

namespace {

// A web view delegate that logs callbacks in order and answers load requests from its flags. Tests
// clear events and asked between steps, so that each check covers one navigation.
struct WebLog : NSObject, UIWebViewDelegate {
    std::vector<std::string> events;
    std::vector<std::pair<std::string, UIWebViewNavigationType>> asked;
    bool allowLinks = true;
    bool allowOther = true;
    std::string refuseContaining; // addresses holding it are refused
    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& r,
                                                           UIWebViewNavigationType t) override {
        // Logged before the answer is worked out, so refused addresses show up in asked too.
        asked.push_back({r.URL(), t});
        // A match here refuses the address whatever its navigation type; the two flags decide only
        // for the rest.
        if (!refuseContaining.empty() && r.URL().find(refuseContaining) != std::string::npos) return false;
        return t == UIWebViewNavigationTypeLinkClicked ? allowLinks : allowOther;
    }
    void webViewDidStartLoad(UIWebView*) override { events.push_back("start"); }
    void webViewDidFinishLoad(UIWebView*) override { events.push_back("finish"); }
    void webView_didFailLoadWithError(UIWebView*, const NSError& e) override {
        // The shape is "fail", code, description, for example "fail -1002 ...". Tests match the
        // start of it where the wording does not matter.
        events.push_back("fail " + std::to_string(e.code) + " " + e.localizedDescription());
    }
};

const std::string kData = QINGYU_TEST_DATA;

TEST(WebURLTest, ResolvesLinksAgainstThePage) {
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
    // The base has both a file name and a query, which tells the rules apart: a relative path
    // replaces page.html and drops x=2, "?q=1" replaces only the query, and "#top" keeps it.
    // Addresses with their own scheme come back unchanged.
    for (auto& [href, want] : cases) EXPECT_EQ(WebResolveURL("http://h.cn/a/b/page.html?x=2", href), want) << href;
    EXPECT_EQ(WebResolveURL("file:///data/page.html", "next.html"), "file:///data/next.html");
    // A base with no path at all still needs the slash put between host and file.
    EXPECT_EQ(WebResolveURL("http://h.cn", "x.html"), "http://h.cn/x.html");
}

class WebViewTest : public UIFixture {
protected:
    // The view is added to the window so that taps sent to the screen can reach it, and the log
    // sink is in place before the first page loads so that no script message is missed.
    void SetUp() override {
        UIFixture::SetUp();
        NSLogSetSink([this](const std::string& line) { logLines.push_back(line); });
        web = make<UIWebView>(CGRectMake(0, 0, 320, 460));
        web->setDelegate(log);
        window->addSubview(web);
    }
    // The sink captures this fixture, so it is removed before the base class advances the clock
    // for the last time and before logLines is destroyed.
    void TearDown() override {
        web->removeFromSuperview();
        web.reset();
        NSLogSetSink(nullptr);
        UIFixture::TearDown();
    }
    void loadString(const std::string& html, const std::string& base = "http://h.cn/p.html") {
        web->loadHTMLString_baseURL(html, base);
        RunLoop::main().runUntilIdle();
    }
    Ref<UIWebView> web;
    Ref<WebLog> log = make<WebLog>();
    std::vector<std::string> logLines;
};

TEST_F(WebViewTest, StringLoadStartsAndFinishesInTheNextPassAndShowsTheText) {
    web->loadHTMLString_baseURL("<title>标题</title><p>第一段</p><p>第二段</p>", "http://h.cn/");
    // The call only queues the load: isLoading is already true, but the delegate hears nothing
    // until the run loop turns.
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

// Small pages, each loaded on the manual clock: what they show, their title (the first line
// of the text), the log lines they cause and the delegate's callbacks.
TEST_F(WebViewTest, PagesAndTheirScripts) {
    struct Case {
        const char* name;
        std::string html;
        double wait; // run-loop seconds after the load
        std::string text;
        std::vector<std::string> log;
    };
    // In the timer case the callback at 400 ms is cleared, the one at 500 ms adds its extra
    // argument and the string at 1000 ms is run as code, so "0" grows to "0半串" within the 1 s
    // wait.
    const Case cases[] = {
        {"malformed markup is repaired", "<p>一<b>二<p>三</i></div><li>四", 0, "一二\n三\n四", {}},
        {"syntax error", "<p id=a>甲</p><script>var = ;</script><script>document.title='后'</script>", 0, "后\n甲",
         {"web view: script error: SyntaxError"}},
        {"a throw stops that script only", "<script>throw new Error('坏了')</script><p id=a>甲</p>"
                                           "<script>document.getElementById('a').innerHTML='乙'</script>",
         0, "乙", {"web view: script error: Error: 坏了 (http://h.cn/p.html)"}},
        {"innerHTML and title", "<title>旧</title><div id=box>x</div><script>"
                                "var b = document.getElementById('box'); b.innerHTML = '<b>粗</b>体' + b.id;"
                                "document.title = document.title + '新'; console.log('写好', 2)</script>",
         0, "旧新\n粗体box", {"写好 2"}},
        {"missing element", "<script>console.log(String(document.getElementById('none')))</script>", 0, "", {"null"}},
        {"timers on the clock", "<p id=t>0</p><script>var t = document.getElementById('t');"
                                "setTimeout(function(a){ t.innerHTML += a }, 500, '半');"
                                "var c = setTimeout(function(){ t.innerHTML += '不' }, 400); clearTimeout(c);"
                                "setTimeout(\"t.innerHTML += '串'\", 1000);</script>",
         1.0, "0半串", {}},
        {"script reads location", "<script>console.log(location.href, window.location.href == location.href)</script>", 0, "",
         {"http://h.cn/p.html true"}},
    };
    // All cases share one web view, so both logs are emptied first and each page also has to
    // replace the one before it.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->events.clear();
        logLines.clear();
        loadString(c.html);
        advance(c.wait);
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
        EXPECT_EQ(web->visibleText(), c.text);
        // The number of lines must match before they are compared by index; a surplus message
        // fails the case as well.
        ASSERT_EQ(logLines.size(), c.log.size());
        // rfind with position 0 tests for a prefix, so an expected entry may leave out the end of
        // a message, such as the details of a syntax error.
        for (size_t i = 0; i < c.log.size(); ++i) EXPECT_EQ(logLines[i].rfind(c.log[i], 0), 0u) << logLines[i];
    }
}

TEST_F(WebViewTest, TimersRunOnTheRunLoopClockAndGoWithThePage) {
    loadString("<p id=t>x</p><script>setTimeout(function(){ document.getElementById('t').innerHTML = '到' }, 300)</script>");
    // The timer is due at 300 ms, so the clock is stopped at 290 ms and then at 310 ms.
    advance(0.29);
    EXPECT_EQ(web->visibleText(), "x");
    advance(0.02);
    EXPECT_EQ(web->visibleText(), "到");
    // A timer of a page that was replaced never fires.
    loadString("<p id=t>x</p><script>setTimeout(function(){ console.log('旧页') }, 300)</script>");
    // The second load comes before the first page's 300 ms are over, and the second of waiting
    // that follows would show a timer that had survived.
    loadString("<p>新页</p>");
    advance(1);
    EXPECT_TRUE(logLines.empty());
}

TEST_F(WebViewTest, EndlessScriptsAreStoppedAfterOneSecondOfRealTime) {
    using Clock = std::chrono::steady_clock;
    // Counts over the whole log, which this test never clears, so the expected number rises by one
    // with each stopped script: 1, 2, 3.
    auto stopped = [&] { return std::count(logLines.begin(), logLines.end(), "web view: script stopped after 1 s (http://h.cn/p.html)"); };
    // In a page script: the page still finishes and its later scripts and timers run.
    auto t0 = Clock::now();
    // The endless loop sits inside try and catch to show that a page cannot catch the stop and
    // carry on: the console line after it must not appear.
    loadString("<p id=a>甲</p><script>setTimeout(function(){ document.getElementById('a').innerHTML = '丙' }, 2000)</script>"
               "<script>try { while (true) {} } catch (e) {} console.log('不到')</script>"
               "<script>setTimeout(function(){ while (true) {} }, 100); document.title = '乙'</script>");
    // Measured with the steady clock, because the manual one stands still while a script loops.
    // The bounds are loose, 0.9 to 5 s around a limit of 1 s, to allow for slow machines.
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5);
    EXPECT_EQ(stopped(), 1);
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->visibleText(), "乙\n甲");
    // In a timer; another timer still fires.
    advance(0.1);
    // 100 ms after the load the looping timer runs and is stopped in its turn.
    EXPECT_EQ(stopped(), 2);
    // Brings the page to 2.1 s, past the 2000 ms timer that was set before any script was stopped.
    advance(2);
    EXPECT_EQ(web->visibleText(), "乙\n丙");
    // In an evaluation.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("for(;;){}"), "");
    EXPECT_EQ(stopped(), 3);
    // The same page still evaluates scripts after three stops.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("1+1"), "2");
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(), [](auto& l) { return l == "不到"; }), 0);
}

TEST_F(WebViewTest, EvaluationAnswersStringOfTheResult) {
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("1+1"), ""); // no page yet
    loadString("<title>页</title><script>function getTest(){ return 'ok' } var n = null;</script>");
    // The order matters at the end: "var x = 5; x" leaves x defined in the page, so the next case
    // can read it. Undefined, null, a throw, a syntax error and a call to a missing function all
    // answer with an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"getTest()", "ok"}, {"document.title", "页"}, {"3*7", "21"}, {"undefined", ""}, {"n", ""},
        {"[1,2]", "1,2"}, {"({})", "[object Object]"}, {"true", "true"}, {"setWidth('320')", ""},
        {"throw 1", ""}, {"(", ""}, {"var x = 5; x", "5"}, {"x", "5"},
    };
    for (auto& [script, want] : cases) EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(script), want) << script;
    // The page gets no way out of itself.
    for (const char* s : {"typeof require", "typeof XMLHttpRequest", "typeof fetch", "typeof process"})
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(s), "undefined") << s;
}

TEST_F(WebViewTest, LocationAssignmentAsksShouldStartInTheNextPass) {
    loadString("<p>页</p>");
    // The page load itself asked the delegate once; clearing leaves only what the script causes.
    log->asked.clear();
    log->events.clear();
    // A custom scheme only asks; refused, nothing more happens.
    log->allowOther = false;
    web->stringByEvaluatingJavaScriptFromString("location.href = 'jsbridge://cmd?x=1'");
    // Assigning location.href does not ask the delegate from inside the running script; the
    // request waits for the run loop.
    EXPECT_TRUE(log->asked.empty());
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(log->asked.size(), 1u);
    EXPECT_EQ(log->asked[0].first, "jsbridge://cmd?x=1");
    EXPECT_EQ(log->asked[0].second, UIWebViewNavigationTypeOther);
    // Refusing the first address of a navigation leaves no trace in events, neither a start nor a
    // failure.
    EXPECT_TRUE(log->events.empty());
    EXPECT_EQ(web->visibleText(), "页");
    // Allowed, it fails as an unsupported address.
    log->allowOther = true;
    web->stringByEvaluatingJavaScriptFromString("location.href = 'jsbridge://cmd?x=2'");
    RunLoop::main().runUntilIdle();
    // Once allowed, the same scheme goes ahead as a load and ends with the failure as its second
    // event.
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[1].rfind("fail -1002 ", 0), 0u);
    // A file address loads, relative to the page.
    log->events.clear();
    web->loadFile(kData + "/page.html");
    RunLoop::main().runUntilIdle();
    log->events.clear();
    web->stringByEvaluatingJavaScriptFromString("location.href = 'next.html'");
    RunLoop::main().runUntilIdle();
    // The relative name is resolved against the directory of the page that is showing, here
    // page.html.
    EXPECT_EQ(log->asked.back().first, "file://" + kData + "/next.html");
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->request().URL(), "file://" + kData + "/next.html");
}

TEST_F(WebViewTest, FilePagesRunTheirSourceScriptsAndStyleSheetsInOrder) {
    web->loadFile(kData + "/page.html");
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    // page.js runs between the two inline scripts; its missing sibling is logged.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("order.join(',')"), "inline,file,inline");
    // Exactly one line may name the missing script, and its absence did not keep the page from
    // finishing above.
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](auto& l) { return l.find("could not load") != std::string::npos && l.find("missing.js") != std::string::npos; }),
              1);
    auto shot = UIViewCaptureImage(web.get());
    ASSERT_TRUE(shot);
    // The linked style sheet paints the box #box at (8, 8) green.
    RGBA8 px = shot->pixelAt(20, 20);
    // The CSS colour name green is 0, 128, 0, not full green. The sampled point is 12 pixels
    // inside the corner of the box in both directions.
    EXPECT_EQ(px.r, 0);
    EXPECT_EQ(px.g, 128);
    EXPECT_EQ(px.b, 0);
}

TEST_F(WebViewTest, StyledBoxDrawsItsColours) {
    loadString("<style>body{margin:0} #b{margin:10px;width:100px;height:50px;background:#3366cc;border:4px solid #ff0000}"
               "</style><div id=b></div>");
    auto shot = UIViewCaptureImage(web.get());
    ASSERT_TRUE(shot);
    // With a margin of 10 and a border of 4, the left border covers x 10 to 14, the blue area x 14
    // to 114, and the box ends at 118. So x 12 hits the border, 60 the inside and 200 the white
    // page; y 35 lies between the top and bottom borders for all three.
    RGBA8 inside = shot->pixelAt(60, 35), border = shot->pixelAt(12, 35), outside = shot->pixelAt(200, 35);
    EXPECT_EQ((std::array<int, 3>{inside.r, inside.g, inside.b}), (std::array<int, 3>{0x33, 0x66, 0xcc}));
    EXPECT_EQ((std::array<int, 3>{border.r, border.g, border.b}), (std::array<int, 3>{0xff, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{outside.r, outside.g, outside.b}), (std::array<int, 3>{0xff, 0xff, 0xff}));
}

TEST_F(WebViewTest, TappedLinkAsksShouldStartAsLinkClickedThenLoads) {
    web->loadFile(kData + "/page.html");
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    auto links = web->visibleLinks();
    ASSERT_FALSE(links.empty());
    ASSERT_EQ(links[0].first, "next.html");
    // Each entry pairs the href as written in the page with its rectangle in the view's own
    // coordinates, so the centre has to be converted before it is tapped on the screen.
    CGRect r = links[0].second;
    log->asked.clear();
    log->events.clear();
    tap(web->convertPointToScreen({CGRectGetMidX(r), CGRectGetMidY(r)}));
    ASSERT_EQ(log->asked.size(), 1u);
    EXPECT_EQ(log->asked[0].second, UIWebViewNavigationTypeLinkClicked);
    // The delegate sees the resolved address, although the link list above gives the plain href.
    EXPECT_EQ(log->asked[0].first, "file://" + kData + "/next.html");
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "明日");

    // A refused link leaves the page as it is.
    log->allowLinks = false;
    log->events.clear();
    // True means that the page has such a link, not that it was followed: here the delegate
    // refuses and the title stays. An href that the page lacks gives false.
    EXPECT_TRUE(web->activateLink("page.html"));
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(log->events.empty());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "明日");
    EXPECT_FALSE(web->activateLink("not-on-the-page.html"));
}

TEST_F(WebViewTest, ScriptTapByTextLandsOnTheLink) {
    web->loadFile(kData + "/page.html");
    RunLoop::main().runUntilIdle();
    log->asked.clear();
    HeadlessDriver driver(true);
    // Taps by visible text, so the driver has to find the link's words inside the web view; the
    // result must equal a finger tap on it.
    ASSERT_TRUE(driver.runCommand("tap \"明日预报\"")) << driver.error();
    ASSERT_EQ(log->asked.size(), 1u);
    EXPECT_EQ(log->asked[0].second, UIWebViewNavigationTypeLinkClicked);
    EXPECT_EQ(log->asked[0].first, "file://" + kData + "/next.html");
}

TEST_F(WebViewTest, TapOutsideLinksDoesNothing) {
    loadString("<p>没有链接的一段文字</p><p><a href=\"x.html\">链接</a></p>", "");
    // Drops the request made by loading the page, so that any entry left at the end comes from a
    // tap.
    log->asked.clear();
    // Two points away from the link: one far down the view, one near the top left, close to the
    // paragraph without a link.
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
    // A bare "fail -1002 " is 11 characters long, so more than 12 can only be met if a description
    // follows the code.
    EXPECT_GT(log->events[1].size(), 12u);
    log->events.clear();
    web->loadRequest(NSURLRequest("ftp://h.cn/x"));
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[1].rfind("fail -1002 ", 0), 0u);
}

TEST_F(WebViewTest, HttpPagesLoadThroughTheNetworkWithTheirScriptsAndLinksResolveAgainstThem) {
    httplib::Server server;
    server.Get("/a/page.html", [](const httplib::Request&, httplib::Response& res) {
        // The title ends up with "+脚本" only if s.js has run before the inline script below it,
        // which reads the variable that s.js sets.
        res.set_content("<title>网页</title><script src=\"s.js\"></script><p id=p><a href=\"next.html\">下一页</a></p>"
                        "<script>document.title += seen</script>",
                        "text/html; charset=utf-8");
    });
    server.Get("/a/s.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("var seen = '+脚本';", "application/javascript");
    });
    // Sent as text/plain, so "<b>" has to appear literally and must not be taken for markup.
    server.Get("/a/next.html", [](const httplib::Request&, httplib::Response& res) { res.set_content("第二页 <b>", "text/plain"); });
    // Binding happens on this thread before the server thread starts, because the free port chosen
    // here is needed for the addresses. Checks up to the join should stay EXPECT: an ASSERT that
    // fails would return past stop and join, and destroying a std::thread that is still joinable
    // ends the process.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    web->loadRequest(NSURLRequest(base + "/a/page.html"));
    // The reply comes from another thread, so an idle run loop does not mean that the page is
    // there. This waits for the load to end, for 10 s at most.
    RunLoop::main().runUntil([&] { return !web->isLoading(); }, 10);
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->visibleText(), "网页+脚本\n下一页");
    log->events.clear();
    EXPECT_TRUE(web->activateLink("next.html"));
    RunLoop::main().runUntilIdle();
    RunLoop::main().runUntil([&] { return !web->isLoading(); }, 10);
    EXPECT_EQ(log->asked.back().first, base + "/a/next.html");
    EXPECT_EQ(web->visibleText(), "第二页 <b>");
    // listen_after_bind blocks its thread until the server is stopped, so joining first would
    // hang.
    server.stop();
    t.join();
}

TEST_F(WebViewTest, StopLoadingMeansNoFurtherCallbacks) {
    web->loadHTMLString_baseURL("<p>x</p>", "");
    // Stopped before the run loop has turned, so even the start callback, which is sent in the
    // next pass, must stay away.
    web->stopLoading();
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(log->events.empty());
    EXPECT_FALSE(web->isLoading());
}

TEST_F(WebViewTest, HostilePagesNeitherCrashNorExhaustTheClient) {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<div>";
    deep += "底";
    // Thousands of unclosed elements, a string that keeps doubling, endless recursion, an element
    // used after its parent was emptied, and invalid UTF-8 with a zero byte. The last one passes
    // its length, 14, since a plain C string would end at the zero.
    const std::string pages[] = {
        deep,
        "<script>var s = 'x'; while (true) s += s;</script><p>后</p>",
        "<script>function f(){ return f() } f()</script><p>后</p>",
        "<script>document.getElementById('a')</script><p id=a></p><script>var e = document.getElementById('a');"
        "document.body</script>",
        "<script>var e = document.getElementById('a'); document.getElementById('w').innerHTML = ''; e.innerHTML = '失'; e.innerHTML</script>"
        "<div id=w><p id=a>在</p></div>",
        std::string("<p>\xff\xfe\0zero</p>", 14),
    };
    for (auto& html : pages) {
        log->events.clear();
        loadString(html);
        EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
        // The results of reading and drawing are not compared; the calls are there to put layout
        // and painting through each page.
        web->visibleText();
        UIViewCaptureImage(web.get());
    }
}

// A small site with forms and redirects; it records what reached it.
class WebSite {
public:
    struct Hit {
        std::string method, path, query, body, type;
    };
    WebSite() {
        // Handlers run on the server's threads while the test reads the hits on its own, so m_hits
        // is touched only under the mutex.
        auto record = [this](const httplib::Request& q) {
            // The query is cut from the request target as it was sent, because path does not
            // include it.
            std::string query;
            if (auto at = q.target.find('?'); at != std::string::npos) query = q.target.substr(at + 1);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hits.push_back({q.method, q.path, query, q.body, q.get_header_value("Content-Type")});
        };
        // The handlers outlive this constructor, so they capture record and the page text by
        // value; a reference to these locals would dangle.
        auto page = [record](const std::string& html) {
            return [record, html](const httplib::Request& q, httplib::Response& res) {
                record(q);
                res.set_content(html, "text/html; charset=utf-8");
            };
        };
        // The Location is sent exactly as given, which lets the routes below use a path from the
        // root, a relative name or another scheme.
        auto redirect = [record](int status, const std::string& to) {
            return [record, status, to](const httplib::Request& q, httplib::Response& res) {
                record(q);
                res.status = status;
                res.set_header("Location", to);
            };
        };
        // Puts the method and body into the page, so a test can read from the view's text what a
        // redirect made of the request.
        auto echo = [record](const httplib::Request& q, httplib::Response& res) {
            record(q);
            res.set_content("<p>" + q.method + " " + q.body + "</p>", "text/html; charset=utf-8");
        };
        // The first form mixes fields that must be sent with ones that must not: an unticked box,
        // a disabled field and a second submit button. The second has no method, which means GET,
        // and an action with its own query and fragment.
        server.Get("/login", page("<form method=POST action=\"grant\"><input type=hidden name=state value=\"S x\">"
                                  "<input name=userId value=demo><input type=password name=pw value=\"密码\">"
                                  "<input type=checkbox name=keep value=1 checked><input type=checkbox name=spam>"
                                  "<input name=off value=1 disabled><select name=ttl><option value=1>一天"
                                  "<option value=7 selected>一周</select>"
                                  "<input type=submit name=go value=\"授权\"><input type=submit name=no value=\"拒绝\"></form>"
                                  "<form action=\"find?old=1#top\"><input name=q value=\"福 州\"><button>搜索</button></form>"));
        server.Post("/grant", redirect(302, "/cb#access_token=t&state=S"));
        server.Get("/cb", page("<p>回调</p>"));
        server.Get("/find", page("<p>结果</p>"));
        server.Post("/r303", redirect(303, "/echo"));
        server.Post("/r302", redirect(302, "/echo"));
        server.Post("/r307", redirect(307, "/echo"));
        // A relative Location: "echo" seen from /r302 has to become /echo.
        server.Get("/r302", redirect(302, "echo"));
        server.Get("/loop", redirect(302, "/loop"));
        server.Get("/away", redirect(302, "jsbridge://cmd?x=1"));
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        // The port is known before the thread starts, so url() is usable as soon as the
        // constructor returns.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~WebSite() {
        // The thread is joined before any member goes, because handlers use m_mutex and m_hits
        // until the server has stopped.
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // Returns a copy made under the lock, so the caller can go through it while requests still
    // arrive.
    std::vector<Hit> hits() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_hits;
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (auto& h : hits()) out.push_back(h.method + " " + h.path);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hits.clear();
    }

private:
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex m_mutex;
    std::vector<Hit> m_hits;
};

class WebFormTest : public WebViewTest {
protected:
    // The first call lets a queued load begin; the second waits up to 10 s for replies from the
    // server thread.
    void waitLoaded() {
        RunLoop::main().runUntilIdle();
        RunLoop::main().runUntil([&] { return !web->isLoading(); }, 10);
    }
    // Built anew for each test and destroyed after TearDown, so the server still answers while the
    // web view is being taken down.
    WebSite site;
};

TEST_F(WebFormTest, FormsSendTheirFieldsAndARefusedRedirectIsNeverFetched) {
    web->loadRequest(NSURLRequest(site.url("/login")));
    waitLoaded();
    ASSERT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    // Controls show their values inline: the text field, the password as dots, the checked box,
    // the disabled field's value, the chosen option and the buttons.
    EXPECT_EQ(web->visibleText(), "demo••✓ 1一周授权拒绝\n福 州搜索");

    // The token address the form's reply redirects to is refused: it never reaches the site.
    log->refuseContaining = "access_token=";
    log->asked.clear();
    log->events.clear();
    site.clear();
    ASSERT_TRUE(web->submitForm("授权"));
    waitLoaded();
    // The delegate is asked for the form's address and again for the redirect target, and the
    // redirect keeps the form's navigation type.
    ASSERT_EQ(log->asked.size(), 2u);
    EXPECT_EQ(log->asked[0], std::make_pair(site.url("/grant"), UIWebViewNavigationTypeFormSubmitted));
    EXPECT_EQ(log->asked[1], std::make_pair(site.url("/cb#access_token=t&state=S"), UIWebViewNavigationTypeFormSubmitted));
    auto hits = site.hits();
    // The single hit is the POST to /grant; a second one would mean that /cb was fetched despite
    // the refusal.
    ASSERT_EQ(hits.size(), 1u) << "only the form's own address is fetched";
    EXPECT_EQ(hits[0].method, "POST");
    // Fields come in page order, with a space written as %20. The unticked spam, the disabled off
    // and the button no, which was not pressed, are left out; ttl carries the selected option's
    // value, 7.
    EXPECT_EQ(hits[0].body, "state=S%20x&userId=demo&pw=%E5%AF%86%E7%A0%81&keep=1&ttl=7&go=%E6%8E%88%E6%9D%83");
    EXPECT_EQ(hits[0].type, "application/x-www-form-urlencoded");
    // A refusal in the middle of a load is reported as failure 102, since start has already been
    // sent; refusing the first address sends nothing at all.
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "fail 102 载入已中断"}));

    // A GET form, tapped by its button's text: its fields replace the action's query.
    web->loadRequest(NSURLRequest(site.url("/login")));
    waitLoaded();
    log->asked.clear();
    HeadlessDriver driver(true);
    ASSERT_TRUE(driver.runCommand("tap \"搜索\"")) << driver.error();
    ASSERT_EQ(log->asked.size(), 1u);
    // old=1 is gone and #top is kept. The button has no name, so it adds no field.
    EXPECT_EQ(log->asked[0], std::make_pair(site.url("/find?q=%E7%A6%8F%20%E5%B7%9E#top"), UIWebViewNavigationTypeFormSubmitted));
    waitLoaded();
    EXPECT_EQ(web->visibleText(), "结果");
    EXPECT_FALSE(web->submitForm("搜索")) << "no such button on this page";
}

TEST_F(WebFormTest, PostLoadsAndRedirectsAskShouldStartBeforeEachAddress) {
    struct Case {
        const char* method;
        const char* path;
        const char* shown; // what the echo page shows: the method and body that reached it
    };
    const Case cases[] = {
        {"POST", "/r303", "GET"},
        {"POST", "/r302", "GET"},
        {"POST", "/r307", "POST a=1&b=%E4%B8%80"},
        {"GET", "/r302", "GET"},
        {"POST", "/echo", "POST a=1&b=%E4%B8%80"},
    };
    for (const Case& c : cases) {
        NSURLRequest r(site.url(c.path));
        r.setHTTPMethod(c.method);
        // Only POST cases carry a body, so a "GET" on the echo page after /r303 or /r302 shows
        // that the redirect changed the method and dropped the body, while /r307 keeps both.
        if (std::string(c.method) == "POST") r.setHTTPBody("a=1&b=%E4%B8%80");
        log->asked.clear();
        log->events.clear();
        web->loadRequest(r);
        waitLoaded();
        EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"})) << c.path;
        EXPECT_EQ(web->visibleText(), c.shown) << c.method << " " << c.path;
        ASSERT_FALSE(log->asked.empty());
        // The first question is for the address the test asked for and the last for the one that
        // was loaded. For /echo, which does not redirect, both checks see the same address.
        EXPECT_EQ(log->asked.front(), std::make_pair(site.url(c.path), UIWebViewNavigationTypeOther));
        EXPECT_EQ(log->asked.back(), std::make_pair(site.url("/echo"), UIWebViewNavigationTypeOther)) << c.path;
        // request() follows the redirects and reports the final address, not the one passed to
        // loadRequest.
        EXPECT_EQ(web->request().URL(), site.url("/echo"));
    }

    // Endless redirects end; a redirect out of http is asked for, then fails as unsupported.
    log->asked.clear();
    log->events.clear();
    web->loadRequest(NSURLRequest(site.url("/loop")));
    waitLoaded();
    // One question for the first address and one for each redirect followed, up to the limit; the
    // redirect beyond it fails without asking.
    EXPECT_EQ(log->asked.size(), size_t(UIWebView::kMaxRedirects) + 1);
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "fail -1007 重定向次数过多"}));
    log->asked.clear();
    log->events.clear();
    web->loadRequest(NSURLRequest(site.url("/away")));
    waitLoaded();
    // The delegate is asked even about a scheme the view cannot load, and the failure follows only
    // because the answer was yes.
    EXPECT_EQ(log->asked.back(), std::make_pair(std::string("jsbridge://cmd?x=1"), UIWebViewNavigationTypeOther));
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[1].rfind("fail -1002 ", 0), 0u);
}

} // namespace
