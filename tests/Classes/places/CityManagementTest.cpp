/*
 * Drives the city management screen from the home screen on, mostly by touches on its tiles. A
 * test seeds the saved cities in the user defaults, opens the screen, acts on it, and compares the
 * tiles shown with the list and current city stored. The two may differ for a while, since a new
 * order is stored only on leaving. Delays and animations pass by advancing the clock, while
 * replies are awaited with settle or waitFor, so an expectation placed before those calls sees the
 * state in between.
 */
#include "PlacesFixture.h"

#include "DAReloadActivityButton.h"
#include "NSNotificationCenter.h"
#include "ProgressOverlay.h"
#include "UIButton.h"

#include <algorithm>

namespace {
// Matches a part of a text, because a tile label can hold more than the piece looked for, such as
// two temperatures with their units.
bool hasText(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}
} // namespace

TEST_F(PlacesTest, FirstLaunchPicksAProvinceCityWhoseTileShowsItsWeather) {
    // The value "1" switches off the picker's automatic location attempt, which would otherwise
    // bring its overlay or an alert into this test.
    NSUserDefaults::standardUserDefaults()->setObject_forKey("1", "localcity");
    showHome();
    ASSERT_TRUE(manager()) << "the home screen opens city management without a current city";
    EXPECT_TRUE(manager()->firstIn());
    clock.advance(0.4);
    ASSERT_TRUE(picker()) << "the picker opens 0.3 s after the screen";
    EXPECT_FALSE(picker()->navigationItem()->leftBarButtonItem()) << "no way back without a current city";

    long fujian = sectionOf("福建");
    // Section 0 is the location entry, so a province must come after it; the check also keeps
    // fujian - 1 below a valid section.
    ASSERT_GT(fujian, 0);
    tapSection(fujian);
    ASSERT_FALSE(picker()->cityData().empty());
    EXPECT_EQ(picker()->tableView()->numberOfRowsInSection(fujian), long(picker()->cityData().size()));
    // Only the open province has rows; its closed neighbour reports none although its header is
    // still there.
    EXPECT_EQ(picker()->tableView()->numberOfRowsInSection(fujian - 1), 0);
    // This refers to the picker's own data, and the iterator below points into it. Both are used
    // only up to the tap, which makes the picker leave.
    auto& rows = picker()->cityData();
    auto at = std::find_if(rows.begin(), rows.end(), [](const CityRecord& r) { return cityRecordText(r, "city") == "福州"; });
    ASSERT_NE(at, rows.end());
    tapRow(long(at - rows.begin()));

    EXPECT_EQ(nav->topViewController(), manager()) << "the picker leaves after the choice";
    EXPECT_EQ(storedNames(), std::vector<std::string>{"福州"});
    auto current = NSUserDefaults::standardUserDefaults()->objectForKey("crtCity");
    EXPECT_EQ(current, makeCityRecord("福州", "福建", "福州"));
    // The entry under the city's name appears once its reply has been handled. Only after that can
    // the tile show degrees in place of the waiting text.
    ASSERT_TRUE(waitFor([&] { return manager()->weatherData().count("福州") == 1; }));
    settle();
    EXPECT_TRUE(hasText(tileTexts("福州"), "℃"));
    EXPECT_FALSE(hasText(tileTexts("福州"), "数据待同步"));
    EXPECT_FALSE(ProgressOverlay::HUDForView(manager()->view()));

    // Back tells the home screen, which now shows and requests the chosen city.
    manager()->backClick();
    clock.advance(0.5);
    EXPECT_EQ(nav->topViewController(), mainVC);
    ASSERT_TRUE(mainVC->currentCity());
    EXPECT_EQ(cityRecordText(*mainVC->currentCity(), "city"), "福州");
}

TEST_F(PlacesTest, ListLimitsAreEnforcedWithAlerts) {
    // Nine is a full list, so the first case fails on the count alone. The second has room left
    // and fails only because the name is already there.
    const std::vector<std::string> nine{"福州", "厦门", "泉州", "漳州", "莆田", "三明", "南平", "龙岩", "宁德"};
    struct Case {
        const char* what;
        std::vector<std::string> saved;
        std::string added;
        std::string alert;
    } cases[] = {
        {"tenth city", nine, "北京", "收藏城市数量已达到9个，请删除后再增加！"},
        {"duplicate", {"福州", "厦门"}, "厦门", "该城市已经添加！"},
    };
    for (auto& c : cases) {
        storeCities(c.saved);
        openCityManager();
        settle();
        // The panels outlive a single turn of the loop, so earlier alerts are dropped to let the
        // next comparison expect exactly one.
        panels.alerts.clear();
        // Counted after settle, so the requests the screen sends for itself on opening are already
        // included.
        int before = service->requestCount("index");
        manager()->didSelectedCity(recordOf(c.added));
        EXPECT_EQ(alertMessages(), std::vector<std::string>{c.alert}) << c.what;
        EXPECT_EQ(storedNames(), c.saved) << c.what;
        // Gives a request for the refused city time to go out before the count is compared.
        clock.advance(1);
        EXPECT_EQ(service->requestCount("index"), before) << c.what;
        manager()->backClick();
        clock.advance(0.5);
    }
    // Nine cities leave no add tile, also after delete mode.
    storeCities(nine);
    openCityManager();
    EXPECT_EQ(tileNames(), nine);
    // Leaving delete mode normally brings the add tile back, so going through it once shows that
    // the limit is checked there as well.
    manager()->editClick();
    manager()->cancelDeleteAnimation();
    EXPECT_EQ(tileNames(), nine);
}

