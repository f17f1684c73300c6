// The detail screen of a city or station: the page before and after a reply, the marker, the
// chooser of the city and its stations, failures and bad replies; and the whole road from the
// home page's PM2.5 value, with the screenshots of each screen at both heights.
#include "AirScreensFixture.h"

#include "AirDialog.h"
#include "AirIndex.h"
#include "AirQualityBand.h"
#include "NSString.h"
#include "AirRank.h"
#include "CityRankDialog.h"
#include "DrawnFrame.h"
#include "PMViewController.h"
#include "RunLoop.h"
#include "UIImage.h"
#include "mainVCmainV.h"

namespace {

// Fixture for the detail screen at one screen height. Height is a template parameter, so
// everything inherited from AirStackTest<Height> depends on it and has to be reached through
// this->.
template <int Height> class DetailAt : public AirStackTest<Height> {
protected:
    // Asks for the city as a type "1" request and settles, so the reply has been handled by the
    // time the screen is returned. A test that needs the state before the reply has to make and
    // push the screen itself.
    Ref<PMViewController> open(const std::string& city) {
        auto screen = make<PMViewController>();
        this->push(screen);
        screen->getDataWithcity_type(city, "1");
        screen->setTitle("空气质量-" + city);
        this->settle();
        return screen;
    }
    // Opens the chooser by the button's own handler and finds it among the view's direct subviews.
    // The first AirDialog wins, so an earlier one must be closed before this is called again; null
    // means none was opened.
    Ref<AirDialog> chooser(const Ref<PMViewController>& s) {
        s->buttonclick(nullptr);
        for (const auto& v : s->view()->subviews())
            if (auto p = std::dynamic_pointer_cast<AirDialog>(v)) return p;
        return nullptr;
    }
    // Builds the expected payload with the service's own reply builder at the service's current
    // time, so the tests compare with what was served and not with fixed numbers. Type "1" takes a
    // city name as place, type "2" a station code.
    Json truth(const std::string& type, const std::string& place) {
        return this->service->replies().build("airInfo", Json{{"type", type}, {"city", place}}, ReplyContext{this->service->now()}).payload;
    }
};
using DetailTest = DetailAt<568>;

TEST_F(DetailTest, BeforeTheFirstReplyAndTheChooserOfTheCityAndItsStations) {
    // The delay keeps the reply away while the placeholders are checked; for the same reason
    // open(), which settles, is not used here.
    service->delayNextReplies(1, 1, "airInfo");
    auto screen = make<PMViewController>();
    push(screen);
    screen->getDataWithcity_type("成都", "1");
    EXPECT_EQ(screen->aqiLabel()->text(), "--");
    for (const auto& l : screen->valueLabels()) EXPECT_EQ(l->text(), "--");
    EXPECT_EQ(screen->cityButton()->titleForState(UIControlStateNormal), "");
    // The chooser opens even with no list yet, and is then simply empty.
    auto empty = chooser(screen);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->m_tableData().empty());
    // The button with tag 100 closes the dialog. Left open, this empty one could be what the next
    // chooser() call finds.
    press(std::dynamic_pointer_cast<UIButton>(empty->viewWithTag(100)));

