// The web view: loading pages from strings, files and http, laying out their CSS, running
// their scripts on the run loop's clock, and tapped links.
#include "UIFixture.h"
#include "HeadlessDriver.h"
#include "HeapInUse.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "JSBridge.h"
#include "NSHTTPCookieStorage.h"
#include "UIScreen.h"
#include "UIWebView.h"
#include "WebPageProcess.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <cairo.h>
#include <httplib.h>

#include <array>
#include <atomic>
#include <map>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <optional>
#include <mutex>
#include <chrono>
#include <thread>
#include "StandInPage.h"
#include "TestDataDir.h"

namespace {

struct WebLog : NSObject, UIWebViewDelegate {
    std::vector<std::string> events;
    std::vector<std::pair<std::string, UIWebViewNavigationType>> asked;
    bool allowLinks = true;
    bool allowOther = true;
    std::string refuseContaining; // addresses holding it are refused
    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& r,
                                                           UIWebViewNavigationType t) override {
        asked.push_back({r.URL(), t});
        if (!refuseContaining.empty() && r.URL().find(refuseContaining) != std::string::npos) return false;
        return t == UIWebViewNavigationTypeLinkClicked ? allowLinks : allowOther;
    }
    void webViewDidStartLoad(UIWebView*) override { events.push_back("start"); }
    void webViewDidFinishLoad(UIWebView*) override { events.push_back("finish"); }
    void webView_didFailLoadWithError(UIWebView*, const NSError& e) override {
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
    for (auto& [href, want] : cases) EXPECT_EQ(WebResolveURL("http://h.cn/a/b/page.html?x=2", href), want) << href;
    EXPECT_EQ(WebResolveURL("file:///data/page.html", "next.html"), "file:///data/next.html");
    EXPECT_EQ(WebResolveURL("http://h.cn", "x.html"), "http://h.cn/x.html");
}

class WebViewTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        // File pages are read from the application's own folders only: the test pages go
        // into a home of the test's own.
        char tmpl[] = "/tmp/qingyu-web-XXXXXX";
        home = mkdtemp(tmpl);
        setAppHome(home);
        data = NSDocumentsDirectory() + "/web";
        std::filesystem::create_directories(data);
        for (auto& f : std::filesystem::directory_iterator(kData)) std::filesystem::copy_file(f.path(), data + "/" + f.path().filename().string());
        NSLogSetSink([this](const std::string& line) { logLines.push_back(line); });
        web = make<UIWebView>(CGRectMake(0, 0, 320, 460));
        web->setDelegate(log);
        window->addSubview(web);
    }
    void TearDown() override {
        web->removeFromSuperview();
        web.reset();
        NSLogSetSink(nullptr);
        UIFixture::TearDown();
        setAppHome("");
        std::filesystem::remove_all(home);
    }
    void loadString(const std::string& html, const std::string& base = "http://h.cn/p.html") {
        web->loadHTMLString_baseURL(html, base);
        RunLoop::main().runUntilIdle();
    }
    size_t logged(const std::string& start) const {
        return size_t(std::count_if(logLines.begin(), logLines.end(), [&](auto& l) { return l.rfind(start, 0) == 0; }));
    }
    Ref<UIWebView> web;
    Ref<WebLog> log = make<WebLog>();
    std::vector<std::string> logLines;
    std::string home, data;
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

// Small pages, each loaded on the manual clock: what they show, their title (the first line
// of the text), the log lines they cause and the delegate's callbacks.
const std::string kCountingScript = "<p id=n></p><script>var n = (typeof n == 'number' ? n : 0) + 1; function f() {}"
                                    "document.getElementById('n').textContent = n;"
                                    "console.log(n, window.n, typeof window.f, typeof Duktape)</script>";

TEST_F(WebViewTest, PagesAndTheirScripts) {
    struct Case {
        const char* name;
        std::string html;
        double wait; // run-loop seconds after the load
        std::string text;
        std::vector<std::string> log;
    };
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
        // Twice: the second page runs the first one's compiled script in a heap of its own.
        // No engine object either (its finalizers would run unbounded when the page goes).
        {"same script, first page", kCountingScript, 0, "1", {"1 1 function undefined"}},
        {"same script, next page", kCountingScript, 0, "1", {"1 1 function undefined"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->events.clear();
        logLines.clear();
        loadString(c.html);
        advance(c.wait);
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
        EXPECT_EQ(web->visibleText(), c.text);
        ASSERT_EQ(logLines.size(), c.log.size());
        for (size_t i = 0; i < c.log.size(); ++i) EXPECT_EQ(logLines[i].rfind(c.log[i], 0), 0u) << logLines[i];
    }
}

TEST_F(WebViewTest, TimersRunOnTheRunLoopClockAndGoWithThePage) {
    loadString("<p id=t>x</p><script>setTimeout(function(){ document.getElementById('t').innerHTML = '到' }, 300)</script>");
    advance(0.29);
    EXPECT_EQ(web->visibleText(), "x");
    advance(0.02);
    EXPECT_EQ(web->visibleText(), "到");
    // A timer of a page that was replaced never fires.
    loadString("<p id=t>x</p><script>setTimeout(function(){ console.log('旧页') }, 300)</script>");
    loadString("<p>新页</p>");
    advance(1);
    EXPECT_TRUE(logLines.empty());
}

TEST_F(WebViewTest, EndlessScriptsAreStoppedAfterOneSecondOfTheirOwnTime) {
    using Clock = std::chrono::steady_clock;
    auto stopped = [&] { return std::count(logLines.begin(), logLines.end(), "web view: script stopped: ran past 1 s (http://h.cn/p.html)"); };
    // In a page script: the page still finishes and its later scripts and timers run.
    auto t0 = Clock::now();
    loadString("<p id=a>甲</p><script>setTimeout(function(){ document.getElementById('a').innerHTML = '丙' }, 2000)</script>"
               "<script>try { while (true) {} } catch (e) {} console.log('不到')</script>"
               "<script>setTimeout(function(){ while (true) {} }, 100); document.title = '乙'</script>");
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // A second of the page thread's processor time is at least a second of real time; a busy
    // machine stretches it, to the script's real-time bound at most, and the page finishes.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 30);
    EXPECT_EQ(stopped(), 1);
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    // The page used its share of time (0.1 s of each second): its next script and its timers
    // wait until it is paid back, then run; a timer still stops at its second.
    EXPECT_EQ(web->visibleText(), "甲");
    advance(0.1);
    EXPECT_EQ(stopped(), 1);
    EXPECT_EQ(logged("web view: script paused: over its time budget"), 1u);
    advance(10);
    EXPECT_EQ(web->visibleText(), "乙\n丙");
    EXPECT_EQ(stopped(), 2);
    advance(12);
    // In an evaluation: the main thread waits half a second at most, the page a second more.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("for(;;){}"), "");
    RunLoop::main().runUntil([&] { return stopped() == 3; }, 30);
    EXPECT_EQ(stopped(), 3);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("1+1"), "2");
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(), [](auto& l) { return l == "不到"; }), 0);
}