TEST_F(PlacesTest, TheNinthCityTakesTheAddTilesPlace) {
    storeCities({"福州", "厦门", "泉州", "漳州", "莆田", "三明", "南平", "龙岩"});
    openCityManager();
    EXPECT_EQ(tileNames().back(), "add");
    manager()->didSelectedCity(recordOf("宁德"));
    // Eight cities and the add tile already made nine tiles. The new city replaces the add tile,
    // so the number stays at nine.
    EXPECT_EQ(tileNames().size(), 9u);
    EXPECT_EQ(tileNames().back(), "宁德");
    // The add tile must not be waiting among the reusable cells either.
    EXPECT_FALSE(manager()->gridView()->dequeueReusableCellWithIdentifier("add"));
    EXPECT_EQ(storedNames().size(), 9u);
}

TEST_F(PlacesTest, LongPressOpensDeleteModeAndBadgesDelete) {
    storeCities({"福州", "厦门", "泉州"});
    openCityManager();
    settle();
    int edits = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "editCity", nullptr, [&](const NSNotification&) { ++edits; });
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"福州", "厦门", "泉州", "add"}));
    longPress(tileCenter(1));
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(manager()->gridView()->deleteActiving());
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"福州", "厦门", "泉州"})) << "no add tile in delete mode";
    ASSERT_TRUE(manager()->editBar());
    // The done bar lies exactly over the navigation bar, neither below it nor over the tiles.
    clock.advance(0.5);
    // The two bars sit in different views, so both frames are compared in screen coordinates.
    EXPECT_EQ(onScreen(manager()->editBar()), navigationBarOnScreen());
    writeShot("city-grid-delete-mode.png");

    // Goes from the tile's centre to its top left corner, half of 95 by 100 away, and then 8
    // points inwards: a centre at (100, 100) gives (60.5, 58). The centre is looked up on each
    // call because the tiles move up after a deletion.
    auto badgeOf = [&](long index) {
        CGPoint c = tileCenter(index);
        return CGPoint{c.x - 47.5 + 8, c.y - 50 + 8};
    };
    // The current city cannot go; its tile comes back.
    tap(badgeOf(0));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"默认城市不能删除！"});
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"福州", "厦门", "泉州"}));
    // Another city goes at once, from the screen and from the stored list.
    tap(badgeOf(1));
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"福州", "泉州"}));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"福州", "泉州"}));
    // The weather kept for the city has to go with it, not just the tile and the stored name.
    EXPECT_FALSE(manager()->weatherData().count("厦门"));

    // Going to the background ends delete mode; the done bar slides away and the add tile returns.
    NSNotificationCenter::defaultCenter()->postNotificationName("applicationDidEnterBackground");
    clock.advance(0.5);
    EXPECT_FALSE(manager()->gridView()->deleteActiving());
    EXPECT_FALSE(manager()->editBar());
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"福州", "泉州", "add"}));
}

TEST_F(PlacesTest, EditButtonTwiceShowsOneDoneBar) {
    storeCities({"福州", "厦门"});
    openCityManager();
    manager()->editClick();
    // The reference is kept so the bar can be compared after the second click and still be asked
    // for its superview once the screen has let go of it.
    auto bar = manager()->editBar();
    manager()->editClick();
    EXPECT_EQ(manager()->editBar(), bar);
    manager()->cancelDeleteAnimation();
    clock.advance(0.5);
    EXPECT_FALSE(bar->superview());
}

TEST_F(PlacesTest, DraggedOrderSurvivesARestartAndATileTapMakesTheCurrentCity) {
    storeCities({"福州", "厦门", "泉州"});
    openCityManager();
    settle();
    manager()->editClick();
    // Taken once, before the drag, since the tile under the finger moves. Going 60 points to the
    // right carries the first tile past the second, which swaps 福州 and 厦门.
    CGPoint from = tileCenter(0);
    touch(UITouchPhaseBegan, from);
    touch(UITouchPhaseMoved, {from.x + 60, from.y});
    touch(UITouchPhaseEnded, {from.x + 60, from.y});
    clock.advance(0.5);
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"厦门", "福州", "泉州"}));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"福州", "厦门", "泉州"})) << "kept only on leaving";
    manager()->cancelDeleteAnimation();
    clock.advance(0.5);

    // A tile tap stores the order and the new current city, and returns home for it (the
    // cached replies have aged, so the home screen asks the service).
    clock.advance(601);
    int before = service->requestCount("index");
    // The drag swapped only the first two tiles, so index 2 is still 泉州.
    tap(tileCenter(2));
    clock.advance(0.5);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"厦门", "福州", "泉州"}));
    EXPECT_EQ(currentName(), "泉州");
    EXPECT_EQ(nav->topViewController(), mainVC);
    ASSERT_TRUE(mainVC->currentCity());
    EXPECT_EQ(cityRecordText(*mainVC->currentCity(), "city"), "泉州");
    EXPECT_TRUE(waitFor([&] { return service->requestCount("index") > before; }));
    settle();

    // A new launch in the same home reads the same order.
    nav->popToRootViewControllerAnimated(false);
    // The old screens are released before the shared objects are reset, so none of them lives on
    // into the new launch. Only what was stored carries the order across.
    mainVC.reset();
    clock.advance(0.5);
    TestHome::resetSharedObjects();
    obtainClientKey();
    openCityManager();
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"厦门", "福州", "泉州", "add"}));
}