    // The city array is filled only from a reply, so its first entry shows that the delayed reply
    // has been read.
    ASSERT_TRUE(waitFor([&] { return !screen->m_cityArray().empty(); }));
    const Json city = truth("1", "成都");
    EXPECT_EQ(screen->cityButton()->titleForState(UIControlStateNormal), "成都总体");
    EXPECT_EQ(screen->aqiLabel()->text(), city.value("aqi", ""));
    EXPECT_EQ(screen->qualityLabel()->text(), city.value("quality", ""));
    EXPECT_EQ(screen->updateTimeLabel()->text(), city.value("updateTime", "") + "更新");
    // The value labels have fixed places: index 2 is CO and index 4 is O3.
    EXPECT_EQ(screen->valueLabels()[2]->text(), city.value("co", ""));
    EXPECT_EQ(screen->valueLabels()[4]->text(), city.value("o3", ""));
    // The horizontal place follows the AQI as a whole number, parsed from the reply's text; the
    // cast brings both sides to float for the comparison.
    EXPECT_FLOAT_EQ(float(screen->marker()->center().x), AirQualityBand::markerCenterX(intValue(city.value("aqi", ""))));
    // The height does not depend on the AQI: a top of 48 plus half of 35 puts the centre at 65.5.
    EXPECT_DOUBLE_EQ(screen->marker()->center().y, 48 + 35 / 2.0);
    screen->chart()->layoutIfNeeded();
    EXPECT_EQ(screen->chart()->markers().size(), 24u);
    const Json& stations = city["positionList"];
    // Two parallel lists: what the chooser shows and what a request sends. Row 0 is the city
    // itself, shown as "成都总体" but sent as "成都"; station n of the reply is row n + 1, shown by name
    // and sent by code.
    std::vector<std::string> rows{"成都总体"}, values{"成都"};
    for (const Json& s : stations) {
        rows.push_back(s.value("posName", ""));
        values.push_back(s.value("station_code", ""));
    }
    EXPECT_EQ(screen->m_cityArray(), rows);
    EXPECT_EQ(screen->m_cityValue(), values);

    // A station: type "2" with its code; the button names it alone; the chooser stays.
    auto list = chooser(screen);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->m_tableData(), rows);
    // Row 2 is the second station, because row 0 is the city. Type and place change at once,
    // before any reply, so they are checked ahead of settle().
    list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath(2, 0));
    EXPECT_EQ(screen->dateType(), "2");
    EXPECT_EQ(screen->m_city(), values[2]);
    settle();
    const Json station = truth("2", values[2]);
    EXPECT_EQ(screen->cityButton()->titleForState(UIControlStateNormal), rows[2]);
    EXPECT_EQ(screen->aqiLabel()->text(), station.value("aqi", ""));
    // The station's reply leaves the list alone, which is what makes the way back to the city
    // possible.
    EXPECT_EQ(screen->m_cityArray(), rows);
    // Row 0 asks for the city again.
    chooser(screen)->tableView_didSelectRowAtIndexPath(nullptr, NSIndexPath(0, 0));
    EXPECT_EQ(screen->dateType(), "1");
    EXPECT_EQ(screen->m_city(), "成都");
    settle();
    EXPECT_EQ(screen->cityButton()->titleForState(UIControlStateNormal), "成都总体");
    // Kind 1 and rows outside the list do nothing.
    screen->selectTable_type(1, 1);
    screen->selectTable_type(40, 2);
    // Still the city: row 1 was refused for its kind, and row 40 for lying beyond the list.
    EXPECT_EQ(screen->m_city(), "成都");
}

TEST_F(DetailTest, OnlyACityReplyWithStationsFillsTheChooser) {
    auto screen = open("福州");
    // A copy, to compare with after the replies below.
    const auto rows = screen->m_cityArray();
    // The city row and at least three stations, so a list that was wrongly replaced or emptied
    // could not pass for this one.
    ASSERT_GE(rows.size(), 4u);
    // A city reply without "positionList" leaves it; so does a station reply that has one.
    service->replyNextWith(Json{{"area", "福州"}, {"aqi", "80"}}, 1, "airInfo");
    screen->getDataWithcity_type("福州", "1");
    settle();
    // The new AQI proves that the reply was accepted, so the unchanged list is not just the result
    // of a rejected reply.
    EXPECT_EQ(screen->aqiLabel()->text(), "80");
    EXPECT_EQ(screen->m_cityArray(), rows);
    service->replyNextWith(Json{{"area", "测试点"}, {"positionList", Json::array({Json{{"posName", "x"}}})}}, 1, "airInfo");
    // Type "2" alone decides here: the reply does carry a "positionList", but the list belongs to
    // the city and must not shrink to the one entry "x".
    screen->getDataWithcity_type("2A1", "2");
    settle();
    EXPECT_EQ(screen->cityButton()->titleForState(UIControlStateNormal), "测试点");
    EXPECT_EQ(screen->m_cityArray(), rows);
    EXPECT_EQ(screen->aqiLabel()->text(), "") << "missing members are empty";
    // An empty AQI still gives the marker a defined place, with its centre at 53.
    EXPECT_FLOAT_EQ(float(screen->marker()->center().x), 53);
}

