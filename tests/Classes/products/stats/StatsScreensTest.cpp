// The statistics screens against the in-process service on the manual clock: the four tabs of
// "雨情温度", the rainfall comparison with its query row, the county statistics and the rain
// distribution maps, then the whole road from the products tab with screenshots.
#include "StatsSupport.h"

#include "NSPaths.h"
#include "NSUserDefaults.h"
#include "TreeNode.h"
#include "XMLParser.h"
#include "PluginModel.h"
#include "PluginViewController.h"
#include "ProgressOverlay.h"
#include "TimePicker.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UIScreen.h"
#include "YuQingVC.h"
#include "areaRainCountVC.h"
#include "citylistVC.h"
#include "jylDialog.h"
#include "jyldbVC.h"
#include "mapViewVC.h"
#include "qixiangVC.h"
#include "ylfbtVC.h"

namespace {

// Fixture for the screen tests. A test queues the replies it wants, opens a screen with open or
// openStats and then reads the screen's state, so whatever decides the first request (stored city,
// cache, queued reply) has to be set before the opening call.
class StatsScreensTest : public HomeStackTest {
protected:
    // Stores the current city in the user defaults, with "pCity" repeating the city. Call it
    // before opening a screen: with 厦门 in 福建 stored, openStats comes up with lookArea 厦门.
    void setCity(const std::string& city, const std::string& province) {
        NSUserDefaults::standardUserDefaults()->setObject_forKey(Json{{"city", city}, {"province", province}, {"pCity", city}}, "crtCity");
    }
    template <class T> Ref<T> open(const Ref<T>& screen) {
        push(screen);
        settle();
        // The overlay stands while a request runs, so its absence is the sign that the reply was
        // handled. Each poll settles first, which gives a pending reply the chance to be delivered
        // before the overlay is looked for.
        waitFor([&] { settle(0.5); return !ProgressOverlay::HUDForView(screen->view()); }, 5);
        return screen;
    }
    Ref<YuQingVC> openStats() {
        auto s = make<YuQingVC>();
        // This number has to stay equal to the "200" in the envelope the first test caches, so
        // that the cached reply belongs to this screen's request.
        s->setPlugin(200);
        return open(s);
    }
    static std::vector<std::string> names(const Ref<YuQingTable>& tab) {
        std::vector<std::string> out;
        for (const auto& t : tab->tableData()) out.push_back(t->tableName());
        return out;
    }
    // The smallest table that draws a data row: "a$$b$$" splits into two pieces, which matches its
    // "len" of 2. With a different count the row would have no cells.
    static Json table(const std::string& name) {
        return Json{{"tab_name", name}, {"tab", Json::array({Json{{"len", 2}, {"tds", "a$$b$$"}}})}};
    }
    // Null when no view has the tag or the view found is not a button, so a test asserts the tags
    // before it uses the buttons.
    static Ref<UIButton> buttonIn(const Ref<UIView>& v, int tag) { return std::dynamic_pointer_cast<UIButton>(v->viewWithTag(tag)); }
};

} // namespace