// A page over its share of time (0.1 s of each second) after a script stopped at its second:
// its next scripts wait for the share and each runs with a whole second; none is cut short or
// skipped, and the load listeners run after the last.
TEST_F(WebViewTest, PageScriptsOverTheShareWaitForItAndAllRun) {
    const std::string last = "<script>document.getElementById('a').innerHTML = '末';"
                             "window.addEventListener('load', function(){ console.log('载') })</script>";
    struct Case {
        const char* name;
        std::string second; // the script after an endless one
        size_t stopped;     // scripts stopped at their second
        std::string text;
    };
    const Case cases[] = {
        {"two endless scripts", "<script>for (;;) {}</script>", 2, "甲末"},
        {"an endless one, then one of 200 ms",
         "<script>var t = Date.now(); while (Date.now() - t < 200) {} document.getElementById('b').innerHTML = '乙'</script>", 1,
         "甲乙末"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        logLines.clear();
        loadString("<p><span>甲</span><span id=b></span><span id=a></span></p><script>for (;;) {}</script>" + c.second + last);
        advance(30);
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(logged("web view: script stopped: ran past 1 s"), c.stopped);
        EXPECT_EQ(logged("web view: script stopped: over its time budget"), 0u);
        EXPECT_EQ(logged("web view: script skipped"), 0u);
        EXPECT_EQ(logged("载"), 1u);
        EXPECT_EQ(web->visibleText(), c.text);
    }
}

TEST_F(WebViewTest, EvaluationAnswersStringOfTheResult) {
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("1+1"), ""); // no page yet
    loadString("<title>页</title><script>function getTest(){ return 'ok' } var n = null;</script>");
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
    log->asked.clear();
    log->events.clear();
    // A custom scheme only asks; refused, nothing more happens.
    log->allowOther = false;
    web->stringByEvaluatingJavaScriptFromString("location.href = 'jsbridge://cmd?x=1'");
    EXPECT_TRUE(log->asked.empty());
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(log->asked.size(), 1u);
    EXPECT_EQ(log->asked[0].first, "jsbridge://cmd?x=1");
    EXPECT_EQ(log->asked[0].second, UIWebViewNavigationTypeOther);
    EXPECT_TRUE(log->events.empty());
    EXPECT_EQ(web->visibleText(), "页");
    // Allowed, it fails as an unsupported address.
    log->allowOther = true;
    web->stringByEvaluatingJavaScriptFromString("location.href = 'jsbridge://cmd?x=2'");
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[1].rfind("fail -1002 ", 0), 0u);
    // A file address loads, relative to the page.
    log->events.clear();
    web->loadFile(data + "/page.html");
    RunLoop::main().runUntilIdle();
    log->events.clear();
    web->stringByEvaluatingJavaScriptFromString("location.href = 'next.html'");
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log->asked.back().first, "file://" + data + "/next.html");
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->request().URL(), "file://" + data + "/next.html");
}

TEST_F(WebViewTest, FilePagesRunTheirSourceScriptsAndStyleSheetsInOrder) {
    web->loadFile(data + "/page.html");
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    // page.js runs between the two inline scripts; its missing sibling is logged.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("order.join(',')"), "inline,file,inline");
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](auto& l) { return l.find("could not load") != std::string::npos && l.find("missing.js") != std::string::npos; }),
              1);
    auto shot = UIViewCaptureImage(web.get());
    ASSERT_TRUE(shot);
    // The linked style sheet paints the box #box at (8, 8) green.
    RGBA8 px = shot->pixelAt(20, 20);
    EXPECT_EQ(px.r, 0);
    EXPECT_EQ(px.g, 128);
    EXPECT_EQ(px.b, 0);
}

TEST_F(WebViewTest, StyledBoxDrawsItsColours) {
    loadString("<style>body{margin:0} #b{margin:10px;width:100px;height:50px;background:#3366cc;border:4px solid #ff0000}"
               "</style><div id=b></div>");
    auto shot = UIViewCaptureImage(web.get());
    ASSERT_TRUE(shot);
    RGBA8 inside = shot->pixelAt(60, 35), border = shot->pixelAt(12, 35), outside = shot->pixelAt(200, 35);
    EXPECT_EQ((std::array<int, 3>{inside.r, inside.g, inside.b}), (std::array<int, 3>{0x33, 0x66, 0xcc}));
    EXPECT_EQ((std::array<int, 3>{border.r, border.g, border.b}), (std::array<int, 3>{0xff, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{outside.r, outside.g, outside.b}), (std::array<int, 3>{0xff, 0xff, 0xff}));
}

// Below a short page the view shows the page's background as a browser does: the root's,
// else the body's; a page without one leaves the view's own.
TEST_F(WebViewTest, ShortPageFillsTheViewWithItsBackground) {
    const std::pair<const char*, std::array<int, 3>> cases[] = {
        {"<style>html{background:#3366cc} body{margin:0;background:#ff0000}</style><p>短</p>", {0x33, 0x66, 0xcc}},
        {"<style>body{margin:0;background:#00aa00}</style><p>短</p>", {0, 0xaa, 0}},
        {"<style>body{margin:0}</style><p>短</p>", {0xff, 0xff, 0xff}},
    };
    for (const auto& [html, colour] : cases) {
        SCOPED_TRACE(html);
        loadString(html);
        auto shot = UIViewCaptureImage(web.get());
        ASSERT_TRUE(shot);
        const double scale = shot->scale();
        const RGBA8 bottom = shot->pixelAt(int(160 * scale), int(455 * scale));
        EXPECT_EQ((std::array<int, 3>{bottom.r, bottom.g, bottom.b}), colour);
    }
}

// The visible part of a page comes first; once it is shown the screens around it follow,
// so that scrolling finds them painted (without waiting on the page process).
TEST_F(WebViewTest, TheScreensAroundTheVisiblePartFollowOnceItIsShown) {
    loadString("<body style=\"margin:0\"><div style=\"height:460px;background:#3366cc\"></div>"
               "<div style=\"height:2000px;background:#ff0000\"></div></body>");
    const double scale = UIScreen::mainScreen()->scale();
    auto first = UIViewCaptureImage(web.get(), scale);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelAt(100, 100).b, 0xcc);
    RunLoop::main().runUntilIdle();
    web->scrollView()->setContentOffset(CGPointMake(0, 400));
    auto scrolled = UIViewCaptureImage(web.get(), scale);
    ASSERT_TRUE(scrolled);
    const RGBA8 below = scrolled->pixelAt(100, int(300 * scale));
    EXPECT_EQ((std::array<int, 3>{below.r, below.g, below.b}), (std::array<int, 3>{0xff, 0, 0}));
}

// The memory files mapped in this process, by inode.
std::set<ino_t> mappedMemoryFiles() {
    std::set<ino_t> inodes;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/memfd:") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string range, perms, offset, device;
        ino_t inode = 0;
        fields >> range >> perms >> offset >> device >> inode;
        inodes.insert(inode);
    }
    return inodes;
}