TEST_F(DetailTest, FailureAlertBadRepliesKeepTheValues) {
    auto screen = open("福州");
    const std::string aqi = screen->aqiLabel()->text();
    // Guards the comparisons below: had the first reply not been read, "--" would stay "--" and
    // every later check would pass without proving anything.
    ASSERT_NE(aqi, "--");
    service->closeNextReplies(1, "airInfo");
    screen->getDataWithcity_type("福州", "1");
    settle();
    EXPECT_EQ(failureAlerts(), std::vector<std::string>{kFailureAlert});
    // The first alert is still up, so this second failure must not stack another one on it.
    screen->didFailed(PMViewController::kFlag);
    EXPECT_EQ(failureAlerts(), std::vector<std::string>{kFailureAlert}) << "one at a time";
    answerAlert();
    EXPECT_EQ(screen->aqiLabel()->text(), aqi);
    // Four ways to be bad: an error code in the head, a payload that is text, and two payloads
    // with a good AQI beside a list of the wrong type. Those two carry "3", so a screen that
    // applied members before checking them all would show "3" here.
    for (const Json& bad : {Json{{"h", {{"is", "-4"}}}}, Json{{"b", {{"airInfo", "x"}}}},
                            Json{{"b", {{"airInfo", {{"aqi", "3"}, {"AQIList", "x"}}}}}},
                            Json{{"b", {{"airInfo", {{"aqi", "3"}, {"positionList", 1}}}}}}}) {
        // Cleared for each case, so that the check below sees exactly one message from this reply.
        panels.messages.clear();
        screen->didFinishDownloadData_withFlag(bad, PMViewController::kFlag);
        EXPECT_EQ(screen->aqiLabel()->text(), aqi) << bad.dump();
        EXPECT_EQ(panels.messages, (std::vector<std::string>{"暂无数据"})) << bad.dump();
    }
    // The payload is well formed, so only the flag can be the reason why "3" is not shown.
    screen->didFinishDownloadData_withFlag(Json{{"b", {{"airInfo", {{"aqi", "3"}}}}}}, 1);
    EXPECT_EQ(screen->aqiLabel()->text(), aqi) << "another flag";
}

// Behind the 24-hour chart the drawn screen is plain: with the chart's own views put away,
// nothing of the skyline picture shows in its region (the heading's lower edge left out).
TEST_F(DetailTest, TheChartLiesOnAPlainSurface) {
    auto screen = open("福州");
    // Hidden and not removed, so the chart keeps its frame for the region and can be shown again
    // below.
    screen->chart()->setHidden(true);
    CGRect region = DrawnFrame::screenRectOf(*screen->chart());
    // Moving the top down by 20 and taking 20 off the height leaves the bottom edge where it was.
    region.origin.y += 20;
    region.size.height -= 20;
    // The same 2 goes to areaOf() below, so the region is looked up in the frame at the factor it
    // was rendered with.
    const auto frame = SimScreen::render(2);
    ASSERT_TRUE(frame);
    const DrawnFrame::Area behind = DrawnFrame::areaOf(*frame, region, 2);
    // One colour fills more than 99% of the region. Without this the contrast below would speak
    // only for part of the surface.
    EXPECT_GT(behind.share, 0.99);
    // The strips and their names then lie on that one colour.
    screen->chart()->setHidden(false);
    // Contrast is measured against white, so a high value means the surface is dark enough for
    // light strips and names.
    EXPECT_GT(DrawnFrame::contrast(behind.commonest, DrawnFrame::Colour{255, 255, 255}), 4.5) << "a dark surface";
}