TEST_F(StatsScreensTest, FirstAreaAlwaysUncachedAndEachTableToItsTab) {
    EXPECT_EQ(YuQingVC::firstArea(Json{{"city", "厦门"}, {"province", "福建"}}), "厦门");
    // A stored city counts only with the province 福建. 广州 in 广东 and a null value both fall back to
    // 福州.
    EXPECT_EQ(YuQingVC::firstArea(Json{{"city", "广州"}, {"province", "广东"}}), "福州");
    EXPECT_EQ(YuQingVC::firstArea(Json()), "福州");

    // A fresh cached reply for 福州 does not answer: the service is asked.
    cacheReply(envelope("yqwd", Json{{"areaName", "福州"}}, "200"), reply("yqwd", Json{{"citys", "缓存;"}}));
    Json payload{{"citys", "甲;乙;"}};
    for (const char* key : {"jyl_tab", "jylMax_tab", "fkMax_tab", "fk_tab", "wdMax_tab", "wdMaxArea_tab", "wdMaxAreaRank_tab",
                            "wdMin_tab", "wdMinArea_tab", "wdMinAreaRank_tab"})
        payload[key] = table(key);
    // One reply is queued for the one opening request. If the cached reply had answered, the
    // request count would be 0 and the area text "缓存;".
    service->replyNextWith(payload, 1, "yqwd");
    auto stats = openStats();
    EXPECT_EQ(service->requestCount("yqwd"), 1);
    EXPECT_EQ(stats->lookArea(), "福州");
    EXPECT_TRUE(menuHidden());
    // The ten tables split 2, 2, 3 and 3 over the tabs. The expected lists also fix the order
    // inside a tab, because a table's position decides its section.
    EXPECT_EQ(names(stats->tab(0)), (std::vector<std::string>{"jyl_tab", "jylMax_tab"}));
    EXPECT_EQ(names(stats->tab(1)), (std::vector<std::string>{"fkMax_tab", "fk_tab"}));
    EXPECT_EQ(names(stats->tab(2)), (std::vector<std::string>{"wdMax_tab", "wdMaxArea_tab", "wdMaxAreaRank_tab"}));
    EXPECT_EQ(names(stats->tab(3)), (std::vector<std::string>{"wdMin_tab", "wdMinArea_tab", "wdMinAreaRank_tab"}));
    EXPECT_EQ(stats->tab(0)->t_area(), "甲;乙;");
    EXPECT_EQ(stats->tab(0)->crtCity(), "福州");
    // A tab's index doubles as its type, and the type selects sections, heights and column
    // layouts, so exchanging two tabs would also change how their tables are drawn.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(stats->tab(k)->type(), k);

    // A reply without one table: the rain tab's extra rows follow its one table.
    payload.erase("jylMax_tab");
    service->replyNextWith(payload, 1, "yqwd");
    stats->refreshAction();
    settle();
    EXPECT_EQ(service->requestCount("yqwd"), 2);
    // One remaining table plus the rain tab's two extra sections makes 3. The map row therefore
    // moves up to section 1, where the missing table would have been.
    EXPECT_EQ(stats->tab(0)->numberOfSectionsInTableView(nullptr), 3);
    EXPECT_EQ(textsOf(cellOf(stats->tab(0), 1, 0)), std::vector<std::string>{"福建省雨量分布图"});

    // Bad replies change nothing and say so.
    for (const Json& bad : {Json("text"), Json::array()}) {
        service->replyNextWith(bad, 1, "yqwd");
        stats->refreshAction();
        settle();
        // Tab 2 still holds the three tables of the last good reply. Emptying the tabs before the
        // reply is checked would fail here.
        EXPECT_EQ(names(stats->tab(2)).size(), 3u);
        ASSERT_FALSE(panels.messages.empty());
        EXPECT_EQ(panels.messages.back(), "暂无数据");
        EXPECT_FALSE(ProgressOverlay::HUDForView(stats->view()));
    }
    stats->backAction();
    settle();
    EXPECT_FALSE(menuHidden());
}

// What the service sends shows whole: every data row of every tab's tables has its cells.
TEST_F(StatsScreensTest, EveryRowOfTheServicesTablesShowsItsCells) {
    // No reply is queued, so the tables are the in-process service's own.
    auto stats = openStats();
    for (int k = 0; k < 4; ++k) {
        const auto tab = stats->tab(k);
        // Without this, a tab with no tables would pass the loops below with no row checked.
        ASSERT_FALSE(tab->tableData().empty()) << "tab " << k;
        for (std::size_t t = 0; t < tab->tableData().size(); ++t) {
            const long rows = tab->tableView_numberOfRowsInSection(tab->tableView().get(), long(t));
            // Row 0 is the title row and is included in the row count, so the data starts at row
            // 1.
            for (long r = 1; r < rows; ++r)
                EXPECT_FALSE(textsOf(cellOf(tab, long(t), r)).empty())
                    << tab->tableData()[t]->tableName() << ", row " << r << " is empty";
        }
    }
}