// The memory files a page process holds open, by inode.
std::set<ino_t> memoryFilesOf(pid_t pid) {
    std::set<ino_t> inodes;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (auto& fd : std::filesystem::directory_iterator(dir, ec)) {
        struct stat st {};
        if (std::filesystem::read_symlink(fd.path(), ec).string().rfind("/memfd:", 0) == 0 && stat(fd.path().c_str(), &st) == 0)
            inodes.insert(st.st_ino);
    }
    return inodes;
}

std::size_t common(const std::set<ino_t>& a, const std::set<ino_t>& b) {
    return std::size_t(std::count_if(a.begin(), a.end(), [&](ino_t i) { return b.count(i) > 0; }));
}

// The page processes this process started.
std::set<pid_t> childProcesses() {
    std::set<pid_t> pids;
    std::error_code ec;
    for (auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t pid; in >> pid;) pids.insert(pid);
    }
    return pids;
}

// A page process that shows no page (the ready spare, one left idle when its view went) keeps
// its paintings' memory to itself: this process maps it only while a view may draw from it or
// a page is about to paint into it; a page on a kept process is then painted afresh.
TEST_F(WebViewTest, PaintingsOfAnIdlePageProcessAreNotMappedHere) {
    WebPageProcess::prepareSpare();
    ASSERT_TRUE(RunLoop::main().runUntil([] { return WebPageProcess::spareReady(); }, 60));
    for (pid_t child : childProcesses()) EXPECT_EQ(common(memoryFilesOf(child), mappedMemoryFiles()), 0u) << child;
    const double scale = UIScreen::mainScreen()->scale();
    loadString("<body style=\"margin:0\"><div style=\"height:2000px;background:#3366cc\"></div></body>");
    auto blue = UIViewCaptureImage(web.get(), scale);
    ASSERT_TRUE(blue);
    EXPECT_EQ(blue->pixelAt(100, 100).b, 0xcc);
    RunLoop::main().runUntilIdle(); // (the screens around the visible part too)
    const pid_t pid = web->pageProcessID();
    ASSERT_GT(pid, 0);
    const std::set<ino_t> files = memoryFilesOf(pid);
    ASSERT_GT(common(files, mappedMemoryFiles()), 0u) << "the painting shown is mapped";
    web->removeFromSuperview();
    web.reset();
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(kill(pid, 0), 0) << "the page process is kept for a next page";
    EXPECT_EQ(memoryFilesOf(pid), files);
    EXPECT_EQ(common(files, mappedMemoryFiles()), 0u);
    web = make<UIWebView>(CGRectMake(0, 0, 320, 460));
    window->addSubview(web);
    loadString("<body style=\"margin:0\"><div style=\"height:2000px;background:#ff0000\"></div></body>");
    EXPECT_EQ(web->pageProcessID(), pid) << "the same origin's process";
    auto red = UIViewCaptureImage(web.get(), scale);
    ASSERT_TRUE(red);
    const RGBA8 shown = red->pixelAt(100, 100);
    EXPECT_EQ((std::array<int, 3>{shown.r, shown.g, shown.b}), (std::array<int, 3>{0xff, 0, 0}));
    // The view goes on to another origin: once its page is shown, nothing of the one before.
    RunLoop::main().runUntilIdle();
    loadString("<body style=\"margin:0\"><div style=\"height:2000px;background:#00ff00\"></div></body>", "http://other.cn/p.html");
    ASSERT_NE(web->pageProcessID(), pid);
    ASSERT_TRUE(UIViewCaptureImage(web.get(), scale));
    ASSERT_EQ(kill(pid, 0), 0);
    EXPECT_EQ(common(memoryFilesOf(pid), mappedMemoryFiles()), 0u);
}

TEST_F(WebViewTest, TappedLinkAsksShouldStartAsLinkClickedThenLoads) {
    web->loadFile(data + "/page.html");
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
    EXPECT_EQ(log->asked[0].first, "file://" + data + "/next.html");
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "明日");

    // A refused link leaves the page as it is.
    log->allowLinks = false;
    log->events.clear();
    EXPECT_TRUE(web->activateLink("page.html"));
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(log->events.empty());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "明日");
    EXPECT_FALSE(web->activateLink("not-on-the-page.html"));
}

TEST_F(WebViewTest, ScriptTapByTextLandsOnTheLink) {
    web->loadFile(data + "/page.html");
    RunLoop::main().runUntilIdle();
    log->asked.clear();
    HeadlessDriver driver(true);
    ASSERT_TRUE(driver.runCommand("tap \"明日预报\"")) << driver.error();
    ASSERT_EQ(log->asked.size(), 1u);
    EXPECT_EQ(log->asked[0].second, UIWebViewNavigationTypeLinkClicked);
    EXPECT_EQ(log->asked[0].first, "file://" + data + "/next.html");
}

TEST_F(WebViewTest, TapOutsideLinksDoesNothing) {
    loadString("<p>没有链接的一段文字</p><p><a href=\"x.html\">链接</a></p>", "");
    log->asked.clear();
    tap(web->convertPointToScreen({300, 400}));
    tap(web->convertPointToScreen({20, 14}));
    EXPECT_TRUE(log->asked.empty());
}

TEST_F(WebViewTest, FailuresCarryADescription) {
    web->loadFile(data + "/missing.html");
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[0], "start");
    EXPECT_EQ(log->events[1].rfind("fail ", 0), 0u);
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
        res.set_content("<title>网页</title><script src=\"s.js\"></script><p id=p><a href=\"next.html\">下一页</a></p>"
                        "<script>document.title += seen</script>",
                        "text/html; charset=utf-8");
    });
    server.Get("/a/s.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("var seen = '+脚本';", "application/javascript");
    });
    server.Get("/a/next.html", [](const httplib::Request&, httplib::Response& res) { res.set_content("第二页 <b>", "text/plain"); });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    web->loadRequest(NSURLRequest(base + "/a/page.html"));
    RunLoop::main().runUntil([&] { return !web->isLoading(); }, 10);
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->visibleText(), "网页+脚本\n下一页");
    log->events.clear();
    EXPECT_TRUE(web->activateLink("next.html"));
    RunLoop::main().runUntilIdle();
    RunLoop::main().runUntil([&] { return !web->isLoading(); }, 10);
    EXPECT_EQ(log->asked.back().first, base + "/a/next.html");
    EXPECT_EQ(web->visibleText(), "第二页 <b>");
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

