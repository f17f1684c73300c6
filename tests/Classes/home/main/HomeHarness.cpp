/*
 * Sets up and takes down the window in which the home screen is tested, and builds the replies it
 * is fed. The constructor lays the stack and routes SMS presentation to the home screen; a test
 * then stores a city, may put replies in the cache and calls showHome. City and cached replies
 * have to be stored before that call, because the first load starts inside the push. TearDown
 * finally checks through a weak reference that nothing still holds the screen.
 */
#include "HomeHarness.h"

#include "CacheMgr.h"
#include "DAReloadActivityButton.h"
#include "MFMessageComposeViewController.h"
#include "MenuViewController.h"
#include "RunLoop.h"
#include "ShareFun.h"
#include "UIScreen.h"
#include "ZYNetworkHelper.h"
#include "setting.h"

HomeTest::HomeTest() {
    obtainClientKey();
    layStack();

    MFMessageComposeViewController::resetForTests();
    MFMessageComposeViewController::setCanSendText(true);
    ShareFun::hooks().canSendText = [] { return MFMessageComposeViewController::canSendText(); };
    // The hook finds the home screen through the weak global at each call, so it keeps no screen
    // alive and does nothing once the screen is gone. Without a recipient the composer's list is
    // left unset.
    ShareFun::hooks().presentSMS = [](const std::optional<std::string>& recipient, const std::string& body) {
        auto home = gMainViewController.lock();
        if (!home) return;
        auto composer = make<MFMessageComposeViewController>();
        if (recipient) composer->setRecipients({*recipient});
        composer->setBody(body);
        composer->setMessageComposeDelegate(home);
        home->presentViewController_animated_completion(composer, true, nullptr);
    };
}

void HomeTest::TearDown() {
    // Watches the screen without owning it, so the check at the end can tell whether the last
    // strong reference went.
    Weak<MainViewController> weak = mainVC;
    clock.advance(1); // running transitions hold their screens until they end
    releaseHome();
    // Blocks still waiting in the loop may hold the screen, so they run before the check.
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired()) << "the home screen outlived its navigation stack";
}

HomeTest::~HomeTest() {
    MFMessageComposeViewController::resetForTests();
    releaseStack();
}

void HomeTest::setCurrentCity(const std::string& city, const std::string& province) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord(city, province, city), "crtCity");
}

void HomeTest::cacheReply(const Json& envelope, const Json& reply) {
    // The key is made from the envelope, so the envelope has to equal the one the screen sends or
    // the reply is not found.
    CacheMgr::sharedCacheMgr()->setCache_tag_cache(JSONWrite(reply), ZYNetworkHelper::cacheKeyFor(gServiceUrl, envelope),
                                                   ZYNetworkHelper::kCacheLifetime);
}

void HomeTest::showHome() {
    mainVC = make<MainViewController>();
    nav->pushViewController_animated(mainVC, false);
}

bool HomeTest::waitForRefreshEnd(double realLimit) {
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    // The limit counts real time, while the button turns on the manual clock. The clock is
    // therefore moved here, one second per poll, and only once the queue is empty.
    return waitFor(
        [&] {
            if (helper->queuedCount() > 0) return false;
            if (mainVC->refreshBtn()->isAnimating()) {
                clock.advance(1.0); // lets the button's last turn end
                return false;
            }
            return true;
        },
        realLimit);
}

Json HomeTest::yjxxEnvelope(const std::string& area) const {
    return Json{{"h", {{"pt", "yjxx"}, {"p", setting::sharedSetting()->app()}, {"dt", "1"}, {"n", "0"}}},
                {"b", {{"area", area}}}};
}

// The number of indices decides whether the screen gets a page for them; zero gives an empty "idx"
// array. The forecast has six entries whatever the arguments.
Json HomeTest::indexReply(int indices, bool withCc) {
    Json e = {{"nm", "福州"}, {"pm25", "35"}};
    if (withCc)
        e["cc"] = {{"ct", "28"}, {"gdt", "07/15"}, {"wd", "多云"}, {"wd_ico", "01"}, {"higt", "33"}, {"lowt", "26"},
                   {"upt", "10:00"}, {"week", "星期三"}, {"wind", "东南风2级"}, {"humidity", "70"}, {"is_night", "0"}};
    Json fc = Json::array();
    for (int i = 0; i < 6; ++i) fc.push_back({{"gdt", "07/1" + std::to_string(5 + i)}, {"wd", "晴"}, {"higt", "33"}, {"lowt", "25"}});
    e["fc"] = fc;
    Json idx = Json::array();
    for (int i = 0; i < indices; ++i)
        idx.push_back({{"type", std::to_string(i)}, {"nm", "穿衣指数"}, {"lv", "炎热"}, {"desc", "短袖"}, {"info", "…"}});
    e["idx"] = idx;
    return Json{{"h", {{"is", "1"}, {"pt", "index"}}}, {"b", {{"index", {{"cts", Json::array({e})}}}}}};
}

// The count fills the city's list only; the province and service lists stay empty, so zero means
// no warnings at all.
Json HomeTest::yjxxReply(int cityWarnings) {
    Json dws = Json::array();
    for (int i = 0; i < cityWarnings; ++i)
        dws.push_back({{"color", "B"}, {"desc", "暴雨蓝色预警"}, {"ico", "02_B"}, {"info", "…"}, {"pt", "2026-07-15 08:00"}});
    return Json{{"h", {{"is", "1"}, {"pt", "yjxx"}}},
                {"b",
                 {{"yjxx",
                   {{"citys", "福州,厦门"},
                    {"dws_city", {{"dws_name", "福州"}, {"dws", dws}}},
                    {"dws_province", {{"dws_name", "福建"}, {"dws", Json::array()}}},
                    {"dws_sh", {{"dws_name", "服务"}, {"dws", Json::array()}}}}}}}};
}
