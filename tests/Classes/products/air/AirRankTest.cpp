// The ranking screen against the in-process service: the index types and their texts, the
// order toggle, the popups, the detail it opens, the menu on leaving, the background picture,
// and failures and bad replies.
#include "AirScreensFixture.h"

#include "AirDialog.h"
#include "AirQualityBand.h"
#include "AirRank.h"
#include "NSString.h"
#include "CityRankDialog.h"
#include "PMViewController.h"
#include "Reachability.h"
#include "UIImage.h"

namespace {

// Fixture for the ranking at the 4-inch height alone. Its base is a concrete type, so inherited
// members need no this-> here.
class AirRankTest : public AirStackTest<568> {
protected:
    // The flag is set after the push and before settling. It decides what happens to the menu on
    // leaving: 1 brings it back, 0 leaves it hidden.
    Ref<AirRank> open(int menuflag) {
        setCity("福州", "福建");
        auto screen = make<AirRank>();
        push(screen);
        screen->setmenuflag(menuflag);
        settle();
        return screen;
    }
    // The cities in the order the rows are shown, which makes a change of order easy to compare.
    std::vector<std::string> rowCities(const Ref<AirRank>& s) {
        std::vector<std::string> out;
        for (const auto& r : s->tableData()) out.push_back(r->city());
        return out;
    }
    // The value label of a row as the table builds it.
    Ref<UILabel> valueLabel(const Ref<AirRank>& s, long row) {
        auto cell = s->tableView_cellForRowAtIndexPath(s->tableView().get(), NSIndexPath(row, 0));
        return labelAt(cell->contentView(), CGRectMake(260, 0, 40, 20));
    }
    // The open popup of the given type, or null. Tests also use the null to show that a popup has
    // closed.
    template <class P> Ref<P> popupOf(const Ref<AirRank>& s) {
        for (const auto& v : s->view()->subviews())
            if (auto p = std::dynamic_pointer_cast<P>(v)) return p;
        return nullptr;
    }
    // The request as the screen sends it, used as a cache key. The type must be in its sent form,
    // "PM2_5" and not "PM2.5".
    static Json rankEnvelope(const std::string& type) { return envelope("airRank", Json{{"rankType", type}}); }
};

TEST_F(AirRankTest, IndexTypesTheirRequestsColoursAndTexts) {
    auto screen = open(0);
    // An index type in its two spellings, with what the screen must show for it. The screen keeps
    // the shown form in rankType(), while the service knows only the sent one.
    struct Case {
        const char* shown;
        const char* sent;
        bool colours;
        const char* name;
        const char* question;
    };
    // AQI comes first and last, so it is checked both as the type chosen at the start and as one
    // returned to after the others.
    const Case cases[] = {
        {"AQI", "AQI", true, "空气质量指数", "什么是空气质量指数（AQI）？"},
        {"PM2.5", "PM2_5", false, "细颗粒物", "什么是PM2.5？"},
        {"PM10", "PM10", false, "可吸入颗粒物", "什么是PM10？"},
        {"AQI", "AQI", true, "空气质量指数", "什么是空气质量指数（AQI）？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The first case picks AQI while AQI is already shown: choosing the current type again
        // must send a request too.
        if (screen->rankType() != c.shown || c.shown == std::string("AQI")) {
            const auto& values = screen->m_airValue();
            const auto at = std::find(values.begin(), values.end(), c.shown);
            ASSERT_NE(at, values.end());
            const int before = service->requestCount("airRank");
            // The row is looked up by value, so the test does not rest on the order of the list.
            // Kind 2 marks a pick from the type list.
            screen->selectTable_type(long(at - values.begin()), 2);
            EXPECT_EQ(screen->rankType(), c.shown);
            // Checked before settle(): the colouring changes with the pick and does not wait for
            // the reply.
            EXPECT_EQ(screen->showcolor(), c.colours) << "follows the type at once";
            settle();
            EXPECT_EQ(service->requestCount("airRank"), before + 1);
        }
        // Built with the sent spelling and the service's current time, like the reply the screen
        // has just read.
        const Json truth = service->replies().build("airRank", Json{{"rankType", c.sent}}, ReplyContext{service->now()}).payload;
        ASSERT_EQ(screen->tableData().size(), truth["rankList"].size());
        EXPECT_EQ(screen->tableData()[0]->number(), truth["rankList"][0].value("num", ""));
        // Ranks count from 1 and belong to the reply's order.
        EXPECT_EQ(screen->tableData()[0]->rank(), 1);
        EXPECT_EQ(screen->title(), std::string(c.name) + "-排行榜");
        EXPECT_EQ(screen->kqzlButton()->titleForState(UIControlStateNormal), c.name);
        EXPECT_EQ(screen->airButton()->titleForState(UIControlStateNormal), c.question);
        EXPECT_EQ(screen->airNamge(), c.name);
        auto value = valueLabel(screen, 0);
        ASSERT_TRUE(value);
        // For AQI the background follows the value in the label itself; the other types have their
        // own scales, so their values stay on a clear background.
        if (c.colours) EXPECT_TRUE(value->backgroundColor()->isEqual(*AirQualityBand::colorForAqi(value->text())));
        else EXPECT_TRUE(value->backgroundColor()->isEqual(*UIColor::clearColor()));
    }
    // Shown rows join the type and its name, while the values hold the bare type; both keep the
    // same order, because a picked row of one is used as an index into the other.
    EXPECT_EQ(screen->m_airArray(), (std::vector<std::string>{"AQI空气质量指数", "PM2.5细颗粒物", "PM10可吸入颗粒物"}));
    EXPECT_EQ(screen->m_airValue(), (std::vector<std::string>{"AQI", "PM2.5", "PM10"}));
    // The city list: "province,city" and the city of each.
    ASSERT_FALSE(screen->m_cityArray().empty());
    EXPECT_EQ(screen->m_cityArray().size(), screen->m_cityValue().size());
    // The entries pair up by index: "福建,福州" in the first list would go with "福州" in the second.
    EXPECT_TRUE(hasSuffix(screen->m_cityArray()[0], "," + screen->m_cityValue()[0]));
}

TEST_F(AirRankTest, OfflinePickAnsweredFromTheCacheIsReadForTheNewType) {
    auto screen = open(0);
    const Json pm25 = service->replies().build("airRank", Json{{"rankType", "PM2_5"}}, ReplyContext{service->now()}).payload;
    // Stored under the exact request the screen will send; with any other envelope the offline
    // pick would find nothing.
    cacheReply(rankEnvelope("PM2_5"), reply("airRank", pm25));
    Reachability::setOverrideStatus(NotReachable);
    // Row 1 is PM2.5. The reply is handled before this call returns, so the screen must have
    // switched its type before sending; otherwise it would look up the texts of AQI in a reply for
    // PM2.5.
    screen->selectTable_type(1, 2); // answered inside the send
    EXPECT_EQ(screen->title(), "细颗粒物-排行榜");
    EXPECT_EQ(screen->kqzlButton()->titleForState(UIControlStateNormal), "细颗粒物");
    // Entry 1 of "dicList" describes PM2.5, in the same order as the type list.
    EXPECT_EQ(screen->airDes(), pm25["dicList"][1].value("des", ""));
    EXPECT_FALSE(screen->showcolor());
    // The override is global, so it has to be cleared or the tests after this one would run
    // offline too.
    Reachability::setOverrideStatus(std::nullopt);
}

TEST_F(AirRankTest, AReplyWithoutTheCurrentTypeKeepsTheTexts) {
    auto screen = open(0);
    const std::string title = screen->title(), des = screen->airDes();
    ASSERT_EQ(title, "空气质量指数-排行榜");
    // The screen shows AQI but the reply describes only PM10. Rows, types and cities are replaced
    // by what the reply brings, while the title, description and button keep their texts, as there
    // is nothing to replace them with.
    service->replyNextWith(Json{{"rankList", Json::array({Json{{"province", "福建"}, {"city", "福州"}, {"num", "42"}}})},
                                {"dicList", Json::array({Json{{"rankType", "PM10"}, {"name", "可吸入颗粒物"}}})},
                                {"areaList", Json::array()}},
                           1, "airRank");
    screen->getDate("AQI");
    settle();
    ASSERT_EQ(screen->tableData().size(), 1u);
    EXPECT_EQ(screen->title(), title);
    EXPECT_EQ(screen->airDes(), des);
    EXPECT_EQ(screen->kqzlButton()->titleForState(UIControlStateNormal), "空气质量指数");
    EXPECT_EQ(screen->m_airValue(), (std::vector<std::string>{"PM10"}));
    // An empty area list is a valid one, so it empties the cities and does not keep the old ones.
    EXPECT_TRUE(screen->m_cityArray().empty());
}

TEST_F(AirRankTest, ReversingTwiceAndANewReplyResetTheOrder) {
    auto screen = open(0);
    const auto order = rowCities(screen);
    ASSERT_GE(order.size(), 3u);
    auto button = screen->orderButton();
    // Compared by pointer below, which relies on the same name giving the same image object.
    const auto up = UIImage::imageNamed("指数按钮1.png"), down = UIImage::imageNamed("指数按钮2.png");
    ASSERT_TRUE(up && down);
    EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal), up);
    press(button);
    EXPECT_FALSE(screen->orderflag());
    EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal), down);
    auto reversed = order;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(rowCities(screen), reversed);
    // The last row now comes first and still carries its rank: with 3 rows the first shows 3, not
    // 1.
    EXPECT_EQ(screen->tableData()[0]->rank(), int(order.size())) << "rows keep their rank";
    press(button);
    EXPECT_EQ(rowCities(screen), order);
    EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal), up);
    // Leaves the list reversed, so the order found after the next reply can only come from the
    // reset.
    press(button);
    screen->getDate("AQI");
    settle();
    EXPECT_TRUE(screen->orderflag());
    EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal), up);
    EXPECT_EQ(rowCities(screen), order);
}

