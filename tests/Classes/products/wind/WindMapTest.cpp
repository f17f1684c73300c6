// The wind stations map, against the in-process service; fixtures come as the service's next
// reply.
#include "ProductsFixture.h"

#include <cstdlib>

#include "MKMapView.h"
#include "PluginModel.h"
#include "PluginViewController.h"
#include "ProgressOverlay.h"
#include "mapViewVC.h"
#include "ScreenTaps.h"
#include "SimScreen.h"
#include "UILabel.h"
#include "qixiangVC.h"

namespace {

// Each test opens the screen through openMap and reads its pins through marks, so both see a map
// that has finished loading. The constructor picks 福州 in 福建 before a screen exists.
class WindMapTest : public ProductsTest {
protected:
    WindMapTest() { setCurrentCity("福州", "福建"); }
    // A fixture reply has to be queued before this call, because the map has already taken its
    // reply by the time the screen is returned.
    Ref<mapViewVC> openMap() {
        showHome();
        // Opened from the statistics screen, which has hidden the bottom menu.
        mainVC->removeMeneVC();
        auto screen = make<mapViewVC>();
        nav->pushViewController_animated(screen, false);
        settle(0.5);
        waitForIdle();
        settle(0.5);
        return screen;
    }
    // Keeps the order of the map's annotations and drops those that are not PlaceMarks, so index i
    // here is station i of the reply.
    static std::vector<Ref<PlaceMark>> marks(const Ref<mapViewVC>& s) {
        std::vector<Ref<PlaceMark>> out;
        for (auto& a : s->mapView()->annotations())
            if (auto m = std::dynamic_pointer_cast<PlaceMark>(a)) out.push_back(m);
        return out;
    }
};

} // namespace

TEST_F(WindMapTest, ShowsAtMostSixtyStationsRedAboveSixAndFitsThemAll) {
    Json stations = Json::array();
    // Fifteen more than the map shows. Latitude runs in tens and longitude steps once per ten:
    // station 59 lies at 25.8, 119.0, while station 74 would lie at 119.6 and pull the centre's
    // longitude to 118.55, outside the tolerance checked below.
    for (int i = 0; i < 75; ++i) {
        Json s{{"area_name", "站" + std::to_string(i)}, {"windpower", "12.3"}, {"winddirection", "东北"},
               {"time", "2026-07-15 10:00"}, {"latitude", 24.0 + (i % 10) * 0.2}, {"longitude", std::to_string(117.5 + (i / 10) * 0.3)}};
        // Mixes strings and numbers, since both have to be read, and puts a 6 beside the 7s: 6 is
        // still blue, 7 is the first red.
        s["windscale"] = i == 0 ? Json("7") : i == 1 ? Json(6) : i == 2 ? Json(7) : Json("3");
        stations.push_back(s);
    }
    service->replyNextWith(Json{{"stations", stations}}, 1, "fk");
    auto screen = openMap();
    EXPECT_EQ(screen->title(), "全省风况");
    EXPECT_FALSE(ProgressOverlay::HUDForView(screen->view()));
    auto m = marks(screen);
    // An assertion that stops the test, because the marks are indexed below.
    ASSERT_EQ(m.size(), 60u);
    EXPECT_EQ(m[0]->subtitle(), "风速12.3米/秒 东北风7级");
    auto& map = *screen->mapView();
    const std::pair<int, const char*> colours[] = {{0, "pin-location-red.png"}, {1, "pin-location-blue.png"}, {2, "pin-location-red.png"},
                                                   {3, "pin-location-blue.png"}};
    for (auto& [i, image] : colours) {
        auto v = screen->mapView_viewForAnnotation(&map, m[size_t(i)]);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->image(), UIImage::imageNamed(image)) << i;
        EXPECT_TRUE(v->canShowCallout());
        // The tag carries the station's index.
        EXPECT_EQ(v->rightCalloutAccessoryView()->tag(), i);
    }
    // The region fits the 60 shown stations: latitudes 24.0–25.8, longitudes 117.5–119.0.
    const auto r = map.region();
    // The middle of the extremes: (24.0 + 25.8) / 2 = 24.9 and (117.5 + 119.0) / 2 = 118.25.
    EXPECT_NEAR(r.center.latitude, 24.9, 0.05);
    EXPECT_NEAR(r.center.longitude, 118.25, 0.05);
    // The stations span only 1.8 degrees of latitude, so the minimum span of 5 applies. The map
    // may show more than that, hence no upper bound.
    EXPECT_GE(r.span.latitudeDelta, 5 - 1e-6);

    // The detail button opens the station's five rows.
    auto v = screen->mapView_viewForAnnotation(&map, m[2]);
    auto button = std::dynamic_pointer_cast<UIButton>(v->rightCalloutAccessoryView());
    ASSERT_TRUE(button);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    settle(0.5);
    auto details = std::dynamic_pointer_cast<mapDetailVC>(top());
    ASSERT_TRUE(details);
    const std::pair<std::string, std::string> rows[] = {{"站点名称：", "站2"},      {"日期/时间：", "2026-07-15 10:00"},
                                                        {"风速：", "12.3(米/秒)"}, {"风向：", "东北风"},
                                                        {"风力：", "7级"}};
    for (long i = 0; i < 5; ++i) EXPECT_EQ(details->rowTexts(i), rows[i]) << i;
    tapBack();
    settle(0.5);
    EXPECT_EQ(top(), screen);

    // The switch leads to hybrid from satellite too, and from hybrid to standard; satellite is set
    // directly to cover that case.
    screen->didChangeMap();
    EXPECT_EQ(map.mapType(), MKMapTypeHybrid);
    map.setMapType(MKMapTypeSatellite);
    screen->didChangeMap();
    EXPECT_EQ(map.mapType(), MKMapTypeHybrid);
    screen->didChangeMap();
    EXPECT_EQ(map.mapType(), MKMapTypeStandard);
}

