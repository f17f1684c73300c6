/*
 * Exercises the root screen: its picture tables, the background behind the screens, the step from
 * start-up to home, and the renewal of an expired client key. The renewal tests send a request
 * through the shared network helper, have the service answer that the key has expired, then follow
 * the root screen as it sends "init" and either replays or fails the request. Delegates write the
 * outcome to one shared event list, so order across requests can be checked too. Timers run on a
 * manual clock, so a delayed step happens when a test advances it, while waitFor leaves that clock
 * still.
 */
#include "ShellFixture.h"

#include "CALayer.h"
#include "NSNotificationCenter.h"
#include "PropertyList.h"
#include "UIImage.h"

// Uses no fixture, because the tables are globals that loadIcons fills and unloadIcons empties.
// Ending with the unload leaves them empty for tests that run later in the same process.
TEST(RootTables, AnswerTheCodesAndEmptyWhenUnloaded) {
    auto root = make<RootViewController>();
    root->loadIcons();
    // An empty image stands for a failed lookup. Keys are matched as whole strings, so "5" finds
    // nothing although "n05" does, and "n05" has an icon but no background. Several codes may
    // share one picture: "11", "12" and "23" give the same one as "10".
    struct Case {
        const ImageNameTable* table;
        std::string key, image;
    } cases[] = {
        {&gWeatherIconTable, "00", "w00.png"},       {&gWeatherIconTable, "10", "w10.png"},
        {&gWeatherIconTable, "13", "w13.png"},       {&gWeatherIconTable, "20", "w20.png"},
        {&gWeatherIconTable, "29", "w29.png"},       {&gWeatherIconTable, "11", "w10.png"},
        {&gWeatherIconTable, "12", "w10.png"},       {&gWeatherIconTable, "23", "w10.png"},
        {&gWeatherIconTable, "21", "w08.png"},       {&gWeatherIconTable, "22", "w09.png"},
        {&gWeatherIconTable, "24", "w11.png"},       {&gWeatherIconTable, "25", "w12.png"},
        {&gWeatherIconTable, "26", "w15.png"},       {&gWeatherIconTable, "27", "w16.png"},
        {&gWeatherIconTable, "28", "w17.png"},       {&gWeatherIconTable, "n00", "n00.png"},
        {&gWeatherIconTable, "n05", "n05.png"},      {&gWeatherIconTable, "n31", "n31.png"},
        {&gWeatherIconTable, "30", ""},              {&gWeatherIconTable, "n32", ""},
        {&gWeatherIconTable, "5", ""},
        {&gLifeIndexIconTable, "/ico/shzs/ssdzs.png", "zs_01.png"},
        {&gLifeIndexIconTable, "/ico/shzs/life_run.png", "zs_02.png"},
        {&gLifeIndexIconTable, "/ico/shzs/life_clothes.png", "zs_03.png"},
        {&gLifeIndexIconTable, "/ico/shzs/life_fire.png", "zs_04.png"},
        {&gLifeIndexIconTable, "/ico/shzs/mbzs.png", "zs_05.png"},
        {&gLifeIndexIconTable, "/ico/shzs/zwxzs.png", "zs_07.png"},
        {&gLifeIndexIconTable, "/ico/shzs/jyzs.png", "zs_08.png"},
        {&gLifeIndexIconTable, "/ico/shzs/zszs.png", "zs_09.png"},
        {&gLifeIndexIconTable, "/ico/shzs/other.png", ""},
        {&gWeatherBackgroundTable, "00", "w0.jpg"},  {&gWeatherBackgroundTable, "100", "w0.jpg"},
        {&gWeatherBackgroundTable, "101", "w0.jpg"}, {&gWeatherBackgroundTable, "01", "w1.jpg"},
        {&gWeatherBackgroundTable, "02", "w2.jpg"},  {&gWeatherBackgroundTable, "03", "w7.jpg"},
        {&gWeatherBackgroundTable, "21", "w7.jpg"},  {&gWeatherBackgroundTable, "05", "w4.jpg"},
        {&gWeatherBackgroundTable, "06", "w16.jpg"}, {&gWeatherBackgroundTable, "09", "w9.jpg"},
        {&gWeatherBackgroundTable, "23", "w9.jpg"},  {&gWeatherBackgroundTable, "25", "w9.jpg"},
        {&gWeatherBackgroundTable, "13", "w14.jpg"}, {&gWeatherBackgroundTable, "26", "w14.jpg"},
        {&gWeatherBackgroundTable, "16", "w15.jpg"}, {&gWeatherBackgroundTable, "28", "w15.jpg"},
        {&gWeatherBackgroundTable, "18", "w18.jpg"}, {&gWeatherBackgroundTable, "19", "w19.jpg"},
        {&gWeatherBackgroundTable, "20", "w21.jpg"}, {&gWeatherBackgroundTable, "31", "w21.jpg"},
        {&gWeatherBackgroundTable, "29", "w20.jpg"}, {&gWeatherBackgroundTable, "30", "w20.jpg"},
        {&gWeatherBackgroundTable, "n05", ""},       {&gWeatherBackgroundTable, "32", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(imageNameInTable(*c.table, c.key), c.image) << c.key;
    // "00" to "29" make 30 keys and "n00" to "n31" make 32, so 62 in all. The cases "30" and "n32"
    // above probe just past both ends.
    EXPECT_EQ(gWeatherIconTable.size(), 30u + 32u);
    EXPECT_EQ(gLifeIndexIconTable.size(), 8u);
    root->unloadIcons();
    EXPECT_TRUE(gWeatherIconTable.empty());
    EXPECT_TRUE(gLifeIndexIconTable.empty());
    EXPECT_TRUE(gWeatherBackgroundTable.empty());
}

TEST_F(ShellTest, BackgroundAndDimmingLieBehindEveryScreen) {
    launch();
    auto r = root();
    ASSERT_TRUE(r);
    EXPECT_TRUE(app->navigationController()->isNavigationBarHidden());
    EXPECT_TRUE(r->navigationItem()->hidesBackButton());
    const auto& layers = app->navigationController()->view()->subviews();
    // Stops the test before the indexing below could run past the end. Index 0 is the rearmost
    // view, so the picture has to come before the dimming view, and a screen's own view after
    // both.
    ASSERT_GE(layers.size(), 3u);
    auto dim = gBackgroundDimView.lock();
    ASSERT_TRUE(dim);
    EXPECT_EQ(layers[0], r->bgImageView());
    EXPECT_EQ(layers[1], dim);
    EXPECT_NEAR(dim->alpha(), 0.3, 1e-6);
    EXPECT_EQ(dim->frame().size.height, UIScreen::mainScreen()->bounds().size.height);
    // The start screen lies over the root screen's launch image.
    ASSERT_TRUE(r->logoVC());
    EXPECT_EQ(r->view()->subviews().back(), r->logoVC()->view());

    // "setBgImage" fades to the named picture.
    NSNotificationCenter::defaultCenter()->postNotificationName("setBgImage", nullptr, Json{{"imageName", "w9.jpg"}});
    auto bg = r->bgImageView();
    ASSERT_TRUE(bg->image());
    // Compares references, not pixels, so it relies on imageNamed giving the same object for the
    // same name.
    EXPECT_EQ(bg->image(), UIImage::imageNamed("w9.jpg"));
    auto fade = bg->layer()->animationForKey("animation");
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.5);
}

TEST_F(ShellTest, FinishNoAlertsAndFinishYesPushesTheHomeScreenOnce) {
    launch();
    auto r = root();
    ASSERT_TRUE(r);
    // The failing end comes first, while the stack still holds just the root screen. It must leave
    // that state untouched, so that the later finish(true) can still push home.
    r->finish(false);
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].title, "晴屿");
    EXPECT_EQ(panels.alerts[0].message, "初始化失败，请检查网络连接！！");
    EXPECT_EQ(panels.alerts[0].cancel, "确定");
    EXPECT_FALSE(r->mainVC());
    EXPECT_EQ(app->navigationController()->viewControllers().size(), 1u);

    r->finish(true);
    ASSERT_TRUE(r->mainVC());
    EXPECT_EQ(app->navigationController()->topViewController(), r->mainVC());
    EXPECT_EQ(r->bgImageView()->image(), UIImage::imageNamed("w0.jpg"));
    // A repeated success must not push a second home screen: the stack stays at two, the root
    // screen and the home screen.
    r->finish(true);
    EXPECT_EQ(app->navigationController()->viewControllers().size(), 2u);
}

