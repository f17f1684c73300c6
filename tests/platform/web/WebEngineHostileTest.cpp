// Hostile pages against the page engine's own pieces (the document tree, its scripts, the
// laid-out page), without a view: a page made to crash the engine, to run its code outside
// the engine's time limit, to hold the thread with many short-lived runs or with markup that
// is costly to parse, match or draw, and the cookie store's bounds.
#include "NSHTTPCookieStorage.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "RunLoop.h"
#include "WebDOM.h"
#include "WebLayout.h"
#include "WebScript.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <time.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Processor time of the calling thread: what a frozen page costs, unaffected by other load.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string copies(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A page as the web view runs it: the tree parsed, its inline scripts run in document order,
// then its load listeners.
class EnginePage : public WebScriptHost {
public:
    WebDOM dom;
    Ref<WebScript> script = make<WebScript>(this, "http://h.cn/p.html");
    std::vector<std::string> hrefs;

    void load(const std::string& html) {
        dom.parse(html);
        std::vector<std::uint64_t> scripts;
        std::vector<WebNode*> stack{dom.root()};
        while (!stack.empty()) {
            WebNode* n = stack.back();
            stack.pop_back();
            if (n->kind != WebNode::Element) continue;
            if (n->tag == "script") scripts.push_back(n->id);
            for (size_t i = n->children.size(); i-- > 0;) stack.push_back(n->children[i].get());
        }
        for (std::uint64_t id : scripts)
            if (WebNode* n = dom.node(id)) script->run(WebDOM::textContent(n));
        script->dispatchLoad();
    }
    void click(const std::string& elementId) {
        WebNode* n = dom.elementById(elementId);
        ASSERT_NE(n, nullptr) << elementId;
        script->dispatchClick(n->id);
    }
    std::string eval(const std::string& js) { return script->evaluate(js); }

    WebDOM& webScriptDOM() override { return dom; }
    std::string webScriptLocation() override { return "http://h.cn/p.html"; }
    void webScriptSetLocation(const std::string& href) override { hrefs.push_back(href); }
    void webScriptTimerDidRun() override {}
    std::pair<double, double> webScriptViewSize() override {
        if (holdThread > 0) std::this_thread::sleep_for(std::chrono::duration<double>(std::exchange(holdThread, 0.0)));
        return {320, 460};
    }
    // Seconds the next read of the view's size keeps the thread without processor time, as a
    // busy machine does.
    double holdThread = 0;
};

class WebEngineHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock(1000000);
        NSLogSetSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        NSLogSetSink(nullptr);
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }
    size_t logged(const std::string& start) const {
        return size_t(std::count_if(logLines.begin(), logLines.end(), [&](auto& l) { return l.rfind(start, 0) == 0; }));
    }
    std::vector<std::string> logLines;
};

