/*
 * Drives the family-city screens end to end: the stored name list, the city picker, the fetched
 * weather, the list rows, the looping pages and the share text. The fixture tests write names to
 * user defaults, walk from the home screen through the tools page to the list, and then call
 * controller and table callbacks directly. Progress depends on stepping the manual clock, so a
 * check made before clock.advance or settle() sees the screen while its request is still out. The
 * FamilyCityTexts tests skip navigation and feed hand-built records straight to a page or to the
 * share function.
 */
#include "PlacesFixture.h"

#include "LovelyCityViewController.h"
#include "MenuViewController.h"
#include "PlaceScreens.h"
#include "ProgressOverlay.h"
#include "ShareFun.h"
#include "ToolViewContoller.h"
#include "UILabel.h"
#include "addLovelyCityController.h"
#include "lovelyMore.h"
#include "moreLovelyCityController.h"
#include "setting.h"

#include <algorithm>

namespace {
// Depth first, a label's own text before those of its subviews. Tests compare whole vectors, so
// the order in which a cell adds its labels is part of what they check.
void collect(const Ref<UIView>& v, std::vector<std::string>& out) {
    if (auto l = std::dynamic_pointer_cast<UILabel>(v)) out.push_back(l->text());
    for (auto& s : v->subviews()) collect(s, out);
}

std::vector<std::string> labels(const Ref<UIView>& v) {
    std::vector<std::string> out;
    collect(v, out);
    return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Looks at direct subviews only; a button nested deeper is not found and the result is null.
Ref<UIButton> firstButtonIn(const Ref<UIView>& v) {
    for (auto& s : v->subviews())
        if (auto b = std::dynamic_pointer_cast<UIButton>(s)) return b;
    return nullptr;
}

// Temperatures, date and weekday are fixed, so texts that differ between two of these records come
// from the night and early flags alone. The night icon code takes the "n" prefix used for the
// night keys of gWeatherIconTable.
Ref<SstqModel> conditions(bool night, const std::string& early) {
    auto s = make<SstqModel>();
    s->setWd("多云");
    s->setWd_ico(night ? "n01" : "01");
    s->setHigt("30");
    s->setLowt("22");
    s->setGdt("07/15");
    s->setWeek("星期三");
    s->setIsNight(night);
    s->setIs_early(early);
    return s;
}

Ref<FcModel> day(const std::string& gdt, const std::string& wd, const std::string& hi, const std::string& lo) {
    auto f = make<FcModel>();
    f->setGdt(gdt);
    f->setWeek("星期四");
    f->setWd(wd);
    f->setWd_ico("02");
    f->setHigt(hi);
    f->setLowt(lo);
    return f;
}

// `days` may be 0 to 3, the number of entries in `dates`. A null `s` is allowed and gives a record
// that has forecast days but no current conditions.
Ref<mainVCmainVModel> record(const Ref<SstqModel>& s, std::size_t days) {
    auto r = make<mainVCmainVModel>();
    r->setSstq(s);
    std::vector<Ref<FcModel>> fc;
    const char* dates[] = {"07/16", "07/17", "07/18"};
    for (std::size_t i = 0; i < days; ++i) fc.push_back(day(dates[i], "小雨", "29", "23"));
    r->setFcModelArray(fc);
    return r;
}
} // namespace

class FamilyCitiesTest : public PlacesTest {
protected:
    // Settling here lets the home screen's own request for 福州 finish first, so its reply is
    // already cached and does not mix with what a test counts or waits for.
    FamilyCitiesTest() {
        storeCities({"福州"});
        showHome();
        settle();
    }
    // Writes to user defaults without telling an open screen, so the tests call it before opening
    // the list that should show these names.
    void storeFamily(const std::vector<std::string>& names) {
        NSUserDefaults::standardUserDefaults()->setObject_forKey(Json(names), "lovelyCity");
    }
    // A missing value and an empty list both come back as an empty vector.
    static std::vector<std::string> storedFamily() {
        std::vector<std::string> out;
        Json list = NSUserDefaults::standardUserDefaults()->objectForKey("lovelyCity");
        if (list.is_array())
            for (auto& n : list) out.push_back(n.get<std::string>());
        return out;
    }
    // The tools page through the bottom menu, then its family-city entry.
    void openTools() {
        mainVC->didSelectMenuItem_withIndex(MenuViewController::sharedMenuVC().get(), 2);
        clock.advance(0.5);
        // A failed ASSERT leaves this helper only; the calling test carries on with its next line.
        ASSERT_TRUE(tools());
    }
    // Steps just 0.1 s past the opening, which is too short for the picker that an empty list
    // brings up by itself.
    void openFamily() {
        openTools();
        tools()->qinqingCity();
        clock.advance(0.1);
        ASSERT_TRUE(list());
    }
    // Null unless the tools page is on top, so the tests use it both to reach the page and to
    // check where navigation landed.
    Ref<ToolViewContoller> tools() const { return std::dynamic_pointer_cast<ToolViewContoller>(nav->topViewController()); }
    // Searches the whole stack, so the list is still found while the picker or the weather pages
    // cover it.
    Ref<LovelyCityViewController> list() const {
        for (auto& vc : nav->viewControllers())
            if (auto l = std::dynamic_pointer_cast<LovelyCityViewController>(vc)) return l;
        return nullptr;
    }
    Ref<addLovelyCityController> cityPicker() const {
        return std::dynamic_pointer_cast<addLovelyCityController>(nav->topViewController());
    }
    // Asks the data source for the cell instead of the table, so the row need not be on screen and
    // shows the data as it is now.
    std::vector<std::string> rowTexts(long row) {
        auto l = list();
        return labels(l->tableView_cellForRowAtIndexPath(l->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, 0)));
    }
    bool overlayShown() { return ProgressOverlay::HUDForView(list()->view()) != nullptr; }
    static bool menuShown() { return !MenuViewController::sharedMenuVC()->view()->isHidden(); }
};