// Client-key renewal: the "-101" action registered by the root screen.
class RenewalTest : public ShellTest {
protected:
    // obtainClientKey sends an "init" of its own, so the counts in the tests below start from 1.
    // The key and token have to be set before launch, since start-up reads them.
    RenewalTest() {
        // Start-up would send its own requests; a known key and no city keep it to "check".
        key = obtainClientKey();
        setting::sharedSetting()->setDevToken("00");
        launch();
    }
    // Gives an empty string when the reply has no "h" part, so a malformed or failed reply can't
    // pass for the success code "1".
    std::string replyCode(const NetEvent& e) const {
        const Json* h = jsonMember(e.data, "h");
        return h ? jsonString(*h, "is") : "";
    }
    // Returns copies picked by delegate name, in order of arrival, so a result stays valid while
    // later pumping adds to the shared list.
    std::vector<NetEvent> eventsOf(const std::string& who) const {
        std::vector<NetEvent> out;
        for (const auto& e : *events)
            if (e.who == who) out.push_back(e);
        return out;
    }
    // The flag 200 comes back in the event, which lets a test tell that a replay kept the flag of
    // the original request.
    void sendIndex(const Ref<RecordingNetDelegate>& d) {
        ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
            gServiceUrl, indexEnvelope("福州"), d, 200, false);
    }
    std::string key;
};

