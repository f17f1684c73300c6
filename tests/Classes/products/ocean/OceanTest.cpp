// The ocean weather screens (5002 for 福建 with two tabs, 6003 for 海南 without), against the
// in-process service; fixtures come as the service's next reply.
#include "ProductsFixture.h"

#include <cstdlib>

#include "MKMapView.h"
#include "PluginModel.h"
#include "PluginViewController.h"
#include "ProgressOverlay.h"
#include "mapViewVC.h"
#include "oceanDetailVC.h"
#include "oceanWeatherVC.h"
#include "oceanWeatherView.h"
#include "ScreenTaps.h"
#include "SimScreen.h"
#include "UILabel.h"
#include "qixiangVC.h"

namespace {

// The texts of every label under a view, joined by "|".
std::string labelTexts(const Ref<UIView>& v) {
    // Depth first: a view's own text comes before its subviews'. Each label ends with a bar, so an
    // empty one still leaves a mark and neighbouring texts cannot run together into a false match.
    std::string out;
    if (auto l = std::dynamic_pointer_cast<UILabel>(v)) out += l->text() + "|";
    for (auto& s : v->subviews()) out += labelTexts(s);
    return out;
}

// lat and lon are Json, so a test can send coordinates as strings or as numbers. Wind, wave
// height, water temperature and time are the same for each entry, and the icon code is "01"
// whatever wd says, so records differ only by the four arguments.
Json seaEntry(const std::string& area, const std::string& wd, const Json& lat, const Json& lon) {
    return Json{{"area", area},  {"wd", wd},         {"wd_ico", "01"},     {"latitude", lat}, {"longitude", lon},
                {"wind", "东风5-6级"}, {"waveHeight", "1.5-2.5米"}, {"waterT", "24-26℃"}, {"gdt", "2026-07-15 06:00"}};
}

class OceanTest : public ProductsTest {
protected:
    // The city is set before a screen opens. Each of the three icon codes maps to a file name,
    // "01" to "w01.png" for example.
    OceanTest() {
        setCurrentCity("福州", "福建");
        for (const char* code : {"00", "01", "02"}) gWeatherIconTable[code] = std::string("w") + code + ".png";
    }
    // The icon table is global and outlives the fixture, so it is emptied here; otherwise its
    // entries would carry over into later tests in the same process.
    ~OceanTest() override { gWeatherIconTable.clear(); }

    // Goes through the products menu with an entry that holds nothing but its plugin ID. The
    // result is null when the menu did not open or another kind of screen is on top, so callers
    // assert it before use. A canned reply has to be queued before this call, because the request
    // is made on the way.
    Ref<oceanWeatherVC> openOcean(const std::string& id) {
        auto menu = openProductsTab();
        if (!menu) return nullptr;
        auto entry = make<PluginModel>();
        entry->setPluginID(id);
        menu->pluginVC()->hytqAction(entry);
        settle(0.5);
        // top() is read only after the first settle, once the new screen has had time to arrive.
        // The wait and the second settle come before callers look at the pins.
        auto screen = std::dynamic_pointer_cast<oceanWeatherVC>(top());
        if (screen) waitForIdle();
        settle(0.5);
        return screen;
    }
    // Keeps the order of the map's annotations, which the tests rely on when they index pins by
    // their place in the list. The result is a snapshot: after a tab switch it still holds the old
    // marks and has to be taken again.
    static std::vector<Ref<PlaceMark>> pins(const Ref<oceanWeatherVC>& s) {
        std::vector<Ref<PlaceMark>> out;
        for (auto& a : s->mapView()->mapView->annotations())
            if (auto m = std::dynamic_pointer_cast<PlaceMark>(a)) out.push_back(m);
        return out;
    }
};

} // namespace