TEST_F(WebViewTest, HostilePagesNeitherCrashNorExhaustTheClient) {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<div>";
    deep += "底";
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
        auto record = [this](const httplib::Request& q) {
            std::string query;
            if (auto at = q.target.find('?'); at != std::string::npos) query = q.target.substr(at + 1);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hits.push_back({q.method, q.path, query, q.body, q.get_header_value("Content-Type")});
        };
        auto page = [record](const std::string& html) {
            return [record, html](const httplib::Request& q, httplib::Response& res) {
                record(q);
                res.set_content(html, "text/html; charset=utf-8");
            };
        };
        auto redirect = [record](int status, const std::string& to) {
            return [record, status, to](const httplib::Request& q, httplib::Response& res) {
                record(q);
                res.status = status;
                res.set_header("Location", to);
            };
        };
        auto echo = [record](const httplib::Request& q, httplib::Response& res) {
            record(q);
            res.set_content("<p>" + q.method + " " + q.body + "</p>", "text/html; charset=utf-8");
        };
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
        server.Get("/r302", redirect(302, "echo"));
        server.Get("/loop", redirect(302, "/loop"));
        server.Get("/away", redirect(302, "jsbridge://cmd?x=1"));
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~WebSite() {
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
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
    void waitLoaded() {
        RunLoop::main().runUntilIdle();
        RunLoop::main().runUntil([&] { return !web->isLoading(); }, 10);
    }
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
    ASSERT_EQ(log->asked.size(), 2u);
    EXPECT_EQ(log->asked[0], std::make_pair(site.url("/grant"), UIWebViewNavigationTypeFormSubmitted));
    EXPECT_EQ(log->asked[1], std::make_pair(site.url("/cb#access_token=t&state=S"), UIWebViewNavigationTypeFormSubmitted));
    auto hits = site.hits();
    ASSERT_EQ(hits.size(), 1u) << "only the form's own address is fetched";
    EXPECT_EQ(hits[0].method, "POST");
    EXPECT_EQ(hits[0].body, "state=S%20x&userId=demo&pw=%E5%AF%86%E7%A0%81&keep=1&ttl=7&go=%E6%8E%88%E6%9D%83");
    EXPECT_EQ(hits[0].type, "application/x-www-form-urlencoded");
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "fail 102 载入已中断"}));

    // A GET form, tapped by its button's text: its fields replace the action's query.
    web->loadRequest(NSURLRequest(site.url("/login")));
    waitLoaded();
    log->asked.clear();
    HeadlessDriver driver(true);
    ASSERT_TRUE(driver.runCommand("tap \"搜索\"")) << driver.error();
    ASSERT_EQ(log->asked.size(), 1u);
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
        if (std::string(c.method) == "POST") r.setHTTPBody("a=1&b=%E4%B8%80");
        log->asked.clear();
        log->events.clear();
        web->loadRequest(r);
        waitLoaded();
        EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"})) << c.path;
        EXPECT_EQ(web->visibleText(), c.shown) << c.method << " " << c.path;
        ASSERT_FALSE(log->asked.empty());
        EXPECT_EQ(log->asked.front(), std::make_pair(site.url(c.path), UIWebViewNavigationTypeOther));
        EXPECT_EQ(log->asked.back(), std::make_pair(site.url("/echo"), UIWebViewNavigationTypeOther)) << c.path;
        EXPECT_EQ(web->request().URL(), site.url("/echo"));
    }

    // Endless redirects end; a redirect out of http is asked for, then fails as unsupported.
    log->asked.clear();
    log->events.clear();
    web->loadRequest(NSURLRequest(site.url("/loop")));
    waitLoaded();
    EXPECT_EQ(log->asked.size(), size_t(UIWebView::kMaxRedirects) + 1);
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "fail -1007 重定向次数过多"}));
    log->asked.clear();
    log->events.clear();
    web->loadRequest(NSURLRequest(site.url("/away")));
    waitLoaded();
    EXPECT_EQ(log->asked.back(), std::make_pair(std::string("jsbridge://cmd?x=1"), UIWebViewNavigationTypeOther));
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[1].rfind("fail -1002 ", 0), 0u);
}

} // namespace

// ---- Hostile pages ----

namespace {

// Processor time of the calling thread: what the client's main thread itself spent.
double threadCPUSeconds() {
    struct timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

} // namespace

// Each page is loaded on the manual clock and its clock run for a few seconds in steps: no
// step of the run loop may take more of the main thread's processor time than the bound (a
// busy machine slows a step but does not add to it), the live heap grows by less than 64 MB
// while the page is shown, and a page shown afterwards works.
TEST_F(WebViewTest, HostilePagesKeepTheClientResponsive) {
    // Pages are laid out in the page process and big ones parsed off the main thread, so the
    // longest steps are the script runs stopped after 1 s; under the sanitizers
    // stopping one and collecting what it made take a little longer.
#if defined(__SANITIZE_ADDRESS__)
    const double kStepBound = 2;
#else
    const double kStepBound = 1.1;
#endif
    const std::string fifo = data + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string nested = repeated("<div>", 100000) + "底";
    std::string table = "<table>" + repeated("<tr>" + repeated("<td>格</td>", 300) + "</tr>", 300) + "</table>";
    struct Case {
        const char* name;
        std::string html;
        std::string logStart; // a line that must have been logged ("" for none)
        std::function<void()> then = nullptr;
        std::vector<std::string> events = {"start", "finish"}; // the delegate's, after the page's
    };
    Case cases[] = {
        {"0-delay chain", "<script>function f(){ setTimeout(f, 0) } f()</script>", ""},
        {"two 0-delay chains", "<script>function f(){ setTimeout(f, 0) } f(); function g(){ setTimeout(g, 0) } g()</script>", ""},
        {"catastrophic regexp", "<script>/(a+)+$/.test(new Array(40).join('a') + 'b')</script>", "web view: script stopped: ran past 1 s"},
        {"string doubling", "<script>var s = 'x'; while (true) s += s;</script>", "web view: script "},
        {"objects to the cap", "<script>var a = []; for (;;) a.push({n: a.length, s: 'v' + a.length});</script>",
         "web view: script stopped"},
        {"a huge join", "<script>var a = []; a.length = 3e7; var s = a.join('abc'); s = s + s + s;</script>", "web view: script stopped"},
        {"ten looping timers", "<script>for (var i = 0; i < 10; i++) setTimeout(function(){ for (;;) {} }, 0)</script>",
         "web view: script stopped: ran past 1 s"},
        {"a timer busy 0.9 s of each second",
         "<script>function b(){ var t = Date.now(); while (Date.now() - t < 900) {} setTimeout(b, 100) } setTimeout(b, 0)</script>",
         "web view: script paused: over its time budget"},
        {"timer flood", "<script>for (;;) setTimeout(function(){ for (var i = 0; i < 1e5; i++) {} }, 0)</script>",
         "web view: script error: RangeError: too many timers"},
        {"innerHTML rewrites", "<p id=a></p><script>var e = document.getElementById('a');"
                               "for (var i = 0; i < 1e5; i++) e.innerHTML = '<b>' + i + '</b>'</script>", ""},
        {"innerHTML of 1e6 elements", "<script>document.body.innerHTML = new Array(1e6 + 1).join('<div></div>')</script>", ""},
        {"10 MB title", "<script>document.title = 'x'.repeat(1e7)</script>", "",
         [&] {
             std::string lines;
             for (auto& l : logLines) lines += l.substr(0, 200) + "\n";
             EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title.length"), "4096") << lines;
         }},
        {"file: from an http page", "<script>location.href = 'file:///etc/passwd'</script>", "web view: refused file:///etc/passwd",
         nullptr, {"start", "finish", "fail -1102 网页不能打开本地文件"}},
        {"a FIFO from an http page", "<script>location.href = 'file://" + fifo + "'</script>", "web view: refused file://",
         nullptr, {"start", "finish", "fail -1102 网页不能打开本地文件"}},
        {"100k nested div", nested, "web view: page cut to its bounds"},
        {"1e5 elements", repeated("<p>段</p>", 100000), "web view: page cut to its bounds"},
        {"300x300 table", table, "web view: page cut to its bounds"},
        {"50 MB page", repeated("<p>这是一个很长的页面里的一段文字。</p>\n", 50 << 20 >> 6), "web view: page cut to its bounds"},
        {"font-size 10000000px", "<p style=\"font-size:10000000px; line-height: 1e9; margin: 99999999px\">大</p>", ""},
    };
    auto& loop = RunLoop::main();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->events.clear();
        logLines.clear();
        const size_t before = heapInUseBytes();
        web->loadHTMLString_baseURL(c.html, "http://127.0.0.1:9/p.html");
        double worst = 0;
        auto timed = [&](const std::function<void()>& pass) {
            const double t0 = threadCPUSeconds();
            pass();
            worst = std::max(worst, threadCPUSeconds() - t0);
        };
        timed([&] { loop.runUntilIdle(); });
        // A big page is parsed and laid out off the main thread: the loop's passes go on until
        // it is shown.
        const auto loadStart = std::chrono::steady_clock::now();
        while (web->isLoading() && secondsSince(loadStart) < 60) timed([&] { loop.runOnce(0.01); });
        for (int step = 1; step < 12; ++step) timed([&] { loop.advance(0.25); });
        timed([&] {
            web->visibleText();
            UIViewCaptureImage(web.get());
        });
        EXPECT_LT(worst, kStepBound);
        const size_t after = heapInUseBytes();
        EXPECT_LT(after > before ? after - before : 0, size_t(64) << 20);
        // A page cut to its bounds may still take the page process past its budget: then
        // the load fails as unresponsive.
        const std::vector<std::string> stopped = {"start", "fail " + std::to_string(UIWebView::kWebKitErrorPageUnresponsive) + " 网页无响应"};
        const bool refusal = c.events.back().rfind("fail -1102", 0) == 0;
        if (refusal) { // refused while the page itself may still be finishing
            EXPECT_EQ(std::count(log->events.begin(), log->events.end(), c.events.back()), 1);
            EXPECT_FALSE(web->isLoading());
            EXPECT_GE(logged(c.logStart), 1u) << c.logStart;
        } else if (c.logStart != "web view: page cut to its bounds" || log->events != stopped) {
            EXPECT_EQ(log->events, c.events);
            if (!c.logStart.empty()) { EXPECT_GE(logged(c.logStart), 1u) << c.logStart; }
            if (c.then) c.then();
        }
        log->events.clear();
        loadString("<p>之后的页面</p>");
        EXPECT_EQ(web->visibleText(), "之后的页面");
    }
}