TEST_F(StatsScreensTest, PagingTheStripAndThePicker) {
    // The page is the one nearest to the offset, and a half goes up: 159/320 is just under 0.5 and
    // gives 0, 160/320 is 0.5 and gives 1, 480/320 is 1.5 and gives 2.
    const std::pair<double, int> offsets[] = {{0, 0}, {159, 0}, {160, 1}, {480, 2}, {640, 2}};
    for (const auto& [offset, page] : offsets) EXPECT_EQ(YuQingVC::pageForOffset(offset, 320), page) << offset;

    setCity("厦门", "福建");
    auto stats = openStats();
    EXPECT_EQ(stats->lookArea(), "厦门");
    auto strip = stats->toolBar();
    ASSERT_EQ(strip->buttons().size(), 4u);
    EXPECT_EQ(strip->buttons()[2]->titleForState(UIControlStateNormal), "高温统计");
    // The button at index 2 scrolls to 2 * 320 = 640, and both the strip's index and the current
    // page have to follow.
    strip->buttons()[2]->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(stats->nibScrollView()->contentOffset().x, 640);
    EXPECT_EQ(strip->currentIndex(), 2);
    EXPECT_EQ(stats->currentPage(), 2);
    // Dragged half-way back past the boundary, the strip follows.
    stats->nibScrollView()->setContentOffset(CGPointMake(479, 0));
    // 479 is one point short of 480, the half-way mark between pages 1 and 2, so the nearest page
    // is already 1.
    EXPECT_EQ(strip->currentIndex(), 1);
    stats->nibScrollView()->setContentOffset(CGPointMake(0, 0));
    EXPECT_EQ(strip->currentIndex(), 0);

    // The picker: one "yqwd" for the chosen city, and the refresh asks again.
    const auto bytes = readFileContents(NSBundleResourcePath("cityList", "xml"));
    ASSERT_TRUE(bytes);
    // The parsed tree is held outside the test. It has to be there before the picker opens, and it
    // is reset at the end so that it does not reach the next test.
    gCityListTree = XMLParser::sharedInstance()->parseXMLFromData(*bytes);
    stats->searchAction();
    settle();
    auto picker = std::dynamic_pointer_cast<citylistVC>(top());
    ASSERT_TRUE(picker);
    // The row is found by name, so the test does not depend on the order of the city file. -1
    // stands for a city not found, and the assertion stops the test before it becomes an index
    // path.
    long row = -1;
    for (std::size_t i = 0; i < picker->cityList().size(); ++i)
        if (picker->cityList()[i]->cityName() == "福州") row = static_cast<long>(i);
    ASSERT_GE(row, 0);
    // The opening request is already counted, hence the baseline. The choice adds one request, and
    // the refresh adds another although a reply for 福州 has just arrived.
    const int before = service->requestCount("yqwd");
    picker->tableView_didSelectRowAtIndexPath(picker->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, 0));
    settle();
    EXPECT_EQ(service->requestCount("yqwd"), before + 1);
    EXPECT_EQ(stats->lookArea(), "福州");
    EXPECT_EQ(stats->tab(0)->crtCity(), "福州");
    stats->refreshAction();
    settle();
    EXPECT_EQ(service->requestCount("yqwd"), before + 2);
    gCityListTree.reset();
    stats->backAction();
    settle();
}