TEST_F(AirRankTest, RowTapsAndPopupPicksOpenTheDetail) {
    auto screen = open(0);
    // Checks the detail on top and goes back to the ranking, so it can be called after each way of
    // opening one. Title, type and city are read before the reply, because the ranking sets them
    // itself; only the button's text needs settle().
    auto expectDetail = [&](const std::string& city) {
        auto detail = std::dynamic_pointer_cast<PMViewController>(top());
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->title(), "空气质量-" + city);
        EXPECT_EQ(detail->dateType(), "1");
        EXPECT_EQ(detail->m_city(), city);
        settle();
        EXPECT_EQ(detail->cityButton()->titleForState(UIControlStateNormal), city + "总体");
        nav->popToViewController_animated(screen, false);
        settle();
    };
    // A copy of the name, since the row it comes from belongs to the screen.
    const std::string second = screen->tableData()[1]->city();
    screen->tableView_didSelectRowAtIndexPath(screen->tableView().get(), NSIndexPath(1, 0));
    expectDetail(second);

    // The city popup: a row of the opener's list, and a searched name.
    press(std::dynamic_pointer_cast<UIButton>(screen->view()->viewWithTag(1)));
    auto cities = popupOf<CityRankDialog>(screen);
    ASSERT_TRUE(cities);
    EXPECT_EQ(cities->provinceAndcity(), screen->m_cityArray());
    // Row 0 of the popup's list is "province,city"; the detail opens for the bare city at the same
    // index.
    cities->tableView_didSelectRowAtIndexPath(cities->tableView().get(), NSIndexPath(0, 0));
    // The pick itself closes the popup, with no separate step.
    EXPECT_FALSE(popupOf<CityRankDialog>(screen));
    expectDetail(screen->m_cityValue()[0]);

    // The type list, then the description (no delegate: only closing removes it).
    press(std::dynamic_pointer_cast<UIButton>(screen->view()->viewWithTag(2)));
    auto types = popupOf<AirDialog>(screen);
    ASSERT_TRUE(types);
    EXPECT_EQ(types->m_tableData(), screen->m_airArray());
    // This 2 is the kind the dialog reports with a pick, and the one selectTable_type() accepts
    // for index types.
    EXPECT_EQ(types->m_type(), 2);
    types->tableView_didSelectRowAtIndexPath(types->tableView().get(), NSIndexPath(2, 0));
    EXPECT_FALSE(popupOf<AirDialog>(screen));
    EXPECT_EQ(screen->rankType(), "PM10");
    settle();
    press(screen->airButton());
    auto des = popupOf<AirDialog>(screen);
    ASSERT_TRUE(des);
    // Type 0 is the plain text form of the same dialog: it shows the description in a label and
    // reports no pick to anyone.
    EXPECT_EQ(des->m_type(), 0);
    EXPECT_EQ(des->m_label()->text(), screen->airDes());
    EXPECT_FALSE(des->delegate());
    press(std::dynamic_pointer_cast<UIButton>(des->viewWithTag(100)));
    EXPECT_FALSE(popupOf<AirDialog>(screen));
}