// With nothing stored, the picker opens on a delay. openFamily has used 0.1 s, so the first checks
// run at 0.9 s with no picker yet, and the next at 1.1 s with the picker on top.
TEST_F(FamilyCitiesTest, AFirstVisitOpensThePickerAndBackWithTheListEmptyLandsOnTheTools) {
    openFamily();
    clock.advance(0.8);
    EXPECT_FALSE(menuShown());
    EXPECT_FALSE(cityPicker());
    clock.advance(0.2);
    ASSERT_TRUE(cityPicker());
    EXPECT_EQ(cityPicker()->titleText(), "添加亲情城市");
    cityPicker()->leftBtn();
    clock.advance(0.5);
    EXPECT_TRUE(tools());
    // Three controllers with the tools page last means that the picker and the empty list beneath
    // it were both popped by one press of back.
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_TRUE(menuShown());
}

// Covers two stacks: a picker over a list that holds 福州, and a picker over another picker with no
// tools page below. In both, back must remove the top screen alone.
TEST_F(FamilyCitiesTest, BackWithAFamilyListOrOffTheToolsPageReturnsOneScreen) {
    storeFamily({"福州"});
    openFamily();
    settle();
    list()->addlovelicity();
    clock.advance(0.1);
    cityPicker()->leftBtn();
    clock.advance(0.5);
    EXPECT_EQ(nav->topViewController(), list());
    // An empty list opened elsewhere than from the tools page: one screen back, not to index 2.
    storeFamily({});
    nav->popToViewController_animated(mainVC, false);
    auto picker = make<addLovelyCityController>();
    picker->setDataSource_withCitys(gProvinceListTree, gCityListTree);
    nav->pushViewController_animated(picker, false);
    nav->pushViewController_animated(make<addLovelyCityController>(), false);
    std::dynamic_pointer_cast<addLovelyCityController>(nav->topViewController())->leftBtn();
    clock.advance(0.5);
    EXPECT_EQ(nav->topViewController(), picker);
}