// A big page is parsed and laid out off the main thread and appears when ready; a newer load
// makes an older one's work unwanted, and the delegate hears of each load in order.
TEST_F(WebViewTest, BigPagesAppearWhenReadyAndNewerLoadsWin) {
    const std::string big = "<p id=a>大页面</p>" + repeated("<p>第二段，有几个字。</p>", 4000) +
                            "<script>document.getElementById('a').style.color = 'red'</script>";
    auto& loop = RunLoop::main();
    auto waitLoaded = [&] { loop.runUntil([&] { return !web->isLoading(); }, 60); };
    web->loadHTMLString_baseURL(big, "http://h.cn/big.html");
    loop.runOnce(0); // started, and the page is with the page process
    loadString("<p>小页面</p>");
    waitLoaded();
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "start", "finish"}));
    EXPECT_EQ(web->visibleText(), "小页面");
    log->events.clear();
    web->loadHTMLString_baseURL(big, "http://h.cn/big.html");
    waitLoaded();
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.getElementById('a').style.color"), "red");
    auto lines = web->pageLines();
    ASSERT_GT(lines.size(), 4000u);
    EXPECT_EQ(lines[0], "大页面");
    // A script's big change is laid out off the main thread too; the page then shows it.
    web->stringByEvaluatingJavaScriptFromString("document.getElementById('a').innerHTML = '改过了'");
    loop.runUntil([&] { return !web->pageLines().empty() && web->pageLines()[0] == "改过了"; }, 60);
    EXPECT_EQ(web->pageLines()[0], "改过了");
    // A new view size too: the page shows as it was until it is laid out for the new width.
    const size_t wide = web->pageLines().size();
    web->setFrame(CGRectMake(0, 0, 100, 460));
    web->layoutIfNeeded();
    EXPECT_EQ(web->pageLines().size(), wide);
    loop.runUntilIdle();
    EXPECT_GT(web->pageLines().size(), wide);
    EXPECT_EQ(web->pageLines()[0], "改过了");
}

// The bridge's queue for a page that is not ready yet keeps the newest events.
TEST_F(WebViewTest, BridgeQueueKeepsTheNewestEvents) {
    loadString("<p>还没准备好</p>");
    auto bridge = make<JSBridge>(nullptr);
    for (int i = 0; i < 100000; ++i) bridge->postNotificationName_userInfo_toWebView("e", Json{{"i", i}}, web);
    EXPECT_EQ(bridge->queuedCount(web.get()), JSBridge::kMaxQueued);
    EXPECT_EQ(logged("JSBridge: 256 events wait for the page"), 1u);
    web->stringByEvaluatingJavaScriptFromString("var got = []; window.jsBridge = { trigger: function(n, d){ got.push(d.i) } }");
    bridge->webView_shouldStartLoadWithRequest_navigationType(web.get(), NSURLRequest("jsbridge://NotificationReady"),
                                                              UIWebViewNavigationTypeOther);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("got.length + ' ' + got[0] + ' ' + got[got.length - 1]"), "256 99744 99999");
}

// Local pages: a page of the application's folder loads with its script; files outside it,
// FIFOs and /proc are refused with the failure callback; an http page's pictures and
// scripts never come from files.
TEST_F(WebViewTest, LocalFilesOnlyFromTheApplicationsFolders) {
    const std::string fifo = data + "/pipe.html";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string event;
    };
    const Case cases[] = {
        {data + "/page.html", "finish"},
        {"/etc/passwd", "fail -1102"},
        {"/proc/self/environ", "fail -1102"},
        {fifo, "fail -1102"},
        {data + "/../../../../etc/hostname", "fail -1102"},
        {data + "/missing.html", "fail -1100"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        log->events.clear();
        auto t0 = std::chrono::steady_clock::now();
        web->loadFile(c.path);
        RunLoop::main().runUntilIdle();
        // A FIFO opened for reading would block for ever; a page takes milliseconds.
        EXPECT_LT(secondsSince(t0), 20.0);
        ASSERT_EQ(log->events.size(), 2u);
        EXPECT_EQ(log->events[1].rfind(c.event, 0), 0u) << log->events[1];
    }
    // An http page names a local script and picture: neither is read.
    loadString("<script src=\"file://" + data + "/page.js\"></script><img src=\"file://" + data + "/pic.png\">"
               "<script>console.log(typeof order)</script>");
    EXPECT_EQ(logged("undefined"), 1u);
}