TEST_F(AirRankTest, BackgroundPictureWhileShownAndTheMenuOnLeaving) {
    // Both ways of leaving: with 1 the menu comes back, with 0 it stays hidden. The pictures must
    // behave the same in both.
    for (int flag : {1, 0}) {
        SCOPED_TRACE(flag);
        auto screen = open(flag);
        EXPECT_TRUE(menuHidden());
        auto bg = screen->background();
        ASSERT_TRUE(bg);
        // The picture is put in the host view under the dim layer. That pushes dim from index 1 to
        // 2, so the index of dim tells how many pictures are there.
        EXPECT_EQ(indexInHost(bg), 1);
        EXPECT_EQ(indexInHost(dim), 2) << "between the background and the dim layer";
        EXPECT_EQ(bg->frame(), CGRectMake(0, 0, 320, 568));
        EXPECT_EQ(bg->image(), UIImage::imageNamed("chengshibg.jpg"));
        // A detail on top has a picture of its own; coming back makes a new one.
        screen->selectTable(screen->m_cityValue().empty() ? "福州" : screen->m_cityValue()[0]);
        settle();
        // The ranking takes its picture away when the detail covers it, or two would lie in the
        // host at once.
        EXPECT_FALSE(bg->superview());
        auto detail = std::dynamic_pointer_cast<PMViewController>(top());
        ASSERT_TRUE(detail);
        ASSERT_TRUE(detail->background());
        EXPECT_EQ(indexInHost(detail->background()), 1);
        press(backButton());
        settle();
        EXPECT_TRUE(menuHidden()) << "the detail leaves the menu alone";
        ASSERT_TRUE(screen->background());
        // The test still holds the old picture, so a new one cannot have the same address and the
        // comparison is reliable.
        EXPECT_NE(screen->background(), bg);
        EXPECT_EQ(indexInHost(dim), 2) << "one picture per appearance";
        press(backButton());
        settle();
        EXPECT_EQ(top(), mainVC);
        EXPECT_EQ(indexInHost(dim), 1) << "the picture is gone with the screen";
        EXPECT_EQ(menuHidden(), flag == 0);
        // With 0 nothing has brought the menu back, so the test does it to leave the home page as
        // the fixture made it.
        if (flag == 0) mainVC->addMenuVC();
        settle();
    }
}