// Pages whose handlers pull the tree out from under the engine, or whose code the engine's
// own steps would reach outside its time limit: none may crash or hang it, and each page
// still answers afterwards.
TEST_F(WebEngineHostileTest, PagesThatChangeTheTreeUnderTheirHandlersOrHookTheEnginesReads) {
    // Accessors on Object.prototype for every name the engine keeps things under: the
    // element cache and timer entries (numbers), listener slots, the event's fields, an
    // element's style. `hook` is the accessor's body.
    auto hooks = [](const std::string& hook) {
        return "<script>var names = ['type', 'target', 'style', 'load:0'];"
               "for (var i = 0; i < 400; i++) { names.push(String(i)); names.push('click:' + i) }"
               "names.forEach(function(k){ Object.defineProperty(Object.prototype, k,"
               "  {get: function(){ " + hook + " }, set: function(v){ " + hook + " }, configurable: true}) });</script>";
    };
    const std::string listeners = "<script>var seen = '';"
                                  "document.getElementById('t').addEventListener('click', function(e){ seen += e.type + ',' });"
                                  "window.addEventListener('load', function(e){ seen += e.type + ',' });"
                                  "setTimeout(function(a){ seen += a }, 10, 'timer'); seen += 'set,'</script>";
    struct Case {
        const char* name;
        std::string html;
        std::string click;   // the element tapped after the load ("" for none)
        std::string check;   // evaluated afterwards
        std::string answer;  // what it must give
    };
    const Case cases[] = {
        {"a click listener replaces the body",
         "<div id=w><p id=t onclick=\"1\">甲</p></div><script>document.getElementById('t').addEventListener('click',"
         " function(){ document.body.innerHTML = '<p id=n>新</p>' })</script>",
         "t", "document.getElementById('n').textContent", "新"},
        {"a click listener empties its parent",
         "<div id=w><p id=t>甲</p></div><script>document.getElementById('t').addEventListener('click',"
         " function(){ this.parentNode.textContent = '空' })</script>",
         "t", "document.getElementById('w').textContent", "空"},
        {"an onclick attribute replaces the body, then its ancestors' run",
         "<div id=w onclick=\"document.title = 'w'\"><p id=t onclick=\"document.body.innerHTML = '<b>乙</b>'\">甲</p></div>",
         "t", "document.body.textContent + document.title", "乙"},
        {"a load listener replaces the root's markup", "<body onload=\"document.title = '载'\"><script>"
         "window.addEventListener('load', function(){ document.body.parentNode.innerHTML = '<p>根</p>' })</script></body>",
         "", "String(document.body) + document.title", "null"},
        {"the title set on a page without a head",
         "<script>document.body.parentNode.innerHTML = '<p>无头</p>'; document.title = '题'</script>", "",
         "document.title", ""},
        {"a title outside the head is the page's title",
         "<script>document.body.parentNode.innerHTML = '<title>旧</title><p>无头</p>'; document.title = '新'</script>", "",
         "document.title", "新"},
        {"throwing accessors on every name the engine reads", hooks("throw new Error('钩子')") +
         "<div id=t>点</div>" + listeners, "t", "seen", "set,load,click,timer"},
        {"endless accessors on every name the engine reads", hooks("for (;;) {}") + "<div id=t>点</div>" + listeners, "t",
         "seen", "set,load,click,timer"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        logLines.clear();
        const double t0 = threadSeconds();
        EnginePage page;
        page.load(c.html);
        if (!c.click.empty()) page.click(c.click);
        RunLoop::main().advance(30);
        // An endless accessor is stopped like any endless script: within seconds.
        EXPECT_LT(threadSeconds() - t0, 20.0);
        RunLoop::main().advance(30); // the page has paid back its time
        EXPECT_EQ(page.eval(c.check), c.answer);
        for (auto& l : logLines) EXPECT_EQ(l.find("script engine failed"), std::string::npos) << l;
    }
}

// Every way into the page's code draws on one budget: neither many runs nor one event's many
// listeners hold the thread much longer than the second one run may take (ten seconds each
// before), and the page runs again once it has paid the time back.
TEST_F(WebEngineHostileTest, EveryEntryOfThePagesCodeSharesOneBudget) {
    const std::string nested = copies("<div>", 10) + "<p id=t>点</p>";
    struct Case {
        const char* name;
        std::string html;
        int taps = 0; // on #t after the load
    };
    const Case cases[] = {
        {"ten endless inline scripts", copies("<script>for (;;) {}</script>", 10)},
        {"ten endless load listeners",
         "<script>for (var i = 0; i < 10; i++) window.addEventListener('load', function(){ for (;;) {} })</script>"},
        {"a tap through ten ancestors' endless listeners",
         nested + "<script>for (var e = document.getElementById('t'); e; e = e.parentNode)"
                  " e.addEventListener('click', function(){ for (;;) {} })</script>",
         1},
        {"a tap through ten ancestors' endless onclick", copies("<div onclick=\"for (;;) {}\">", 10) + "<p id=t>点</p>", 1},
        {"ten taps on an endless listener",
         "<p id=t>点</p><script>document.getElementById('t').addEventListener('click', function(){ for (;;) {} })</script>", 10},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        logLines.clear();
        EnginePage page;
        const double t0 = threadSeconds();
        page.load(c.html);
        for (int i = 0; i < c.taps; ++i) page.click("t");
        EXPECT_LT(threadSeconds() - t0, 3.0);
        EXPECT_EQ(logged("web view: script stopped: ran past 1 s"), 1u);
        RunLoop::main().advance(30);
        EXPECT_EQ(page.eval("1 + 1"), "2");
    }

}

// A busy machine keeps the page's thread from the processor (here the view's size is read
// slowly, with no processor time): the time it waits is not the script's own. A script held
// for more than its second still finishes its work; one held past its real-time bound is
// stopped, having had hardly any processor time, and the page's next scripts get no second of
// their own for that.
TEST_F(WebEngineHostileTest, AScriptHeldOffTheProcessorIsStoppedOnlyPastItsRealTimeBound) {
    {
        EnginePage page;
        page.holdThread = 1.5;
        page.load("<p id=t></p><script>window.innerWidth; var s = 0; for (var i = 0; i < 300000; i++) s += i;"
                  " document.getElementById('t').innerHTML = 'done'</script>");
        EXPECT_EQ(WebDOM::textContent(page.dom.elementById("t")), "done");
        EXPECT_EQ(logged("web view: script stopped"), 0u) << (logLines.empty() ? "" : logLines.back());
    }
    EnginePage page;
    page.holdThread = WebScript::kWallLimit + 0.5;
    const double t0 = threadSeconds();
    page.load("<script>window.innerWidth; for (;;) {}</script>" + copies("<script>for (;;) {}</script>", 9));
    EXPECT_LT(threadSeconds() - t0, 0.9 * WebScript::kTimeLimit) << "stopped by real time, not by its processor time";
    EXPECT_EQ(logged("web view: script stopped: ran past 1 s"), 1u);
    EXPECT_EQ(logged("web view: script skipped: over its time budget"), 1u);
}

// A timer's delay is read before the timers are counted, and setTimeout from within the delay
// sets nothing: the bound holds at every level.
TEST_F(WebEngineHostileTest, TimersAreCountedAfterTheirDelayIsRead) {
    EnginePage page;
    page.load("<script>var depth = 0, fired = 0;"
              "var d = {valueOf: function(){ if (depth++ < 1000) try { setTimeout(function(){}, d) } catch (e) {} return 0 }};"
              "for (var i = 0; i < 300; i++) try { setTimeout(function(){}, d) } catch (e) {}"
              "setTimeout(function(){ fired++ }, {valueOf: function(){ return 50 }})</script>");
    EXPECT_EQ(page.script->timerCount(), WebScript::kMaxTimers);
    RunLoop::main().advance(1);
    EXPECT_EQ(page.script->timerCount(), 0u);
    page.eval("setTimeout(function(){ fired++ }, {valueOf: function(){ return 50 }})");
    RunLoop::main().advance(0.04);
    EXPECT_EQ(page.eval("fired"), "0");
    RunLoop::main().advance(0.02);
    EXPECT_EQ(page.eval("fired"), "1");
}

// The cookie store keeps browsers' bounds: a host's 5,000 cookies (an 8 MB Cookie header
// before) keep its newest 50, the store its newest 3,000, and a cookie too big or holding
// a control character is not stored.
TEST(WebCookieBoundsTest, HostsKeepTheirNewestCookiesWithinBrowsersBounds) {
    NSHTTPCookieStorage store;
    const std::string url = "http://a.example/p";
    for (int i = 0; i < 5000; ++i) store.setCookiesFromResponseHeader("c" + std::to_string(i) + "=" + std::string(100, 'v'), url);
    store.setCookiesFromResponseHeader("c4950=again", url); // set again: now the newest
    store.setCookiesFromResponseHeader("last=1", url);
    auto kept = store.cookiesForURL(url);
    ASSERT_EQ(kept.size(), NSHTTPCookieStorage::kMaxPerHost);
    EXPECT_EQ(kept.front().name, "c4952");
    EXPECT_EQ(kept[kept.size() - 2].value, "again");
    EXPECT_EQ(kept.back().name, "last");
    EXPECT_LT(store.cookieHeaderForURL(url).size(), size_t(8) << 10);

    const std::pair<std::string, bool> cookies[] = {
        {"big=" + std::string(4000, 'x'), true},
        {"big=" + std::string(4096, 'x'), false},
        {"ctl=a\x01b", false},
        {"ctl=a\x7f", false},
        {std::string("ctl=a\0b", 7), false},
        {"t\tab=1", false},
        {"ctl=a; Path=/x\ny", false},
        {"utf=晴屿", true},
    };
    for (auto& [header, stored] : cookies) {
        store.deleteAllCookies();
        store.setCookiesFromResponseHeader(header, "http://b.example/");
        EXPECT_EQ(store.cookies().size(), stored ? 1u : 0u) << header.substr(0, 20);
    }

    store.deleteAllCookies();
    for (int host = 0; host < 61; ++host)
        for (int i = 0; i < 50; ++i) store.setCookie({"n" + std::to_string(i), "v", "h" + std::to_string(host) + ".example", "/"});
    EXPECT_EQ(store.cookies().size(), NSHTTPCookieStorage::kMaxCookies);
    EXPECT_TRUE(store.cookiesForURL("http://h0.example/").empty());
    EXPECT_EQ(store.cookiesForURL("http://h60.example/").size(), 50u);
}

// A picture drawn into a surface of the view's size, the page scrolled to `origin`.
struct Drawn {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 460);
    Drawn(WebLayout& page, CGPoint origin) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_translate(cr, -origin.x, -origin.y);
        page.draw(cr, CGRectMake(origin.x, origin.y, 320, 460));
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    ~Drawn() { cairo_surface_destroy(surface); }
    // 0xRRGGBB at a point of the surface.
    unsigned at(int x, int y) const {
        const unsigned char* p = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
        return unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
    }
};

