// The city air index screen against the in-process service: the request, the page laid out
// from the reply at both screen heights, the share, the failure alert and bad replies.
#include "AirScreensFixture.h"

#include "AirIndex.h"
#include "AirQualityBand.h"
#include "AirRank.h"
#include "NSFileManager.h"
#include "NSPaths.h"
#include "NSString.h"
#include "PropertyList.h"
#include "Reachability.h"
#include "ShareFun.h"
#include "UIScrollView.h"
#include "UIWindow.h"

namespace {

// Fixture for the city air index at one screen height; the two aliases below pick the 4-inch and
// the small layout.
template <int Height> class AirIndexAt : public AirStackTest<Height> {
protected:
    // The city has to be set before the screen is made, because the screen is given none and takes
    // the current one. After settle() the reply has been handled, and page() is set unless the
    // reply failed or was bad.
    Ref<AirIndex> open(const std::string& city = "福州", const std::string& province = "福建") {
        this->setCity(city, province);
        auto screen = make<AirIndex>();
        this->push(screen);
        this->settle();
        return screen;
    }
    // The request as the screen sends it, used as the key under which a reply is put in the cache.
    // The class name is spelled out because the base depends on Height.
    static Json airIndexEnvelope(const std::string& city) { return HomeStackTest::envelope("airIndex", Json{{"city", city}}); }
};
using AirIndexTest = AirIndexAt<568>;
using AirIndex480Test = AirIndexAt<480>;

// The picture file that goes with a share; the tests plant an old one here to see it replaced or
// removed.
std::string sharePath() { return NSTemporaryDirectory() + "/weiboShare.png"; }

TEST_F(AirIndexTest, UncachedRequestAndThePageOfTheReply) {
    // A fresh cached reply is not used: the service still hears the request.
    cacheReply(airIndexEnvelope("福州"), reply("airIndex", Json{{"aqi", "999"}}));
    // Counted before the screen opens, so exactly one more request shows that the cached reply did
    // not answer. Its AQI of "999" would also show up in the texts below.
    const int before = service->requestCount("airIndex");
    auto screen = open();
    EXPECT_EQ(service->requestCount("airIndex"), before + 1);
    EXPECT_EQ(screen->title(), "福州");
    EXPECT_TRUE(menuHidden());

    const Json truth = service->replies().build("airIndex", Json{{"city", "福州"}}, ReplyContext{service->now()}).payload;
    auto page = screen->page();
    ASSERT_TRUE(page);
    const std::string aqi = truth.value("aqi", "");
    // Labels are looked up by their frame, so each of these lines checks the place and the text
    // together.
    EXPECT_EQ(labelAt(page, CGRectMake(0, 25, 100, 55))->text(), aqi);
    EXPECT_EQ(labelAt(page, CGRectMake(80, 80, 240, 20))->text(), "数据更新时间：" + truth.value("updateTime", ""));
    auto grade = labelAt(page, CGRectMake(0, 100, 92, 40));
    EXPECT_EQ(grade->text(), truth.value("quality", ""));
    // The grade's colour comes from the AQI, not from the quality text.
    EXPECT_TRUE(grade->backgroundColor()->isEqual(*AirQualityBand::colorForAqi(aqi)));
    EXPECT_EQ(labelAt(page, CGRectMake(92, 110, 228, 20))->text(),
              "空气质量优于" + truth.value("ranking", "") + "个城市");
    // The pollutants left to right.
    const char* keys[] = {"pm2_5", "pm10", "co", "no2", "o3", "o3_8h", "so2"};
    const char* names[] = {"PM2.5", "PM10", "CO", "NO2", "O3_1h", "O3_8h", "SO2"};
    // Columns start every 46 points and are 45 wide, which leaves a gap of 1: NO2, at index 3,
    // starts at 138. The two arrays must keep the same order, since one index picks both name and
    // value.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(labelAt(page, CGRectMake(46 * i, 141, 45, 20))->text(), names[i]);
        // The fallback "?" differs from the empty text the page shows for a missing member, so a
        // wrong key here fails and does not match by accident.
        EXPECT_EQ(labelAt(page, CGRectMake(46 * i, 161, 45, 20))->text(), truth.value(keys[i], "?"));
    }
    // 4-inch panels at 210 and 340; the texts wrap inside them.
    auto impact = labelAt(page, CGRectMake(100, 0, 220, 100));
    ASSERT_TRUE(impact);
    // The text's frame is relative to its panel, so the position on the page is read from the
    // superview. The text starts at 100, beside the picture.
    EXPECT_EQ(impact->superview()->frame(), CGRectMake(0, 210, 320, 100));
    EXPECT_EQ(impact->text(), truth.value("impact", ""));
    // Zero means no limit on lines, which lets a long text wrap.
    EXPECT_EQ(impact->numberOfLines(), 0);
    EXPECT_TRUE(hasText(page, truth.value("health_advice", "")));
    // The source line hangs from the bottom of the screen: 568 - 80 puts it at 488, and at height
    // 480 it is at 400.
    EXPECT_EQ(labelAt(page, CGRectMake(160, 568 - 80, 160, 20))->text(), "数据来源国家环境保护部网站");