TEST_F(RenewalTest, ExpiredKeyIsRenewedSavedAndTheRequestReplayed) {
    // Checked here because a fatal gtest assertion can't be used in a constructor.
    ASSERT_FALSE(key.empty());
    auto homeScreen = delegate("home");
    service->expireNextReplies(1, "index");
    sendIndex(homeScreen);
    // Waits for the expired reply without moving the clock, so the 0.1 s timer it starts is still
    // pending afterwards.
    ASSERT_TRUE(waitFor([&] { return count("index") == 1 && !ZYNetworkHelper::shareZYNetworkHelper()->isRunning(); }));
    EXPECT_TRUE(eventsOf("home").empty()) << "the expiry is not shown as data";
    // "init" goes out 0.1 s after the expiry.
    EXPECT_EQ(count("init"), 1); // the fixture's own
    // Half the delay passes, then a short wait in real time gives a premature "init" the chance to
    // reach the service. The second 0.05 s completes the 0.1 s.
    clock.advance(0.05);
    EXPECT_FALSE(waitFor([&] { return count("init") == 2; }, 0.2));
    clock.advance(0.05);
    ASSERT_TRUE(waitFor([&] { return count("init") == 2; }));
    EXPECT_TRUE(logged("reget client app"));

    ASSERT_TRUE(pump([&] { return eventsOf("home").size() == 1; }, 5));
    const NetEvent replay = eventsOf("home")[0];
    EXPECT_EQ(replay.flag, 200);
    EXPECT_EQ(replyCode(replay), "1");
    const std::string renewed = setting::sharedSetting()->app();
    EXPECT_FALSE(renewed.empty());
    EXPECT_NE(renewed, key);
    // Saved to the settings file.
    auto saved = PropertyList::readFile(home.documents() + "/setting.plist");
    ASSERT_TRUE(saved);
    EXPECT_EQ(jsonString(*saved, "app"), renewed);
    // The expired request and its replay make two.
    EXPECT_EQ(count("index"), 2);

    // Once the replay worked, a later expiry of the same request is renewed again.
    service->expireNextReplies(1, "index");
    sendIndex(homeScreen);
    ASSERT_TRUE(pump([&] { return eventsOf("home").size() == 2; }, 5));
    // The fixture's "init" and two renewals. A repeat guard that was still set after the
    // successful replay would have kept this at 2.
    EXPECT_EQ(count("init"), 3);
    EXPECT_EQ(replyCode(eventsOf("home")[1]), "1");
    EXPECT_FALSE(logged("防止重复请求!"));
}