WebLayout& laidOut(WebLayout& page, const std::string& html, const std::string& base = "http://h.cn/") {
    WebDOM dom;
    dom.parse(html);
    page.load(dom.layoutHTML(true), base, {});
    page.layout(320, 460);
    return page;
}

// A tiled background is drawn where the clip is, not over its whole box (a box of 10,000 px
// squared tiled with a 2 px picture took minutes a frame), and the tiles keep their phase.
TEST_F(WebEngineHostileTest, TiledBackgroundsDrawOnlyWhatIsInTheClip) {
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
    cairo_t* cr = cairo_create(tile);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 1, 0, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    {
        // The picture is asked for and handed in, as the page process does.
        WebLayout page;
        std::vector<std::string> asked;
        page.setImageRequest([&](const std::string& url) { asked.push_back(url); });
        laidOut(page, "<style>body{margin:0} div{width:10000px} #all{height:10000px;background:url(tile.png) repeat}"
                      "#row{height:20px;background:url(tile.png) repeat-x}</style><div id=row></div><div id=all></div>");
        EXPECT_EQ(asked, std::vector<std::string>{"http://h.cn/tile.png"});
        page.provideImage("http://h.cn/tile.png", make<UIImage>(tile, 1.0));
        page.setNeedsLayout();
        page.layout(320, 460);
        const double t0 = threadSeconds();
        Drawn far(page, CGPointMake(5000, 5000));
        EXPECT_LT(threadSeconds() - t0, 2.0);
        EXPECT_EQ(far.at(0, 0), 0xff0000u);
        EXPECT_EQ(far.at(1, 0), 0x0000ffu);
        EXPECT_EQ(far.at(318, 459), 0xff0000u);
        Drawn top(page, CGPointMake(0, 0));
        EXPECT_EQ(top.at(3, 0), 0x0000ffu);
        EXPECT_EQ(top.at(4, 1), 0xffffffu) << "repeat-x repeats along its row only";
        EXPECT_EQ(top.at(4, 20), 0xff0000u);
    }
}