    // City, AQI, quality and advice in this fixed order, with the signature directly after the
    // advice.
    EXPECT_EQ(screen->shareStr(), "福州空气质量指数" + aqi + "," + truth.value("quality", "") + "," +
                                      truth.value("health_advice", "") + "来自@晴屿");
}

TEST_F(AirIndex480Test, PanelsOfTheSmallScreen) {
    auto screen = open();
    auto page = screen->page();
    ASSERT_TRUE(page);
    // Height 100 and x = 0 fit the picture and the box of a panel but not its text, which starts
    // at x = 100. Two panels therefore give four views, with each y twice.
    auto boxes = find<UIView>(page, [](UIView& v) { return v.frame().size.height == 100 && v.frame().origin.x == 0; });
    std::vector<double> ys;
    for (const auto& b : boxes) ys.push_back(b->frame().origin.y);
    EXPECT_EQ(ys, (std::vector<double>{190, 190, 300, 300})) << "picture and box of each panel";
    EXPECT_EQ(labelAt(page, CGRectMake(160, 480 - 80, 160, 20))->text(), "数据来源国家环境保护部网站");
}

TEST_F(AirIndexTest, GradeColoursAndMissingMembers) {
    // One reply and what the page must make of it; band is the index of the colour expected behind
    // the grade.
    struct Case {
        Json payload;
        const char* aqi;
        int band;
        const char* rankingLine;
    };
    // The top and the bottom of the scale, then members of the wrong type. A ranking that is no
    // number, like "x", or is missing counts as 0; an AQI that is an array reads as empty text and
    // falls in band 0.
    const Case cases[] = {
        {Json{{"aqi", "500"}, {"quality", "严重污染"}, {"ranking", "12"}}, "500", 5, "空气质量优于12个城市"},
        {Json{{"aqi", "50"}, {"quality", "优"}, {"ranking", "x"}}, "50", 0, "空气质量优于0个城市"},
        {Json{{"quality", 5}, {"aqi", Json::array()}}, "", 0, "空气质量优于0个城市"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        // Queued before the screen opens, because open() sends the request and settles.
        service->replyNextWith(c.payload, 1, "airIndex");
        auto screen = open();
        auto page = screen->page();
        ASSERT_TRUE(page);
        auto grade = labelAt(page, CGRectMake(0, 100, 92, 40));
        EXPECT_TRUE(grade->backgroundColor()->isEqual(*AirQualityBand::colorOf(c.band)));
        EXPECT_EQ(labelAt(page, CGRectMake(0, 25, 100, 55))->text(), c.aqi);
        EXPECT_EQ(labelAt(page, CGRectMake(92, 110, 228, 20))->text(), c.rankingLine);
        EXPECT_EQ(labelAt(page, CGRectMake(46, 161, 45, 20))->text(), "") << "a missing member is an empty text";
        // Back to the home page, so each case opens its screen on the same stack.
        nav->popToViewController_animated(mainVC, false);
    }
}

TEST_F(AirIndexTest, ShareBeforeTheReplyAndAfterIt) {
    // An older picture is never posted with this share.
    ASSERT_TRUE(writeFileAtomically(sharePath(), "old picture", 0600));
    // Holds the reply back, so the first share happens while there is no page. open() would
    // settle, so the screen is made by hand.
    service->delayNextReplies(1, 1, "airIndex");
    setCity("福州", "福建");
    auto screen = make<AirIndex>();
    push(screen);
    screen->shareAir(nullptr);
    EXPECT_EQ(panels.shareSheets, 1);
    // Without a reply there is no text to share, but the sheet opens and a picture is taken all
    // the same.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("shareContent"), "");
    auto bytes = readFileContents(sharePath());
    ASSERT_TRUE(bytes);
    // A PNG file begins with one byte that is not text, followed by the letters "PNG". The planted
    // file would give "ld " here, so this proves that it was overwritten.
    EXPECT_EQ(bytes->substr(1, 3), "PNG");

    ASSERT_TRUE(waitFor([&] { return screen->page() != nullptr; }));
    screen->shareAir(nullptr);
    EXPECT_EQ(panels.shareSheets, 2);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("shareContent"), screen->shareStr());
    EXPECT_TRUE(hasPrefix(screen->shareStr(), "福州空气质量指数"));

    // No picture can be made (no window to capture): the sheet still opens with the text, and
    // the old file is gone.
    ASSERT_TRUE(writeFileAtomically(sharePath(), "old picture", 0600));
    // Capturing needs a window, so both ways to one are taken away: the delegate here, and the key
    // window in the block below, where another window becomes key and is destroyed at the end of
    // the scope.
    UIApplication::sharedApplication()->setDelegate(nullptr);
    {
        auto other = make<UIWindow>(UIScreen::mainScreen()->bounds());
        other->makeKeyAndVisible();
    }
    // Confirms the setup: if a capture still worked, the checks below would not test the case
    // without a picture.
    ASSERT_FALSE(ShareFun::captureScreen());
    screen->shareAir(nullptr);
    EXPECT_EQ(panels.shareSheets, 3);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("shareContent"), screen->shareStr());
    // The old file must be gone, or the sheet would offer the earlier picture with the new text.
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(sharePath()));
    // Puts back the key window and the delegate, both shared by the whole application, in the
    // state the fixture set up.
    window->makeKeyAndVisible();
    UIApplication::sharedApplication()->setDelegate(app);
}