TEST_F(WebViewTest, CookiesGoBackToTheirHost) {
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->deleteAllCookies();
    httplib::Server server;
    std::mutex m;
    std::vector<std::string> sent;
    server.Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "sid=abc; Path=/");
        res.set_header("Set-Cookie", "lang=zh; Expires=Wed, 21 Oct 2099 07:28:00 GMT");
        res.set_content("<p>设</p>", "text/html");
    });
    server.Get("/see", [&](const httplib::Request& q, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        sent.push_back(q.get_header_value("Cookie"));
        res.set_content("<p>看</p>", "text/html");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    auto load = [&](const std::string& url) {
        web->loadRequest(NSURLRequest(url));
        RunLoop::main().runUntilIdle();
        RunLoop::main().runUntil([&] { return !web->isLoading(); }, 10);
    };
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    load(base + "/set");
    load(base + "/see");
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->deleteCookiesForHost("127.0.0.1");
    load(base + "/see");
    server.stop();
    t.join();
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("sid=abc"), std::string::npos);
    EXPECT_NE(sent[0].find("lang=zh"), std::string::npos);
    EXPECT_EQ(sent[1], "");
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->deleteAllCookies();
}

TEST_F(WebViewTest, ConnectionErrorsAreInChinese) {
    web->loadRequest(NSURLRequest("http://127.0.0.1:9/p.html")); // nothing listens on the discard port
    RunLoop::main().runUntilIdle();
    RunLoop::main().runUntil([&] { return !web->isLoading(); }, 10);
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[1], "fail -1004 无法连接服务器，请检查网络连接");
}

// ---- The page interface ----

TEST_F(WebViewTest, PageInterfaceBuildsStylesAndCountsTaps) {
    loadString("<style>body{margin:0}</style><body onload=\"document.title = '载入' + window.innerWidth + 'x' + window.innerHeight\">"
               "<div id=box></div><ul id=list></ul><p id=n>0</p><script>"
               "var box = document.getElementById('box');"
               "box.style.width = '100px'; box.style.height = '40px'; box.style.backgroundColor = '#ff0000';"
               "var list = document.getElementById('list');"
               "['甲', '乙', '丙'].forEach(function(t){ var li = document.createElement('li'); li.textContent = t; list.appendChild(li) });"
               "var gone = document.createElement('li'); gone.textContent = '去'; list.appendChild(gone); list.removeChild(gone);"
               "var clicks = 0; box.addEventListener('click', function(e){ clicks++;"
               "  document.getElementById('n').textContent = String(clicks) + e.target.tagName });"
               "var loads = 0; window.addEventListener('load', function(){ loads++ });"
               "</script></body>");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title + ' ' + loads"), "载入320x460 1");
    EXPECT_EQ(web->pageText(), "甲乙丙0");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("box.style.width + ' ' + (document.body === document.body) + ' ' +"
                                                          "list.appendChild(list) "),
              "");
    EXPECT_EQ(logged("web view: script error: TypeError: cannot append"), 1u);
    auto shot = UIViewCaptureImage(web.get());
    ASSERT_TRUE(shot);
    RGBA8 in = shot->pixelAt(50, 20), out = shot->pixelAt(150, 20);
    EXPECT_EQ((std::array<int, 3>{in.r, in.g, in.b}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{out.r, out.g, out.b}), (std::array<int, 3>{255, 255, 255}));
    tap(web->convertPointToScreen({50, 20}));
    tap(web->convertPointToScreen({50, 20}));
    tap(web->convertPointToScreen({250, 20})); // beside the box
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(web->pageText(), "甲乙丙2DIV");
    // onclick attributes run with the element as this, after listeners, bubbling outwards.
    loadString("<div id=o onclick=\"seen.push('外')\"><p id=i onclick=\"seen.push(this.id)\" style=\"height:30px\">点</p></div>"
               "<script>var seen = []</script>");
    tap(web->convertPointToScreen({40, 40}));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("seen.join()"), "i,外");
}

// ---- Chinese line breaking ----

TEST_F(WebViewTest, ClosingPunctuationNeverStartsALine) {
    const std::string sentence = "今天白天到夜间全省多云，西北部有小雨；明天多云转阴（局部有阵雨）。";
    for (int width = 120; width <= 320; width += 8) {
        SCOPED_TRACE(width);
        web->setFrame(CGRectMake(0, 0, width, 460));
        loadString("<p style=\"margin:0\">" + sentence + "</p>");
        auto lines = web->pageLines();
        std::string joined;
        for (auto& l : lines) joined += l;
        EXPECT_EQ(joined, sentence);
        if (width < 300) { EXPECT_GT(lines.size(), 1u); }
        for (auto& l : lines) {
            for (const char* p : {"，", "。", "；", "）"}) EXPECT_NE(l.rfind(p, 0), 0u) << l;
            EXPECT_FALSE(l.size() >= 3 && l.compare(l.size() - 3, 3, "（") == 0) << l;
        }
    }
}

// ---- The page process ----

namespace {

// Tables nested this deep take litehtml tens of seconds to lay out.
std::string nestedTables(int depth) {
    return repeated("<table><tr><td>", size_t(depth)) + "格" + repeated("</td></tr></table>", size_t(depth));
}

// Kills a process after a delay, from a thread of its own (the main thread may be busy).
struct LateKill {
    std::thread thread;
    LateKill(pid_t pid, double seconds) : thread([=] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        kill(pid, SIGKILL);
    }) {}
    ~LateKill() { thread.join(); }
};

} // namespace