// Markup that costs the parser or the selector matching far more than its size: a tag of
// 90,000 attributes (85 s before), a page of hundreds of thousands of them, a hundred
// :nth-child rules over thousands of siblings. Each is bounded; a small page keeps its
// structural rules.
TEST_F(WebEngineHostileTest, MarkupCostlyToParseOrMatchIsBounded) {
    auto attributes = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += " a" + std::to_string(i) + "=1";
        return s;
    };
    {
        EnginePage page;
        const double t0 = threadSeconds();
        page.load("<div id=host></div>");
        page.eval("document.getElementById('host').innerHTML = '<p id=p" + attributes(90000) + " title=last>在</p>'");
        EXPECT_LT(threadSeconds() - t0, 5.0);
        WebNode* p = page.dom.elementById("p");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->attributes.size(), WebPageLimits::shared().attributes);
        EXPECT_EQ(p->attribute("title"), nullptr);
        EXPECT_EQ(WebDOM::textContent(p), "在");
    }
    {
        // Left out whole: quoted values keep their blanks and '>', raw text is not markup.
        WebPageLimits& limits = WebPageLimits::shared();
        const size_t perTag = limits.attributes;
        limits.attributes = 2;
        WebDOM dom;
        dom.parse("<p id=p a=\"x > y\" b='q r' c=3 d>t</p><script>var s = '<i x y z>'</script>");
        limits.attributes = perTag;
        WebNode* p = dom.elementById("p");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->attributes, (std::vector<std::pair<std::string, std::string>>{{"id", "p"}, {"a", "x > y"}}));
        EXPECT_EQ(WebDOM::textContent(p), "t");
        EXPECT_EQ(WebDOM::textContent(dom.elementsByTag("script").at(0)), "var s = '<i x y z>'");
        EXPECT_TRUE(dom.cut());
    }
    std::string rules = "<style>";
    for (int i = 0; i < 100; ++i) rules += "p:nth-child(" + std::to_string(i + 2) + "n+1) { color: #0000" + std::to_string(10 + i) + " }\n";
    rules += "body { background: #00ff00 }</style>"; // the rules after those left out stay
    const std::pair<const char*, std::string> pages[] = {
        {"6,000 elements of 64 attributes", copies("<p" + attributes(64) + ">段</p>", 6000)},
        {"a hundred :nth-child rules over 5,000 siblings", rules + copies("<p>段</p>", 5000)},
    };
    for (auto& [name, html] : pages) {
        SCOPED_TRACE(name);
        const double t0 = threadSeconds();
        WebLayout page;
        laidOut(page, html);
        EXPECT_LT(threadSeconds() - t0, 6.0);
        EXPECT_EQ(page.lines().front(), "段");
        if (html.find("#00ff00") != std::string::npos) { EXPECT_EQ(Drawn(page, CGPointMake(0, 0)).at(300, 450), 0x00ff00u); }
    }
    WebLayout small;
    laidOut(small, "<style>body{margin:0} div{height:10px} div:nth-child(2){background:#ff0000} div:last-child{background:#0000ff}"
                   "</style><div></div><div></div><div></div>");
    Drawn drawn(small, CGPointMake(0, 0));
    EXPECT_EQ(drawn.at(5, 5), 0xffffffu);
    EXPECT_EQ(drawn.at(5, 15), 0xff0000u);
    EXPECT_EQ(drawn.at(5, 25), 0x0000ffu);
}

} // namespace