TEST_F(AirRankTest, FailureAlertAndBadReplies) {
    // Queued first, so the request made by open() is the one that fails and the list has never
    // been filled.
    service->closeNextReplies(1, "airRank");
    auto screen = open(1);
    EXPECT_EQ(failureAlerts(), std::vector<std::string>{kFailureAlert});
    EXPECT_TRUE(screen->tableData().empty());
    // Two more failures offline (type chosen again) while it is up: still the one alert.
    for (int i = 0; i < 2; ++i) {
        // One closed reply serves one request, so it has to be queued again for each round.
        service->closeNextReplies(1, "airRank");
        screen->getDate("AQI");
        settle();
    }
    EXPECT_EQ(failureAlerts(), std::vector<std::string>{kFailureAlert});
    answerAlert();
    screen->getDate("AQI");
    settle();
    // Taken after a good reply, so the checks that rows are kept have rows to lose.
    const std::size_t rows = screen->tableData().size();
    ASSERT_GT(rows, 0u);
    // A failure keeps the rows.
    service->closeNextReplies(1, "airRank");
    screen->getDate("AQI");
    settle();
    EXPECT_EQ(screen->tableData().size(), rows);
    EXPECT_EQ(failureAlerts(), std::vector<std::string>{kFailureAlert});
    answerAlert();
    // Another flag is ignored; a reply without its payload, or with lists of the wrong type,
    // empties the list and says so; wrongly typed fields read as empty.
    screen->didFinishDownloadData_withFlag(Json{{"b", {{"airRank", Json::object()}}}}, 1);
    EXPECT_EQ(screen->tableData().size(), rows);
    // Five bad replies: an error code, a payload that is an array, and each of the three lists
    // with a wrong type. Unlike a failed request, which keeps the rows, these empty the list.
    for (const Json& bad : {Json{{"h", {{"is", "-3"}}}}, Json{{"b", {{"airRank", Json::array()}}}},
                            Json{{"b", {{"airRank", {{"rankList", "x"}}}}}}, Json{{"b", {{"airRank", {{"dicList", 3}}}}}},
                            Json{{"b", {{"airRank", {{"areaList", Json::object()}}}}}}}) {
        panels.messages.clear();
        screen->didFinishDownloadData_withFlag(bad, AirRank::kFlag);
        EXPECT_TRUE(screen->tableData().empty()) << bad.dump();
        EXPECT_EQ(panels.messages, (std::vector<std::string>{"暂无数据"})) << bad.dump();
    }
    // The lists are sound here and only the rows are odd, so the reply is accepted. The text "x"
    // becomes a row with empty fields and still takes rank 1; in the second row the number 5 is no
    // city name, but 75 is taken as the text "75".
    screen->didFinishDownloadData_withFlag(
        Json{{"b", {{"airRank", {{"rankList", Json::array({"x", Json{{"city", 5}, {"num", 75}}})}}}}}}, AirRank::kFlag);
    ASSERT_EQ(screen->tableData().size(), 2u);
    EXPECT_EQ(screen->tableData()[0]->city(), "");
    EXPECT_EQ(screen->tableData()[1]->number(), "75");
    EXPECT_EQ(screen->tableData()[1]->rank(), 2);
    // Picks outside the lists do nothing.
    screen->selectTable_type(99, 2);
    screen->selectTable_type(99, 1);
    // Row 9 of a list of two: it must be ignored, without reading past the end or opening a
    // detail.
    screen->tableView_didSelectRowAtIndexPath(screen->tableView().get(), NSIndexPath(9, 0));
    EXPECT_EQ(top(), screen);
}

} // namespace