// The service has forgotten the key while the home "index" and "static_info" wait in the
// queue: one "init", then both replayed with the new key in the order they were sent.
TEST_F(RenewalTest, RequestsExpiringDuringOneRenewalAreAllReplayedInOrder) {
    // Separate names show which request was answered first, as both write to the same list.
    auto index = delegate("index");
    auto info = delegate("static_info");
    service->expireNextReplies(1, "index");
    service->expireNextReplies(1, "static_info");
    sendIndex(index);
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, Json{{"h", {{"pt", "static_info"}, {"p", key}, {"dt", "1"}}}, {"b", {{"key", "info_shareWeather"}}}}, info,
        300);
    ASSERT_TRUE(pump([&] { return events->size() == 2; }, 10));
    EXPECT_EQ((*events)[0].who, "index");
    EXPECT_EQ((*events)[1].who, "static_info");
    for (const NetEvent& e : *events) {
        EXPECT_EQ(e.kind, NetEvent::Finished) << e.who;
        EXPECT_EQ(replyCode(e), "1") << e.who;
    }
    EXPECT_EQ(count("init"), 2) << "the fixture's and one renewal";
    EXPECT_EQ(count("index"), 2);
    EXPECT_EQ(count("static_info"), 2);
    // A renewal that has ended must leave neither its running mark nor queued requests behind, or
    // later expiries would wait for an "init" that never comes.
    EXPECT_FALSE(root()->isRenewing());
    EXPECT_EQ(root()->waitingCount(), 0u);
}

// An expiry reported after a renewal has already replaced the key the request was sent with
// (the reply-code action runs 0.1 s after the reply; a fast "init" can finish first): the
// request is replayed with the current key and no second "init" goes out.
TEST_F(RenewalTest, ExpiryOfARequestSentWithAReplacedKeyReplaysItWithoutAnotherInit) {
    auto homeScreen = delegate("home");
    service->expireNextReplies(1, "index");
    sendIndex(homeScreen);
    // The clock stands still here, so the expiry action is held back while the next line replaces
    // the key. That fixes the order of the race without depending on real timing.
    ASSERT_TRUE(waitFor([&] { return count("index") == 1 && !ZYNetworkHelper::shareZYNetworkHelper()->isRunning(); }));
    const std::string renewed = obtainClientKey(); // the renewal that ended first
    ASSERT_NE(renewed, key);
    ASSERT_TRUE(pump([&] { return !events->empty(); }, 5));
    // A predicate that never holds runs a full simulated second, time enough for a surplus event
    // or a further "init" to show up in the checks below.
    pump([] { return false; }, 1);
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ((*events)[0].kind, NetEvent::Finished);
    EXPECT_EQ(replyCode((*events)[0]), "1");
    EXPECT_EQ(count("init"), 2) << "the fixture's and the one that ended first";
    EXPECT_EQ(count("index"), 2);
    EXPECT_EQ(setting::sharedSetting()->app(), renewed);
    EXPECT_FALSE(root()->isRenewing());
}

TEST_F(RenewalTest, ReplayAnsweredWithExpiryAgainFailsTheRequestVisibly) {
    auto homeScreen = delegate("home");
    // Two expiries cover the original request and its replay. A third reply would succeed, so an
    // endless retry would show up as extra "index" and "init" counts.
    service->expireNextReplies(2, "index");
    sendIndex(homeScreen);
    ASSERT_TRUE(pump([&] { return eventsOf("home").size() == 1 && logged("防止重复请求!"); }, 5));
    EXPECT_EQ(eventsOf("home")[0].kind, NetEvent::Failed);
    pump([] { return false; }, 2);
    EXPECT_EQ(count("init"), 2); // the fixture's and one renewal
    EXPECT_EQ(count("index"), 2);
    EXPECT_EQ(eventsOf("home").size(), 1u);
}