TEST_F(FamilyCitiesTest, PickingACityStoresItAndRequestsOnlyIt) {
    openFamily();
    // Together with the 0.1 s in openFamily this makes 1.2 s, past the delay after which the
    // picker opens over an empty list.
    clock.advance(1.1);
    auto p = cityPicker();
    ASSERT_TRUE(p);
    EXPECT_FALSE(has(p->provinceData(), "自动定位"));
    // The index in provinceData is also the table section, so the same number serves for the
    // header, the scroll offset and the row's index path.
    long fujian = std::find(p->provinceData().begin(), p->provinceData().end(), "福建") - p->provinceData().begin();
    auto header = p->tableView_viewForHeaderInSection(p->tableView().get(), fujian);
    firstButtonIn(header)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    clock.advance(0.3);
    EXPECT_EQ(p->provinceId(), 25169); // 福建's id in the packaged lists
    // Opening a province scrolls its header to the top: 33 points for every header above it, so
    // section 3 would sit at an offset of 99.
    EXPECT_DOUBLE_EQ(p->tableView()->contentOffset().y, 33.0 * double(fujian));
    auto& names = p->cityData();
    long xiamen = std::find(names.begin(), names.end(), "厦门") - names.begin();
    ASSERT_LT(std::size_t(xiamen), names.size());
    // Clears the counts of requests made so far, so the single "index" request expected below can
    // only be the one for 厦门.
    service->resetCounts();
    // The choice sends at once; its reply is taken only once the run loop runs, so the
    // overlay is seen while the request is out.
    p->tableView_didSelectRowAtIndexPath(p->tableView().get(), NSIndexPath::indexPathForRow_inSection(xiamen, fujian));
    EXPECT_EQ(nav->topViewController(), list());
    EXPECT_EQ(storedFamily(), std::vector<std::string>{"厦门"});
    EXPECT_TRUE(overlayShown());
    clock.advance(0.5);
    settle();
    EXPECT_EQ(service->requestCount("index"), 1);
    EXPECT_FALSE(overlayShown());
    auto texts = rowTexts(0);
    EXPECT_TRUE(has(texts, "厦门"));
    // A row with weather has three labels, while a row without it has the name alone; the count
    // therefore shows that the reply reached the row.
    EXPECT_EQ(texts.size(), 3u) << "name, weather and temperatures";
}

// Two separate refusals: ten names is the limit, so an eleventh is turned away, and a name already
// stored is turned away even when the list has room. Either way one alert appears and the stored
// list stays as it was.
TEST_F(FamilyCitiesTest, AFullListAndADuplicateAreRefused) {
    std::vector<std::string> ten = {"福州", "厦门", "泉州", "漳州", "莆田", "三明", "南平", "龙岩", "宁德", "北京"};
    struct Case {
        std::vector<std::string> stored;
        const char* pick;
        const char* message;
    } cases[] = {{ten, "上海", "亲情城市数量已达到10个，请删除后再增加！"}, {{"福州", "厦门"}, "厦门", "该城市已经添加！"}};
    for (auto& c : cases) {
        storeFamily(c.stored);
        openFamily();
        settle();
        // Both cases run on one fixture, so alerts from the earlier round must go before the exact
        // comparison below.
        panels.alerts.clear();
        list()->didSelectedCity(c.pick);
        ASSERT_EQ(alertMessages(), std::vector<std::string>{c.message});
        EXPECT_EQ(panels.alerts[0].title, "晴屿");
        EXPECT_EQ(storedFamily(), c.stored);
        // Goes back to the home screen so that openFamily starts the next round from the same
        // place.
        list()->backClick();
        clock.advance(0.5);
        mainVC->didSelectMenuItem_withIndex(MenuViewController::sharedMenuVC().get(), 0);
        clock.advance(0.5);
    }
}

TEST_F(FamilyCitiesTest, ABatchEndsWhenEveryRequestHasAnsweredOrFailed) {
    // 福州 is answered from the home screen's cached reply inside the send; the service
    // closes the next request, so 厦门 fails and 泉州 is dropped with the queue. The overlay is
    // seen as the list opens, before the run loop takes any answer.
    storeFamily({"福州", "厦门", "泉州"});
    service->closeNextReplies(1, "index");
    openTools();
    // openFamily is not used here because its 0.1 s step would run the loop, and the answers could
    // arrive before the overlay is checked.
    tools()->qinqingCity();
    ASSERT_TRUE(list());
    EXPECT_TRUE(overlayShown());
    clock.advance(0.1);
    settle();
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(list()->batchRunning());
    EXPECT_EQ(rowTexts(0).size(), 3u);
    // A city whose request failed or was dropped keeps its row, showing the stored name and no
    // weather.
    EXPECT_EQ(rowTexts(1), std::vector<std::string>{"厦门"});
    EXPECT_EQ(rowTexts(2), std::vector<std::string>{"泉州"});
}

// Both stored names are answered as 福州, so the weather map ends with one entry for two requests.
// Completion therefore cannot be judged by comparing the map's size with the number of names;
// doing so would leave the overlay up.
TEST_F(FamilyCitiesTest, TwoNamesAnsweredUnderOneNameStillEndTheBatch) {
    storeFamily({"福州", "福建-福州"});
    openFamily();
    settle();
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(list()->cityTq()->size(), 1u);
    EXPECT_EQ(rowTexts(1), std::vector<std::string>{"福建-福州"}) << "looked up by the stored name";
}