TEST_F(StatsScreensTest, ComparisonQueryRowPicksChecksAndKeepsTheChoices) {
    setCity("厦门", "福建");
    auto screen = make<jyldbVC>();
    // The screen's own city differs from the stored 厦门, so the area in the request shows which of
    // the two was used.
    screen->setCrtCity("福州");
    open(screen);
    EXPECT_EQ(screen->title(), "降雨量统计对比");
    // "jsl" asked for 福建-福州.
    EXPECT_FALSE(ZYNetworkHelper::shareZYNetworkHelper()->getCache_withParams(gServiceUrl, envelope("jsl", Json{{"area", "福建-福州"}})).is_null());
    auto tab = screen->tab4();
    // The second table is put back into the tab below, so both must be present.
    ASSERT_EQ(tab->tableData().size(), 2u);
    EXPECT_EQ(tab->type(), 4);
    // Enough rows that the table scrolls.
    std::vector<std::pair<int, std::string>> rows(16, {2, "x$$y$$"});
    tab->setTableData({makeTable("对比", rows), tab->tableData()[1]});
    // The four buttons sit in a cell of the table, so the table has to be laid out before they can
    // be found by tag.
    tab->view()->layoutIfNeeded();
    auto view = tab->view();
    // 1001 and 1002 are the start's date and hour, 1003 and 1004 the end's date and hour.
    for (int tag : {1001, 1002, 1003, 1004}) ASSERT_TRUE(buttonIn(view, tag)) << tag;
    // A date button shows just the day, 15 from 20260715, while the tab keeps all eight digits.
    // The start hour begins at 00 and the end hour at the clock's current hour, 10.
    EXPECT_EQ(buttonIn(view, 1001)->titleForState(UIControlStateNormal), "15");
    EXPECT_EQ(buttonIn(view, 1002)->titleForState(UIControlStateNormal), "00");
    EXPECT_EQ(buttonIn(view, 1004)->titleForState(UIControlStateNormal), "10");

    // Plays one choice: the button puts a TimePicker under the tab's view, and choosing a row has
    // to take it away again. The picker is returned so that its data and frame can still be read;
    // the result is null if none appeared.
    auto pick = [&](int tag, long row) {
        buttonIn(view, tag)->sendActionsForControlEvents(UIControlEventTouchUpInside);
        auto pickers = viewsOf<TimePicker>(view);
        EXPECT_EQ(pickers.size(), 1u);
        if (pickers.empty()) return Ref<TimePicker>();
        auto p = pickers[0];
        p->tableView_didSelectRowAtIndexPath(p->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, 0));
        EXPECT_FALSE(p->superview());
        return p;
    };
    // The dates run backwards from today, so row 1 is the 14th. In the hour lists the row number
    // equals the hour.
    auto dates = pick(1001, 1);
    EXPECT_EQ(dates->m_tableData(), (std::vector<std::string>{"20260715", "20260714", "20260713", "20260712"}));
    EXPECT_EQ(dates->bgImageView()->frame(), CGRectMake(10, 90, 100, 150));
    pick(1002, 12);
    pick(1003, 1);
    auto hours = pick(1004, 11);
    EXPECT_EQ(hours->m_tableData().size(), 24u);
    EXPECT_EQ(tab->fromtimeDate(), "20260714");
    EXPECT_EQ(buttonIn(view, 1001)->titleForState(UIControlStateNormal), "14");
    EXPECT_EQ(buttonIn(view, 1002)->titleForState(UIControlStateNormal), "12");
    EXPECT_EQ(buttonIn(view, 1004)->titleForState(UIControlStateNormal), "11");

    // A later start: the alert, nothing sent.
    const int sums = service->requestCount("rainSum");
    tab->search();
    settle();
    ASSERT_FALSE(panels.alerts.empty());
    EXPECT_EQ(panels.alerts.back().title, "晴屿");
    EXPECT_EQ(panels.alerts.back().message, "起始时间不能大于结束时间");
    EXPECT_EQ(service->requestCount("rainSum"), sums);
    EXPECT_TRUE(viewsOf<jylDialog>(view).empty());

    // A rebuilt row shows the choices; with the table scrolled the list sits under its button.
    tab->tableView()->setContentOffset(CGPointMake(0, 30));
    // The reload builds the query row anew, so its texts must come from the values kept in the
    // tab. The buttons are looked up by tag again for the same reason.
    tab->tableView()->reloadData();
    tab->view()->layoutIfNeeded();
    EXPECT_EQ(buttonIn(view, 1003)->titleForState(UIControlStateNormal), "14");
    EXPECT_EQ(buttonIn(view, 1002)->titleForState(UIControlStateNormal), "12");
    buttonIn(view, 1004)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    auto list = viewsOf<TimePicker>(view);
    ASSERT_EQ(list.size(), 1u);
    // Unscrolled, a list stood at y = 90; with 30 points scrolled away it stands at 90 - 30 = 60.
    // The x of 215 is for the end hour's button, against 10 for the start date's.
    EXPECT_EQ(list[0]->bgImageView()->frame(), CGRectMake(215, 60, 100, 150));
    list[0]->tableView_didSelectRowAtIndexPath(list[0]->tableView().get(), NSIndexPath::indexPathForRow_inSection(12, 0));

    // Equal start and end: asked, and the sum shows.
    EXPECT_EQ(tab->toTimeHour(), "12");
    tab->search();
    // A time is the eight-digit date followed by the two-digit hour, "20260714" + "12". With this
    // fixed width, text order and time order are the same.
    EXPECT_EQ(tab->fromtime(), "2026071412");
    EXPECT_EQ(tab->totime(), "2026071412");
    auto dialogs = viewsOf<jylDialog>(view);
    ASSERT_EQ(dialogs.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return !dialogs[0]->m_jyzl()->text().empty(); }));
    EXPECT_EQ(service->requestCount("rainSum"), sums + 1);
    nav->popViewControllerAnimated(false);
    settle();
}