TEST_F(AirIndexTest, FailureAlertBadRepliesAndOtherFlags) {
    // Set up before open(), whose own request is the one that fails.
    service->closeNextReplies(1, "airIndex");
    auto screen = open();
    EXPECT_EQ(failureAlerts(), std::vector<std::string>{kFailureAlert});
    EXPECT_FALSE(screen->page());
    screen->didFailed(2);
    // A second failure while the first alert is up adds none behind it; once answered, the
    // next failure shows one again.
    screen->didFailed(AirIndex::kFlag);
    EXPECT_EQ(failureAlerts(), std::vector<std::string>{kFailureAlert});
    answerAlert();
    // Answering clears the alert, and with it the block on further ones, which the next failure
    // shows.
    EXPECT_TRUE(failureAlerts().empty());
    screen->didFailed(AirIndex::kFlag);
    EXPECT_EQ(failureAlerts(), std::vector<std::string>{kFailureAlert});
    answerAlert();

    // An error code in the head, a payload that is text, a body that is text, and a null reply.
    // Each must be survived without a page and with a single message.
    for (const Json& bad : {Json{{"h", {{"is", "1"}}}}, Json{{"b", {{"airIndex", "text"}}}}, Json{{"b", "x"}}, Json()}) {
        panels.messages.clear();
        screen->didFinishDownloadData_withFlag(bad, AirIndex::kFlag);
        EXPECT_FALSE(screen->page()) << bad.dump();
        EXPECT_EQ(panels.messages, (std::vector<std::string>{"暂无数据"})) << bad.dump();
    }
    panels.messages.clear();
    // A good payload under a foreign flag: it must neither build a page nor report missing data.
    screen->didFinishDownloadData_withFlag(reply("airIndex", Json{{"aqi", "20"}}), 7);
    EXPECT_FALSE(screen->page());
    EXPECT_TRUE(panels.messages.empty());
}

TEST_F(AirIndexTest, RankingLineOpensTheRankingWithTheMenuStillHidden) {
    auto screen = open();
    ASSERT_TRUE(screen->rankButton());
    press(screen->rankButton());
    auto rank = std::dynamic_pointer_cast<AirRank>(top());
    ASSERT_TRUE(rank);
    // 0 tells the ranking not to bring the menu back when it is left, since the index beneath it
    // still keeps the menu hidden.
    EXPECT_EQ(rank->menuflag(), 0);
    // Read before settle(), so this is the title the ranking has until its reply names the index
    // type.
    EXPECT_EQ(rank->title(), "空气质量-排行榜");
    settle();
    EXPECT_EQ(rank->title(), "空气质量指数-排行榜") << "the reply names the index";
    press(backButton());
    settle();
    EXPECT_EQ(top(), screen);
    // Leaving the ranking changes nothing about the menu; only leaving the index, below, shows it
    // again.
    EXPECT_TRUE(menuHidden());
    press(backButton());
    settle();
    EXPECT_EQ(top(), mainVC);
    EXPECT_FALSE(menuHidden());
}

} // namespace