TEST_F(WindMapTest, FittingAndUnreadableReplies) {
    // Without points there is no region at all, so callers must test the result before using it.
    EXPECT_FALSE(mapViewVC::regionFitting({}));
    const auto one = *mapViewVC::regionFitting({{26, 119}});
    EXPECT_DOUBLE_EQ(one.center.latitude, 26);
    // A single point has no extent and gets the minimum of 5 degrees.
    EXPECT_DOUBLE_EQ(one.span.latitudeDelta, 5);
    const auto wide = *mapViewVC::regionFitting({{20, 110}, {30, 115}});
    EXPECT_DOUBLE_EQ(wide.center.longitude, 112.5);
    // Extents grow by a fifth as a margin: 10 degrees become 12, and 5 become 6, just above the
    // minimum.
    EXPECT_DOUBLE_EQ(wide.span.latitudeDelta, 12);
    EXPECT_DOUBLE_EQ(wide.span.longitudeDelta, 6);

    auto screen = openMap();
    ASSERT_GT(marks(screen).size(), 0u) << "the service has 福建's stations";
    const size_t shown = marks(screen).size();
    // No object at all, no "fk" entry, and stations as an object instead of an array: each is
    // reported once and leaves the old pins standing.
    for (const char* text : {"null", R"({"b": {}})", R"({"b": {"fk": {"stations": {}}}})"}) {
        SCOPED_TRACE(text);
        panels.messages.clear();
        screen->didFinishDownloadData_withFlag(Json::parse(text), 1);
        EXPECT_EQ(panels.messages, std::vector<std::string>{"暂无数据"});
        EXPECT_EQ(marks(screen).size(), shown);
    }
    const auto centre = screen->mapView()->region().center;
    // An empty array is a readable answer, unlike the three above, so the old pins go.
    screen->didFinishDownloadData_withFlag(Json::parse(R"({"b": {"fk": {"stations": []}}})"), 1);
    EXPECT_TRUE(marks(screen).empty());
    EXPECT_NEAR(screen->mapView()->region().center.latitude, centre.latitude, 1e-6) << "no station: the region stays";
}

// The wind stations of the service's 福建 on the three map types, drawn to PNGs (QINGYU_SHOT_DIR
// names a folder to keep them in). The sea off the coast looks different on each.
TEST_F(WindMapTest, ScreenshotsOfTheThreeMapTypes) {
    auto screen = openMap();
    ASSERT_GT(marks(screen).size(), 0u);
    const char* dir = std::getenv("QINGYU_SHOT_DIR");
    // An empty variable counts as unset. The string copies the characters at once, so the pointer
    // from c_str() need not outlive this statement.
    const std::string base = dir && *dir ? dir : home.path().c_str();
    auto& map = *screen->mapView();
    // A point at sea in the strait off 福州 (25.5°N 120.5°E), in screen points.
    const CGPoint sea = map.convertCoordinate_toPointToView({25.5, 120.5}, nullptr);
    std::vector<RGBA8> seaPixels;
    for (auto [type, name] : std::vector<std::pair<MKMapType, std::string>>{
             {MKMapTypeStandard, "wind-stations.png"}, {MKMapTypeSatellite, "map-satellite.png"}, {MKMapTypeHybrid, "map-hybrid.png"}}) {
        map.setMapType(type);
        settle(0.2);
        ASSERT_TRUE(SimScreen::writePNG(base + "/" + name, 2)) << name;
        auto image = SimScreen::render(2);
        // The picture has two pixels a point, so the point's coordinates are doubled.
        seaPixels.push_back(image->pixelAt(int(sea.x * 2), int(sea.y * 2)));
    }
    auto same = [](RGBA8 a, RGBA8 b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    // Indices follow the loop's order: 0 is standard, 1 is satellite.
    EXPECT_FALSE(same(seaPixels[0], seaPixels[1]));
}