// A page process killed during a load, a layout or a script, or stopped for its budget, fails
// the load through the delegate; the view works for the next load with a fresh process.
TEST_F(WebViewTest, ALostPageProcessFailsTheLoadAndTheNextLoadWorks) {
    httplib::Server server;
    server.Get("/slow.html", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("<p>慢</p>", "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    auto& loop = RunLoop::main();
    const std::string fail = "fail " + std::to_string(UIWebView::kWebKitErrorPageUnresponsive) + " 网页无响应";
    enum Kill { DuringFetch, DuringLayout, DuringScript, NoKill };
    struct Case {
        const char* name;
        Kill kill;
        std::function<void()> load;
    };
    const Case cases[] = {
        {"killed while the page is fetched", DuringFetch,
         [&] { web->loadRequest(NSURLRequest("http://127.0.0.1:" + std::to_string(port) + "/slow.html")); }},
        {"killed while the page is laid out", DuringLayout, [&] { web->loadHTMLString_baseURL(nestedTables(18), "http://h.cn/t.html"); }},
        {"killed while its script runs", DuringScript,
         [&] { web->loadHTMLString_baseURL("<p>页</p><script>var t = Date.now(); while (Date.now() - t < 600) {}</script>", "http://h.cn/s.html"); }},
        {"stopped for its budget", NoKill, [&] { web->loadHTMLString_baseURL(nestedTables(18), "http://h.cn/t.html"); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->events.clear();
        c.load();
        const pid_t pid = web->pageProcessID();
        ASSERT_GT(pid, 0);
        std::optional<LateKill> killer;
        if (c.kill == DuringScript) killer.emplace(pid, 0.2);
        loop.runUntil([&] { return !log->events.empty(); }, 30); // did-start (and the script, run there)
        if (c.kill == DuringFetch) kill(pid, SIGKILL);
        if (c.kill == DuringLayout) killer.emplace(pid, 0.2);
        loop.runUntil([&] { return !web->isLoading(); }, 60);
        killer.reset();
        EXPECT_EQ(log->events, (std::vector<std::string>{"start", fail}));
        log->events.clear();
        loadString("<p>之后的页面</p>");
        EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
        EXPECT_EQ(web->visibleText(), "之后的页面");
        EXPECT_NE(web->pageProcessID(), pid);
    }
    server.stop();
    serving.join();
}

// While a page takes far longer than its budget to lay out, the main thread goes on taking
// taps and drawing frames, each pass a small part of its processor time; the page is stopped.
TEST_F(WebViewTest, APageOverItsBudgetIsStoppedWhileTheClientAnswers) {
    auto button = make<UIView>(CGRectMake(0, 460, 320, 20));
    window->addSubview(button);
    int taps = 0;
    auto recognizer = make<UITapGestureRecognizer>();
    recognizer->addAction([&](UIGestureRecognizer*) { ++taps; });
    button->addGestureRecognizer(recognizer);
    auto& loop = RunLoop::main();
    auto app = UIApplication::sharedApplication();
    web->loadHTMLString_baseURL(nestedTables(18), "http://h.cn/t.html");
    double worst = 0;
    int passes = 0;
    const auto started = std::chrono::steady_clock::now();
    while ((web->isLoading() || log->events.size() < 2) && secondsSince(started) < 60) {
        const double t0 = threadCPUSeconds();
        loop.runOnce(0.01);
        app->sendTouch(UITouchPhaseBegan, CGPointMake(160, 470));
        app->sendTouch(UITouchPhaseEnded, CGPointMake(160, 470));
        UIViewCaptureImage(window.get());
        worst = std::max(worst, threadCPUSeconds() - t0);
        ++passes;
    }
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "fail " + std::to_string(UIWebView::kWebKitErrorPageUnresponsive) + " 网页无响应"}));
    EXPECT_GT(passes, 10);
    EXPECT_EQ(taps, passes);
    // A pass takes milliseconds; laying the page out here would take seconds.
    EXPECT_LT(worst, 0.5);
}

// What a page may open follows the page that is shown: a failed or pending navigation does
// not make an http page local, nor is a page loaded from a string without a base one.
TEST_F(WebViewTest, LocalFilesFollowTheOriginOfThePageShown) {
    const std::string local = "file://" + data + "/page.html";
    struct Case {
        const char* name;
        std::string html, base;
    };
    const Case cases[] = {
        {"after a failed navigation to an unknown scheme",
         "<script>location.href = 'nosuch:x'; setTimeout(function(){ location.href = '" + local + "' }, 500)</script>", "http://h.cn/p.html"},
        {"a string page without a base", "<script>location.href = '" + local + "'</script>", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->events.clear();
        loadString(c.html, c.base);
        advance(1);
        EXPECT_EQ(std::count(log->events.begin(), log->events.end(), "fail -1102 网页不能打开本地文件"), 1);
        EXPECT_NE(web->request().URL(), local);
    }
    // A local page still opens its neighbours.
    web->loadFile(data + "/page.html");
    RunLoop::main().runUntilIdle();
    log->events.clear();
    web->stringByEvaluatingJavaScriptFromString("location.href = 'next.html'");
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
}

// The page processes kept for their origins: past the few kept, the one kept longest goes,
// whatever its origin is called, and a page of a kept origin gets its process again.
TEST_F(WebViewTest, APageOfAKeptOriginGetsItsProcessAgain) {
    std::map<std::string, int> pids;
    for (const char* origin : {"http://zz.cn", "http://yy.cn", "http://a.cn", "http://b.cn"}) {
        loadString("<p>页</p>", std::string(origin) + "/p.html");
        pids[origin] = web->pageProcessID();
        ASSERT_GT(pids[origin], 0) << origin;
    }
    // Kept, newest last: yy.cn and a.cn (zz.cn went); b.cn's is the view's.
    loadString("<p>页</p>", "http://a.cn/q.html");
    EXPECT_EQ(web->pageProcessID(), pids["http://a.cn"]);
    loadString("<p>页</p>", "http://zz.cn/q.html");
    EXPECT_NE(web->pageProcessID(), pids["http://zz.cn"]);
}

// A page process that speaks the protocol wrongly (a compromised or broken one, played by a
// stand-in program): each ends its load as unresponsive, without harm to the client, and the
// next load gets the page program again. The main thread's own processor time stays far below
// what reading or mapping what such a process sends would take.
TEST_F(WebViewTest, APageProcessThatBreaksTheProtocolEndsItsLoad) {
    WebPageProcess::setWallLimits(1.5, 1.5);
    const std::string fail = "fail " + std::to_string(UIWebView::kWebKitErrorPageUnresponsive) + " 网页无响应";
    auto& loop = RunLoop::main();
    const char* modes[] = {"wrong-ready", "wrong-seq", "wrong-title", "wrong-painted", "never-ready", "ready-twice",
                           "sparse-painting", "short-file", "many-images", "many-logs", "unasked"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        WebPageProcess::useProgram(QINGYU_STAND_IN_PAGE, {mode});
        log->events.clear();
        const double t0 = threadCPUSeconds();
        web->loadHTMLString_baseURL("<p>页</p>", "http://h.cn/" + std::string(mode) + ".html");
        const pid_t pid = web->pageProcessID();
        ASSERT_GT(pid, 0);
        loop.runUntil([&] { return log->events.size() >= 2; }, 60);
        EXPECT_LT(threadCPUSeconds() - t0, 0.5);
        EXPECT_EQ(log->events, (std::vector<std::string>{"start", fail}));
        // Reaped as it was lost, while the view and its handle may still be about.
        loop.runUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }, 10);
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
        WebPageProcess::useProgram("");
        log->events.clear();
        loadString("<p>之后的页面</p>");
        EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
        EXPECT_EQ(web->visibleText(), "之后的页面");
    }
    WebPageProcess::setWallLimits(0, 0);
}

