#pragma once
// The navigation stack that screens opened from the tabs live on: a window whose stack has a
// stand-in root screen and the home screen (gMainViewController, with the bottom menu) above
// it, an application delegate holding the window and a presenter for modal screens. Screens
// under test are pushed on top; `top()` is what is shown. Derives from WindowStackTest and so
// from ClientTest: the in-process service, the manual clock and the recorded panels are there.
#include "CacheMgr.h"
#include "Globals.h"
#include "MenuViewController.h"
#include "RunLoop.h"
#include "SimScreen.h"
#include "UIScreen.h"
#include "WindowStackTest.h"
#include "ZYNetworkHelper.h"
#include "setting.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

class HomeStackTest : public WindowStackTest {
protected:
    HomeStackTest() {
        obtainClientKey();
        // The file server's base, as the start-up's "init" reply gives it: the service's
        // scheme, host and port followed by "/files".
        const std::string url = gServiceUrl;
        const std::size_t host = url.find("://");
        const std::size_t path = host == std::string::npos ? std::string::npos : url.find('/', host + 3);
        setting::sharedSetting()->setFs(url.substr(0, path) + "/files");
        layStack();
        mainVC = make<MainViewController>();
        nav->pushViewController_animated(mainVC, false);
        settle();
    }
    ~HomeStackTest() override {
        clock.advance(1);
        releaseHome();
        releaseStack();
    }

    // Lets queued requests finish (replies come over loopback) and transitions end. The clock
    // moves on in half seconds, each only once whatever is on its way has arrived, so that a
    // request's time-out never passes before its reply however busy the machine is.
    bool settle(double realLimit = 10) {
        auto helper = ZYNetworkHelper::shareZYNetworkHelper();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realLimit);
        auto left = [&] { return std::max(0.0, std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count()); };
        auto queueEmpty = [&] { return helper->queuedCount() == 0; };
        bool idle = ClientTest::settle(queueEmpty, left());
        while (!idle && left() > 0) {
            clock.advance(0.5);
            idle = ClientTest::settle(queueEmpty, left());
        }
        // A second for the transitions, in two steps that also wait for what is on its way.
        clock.advance(0.5);
        ClientTest::settle([] { return false; }, left());
        clock.advance(0.5);
        RunLoop::main().runUntilIdle();
        return idle;
    }
    // Stores a reply under a request's envelope in the reply cache, fresh for 600 s, so the
    // client answers that request with it.
    static void cacheReply(const Json& envelope, const Json& reply) {
        CacheMgr::sharedCacheMgr()->setCache_tag_cache(JSONWrite(reply), ZYNetworkHelper::cacheKeyFor(gServiceUrl, envelope),
                                                       ZYNetworkHelper::kCacheLifetime);
    }
    // The envelope of a request as the screens build it: "pt", the client key, "dt" "1", "n" "0"
    // and, when given, "plug".
    static Json envelope(const std::string& name, const Json& body, const std::string& plug = "") {
        Json h{{"pt", name}, {"p", setting::sharedSetting()->app()}, {"dt", "1"}, {"n", "0"}};
        if (!plug.empty()) h["plug"] = plug;
        return Json{{"h", h}, {"b", body}};
    }
    static Json reply(const std::string& name, const Json& payload) {
        return Json{{"h", {{"is", "1"}, {"pt", name}}}, {"b", {{name, payload}}}};
    }
    // The screen as a PNG in $QINGYU_SHOT_DIR (else in the test's home); its path.
    std::string shot(const std::string& name) {
        clock.advance(1);
        RunLoop::main().runUntilIdle();
        const char* dir = std::getenv("QINGYU_SHOT_DIR");
        const std::string path = std::string(dir && *dir ? dir : home.path().c_str()) + "/" + name;
        EXPECT_TRUE(SimScreen::writePNG(path, 1)) << path;
        return path;
    }
    void push(const Ref<UIViewController>& vc) { nav->pushViewController_animated(vc, false); }
    Ref<UIViewController> top() const { return nav->topViewController(); }
    bool menuHidden() const { return MenuViewController::sharedMenuVC()->view()->isHidden() ||
                                     MenuViewController::sharedMenuVC()->view()->frame().origin.y >=
                                         UIScreen::mainScreen()->bounds().size.height; }
};