TEST_F(OceanTest, FujianShowsSeaAreasAndFishingGroundsWithoutAskingAgain) {
    // The first area sends its coordinates as strings and the second as numbers; both have to end
    // up as pins.
    const Json seas = Json::array({seaEntry("闽北海区", "晴", "120.5", "27.0"), seaEntry("闽中海区", "多云转阵雨", 119.5, 24.5)});
    const Json fishing = Json::array({seaEntry("闽东渔场", "阴", "121.2", "26.5"), seaEntry("闽中渔场", "晴", "120.2", "25.0"),
                                      seaEntry("台湾浅滩渔场", "晴", "118.0", "22.8")});
    service->replyNextWith(Json{{"seas", seas}, {"fishing", fishing}}, 1, "hy");
    auto screen = openOcean("5002");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "海洋天气");
    EXPECT_EQ(screen->plugin(), 200);
    EXPECT_FALSE(menuShown());
    ASSERT_TRUE(screen->toolBar());
    EXPECT_EQ(screen->toolBar()->buttons().size(), 2u);
    // The tab bar takes the top 50 points, so the map starts below it. Without tabs, as for 6003,
    // it starts at 0.
    EXPECT_EQ(screen->mapView()->frame().origin.y, 50);
    EXPECT_FALSE(ProgressOverlay::HUDForView(screen->view()));
    EXPECT_EQ(service->requestCount("hy"), 1);

    // The reply's "longitude" is the pin's latitude; the map centres on the last pin.
    auto p = pins(screen);
    ASSERT_EQ(p.size(), 2u);
    // The second area was built with 119.5 under "latitude" and 24.5 under "longitude", so the pin
    // stands at 24.5 north, 119.5 east.
    EXPECT_DOUBLE_EQ(p[1]->coordinate().latitude, 24.5);
    EXPECT_DOUBLE_EQ(p[1]->coordinate().longitude, 119.5);
    auto& map = *screen->mapView()->mapView;
    EXPECT_NEAR(map.region().center.latitude, 24.5, 0.05);
    EXPECT_NEAR(map.region().center.longitude, 119.5, 0.05);
    // Only a lower bound: a map view may widen the span it is given to fit its own shape. The 1e-6
    // absorbs rounding.
    EXPECT_GE(map.region().span.latitudeDelta, 5 - 1e-6);

    // A pin is 14 points per character of its longer text, plus 55; its icon by code.
    auto pin = screen->mapView()->drawPinView(1);
    // "多云转阵雨" has five characters against four in "闽中海区", so the width is 14 * 5 + 55 = 125. Pin 0
    // takes its four-character area name over "晴" and gets 111. Characters are counted, not UTF-8
    // bytes, which would be three times as many.
    EXPECT_EQ(pin->frame().size.width, 14 * 5 + 55);
    EXPECT_EQ(screen->mapView()->drawPinView(0)->frame().size.width, 14 * 4 + 55);
    auto view = map.viewForAnnotation(p[1]);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->canShowCallout());
    EXPECT_EQ(view->frame().size.width, 14 * 5 + 55);
    EXPECT_EQ(view->frame().size.height, 62);

    // Tabs switch lists without a request; reused pin views hold only the new content.
    screen->didSelectCustomToolbarItem_withSelectIndex(screen->toolBar().get(), 1);
    settle(0.5);
    EXPECT_EQ(screen->toolBar()->currentIndex(), 1);
    p = pins(screen);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0]->title(), "闽东渔场");
    EXPECT_NEAR(map.region().center.latitude, 22.8, 0.05);
    for (auto& m : p) {
        auto v = map.viewForAnnotation(m);
        // A map has no view for a pin it is not displaying, so the delegate is asked for one
        // directly and every fishing ground gets checked.
        if (!v) v = screen->mapView()->mapView_viewForAnnotation(&map, m);
        ASSERT_TRUE(v);
        // A reused view that kept its old content would have two subviews here. The tag must also
        // follow the new mark.
        EXPECT_EQ(v->subviews().size(), 1u) << m->title();
        EXPECT_EQ(v->tag(), m->mTag());
    }
    screen->didSelectCustomToolbarItem_withSelectIndex(screen->toolBar().get(), 0);
    settle(0.5);
    EXPECT_EQ(pins(screen).size(), 2u);
    // Both lists came in the one reply, so two tab switches leave the count at 1.
    EXPECT_EQ(service->requestCount("hy"), 1);

    // The third fishing ground's pin opens its details.
    screen->didSelectCustomToolbarItem_withSelectIndex(screen->toolBar().get(), 1);
    settle(0.5);
    auto third = map.viewForAnnotation(pins(screen)[2]);
    ASSERT_TRUE(third);
    screen->mapView()->mapView_didSelectAnnotationView(&map, third.get());
    settle(0.5);
    auto details = std::dynamic_pointer_cast<oceanDetailVC>(top());
    ASSERT_TRUE(details);
    EXPECT_EQ(details->title(), "详细信息");
    ASSERT_TRUE(details->record());
    EXPECT_EQ(details->record()->area, "台湾浅滩渔场");
    ASSERT_EQ(details->tableView_numberOfRowsInSection(details->tableView().get(), 0), 4);
    // Asks the data source for the cell, so a row need not be on screen. The row count is asserted
    // first, which keeps rows 0 to 3 valid.
    auto texts = [&](long row) {
        return labelTexts(details->tableView_cellForRowAtIndexPath(details->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, 0))
                              ->contentView());
    };
    EXPECT_NE(texts(0).find("台湾浅滩渔场"), std::string::npos);
    EXPECT_NE(texts(0).find("晴"), std::string::npos);
    EXPECT_NE(texts(1).find("东风5-6级"), std::string::npos);
    EXPECT_NE(texts(2).find("1.5-2.5米"), std::string::npos);
    EXPECT_NE(texts(3).find("24-26℃"), std::string::npos);
    tapBack();
    settle(0.5);
    EXPECT_EQ(top(), screen);
    EXPECT_FALSE(menuShown());

    // Leaving frees the screen and its map.
    Weak<oceanWeatherVC> weakScreen = screen;
    Weak<oceanWeatherView> weakMap = screen->mapView();
    // Strong references held by the test have to go before the expiry checks, screen last, once it
    // has left the navigation stack. The locals that stay, such as p and view, must not own the
    // screen or the map either. The map reference dangles after this and must not be used again.
    details.reset();
    third.reset();
    tapBack();
    settle(0.5);
    EXPECT_TRUE(menuShown());
    screen.reset();
    settle(1);
    EXPECT_TRUE(weakScreen.expired());
    EXPECT_TRUE(weakMap.expired());
}