TEST_F(RenewalTest, InitWithoutKeyLeavesTheSettingsAndFailsTheWaitingRequest) {
    auto homeScreen = delegate("home");
    service->expireNextReplies(1, "index");
    // The renewal's own reply is spoiled, so no new key can be read from it. The old key must then
    // survive, and the waiting request must fail rather than be replayed.
    service->garbleNextReplies(1, "init");
    sendIndex(homeScreen);
    ASSERT_TRUE(pump([&] { return count("init") == 2 && eventsOf("home").size() == 1; }, 5));
    pump([] { return false; }, 2);
    EXPECT_EQ(setting::sharedSetting()->app(), key);
    ASSERT_EQ(eventsOf("home").size(), 1u);
    EXPECT_EQ(eventsOf("home")[0].kind, NetEvent::Failed);
    // The original request alone: without a new key there is nothing to replay it with.
    EXPECT_EQ(count("index"), 1);
    EXPECT_FALSE(root()->isRenewing());
}

TEST_F(ShellTest, RenewalGuardComparesEnvelopesApartFromTheKey) {
    // Drives a root screen directly, without launching the client, so requests and events come
    // from the calls below and can be counted exactly.
    auto r = make<RootViewController>();
    auto d = delegate("d");
    auto descriptor = [&](const Json& envelope) {
        RequestDescriptor x;
        x.delegate = d;
        x.url1 = gServiceUrl;
        x.url2 = envelope;
        x.flag = "200";
        return x;
    };
    // index1 and index2 differ just in the key "p", so the guard must take them for the same
    // request. otherCity has the key of index2 but another area, so it must count as a different
    // one.
    const Json index1{{"h", {{"pt", "index"}, {"p", "old"}, {"dt", "1"}}}, {"b", {{"area", "福州"}}}};
    const Json index2{{"h", {{"pt", "index"}, {"p", "new"}, {"dt", "1"}}}, {"b", {{"area", "福州"}}}};
    const Json otherCity{{"h", {{"pt", "index"}, {"p", "new"}, {"dt", "1"}}}, {"b", {{"area", "厦门"}}}};
    const Json init{{"h", {{"pt", "init"}, {"dt", "1"}}}, {"b", {{"hw", "x"}}}};

    r->getClientApp(descriptor(index1));
    ASSERT_TRUE(r->connectDic());
    EXPECT_TRUE(r->isRenewing());
    // While the renewal runs, other expired requests wait for it.
    r->getClientApp(descriptor(otherCity));
    // The request that started the renewal waits in the same queue as the one that came later.
    // failWaiting therefore reports two failures and ends the renewal.
    EXPECT_EQ(r->waitingCount(), 2u);
    r->failWaiting();
    EXPECT_EQ(events->size(), 2u);
    // With no renewal running, the same request with another key is stopped and fails.
    r->getClientApp(descriptor(index2));
    EXPECT_EQ(loggedCount("防止重复请求!"), 1);
    // The remembered request outlives failWaiting, which is how the guard recognises the repeat.
    // The stopped request doesn't take its place.
    EXPECT_EQ(r->connectDic()->url2, index1);
    EXPECT_FALSE(r->isRenewing());
    ASSERT_EQ(events->size(), 3u);
    EXPECT_EQ(events->back().kind, NetEvent::Failed);
    // Another request is renewed.
    r->getClientApp(descriptor(otherCity));
    EXPECT_EQ(loggedCount("防止重复请求!"), 1);
    EXPECT_EQ(r->connectDic()->url2, otherCity);
    // Ends the second renewal first, adding the fourth event, so the "init" below is judged on its
    // own and not merely queued behind a running renewal.
    r->failWaiting();
    // An expired "init" cannot be renewed by another "init": it fails.
    r->getClientApp(descriptor(init));
    EXPECT_EQ(events->size(), 5u);
    EXPECT_EQ(events->back().kind, NetEvent::Failed);
    // The log line is written on each of the five calls, but just two of them start a renewal:
    // index1 and the second otherCity. The others waited, were stopped as a repeat, or failed as
    // an "init", hence the two "init" requests below.
    EXPECT_EQ(loggedCount("reget client app"), 5);
    EXPECT_TRUE(waitFor([&] { return count("init") == 2; }));
}