// The home page of 福州 to a station and back, on the manual clock.
template <int Height> class AirRoadAt : public DetailAt<Height> {
protected:
    // The city is set before the home page is made, and the old stack is popped first, so the new
    // page starts with 福州. The PM2.5 button appears only once the page has its data, hence the
    // wait for it to exist and be visible.
    void showFuzhouHome() {
        this->setCity("福州", "福建");
        this->nav->popToRootViewControllerAnimated(false);
        this->mainVC = make<MainViewController>();
        this->push(this->mainVC);
        this->settle();
        ASSERT_TRUE(this->waitFor([&] {
            this->settle(1);
            auto page = this->mainVC->mainView();
            return page && page->pm_button() && !page->pm_button()->isHidden();
        }));
    }
    // The height goes into the name, as in "air-rank-480.png", so the runs at the two heights do
    // not overwrite each other's pictures.
    void shoot(const std::string& name) { this->shot(name + "-" + std::to_string(Height) + ".png"); }
    void road();
};
using AirRoadTest = AirRoadAt<568>;
using AirRoad480Test = AirRoadAt<480>;

// The whole walk, written once for both heights. The steps build on each other: each screen is
// reached from the one before, so a failed ASSERT ends the walk there and does not go on with a
// null screen.
template <int Height> void AirRoadAt<Height>::road() {
    auto& panels = this->panels;
    showFuzhouHome();
    this->press(this->mainVC->mainView()->pm_button());
    this->settle();
    auto index = std::dynamic_pointer_cast<AirIndex>(this->top());
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->page());
    EXPECT_EQ(index->title(), "福州");
    EXPECT_TRUE(this->menuHidden());
    shoot("air-index");

    // The share button is the first subview of the bar item's custom view, not the bar item
    // itself.
    this->press(std::dynamic_pointer_cast<UIButton>(index->navigationItem()->rightBarButtonItem()->customView()->subviews()[0]));
    EXPECT_EQ(panels.shareSheets, 1);
    // The share text is handed over through the user defaults under "shareContent".
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("shareContent"), index->shareStr());
    EXPECT_TRUE(hasSuffix(index->shareStr(), "来自@晴屿"));

    // A person's tap on the ranking line.
    auto line = index->rankButton();
    // Touches are given in screen coordinates, so the point, halfway across the line and 5 below
    // its top, is converted first. Sending it through the application, and not to the button, also
    // shows that the line can be reached by touch.
    const CGPoint p = line->convertPointToScreen(CGPointMake(line->bounds().size.width / 2, 5));
    UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, p);
    UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, p);
    this->settle();
    auto rank = std::dynamic_pointer_cast<AirRank>(this->top());
    ASSERT_TRUE(rank);
    EXPECT_EQ(rank->title(), "空气质量指数-排行榜");
    ASSERT_FALSE(rank->tableData().empty());
    EXPECT_TRUE(rank->showcolor());
    shoot("air-rank");

    this->press(rank->kqzlButton());
    // The template keyword is needed because find is a member template of a base that depends on
    // Height.
    std::vector<Ref<AirDialog>> dialogs = this->template find<AirDialog>(rank->view());
    ASSERT_EQ(dialogs.size(), 1u);
    shoot("air-types");
    // Row 1 is PM2.5, after AQI in row 0. Only the AQI ranking colours its values, so showcolor
    // turns false with this choice.
    dialogs[0]->tableView_didSelectRowAtIndexPath(dialogs[0]->tableView().get(), NSIndexPath(1, 0));
    this->settle();
    EXPECT_EQ(rank->rankType(), "PM2.5");
    EXPECT_EQ(rank->title(), "细颗粒物-排行榜");
    EXPECT_FALSE(rank->showcolor());
    shoot("air-rank-pm25");

    this->press(rank->airButton());
    shoot("air-description");
    // find() hands back its own vector, so the dialogs can leave the view while the loop runs.
    for (const auto& d : this->template find<AirDialog>(rank->view())) d->buttonClick(nullptr);

    this->press(std::dynamic_pointer_cast<UIButton>(rank->view()->viewWithTag(1)));
    auto cities = this->template find<CityRankDialog>(rank->view());
    ASSERT_EQ(cities.size(), 1u);
    auto picker = cities[0];
    // The picker reads its city list on its own time; typing earlier would search a list that is
    // not there yet.
    ASSERT_TRUE(this->waitFor([&] { return picker->listRead(); }));
    auto field = picker->searchBar()->searchField();
    field->becomeFirstResponder();
    // Latin letters find the Chinese name: "cheng" has to bring up 成都.
    field->insertText("cheng");
    // The clock is moved by hand, so this call is the only time that passes between typing and
    // reading the rows.
    this->clock.advance(0.1);
    // A copy, so the iterator found in it stays valid while the picker works on.
    const auto found = picker->tableData();
    const auto chengdu = std::find(found.begin(), found.end(), "成都");
    ASSERT_NE(chengdu, found.end());
    field->resignFirstResponder();
    shoot("air-city-search");
    // The distance from the start is the row: if 成都 is the third hit, that is row 2.
    picker->tableView_didSelectRowAtIndexPath(picker->tableView().get(), NSIndexPath(long(chengdu - found.begin()), 0));
    this->settle();
    auto detail = std::dynamic_pointer_cast<PMViewController>(this->top());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->title(), "空气质量-成都");
    EXPECT_EQ(detail->cityButton()->titleForState(UIControlStateNormal), "成都总体");
    shoot("air-detail");

    auto list = this->chooser(detail);
    ASSERT_TRUE(list);
    list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath(1, 0));
    this->settle();
    EXPECT_EQ(detail->dateType(), "2");
    // Row 1 is the first station, and the button shows its name without the "总体" that marks the
    // city.
    EXPECT_EQ(detail->cityButton()->titleForState(UIControlStateNormal), detail->m_cityArray()[1]);
    // Scrolled to the end: the 24-hour chart of the station.
    detail->page()->setContentOffset(CGPointMake(0, 630 - detail->page()->bounds().size.height));
    shoot("air-detail-station");
    detail->page()->setContentOffset(CGPointMake(0, 0));
    // The table is null on purpose; the row alone decides, and row 0 is the city again.
    this->chooser(detail)->tableView_didSelectRowAtIndexPath(nullptr, NSIndexPath(0, 0));
    this->settle();
    EXPECT_EQ(detail->dateType(), "1");
    EXPECT_EQ(detail->m_city(), "成都");

    // Three steps back in the reverse order of the way in. The menu stays hidden on the ranking
    // and the index and returns only with the home page.
    this->press(this->backButton());
    this->settle();
    EXPECT_EQ(this->top(), rank);
    EXPECT_TRUE(this->menuHidden());
    this->press(this->backButton());
    this->settle();
    EXPECT_EQ(this->top(), index);
    EXPECT_TRUE(this->menuHidden());
    this->press(this->backButton());
    this->settle();
    EXPECT_EQ(this->top(), this->mainVC);
    EXPECT_FALSE(this->menuHidden());

    // Opened as the tools page opens it, the ranking's back brings the menu back.
    auto fromTools = make<AirRank>();
    this->push(fromTools);
    // Set after the push and before settling. With 1 the ranking itself brings the menu back when
    // it is left; the ranking opened from the index has 0 and leaves it hidden.
    fromTools->setmenuflag(1);
    this->settle();
    EXPECT_TRUE(this->menuHidden());
    this->press(this->backButton());
    this->settle();
    EXPECT_EQ(this->top(), this->mainVC);
    EXPECT_FALSE(this->menuHidden());
}

TEST_F(AirRoadTest, HomeToAStationAndBack) { road(); }
TEST_F(AirRoad480Test, HomeToAStationAndBack) { road(); }

} // namespace