// Trace of the list: moving row 0 to row 2 turns 福州, 厦门, 泉州 into 厦门, 泉州, 福州. Deleting row 0 then
// removes 厦门, not 福州, because the same index path now points at another city. Defaults are read
// after each step, before edit mode ends, to show that nothing waits for the 完成 button.
TEST_F(FamilyCitiesTest, DeleteAndMoveAreWrittenAtOnceInEditModeOnly) {
    storeFamily({"福州", "厦门", "泉州"});
    openFamily();
    settle();
    auto l = list();
    auto table = l->tableView();
    auto row0 = NSIndexPath::indexPathForRow_inSection(0, 0);
    EXPECT_EQ(l->tableView_editingStyleForRowAtIndexPath(table.get(), row0), UITableViewCellEditingStyleNone);
    l->edit();
    EXPECT_EQ(l->editButton()->titleForState(UIControlStateNormal), "完成");
    EXPECT_EQ(l->tableView_editingStyleForRowAtIndexPath(table.get(), row0), UITableViewCellEditingStyleDelete);
    EXPECT_EQ(l->tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(table.get(), row0), "删除");
    l->tableView_moveRowAtIndexPath_toIndexPath(table.get(), row0, NSIndexPath::indexPathForRow_inSection(2, 0));
    EXPECT_EQ(storedFamily(), (std::vector<std::string>{"厦门", "泉州", "福州"}));
    l->tableView_commitEditingStyle_forRowAtIndexPath(table.get(), UITableViewCellEditingStyleDelete, row0);
    EXPECT_EQ(storedFamily(), (std::vector<std::string>{"泉州", "福州"}));
    // The fetched weather goes together with the name, not just the row.
    EXPECT_FALSE(l->cityTq()->count("厦门"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    l->edit();
    EXPECT_EQ(l->editButton()->titleForState(UIControlStateNormal), "编辑");
    EXPECT_FALSE(table->isEditing());
}

// Taps the last row: row 1 of two shows that the pages start at the tapped city instead of at the
// first, and row 0 of one shows that a single page does not loop.
TEST_F(FamilyCitiesTest, ARowTapOpensThePagesAtThatCityLoopingFromTwo) {
    for (auto names : {std::vector<std::string>{"福州", "厦门"}, std::vector<std::string>{"厦门"}}) {
        storeFamily(names);
        openFamily();
        settle();
        long row = long(names.size()) - 1;
        list()->tableView_didSelectRowAtIndexPath(list()->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, 0));
        clock.advance(0.1);
        auto pages = std::dynamic_pointer_cast<moreLovelyCityController>(nav->topViewController());
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->scrollView()->count(), long(names.size()));
        EXPECT_EQ(pages->scrollView()->getCurrentPage(), row);
        EXPECT_EQ(pages->scrollView()->isScroll(), names.size() >= 2);
        // The page shows what the list fetched: its first row carries the weather.
        auto page = std::dynamic_pointer_cast<lovelyMore>(pages->scrollView()->slideViews()[std::size_t(row)]);
        ASSERT_TRUE(page && page->record() && page->record()->sstq());
        // One big row for the current weather plus one for each of six forecast days.
        EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 7);
        pages->leftBtn();
        EXPECT_EQ(nav->topViewController(), list());
        list()->backClick();
        clock.advance(0.5);
        mainVC->didSelectMenuItem_withIndex(MenuViewController::sharedMenuVC().get(), 0);
        clock.advance(0.5);
    }
}

// By day the high comes first. At night the early flag decides: "1" gives the low first, as
// 22~30℃, while "0" gives the 夜间 prefix and the low alone. The date 07/15 is rewritten as 07月15日.
// Without a record the name is followed by two N/A labels and no date.
TEST(FamilyCityTexts, TheBigRowByDayAndNight) {
    struct Case {
        bool hasRecord, night;
        const char* early;
        std::vector<std::string> texts;
    } cases[] = {
        {true, false, "0", {"厦门", "多云", "30~22℃", "07月15日", "星期三"}},
        {true, true, "1", {"厦门", "多云", "22~30℃", "07月15日", "星期三"}},
        {true, true, "0", {"厦门", "夜间 多云", "最低温度22℃", "07月15日", "星期三"}},
        {false, false, "", {"厦门", "N/A", "N/A"}},
    };
    for (auto& c : cases) {
        auto page = make<lovelyMore>(CGRectMake(0, 0, 320, 400));
        page->setLovelyCity("厦门");
        page->updateView(c.hasRecord ? record(conditions(c.night, c.early), 2) : nullptr);
        auto table = page->tableView();
        auto cell = page->tableView_cellForRowAtIndexPath(table.get(), NSIndexPath::indexPathForRow_inSection(0, 0));
        EXPECT_EQ(labels(cell), c.texts) << c.night << c.early;
        // The big row is present even without a record; two forecast days add two more, making 3.
        EXPECT_EQ(table->numberOfRowsInSection(0), c.hasRecord ? 3 : 1);
        if (!c.hasRecord) continue;
        auto dayCell = page->tableView_cellForRowAtIndexPath(table.get(), NSIndexPath::indexPathForRow_inSection(1, 0));
        // Day rows swap high and low on the night flag alone: both night cases expect 23~29℃,
        // whatever the early flag says.
        EXPECT_TRUE(has(labels(dayCell), c.night ? "23~29℃" : "29~23℃"));
    }
}

