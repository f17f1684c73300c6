#include "ShellFixture.h"

#include "CALayer.h"
#include "NSNotificationCenter.h"
#include "PropertyList.h"
#include "UIImage.h"

TEST(RootTables, AnswerTheCodesAndEmptyWhenUnloaded) {
    auto root = make<RootViewController>();
    root->loadIcons();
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
    EXPECT_EQ(bg->image(), UIImage::imageNamed("w9.jpg"));
    auto fade = bg->layer()->animationForKey("animation");
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.5);
}

TEST_F(ShellTest, FinishNoAlertsAndFinishYesPushesTheHomeScreenOnce) {
    launch();
    auto r = root();
    ASSERT_TRUE(r);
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
    r->finish(true);
    EXPECT_EQ(app->navigationController()->viewControllers().size(), 2u);
}

// Client-key renewal: the "-101" action registered by the root screen.
class RenewalTest : public ShellTest {
protected:
    RenewalTest() {
        // Start-up would send its own requests; a known key and no city keep it to "check".
        key = obtainClientKey();
        setting::sharedSetting()->setDevToken("00");
        launch();
    }
    std::string replyCode(const NetEvent& e) const {
        const Json* h = jsonMember(e.data, "h");
        return h ? jsonString(*h, "is") : "";
    }
    std::vector<NetEvent> eventsOf(const std::string& who) const {
        std::vector<NetEvent> out;
        for (const auto& e : *events)
            if (e.who == who) out.push_back(e);
        return out;
    }
    void sendIndex(const Ref<RecordingNetDelegate>& d) {
        ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
            gServiceUrl, indexEnvelope("福州"), d, 200, false);
    }
    std::string key;
};

TEST_F(RenewalTest, ExpiredKeyIsRenewedSavedAndTheRequestReplayed) {
    ASSERT_FALSE(key.empty());
    auto homeScreen = delegate("home");
    service->expireNextReplies(1, "index");
    sendIndex(homeScreen);
    ASSERT_TRUE(waitFor([&] { return eventsOf("home").size() == 1; }));
    EXPECT_EQ(replyCode(eventsOf("home")[0]), "-101");
    // "init" goes out 0.1 s after the delegate heard the expiry.
    EXPECT_EQ(count("init"), 1); // the fixture's own
    clock.advance(0.05);
    EXPECT_FALSE(waitFor([&] { return count("init") == 2; }, 0.2));
    clock.advance(0.05);
    ASSERT_TRUE(waitFor([&] { return count("init") == 2; }));
    EXPECT_TRUE(logged("reget client app"));

    ASSERT_TRUE(pump([&] { return eventsOf("home").size() == 2; }, 5));
    const NetEvent replay = eventsOf("home")[1];
    EXPECT_EQ(replay.flag, 200);
    EXPECT_NE(replyCode(replay), "-101");
    EXPECT_TRUE(jsonMember(replay.data, "b"));
    const std::string renewed = setting::sharedSetting()->app();
    EXPECT_FALSE(renewed.empty());
    EXPECT_NE(renewed, key);
    // Saved to the settings file.
    auto saved = PropertyList::readFile(home.documents() + "/setting.plist");
    ASSERT_TRUE(saved);
    EXPECT_EQ(jsonString(*saved, "app"), renewed);
    EXPECT_EQ(count("index"), 2);

    // Once the replay worked, a later expiry of the same request is renewed again.
    service->expireNextReplies(1, "index");
    sendIndex(homeScreen);
    ASSERT_TRUE(pump([&] { return eventsOf("home").size() == 4; }, 5));
    EXPECT_EQ(count("init"), 3);
    EXPECT_EQ(replyCode(eventsOf("home")[2]), "-101");
    EXPECT_NE(replyCode(eventsOf("home")[3]), "-101");
    EXPECT_FALSE(logged("防止重复请求!"));
}

TEST_F(RenewalTest, ReplayAnsweredWithExpiryAgainStartsNoSecondRenewal) {
    auto homeScreen = delegate("home");
    service->expireNextReplies(2, "index");
    sendIndex(homeScreen);
    ASSERT_TRUE(pump([&] { return eventsOf("home").size() == 2 && logged("防止重复请求!"); }, 5));
    EXPECT_EQ(replyCode(eventsOf("home")[0]), "-101");
    EXPECT_EQ(replyCode(eventsOf("home")[1]), "-101");
    pump([] { return false; }, 2);
    EXPECT_EQ(count("init"), 2); // the fixture's and one renewal
    EXPECT_EQ(count("index"), 2);
    EXPECT_EQ(eventsOf("home").size(), 2u);
}

TEST_F(RenewalTest, InitWithoutKeyLeavesTheSettingsAndReplaysNothing) {
    auto homeScreen = delegate("home");
    service->expireNextReplies(1, "index");
    service->garbleNextReplies(1, "init");
    sendIndex(homeScreen);
    ASSERT_TRUE(pump([&] { return count("init") == 2; }, 5));
    pump([] { return false; }, 2);
    EXPECT_EQ(setting::sharedSetting()->app(), key);
    EXPECT_EQ(eventsOf("home").size(), 1u);
    EXPECT_EQ(count("index"), 1);
}

TEST_F(ShellTest, RenewalGuardComparesEnvelopesApartFromTheKey) {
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
    const Json index1{{"h", {{"pt", "index"}, {"p", "old"}, {"dt", "1"}}}, {"b", {{"area", "福州"}}}};
    const Json index2{{"h", {{"pt", "index"}, {"p", "new"}, {"dt", "1"}}}, {"b", {{"area", "福州"}}}};
    const Json otherCity{{"h", {{"pt", "index"}, {"p", "new"}, {"dt", "1"}}}, {"b", {{"area", "厦门"}}}};
    const Json init{{"h", {{"pt", "init"}, {"dt", "1"}}}, {"b", {{"hw", "x"}}}};

    r->getClientApp(descriptor(index1));
    ASSERT_TRUE(r->connectDic());
    r->getClientApp(descriptor(index2)); // the same request with another key: stopped
    EXPECT_EQ(loggedCount("防止重复请求!"), 1);
    EXPECT_EQ(r->connectDic()->url2, index1);
    r->getClientApp(descriptor(otherCity)); // another request: renewed
    EXPECT_EQ(loggedCount("防止重复请求!"), 1);
    EXPECT_EQ(r->connectDic()->url2, otherCity);
    // A request without a key in its header compares with the remembered one unchanged.
    r->getClientApp(descriptor(init));
    EXPECT_EQ(r->connectDic()->url2, init);
    r->getClientApp(descriptor(init));
    EXPECT_EQ(loggedCount("防止重复请求!"), 2);
    EXPECT_EQ(loggedCount("reget client app"), 5);
    EXPECT_TRUE(waitFor([&] { return count("init") == 3; }));
}