TEST_F(OceanTest, HainanHasNoTabsAndShowsTheSeaAreasOnly) {
    auto screen = openOcean("6003");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->plugin(), 201);
    EXPECT_FALSE(screen->toolBar());
    EXPECT_EQ(screen->mapView()->frame().origin.y, 0);
    // The fishing grounds did arrive, so their absence from the map is the screen's choice and not
    // a lack of data.
    EXPECT_FALSE(screen->fishing().empty());
    ASSERT_FALSE(screen->seas().empty());
    auto p = pins(screen);
    ASSERT_EQ(p.size(), screen->seas().size());
    EXPECT_EQ(p[0]->title(), screen->seas()[0]->area);
}

TEST_F(OceanTest, APinOpensItsDetailsAgainAfterComingBack) {
    auto screen = openOcean("6003");
    ASSERT_TRUE(screen);
    auto& map = *screen->mapView()->mapView;
    auto p = pins(screen);
    ASSERT_FALSE(p.empty());
    // The second round is the point: a map view does not report a tap on a pin that is still
    // selected, so the selection has to be cleared between rounds. The pin's view is looked up
    // afresh each time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto pin = map.viewForAnnotation(p.back()); // the last pin, in the middle of the map
        ASSERT_TRUE(pin);
        tapViewCentre(pin);
        settle(0.5);
        auto details = std::dynamic_pointer_cast<oceanDetailVC>(top());
        ASSERT_TRUE(details);
        EXPECT_EQ(details->record()->area, p.back()->title());
        tapBack();
        settle(0.5);
        EXPECT_EQ(top(), screen);
    }
}

// 福建's sea areas on the standard and satellite maps, drawn to PNGs (QINGYU_SHOT_DIR names a
// folder to keep them in): the pins with the coast's place names clear of them.
TEST_F(OceanTest, ScreenshotsOfTheSeaAreas) {
    auto screen = openOcean("5002");
    ASSERT_TRUE(screen);
    auto& map = *screen->mapView()->mapView;
    const char* dir = std::getenv("QINGYU_SHOT_DIR");
    // Unset and empty both fall back to the test's own home folder.
    const std::string base = dir && *dir ? dir : home.path().c_str();
    for (auto [type, name] : std::vector<std::pair<MKMapType, std::string>>{{MKMapTypeStandard, "ocean-seas.png"},
                                                                            {MKMapTypeSatellite, "ocean-seas-satellite.png"}}) {
        map.setMapType(type);
        settle(0.2);
        ASSERT_TRUE(SimScreen::writePNG(base + "/" + name, 2)) << name;
        // Without this the overlap loop would pass on a map that placed no labels.
        auto labels = map.placedLabels();
        EXPECT_FALSE(labels.empty()) << name;
        for (auto& l : labels) {
            for (auto& a : map.annotations()) {
                if (auto v = map.viewForAnnotation(a)) {
                    // The label's frame is shrunk by 0.01 on each side, so edges that merely touch
                    // do not count as an overlap.
                    EXPECT_FALSE(CGRectIntersectsRect(CGRectInset(l.frame, 0.01, 0.01), v->frame())) << l.label->name;
                }
            }
        }
    }
}

TEST_F(OceanTest, UnreadableRepliesShowNoDataAndKeepThePins) {
    auto screen = openOcean("5002");
    ASSERT_TRUE(screen);
    const size_t shown = pins(screen).size();
    ASSERT_GT(shown, 0u);
    // The damage moves one level deeper each time: no object at all, no "hy", "hy" as a list,
    // "seas" as a string, then a list whose items are not records.
    for (const char* text : {"null", R"({"b": {}})", R"({"b": {"hy": []}})", R"({"b": {"hy": {"seas": "x"}}})",
                             R"({"b": {"hy": {"seas": [1, 2]}}})"}) {
        SCOPED_TRACE(text);
        panels.messages.clear();
        // A progress overlay is put up and the messages are emptied for each case, so the checks
        // below prove that this reply took the overlay down and gave exactly one message.
        ProgressOverlay::showHUDAddedTo_animated(screen->view(), false);
        screen->didFinishDownloadData_withFlag(Json::parse(text), 1);
        settle(0.2);
        EXPECT_FALSE(ProgressOverlay::HUDForView(screen->view()));
        EXPECT_EQ(panels.messages, std::vector<std::string>{"暂无数据"});
    }
    // Only the malformed seas list was taken as empty; the fishing grounds are still there.
    EXPECT_FALSE(screen->fishing().empty());
    // An empty list removes the pins and keeps the region.
    const auto centre = screen->mapView()->mapView->region().center;
    screen->didFinishDownloadData_withFlag(Json::parse(R"({"b": {"hy": {"seas": []}}})"), 1);
    settle(0.2);
    EXPECT_TRUE(pins(screen).empty());
    EXPECT_NEAR(screen->mapView()->mapView->region().center.latitude, centre.latitude, 1e-6);
}