TEST_F(StatsScreensTest, CountyTableWithoutAndWithAChart) {
    // The frames below derive from this content height. It is 504 on this screen, so a table of H
    // - 10 is 494 high.
    const int H = make<BaseViewController>()->heightOfContentWithOutMenu();
    Json rows = Json::array();
    for (int i = 0; i < 5; ++i) rows.push_back(Json{{"tds", "a" + std::to_string(i) + "$$b$$c$$"}});
    // An empty "img" means no chart: there is no scroll view, and the table takes the whole
    // content with 5 points free above and below.
    service->replyNextWith(Json{{"title", "闽侯雨量"}, {"img", ""}, {"jyl_tab", {{"tab", rows}}}}, 1, "yltj_station");
    auto county = make<areaRainCountVC>();
    county->setCrtCity("闽侯");
    open(county);
    EXPECT_EQ(county->title(), "闽侯雨量");
    ASSERT_TRUE(county->tableView());
    EXPECT_FALSE(county->scrollView());
    EXPECT_EQ(county->tableView()->frame(), CGRectMake(0, 5, 320, H - 10));
    county->tableView()->layoutIfNeeded();
    std::vector<double> heights;
    for (long r = 0; r < 5; ++r)
        heights.push_back(county->tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(r, 0)).size.height);
    // The heading and the last row are 40 high, the rows between them 25.
    EXPECT_EQ(heights, (std::vector<double>{40, 25, 25, 25, 40}));
    nav->popViewControllerAnimated(false);

    // Drops the cached reply for 闽侯. The parts of this test share the same request parameters, so
    // without this a new screen could show an earlier part's reply instead of the queued one.
    const auto forget = [&] {
        ZYNetworkHelper::shareZYNetworkHelper()->clearCacheWithParams_withParams(gServiceUrl, envelope("yltj_station", Json{{"area", "闽侯"}}));
    };
    forget();
    // One row: a heading, 40 high. A chart twice as wide as high fills its frame's height
    // (H - 225, 279 on this screen) and is twice as wide.
    service->replyNextWith(Json{{"title", "T"}, {"img", "/img/yltj/chart_1.png"}, {"jyl_tab", {{"tab", Json::array({Json{{"tds", "x$$"}}})}}}},
                           1, "yltj_station");
    county = make<areaRainCountVC>();
    county->setCrtCity("闽侯");
    open(county);
    ASSERT_TRUE(county->scrollView());
    // The table ends 5 points above the bottom: H - 205 + 200 = H - 5. The chart's frame ends at
    // 10 + H - 225 = H - 215, which leaves 10 points between them.
    EXPECT_EQ(county->tableView()->frame(), CGRectMake(0, H - 205, 320, 200));
    county->tableView()->layoutIfNeeded();
    EXPECT_EQ(county->tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0)).size.height, 40);
    ASSERT_TRUE(county->imageView()->image());
    EXPECT_EQ(county->scrollView()->frame(), CGRectMake(10, 10, 300, H - 225));
    // 2 * 279 = 558 points in a frame 300 wide, so the chart scrolls sideways.
    EXPECT_EQ(county->scrollView()->contentSize(), CGSizeMake(2 * (H - 225), H - 225));
    EXPECT_EQ(county->imageView()->frame(), CGRectMake(0, 0, 2 * (H - 225), H - 225));
    // "x$$" gives one piece for three columns; the other two labels are there with empty text.
    EXPECT_EQ(textsOf(county->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0))),
              (std::vector<std::string>{"x", "", ""}));
    nav->popViewControllerAnimated(false);

    // Back while the chart loads cancels it.
    forget();
    service->replyNextWith(Json{{"title", "T"}, {"img", "/img/yltj/chart_2.png"}}, 1, "yltj_station");
    // Holding the file keeps the download unfinished, so there is still something to cancel when
    // the screen is left. For the same reason the screen is pushed directly, as open would wait
    // for the overlay to go.
    service->holdNextFiles(1, "img/yltj/chart_2.png");
    county = make<areaRainCountVC>();
    county->setCrtCity("闽侯");
    push(county);
    ASSERT_TRUE(waitFor([&] { return county->imageconnect() != nullptr && service->heldFileCount() == 1; }, 60));
    // The test keeps its own reference, so the connection can be examined after the screen has
    // been left.
    auto connection = county->imageconnect();
    county->backAction();
    EXPECT_TRUE(connection->isCancelled());
    settle();

    // A failed request: the overlay goes and the failure is told.
    forget();
    service->closeNextReplies(5, "yltj_station");
    county = make<areaRainCountVC>();
    county->setCrtCity("闽侯");
    push(county);
    // The clock is manual, so timed steps come due when the test advances it. Five closed replies
    // mean that a repeated attempt fails as well.
    ASSERT_TRUE(waitFor([&] { clock.advance(1); return !panels.alerts.empty(); }, 20));
    EXPECT_EQ(panels.alerts.back().message, "请检查网络连接！");
    EXPECT_FALSE(ProgressOverlay::HUDForView(county->view()));
    nav->popViewControllerAnimated(false);
    settle();
}