TEST_F(PlacesTest, BackWithoutACityIsRefused) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey("1", "localcity");
    showHome();
    ASSERT_TRUE(manager());
    clock.advance(0.4);
    picker()->leftBtn(); // not offered on screen, but a way out must not lose the screen
    clock.advance(0.5);
    ASSERT_EQ(nav->topViewController(), manager());
    manager()->backClick();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"请选择城市！"});
    EXPECT_EQ(nav->topViewController(), manager());
}

TEST_F(PlacesTest, TilesShowCachedWeatherAndABatchEndsAfterFailures) {
    storeCities({"福州", "厦门", "泉州"});
    openCityManager();
    ASSERT_TRUE(settle());
    for (auto& n : {"福州", "厦门", "泉州"}) EXPECT_TRUE(hasText(tileTexts(n), "℃")) << n;
    writeShot("city-grid-three-cities.png");
    nav->popViewControllerAnimated(false);
    clock.advance(0.5);

    // The next opening shows the cached weather at once, before any reply.
    service->failNextReplies(1, "index");
    openCityManager();
    for (auto& n : {"福州", "厦门", "泉州"}) EXPECT_TRUE(hasText(tileTexts(n), "℃")) << n;
    ASSERT_TRUE(settle());
    // Fails only when the button is spinning and a request is running at the same time; either one
    // alone is accepted.
    EXPECT_FALSE(manager()->refreshBtn()->isAnimating() && ZYNetworkHelper::shareZYNetworkHelper()->isRunning());

    // A refresh whose first request fails still ends: the overlay goes and the grid reloads.
    service->failNextReplies(1, "index");
    manager()->refreshClick();
    // The overlay must be up as soon as the click returns; the settle below is what lets the batch
    // finish and take it down.
    EXPECT_TRUE(ProgressOverlay::HUDForView(manager()->view()));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(ProgressOverlay::HUDForView(manager()->view()));
    // A failed request leaves the city's earlier weather on its tile and does not fall back to the
    // waiting text.
    for (auto& n : {"福州", "厦门", "泉州"}) EXPECT_TRUE(hasText(tileTexts(n), "℃")) << n;
}

TEST_F(PlacesTest, TemperaturesReadLowOverHighByNight) {
    storeCities({"福州"});
    openCityManager();
    ASSERT_TRUE(settle());
    // Both checks read the same weather object, so between day and night only the order of the two
    // values may change.
    auto w = manager()->weatherData().at("福州");
    // Picks the label by a degree sign followed by a line break, which the two-line label has and
    // a single temperature lacks. Without such a label the result is empty and the comparison
    // fails.
    auto temps = [&] {
        for (auto& t : tileTexts("福州"))
            if (t.find("℃\n") != std::string::npos) return t;
        return std::string();
    };
    EXPECT_EQ(temps(), w->higt() + "℃\n" + w->lowt() + "℃"); // 10:00 China time
    clock.advance(10 * 3600);                                  // 20:00
    // The order follows the hour at which a tile is filled, so the grid is reloaded after the
    // clock has moved on.
    manager()->gridView()->reloadData();
    EXPECT_EQ(temps(), w->lowt() + "℃\n" + w->higt() + "℃");
}

TEST_F(PlacesTest, RefreshWhileBusyDoesNothingAndUnknownPlacesAwaitData) {
    // "火星" is no place of the service's lists: its reply carries no conditions.
    Json list = Json::array({recordOf("福州"), makeCityRecord("火星", "", "")});
    // The list and the current city are separate keys and both are written by hand here; the
    // current city is the list's first record, not the unknown place.
    NSUserDefaults::standardUserDefaults()->setObject_forKey(list, "cityManger");
    NSUserDefaults::standardUserDefaults()->setObject_forKey(list[0], "crtCity");
    showHome();
    settle();
    // The screen's own batch is sent as it opens and is still out until the run loop runs.
    mainVC->cityManageClick();
    ASSERT_TRUE(ZYNetworkHelper::shareZYNetworkHelper()->isRunning());
    manager()->refreshClick();
    // An accepted refresh puts up the overlay at once, so its absence shows that this click was
    // ignored.
    EXPECT_FALSE(ProgressOverlay::HUDForView(manager()->view()));
    clock.advance(0.5);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(hasText(tileTexts("福州"), "℃"));
    EXPECT_TRUE(hasText(tileTexts("火星"), "数据待同步"));
}