// An evaluation waits half a second at most, whatever the process does with it: a process
// that drops it leaves the answer empty and the page shown; it is stopped by its budget.
TEST_F(WebViewTest, AnEvaluationTheProcessDropsAnswersEmptyWithinHalfASecond) {
    WebPageProcess::setWallLimits(0, 2);
    WebPageProcess::useProgram(QINGYU_STAND_IN_PAGE, {"drop-eval"});
    loadString("<p>页</p>", "http://h.cn/drop.html");
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title = 'o'"), "");
    const double waited = secondsSince(t0);
    EXPECT_GE(waited, 0.4);
    EXPECT_LT(waited, 1.5);
    EXPECT_EQ(web->visibleText(), "替身\n替身");
    const pid_t pid = web->pageProcessID();
    RunLoop::main().runUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }, 30);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
    WebPageProcess::useProgram("");
    WebPageProcess::setWallLimits(0, 0);
}

// Pages of thousands of pictures, from a port where nothing listens and from a server that
// sends each one: each address is asked for once, a bounded number of them a page and a few at
// a time, and no pass of the run loop holds the main thread for long (asking for every one of
// them, or taking in what they bring, took seconds in one pass).
TEST_F(WebViewTest, APageOfThousandsOfPicturesKeepsEachPassShort) {
    httplib::Server server;
    // A small picture and a large one, as a server of pictures sends them.
    auto pngOf = [](int side) {
        std::string png;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        cairo_surface_write_to_png_stream(s, [](void* to, const unsigned char* bytes, unsigned int n) {
            static_cast<std::string*>(to)->append(reinterpret_cast<const char*>(bytes), n);
            return CAIRO_STATUS_SUCCESS;
        }, &png);
        cairo_surface_destroy(s);
        return png;
    };
    const std::string small = pngOf(16), large = pngOf(4096);
    std::atomic<int> served{0};
    server.Get(R"(/p/(\d+)\.png)", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content(small, "image/png");
    });
    server.Get(R"(/large/(\d+)\.png)", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content(large, "image/png");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    struct Case {
        const char* name;
        std::string address;
        int count;
        int arrive; // pictures that arrive before the passes end
    };
    const Case cases[] = {
        {"nothing listens", "http://127.0.0.1:9/", 9000, 0},
        {"each one arrives", "http://127.0.0.1:" + std::to_string(port) + "/p/", 1500, 8},
        // Decoding each, and writing its 64 MiB of pixels for the page process, took a few
        // hundred milliseconds of the main thread, and the four came in one pass.
        {"large ones arrive", "http://127.0.0.1:" + std::to_string(port) + "/large/", 4, 4},
    };
    auto& loop = RunLoop::main();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->events.clear();
        std::string html;
        for (int i = 0; i < c.count; ++i) html += "<img src=\"" + c.address + std::to_string(i) + ".png\">";
        web->loadHTMLString_baseURL(html, "http://h.cn/pictures.html");
        double worst = 0;
        const auto started = std::chrono::steady_clock::now();
        const int before = served;
        int passes = 0;
        while ((web->isLoading() || passes < 300 || served - before < c.arrive || loop.hasAwaitedWork()) && secondsSince(started) < 60) {
            const double t0 = threadCPUSeconds();
            loop.runOnce(0.01);
            worst = std::max(worst, threadCPUSeconds() - t0);
            ++passes;
        }
        EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
        EXPECT_GE(served - before, c.arrive);
        for (auto& line : logLines) EXPECT_EQ(line.rfind("web view: page process", 0), std::string::npos) << line;
        // (Processor time of the main thread: a pass takes a few milliseconds.)
        EXPECT_LT(worst, 0.05);
    }
    server.stop();
    serving.join();
    loadString("<p>之后的页面</p>");
    EXPECT_EQ(web->visibleText(), "之后的页面");
}

// Many loads in one view leave no descriptor and no process behind.
TEST_F(WebViewTest, FiveHundredLoadsLeaveTheDescriptorsAndProcessesAsTheyWere) {
    auto count = [](const std::string& folder) {
        size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++n;
        return n;
    };
    auto children = [] {
        // Processes whose parent is this one (threads of this one are not among them).
        size_t n = 0;
        const std::string self = std::to_string(getpid());
        for (auto& e : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(e.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            std::string state, parent;
            rest >> state >> parent;
            if (parent == self) ++n;
        }
        return n;
    };
    // Pages of two origins (each keeps its process), every other one with a script, a timer
    // and a picture.
    auto load = [&](int i) {
        const std::string base = "http://h" + std::to_string(i % 2) + ".cn/p" + std::to_string(i) + ".html";
        loadString(i % 4 < 2 ? "<p>页" + std::to_string(i) + "</p>"
                             : "<p id=a>页</p><script>setTimeout(function(){ document.title = 't' }, 10)</script><img src=\"data.png\">",
                   base);
        advance(0.02);
    };
    // Counted once the pool of processes is as it stays: the spare started after a take.
    auto settled = [&] {
        advance(2);
        RunLoop::main().runUntil([] { return WebPageProcess::spareReady(); }, 30);
        RunLoop::main().runUntilIdle();
    };
    for (int i = 0; i < 4; ++i) load(i);
    settled();
    const size_t fds = count("/proc/self/fd"), processes = children();
    std::set<int> pids;
    const int kLoads = 500;
    for (int i = 0; i < kLoads; ++i) {
        load(i);
        ASSERT_FALSE(web->isLoading()) << i;
        pids.insert(web->pageProcessID());
    }
    EXPECT_EQ(pids.size(), 2u);
    settled();
    // A descriptor or process of work still ending (a connection closing, a spare starting)
    // goes within moments; one the loads leaked stays.
    RunLoop::main().runUntil([&] { return count("/proc/self/fd") == fds && children() == processes; }, 10);
    EXPECT_EQ(count("/proc/self/fd"), fds);
    EXPECT_EQ(children(), processes);
    loadString("<p>最后</p>", "http://h0.cn/last.html");
    EXPECT_EQ(web->visibleText(), "最后");
}

// A painting is bounded by the view that asked for it: one made for the view before it
// shrank is still its own, not a reason to stop the page process.
TEST_F(WebViewTest, PaintingsOfTheViewBeforeItShrankAreStillTaken) {
    loadString("<body style=\"margin:0\">" + repeated("<p>一段文字</p>", 300) + "</body>");
    UIViewCaptureImage(window.get());
    RunLoop::main().runUntilIdle();
    UIViewCaptureImage(window.get());
    RunLoop::main().runUntilIdle();
    web->setFrame(CGRectMake(0, 0, 200, 60));
    web->layoutIfNeeded();
    UIViewCaptureImage(window.get());
    RunLoop::main().runUntilIdle();
    UIViewCaptureImage(window.get());
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(logged("web view: page process stopped"), 0u);
    EXPECT_EQ(web->visibleText().substr(0, 12), "一段文字");
}