TEST_F(StatsScreensTest, DistributionMapsFirstColumnOnlyAndTheLastPickWins) {
    auto entry = [](const std::string& title, const std::string& img) { return Json{{"title", title}, {"img", img}}; };
    // The two lists run in parallel: name i belongs to the i-th array of maps. Column 0 alone may
    // show, so neither "其他" nor "别" appears in the title or the chooser.
    service->replyNextWith(Json{{"lmArr", Json::array({Json{{"name", "雨量图"}}, Json{{"name", "其他"}}})},
                                {"titleArr", Json::array({Json::array({entry("一", "/img/ylfb/map_1.jpg"), entry("二", "/img/travel/1.jpg"),
                                                                      entry("三", "/img/start.jpg")}),
                                                         Json::array({entry("别", "/img/ylfb/map_2.jpg")})})}},
                           1, "ylfb_img");
    auto maps = open(make<ylfbtVC>());
    EXPECT_EQ(maps->title(), "雨量图");
    EXPECT_EQ(maps->titleArr(), (std::vector<std::string>{"一", "二", "三"}));
    EXPECT_EQ(maps->imgArr().size(), 3u);
    EXPECT_EQ(maps->dlist()->button()->titleForState(UIControlStateNormal), "一");
    ASSERT_TRUE(maps->imageView()->image());

    // Two quick picks: only the second shows; the third title's map at zoom 1.0.
    maps->scrollView()->setZoomScale(2.0);
    maps->didSelectDropListItem_withIndex(maps->dlist().get(), 1);
    // The run loop does not turn between the two picks, so the first map's load is still open when
    // the second replaces it.
    maps->didSelectDropListItem_withIndex(maps->dlist().get(), 2);
    ASSERT_TRUE(waitFor([&] { clock.advance(0.1); return !ProgressOverlay::HUDForView(maps->view()); }));
    EXPECT_EQ(maps->dlist()->button()->titleForState(UIControlStateNormal), "三");
    EXPECT_NE(maps->imageconnect()->imageURL().find("/img/start.jpg"), std::string::npos);
    EXPECT_EQ(maps->scrollView()->zoomScale(), 1.0);
    const CGSize start = maps->imageView()->image()->size();
    // The chooser's 40 points come off the content height. The map fills the rest, and its width
    // follows from the picture's own ratio.
    const double H = maps->heightOfContentWithOutMenu() - 40;
    EXPECT_NEAR(maps->imageView()->frame().size.width, start.width / start.height * H, 1e-6);
    EXPECT_FALSE(ProgressOverlay::HUDForView(maps->view()));
    nav->popViewControllerAnimated(false);

    // Empty lists: no title, "无" on the chooser, nothing fetched; an address off the file server
    // is not fetched either.
    for (const Json& payload : {Json{{"lmArr", Json::array()}}, Json{{"lmArr", Json::array()}, {"titleArr", Json::array({Json::array()})}},
                                Json{{"titleArr", Json::array({Json::array({entry("外", "@evil.test/x.jpg")})})}},
                                Json{{"lmArr", "x"}, {"titleArr", Json{{"a", 1}}}}}) {
        SCOPED_TRACE(payload.dump());
        // An earlier reply to the same request may be cached; it has to go so that this pass gets
        // its own payload.
        ZYNetworkHelper::shareZYNetworkHelper()->clearCacheWithParams_withParams(gServiceUrl, envelope("ylfb_img", Json::object(), "200"));
        service->replyNextWith(payload, 1, "ylfb_img");
        const int files = service->requestCount("");
        auto empty = open(make<ylfbtVC>());
        EXPECT_EQ(empty->title(), "");
        EXPECT_FALSE(empty->imageView()->image());
        EXPECT_EQ(service->requestCount(""), files);
        EXPECT_FALSE(ProgressOverlay::HUDForView(empty->view()));
        // The message is checked for the reply whose "lmArr" is a string. An empty array is a
        // valid list and is not held to it.
        if (payload.contains("lmArr") && !payload["lmArr"].is_array()) {
            ASSERT_FALSE(panels.messages.empty());
            EXPECT_EQ(panels.messages.back(), "暂无数据");
        }
        // The payload with the outside address still has a title for the chooser, so "无" is
        // expected just where the title list is empty.
        if (empty->titleArr().empty()) {
            EXPECT_EQ(empty->dlist()->button()->titleForState(UIControlStateNormal), "无");
        }
        nav->popViewControllerAnimated(false);
    }
    settle();
}