// The text holds today and at most two forecast days, so with three days 07/18 is left out, and
// night does not swap the temperatures. An empty template gives the @晴屿 ending. A template with
// -weather- has the text put in its place without an added full stop; one without the marker is
// appended after the text and its full stop.
TEST(FamilyCityTexts, ShareTextsFollowTheDaysAndTheTemplate) {
    TestHome home;
    struct Case {
        std::size_t days;
        bool night;
        const char* tpl;
        std::string text;
    } cases[] = {
        {0, false, "", "厦门,07月15日,多云,30~22℃。@晴屿 "},
        {1, true, "", "厦门,07月15日,多云,30~22℃;07/16,小雨,29~23℃。@晴屿 "},
        {3, false, "", "厦门,07月15日,多云,30~22℃;07/16,小雨,29~23℃;07/17,小雨,29~23℃。@晴屿 "},
        {0, false, "看-weather-。来自晴屿", "看厦门,07月15日,多云,30~22℃。来自晴屿"},
        {0, false, " 来自晴屿", "厦门,07月15日,多云,30~22℃。 来自晴屿"},
    };
    for (auto& c : cases) {
        setting::sharedSetting()->setInfo_shareWeather(c.tpl);
        EXPECT_EQ(ShareFun::weatherShareText("厦门", record(conditions(c.night, "0"), c.days)), c.text);
    }
    auto noDate = conditions(false, "0");
    // A date that cannot be split into month and day leaves its field empty but keeps the comma,
    // hence the two commas in a row. A missing record or missing current conditions gives no text
    // at all.
    noDate->setGdt("soon");
    setting::sharedSetting()->setInfo_shareWeather("");
    EXPECT_EQ(ShareFun::weatherShareText("厦门", record(noDate, 0)), "厦门,,多云,30~22℃。@晴屿 ");
    EXPECT_EQ(ShareFun::weatherShareText("厦门", nullptr), std::nullopt);
    EXPECT_EQ(ShareFun::weatherShareText("厦门", record(nullptr, 2)), std::nullopt);
}

TEST_F(FamilyCitiesTest, ListRowsPutTheLowFirstAtNightAndAPageWithoutWeatherSharesNothing) {
    storeFamily({"福州", "厦门"});
    openFamily();
    settle();
    // The test overwrites entries of the list's own weather map; rowTexts builds its cells from
    // that map, so no reload or request is needed. The four leading spaces are part of the row's
    // temperature text.
    auto l = list();
    (*l->cityTq())["福州"] = record(conditions(true, "1"), 2);
    (*l->cityTq())["厦门"] = record(conditions(false, "0"), 2);
    EXPECT_TRUE(has(rowTexts(0), "    22~30℃"));
    EXPECT_TRUE(has(rowTexts(1), "    30~22℃"));
    // Without its entry 厦门 still opens as page 1, but has nothing to share, so the sheet count
    // stays at 0 until page 0 is chosen.
    l->cityTq()->erase("厦门");
    l->tableView_didSelectRowAtIndexPath(l->tableView().get(), NSIndexPath::indexPathForRow_inSection(1, 0));
    auto pages = std::dynamic_pointer_cast<moreLovelyCityController>(nav->topViewController());
    ASSERT_TRUE(pages);
    pages->share();
    EXPECT_EQ(panels.shareSheets, 0);
    pages->scrollView()->setCurrentPage(0);
    pages->share();
    EXPECT_EQ(panels.shareSheets, 1);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("shareContent"), *pages->shareTextOfPage(0));
}