// ---- on a 3.5-inch screen

namespace {

// Sets the screen for the lifetime of the object and puts back 568 at scale 2 afterwards, so that
// tests run later see the usual size.
struct Screen480 {
    Screen480() { UIScreen::configure(480, 1); }
    ~Screen480() { UIScreen::configure(568, 2); }
};

// The order of the bases matters. Screen480 is constructed before the fixture and destroyed after
// it, so the fixture is built and torn down entirely on the small screen.
class StatsAt480Test : public Screen480, public StatsScreensTest {};

} // namespace

TEST_F(StatsAt480Test, AMapOf600By400IsShown564By376) {
    service->replyNextWith(Json{{"lmArr", Json::array({Json{{"name", "雨量图"}}})},
                                {"titleArr", Json::array({Json::array({Json{{"title", "一"}, {"img", "/img/travel/1.jpg"}}})})}},
                           1, "ylfb_img");
    auto maps = open(make<ylfbtVC>());
    ASSERT_EQ(maps->heightOfContentWithOutMenu(), 416);
    ASSERT_TRUE(maps->imageView()->image());
    EXPECT_EQ(maps->imageView()->image()->size(), CGSizeMake(600, 400));
    // 416 less the chooser's 40 leaves 376, and 600 / 400 * 376 = 564. That is wider than the
    // screen, so the content size has to match for the map to scroll sideways.
    EXPECT_EQ(maps->imageView()->frame(), CGRectMake(0, 0, 564, 376));
    EXPECT_EQ(maps->scrollView()->contentSize(), CGSizeMake(564, 376));
    nav->popViewControllerAnimated(false);
    settle();
}
