// The packaged basemap: damaged files refused whole, province borders and place names on the
// map, and the tiled drawing matching a direct one.
#include "MKMapView.h"
#include "MKTileCache.h"
#include "ScreenTest.h"
#include "SimScreen.h"
#include "UIImage.h"

#include <cairo.h>
#include <set>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

bool rectInside(CGRect outer, CGRect r) {
    return r.origin.x >= outer.origin.x - 1e-6 && r.origin.y >= outer.origin.y - 1e-6 &&
           r.origin.x + r.size.width <= outer.origin.x + outer.size.width + 1e-6 &&
           r.origin.y + r.size.height <= outer.origin.y + outer.size.height + 1e-6;
}

// Writes basemap files for the loader: one land layer and one label by default.
struct BasemapFile {
    struct Layer {
        uint8_t kind, detail;
        std::vector<std::vector<float>> rings;
    };
    std::vector<Layer> layers{{0, 0, {{0.1f, 0.1f, 0.2f, 0.1f, 0.2f, 0.2f}}}, {3, 0, {{0.8f, 0.4f, 0.81f, 0.41f}}}};
    struct Name {
        uint8_t rank;
        float x, y;
        std::string name;
    };
    std::vector<Name> names{{2, 0.83f, 0.43f, "福州"}};

    template <class T> static void put(std::string& out, T v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
    std::string bytes() const {
        std::string out = "QYBM";
        put<uint32_t>(out, 2);
        put<uint32_t>(out, uint32_t(layers.size()));
        for (auto& l : layers) {
            put(out, l.kind), put(out, l.detail);
            put<uint32_t>(out, uint32_t(l.rings.size()));
            for (auto& r : l.rings) {
                for (int i = 0; i < 4; ++i) put<float>(out, 0);
                put<uint32_t>(out, uint32_t(r.size() / 2));
                for (float v : r) put(out, v);
            }
        }
        put<uint32_t>(out, uint32_t(names.size()));
        for (auto& n : names) {
            put(out, n.rank), put(out, n.x), put(out, n.y);
            put<uint8_t>(out, uint8_t(n.name.size()));
            out += n.name;
        }
        return out;
    }
};

class BasemapFileTest : public ::testing::Test {
protected:
    bool loads(const std::string& bytes, MKBasemap& into) {
        std::string path = ::testing::TempDir() + "/basemap-" + std::to_string(getpid()) + ".bin";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        bool ok = into.load(path);
        std::remove(path.c_str());
        return ok;
    }
};

TEST_F(BasemapFileTest, AWholeFileLoadsAndADamagedOneIsRefusedWhole) {
    BasemapFile good;
    MKBasemap map;
    ASSERT_TRUE(loads(good.bytes(), map));
    ASSERT_EQ(map.rings(MKBasemap::Land, 0).size(), 1u);
    EXPECT_FLOAT_EQ(map.rings(MKBasemap::Land, 0)[0].maxX, 0.2f); // the box comes from the points
    EXPECT_EQ(map.rings(MKBasemap::Province, 0).size(), 1u);
    ASSERT_EQ(map.labels().size(), 1u);
    EXPECT_EQ(map.labels()[0].name, "福州");

    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
    } cases[] = {
        {"a ring of no points", [&] { auto f = good; f.layers[0].rings.push_back({}); return f.bytes(); }},
        {"a ring of one point", [&] { auto f = good; f.layers[0].rings.push_back({0.5f, 0.5f}); return f.bytes(); }},
        {"a NaN coordinate", [&] { auto f = good; f.layers[0].rings[0][3] = nan; return f.bytes(); }},
        {"an infinite coordinate", [&] { auto f = good; f.layers[1].rings[0][0] = INFINITY; return f.bytes(); }},
        {"a coordinate off the map", [&] { auto f = good; f.layers[0].rings[0][2] = 1.5f; return f.bytes(); }},
        {"a label off the map", [&] { auto f = good; f.names[0].y = -3; return f.bytes(); }},
        {"a label that is not text", [&] { auto f = good; f.names[0].name = "\xff\xfe"; return f.bytes(); }},
        {"an unknown kind", [&] { auto f = good; f.layers[0].kind = 9; return f.bytes(); }},
        {"a lying layer count", [&] { auto b = good.bytes(); uint32_t n = 0x7fffffff; std::memcpy(&b[8], &n, 4); return b; }},
        {"a lying ring count", [&] { auto b = good.bytes(); uint32_t n = 1000; std::memcpy(&b[14], &n, 4); return b; }},
        {"a lying point count", [&] { auto b = good.bytes(); uint32_t n = 0x40000000; std::memcpy(&b[18 + 16], &n, 4); return b; }},
        {"a lying label count", [&] { auto b = good.bytes(); uint32_t n = 5; std::memcpy(&b[b.size() - 20], &n, 4); return b; }},
        {"bytes after the end", [&] { return good.bytes() + "x"; }},
        {"an old version", [&] { auto b = good.bytes(); b[4] = 1; return b; }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        MKBasemap fresh;
        EXPECT_FALSE(loads(c.bytes(), fresh));
        EXPECT_TRUE(fresh.empty());
        EXPECT_TRUE(fresh.labels().empty());
        // A map that has a basemap keeps it when a damaged file is offered.
        EXPECT_FALSE(loads(c.bytes(), map));
        EXPECT_EQ(map.rings(MKBasemap::Land, 0).size(), 1u);
    }
    // Cut anywhere, the file is refused.
    std::string whole = good.bytes();
    for (size_t n = 0; n < whole.size(); ++n) {
        MKBasemap fresh;
        EXPECT_FALSE(loads(whole.substr(0, n), fresh)) << "cut at " << n;
    }
    // Without any basemap the map still draws: the sea alone.
    MKBasemap none;
    CGContext ctx(CGSizeMake(40, 40), 1);
    none.draw(&ctx, {40, 40}, {0.5, 0.5}, 1000, MKMapTypeStandard);
}

class MapLabelsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        map = make<MKMapView>(CGRectMake(0, 0, 320, 480));
        window->addSubview(map);
        MKTileCache::shared().clear();
    }
    void TearDown() override {
        map.reset();
        ScreenTest::TearDown();
    }
    static bool overlap(CGRect a, CGRect b) { return CGRectIntersectsRect(CGRectInset(a, 0.01, 0.01), b); }
    Ref<MKMapView> map;
};

TEST_F(MapLabelsTest, TheBasemapHasProvinceBordersAndPlaceNames) {
    auto& base = MKBasemap::shared();
    EXPECT_GT(base.rings(MKBasemap::Province, 0).size(), 30u);
    EXPECT_GT(base.rings(MKBasemap::City, 0).size(), 5u);
    int capitals = 0;
    for (auto& l : base.labels()) capitals += l.rank == MKBasemap::Capital;
    EXPECT_GE(capitals, 30);
}

TEST_F(MapLabelsTest, NamesByZoomNeverOverlapEachOtherOrTheMarkers) {
    // Markers over 福州 and 海口, where names would go first.
    for (CLLocationCoordinate2D c : {CLLocationCoordinate2D{26.08, 119.30}, {20.01, 110.29}, {25.2, 119.0}}) {
        auto a = make<MKPointAnnotation>();
        a->setCoordinate(c);
        a->setTitle("m");
        map->addAnnotation(a);
    }
    struct Case {
        CLLocationCoordinate2D centre;
        double span;
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {{26, 118}, 45, {"南京", "武汉", "台湾", "湖南"}, {"厦门", "福州"}}, // capitals, provinces; 福州 under its marker
        {{26, 118.3}, 6, {"厦门", "龙岩", "南平"}, {"福建", "闽侯"}},     // 福建 to its prefecture cities
        {{26.1, 119.3}, 1.5, {"闽侯", "长乐"}, {}},                        // counties round 福州
        {{19.2, 109.8}, 3, {"三亚", "儋州", "琼海"}, {"海南"}},          // 海南's island
        {{19.2, 109.8}, 1, {}, {}},
        {{20, 115}, 20, {"南海", "广州"}, {"三亚", "海口"}},               // a sea; 海口 under its marker
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.span);
        map->setRegion_animated({c.centre, {c.span, c.span}}, false);
        map->layoutIfNeeded();
        auto placed = map->placedLabels();
        EXPECT_FALSE(placed.empty());
        std::set<std::string> names;
        for (size_t i = 0; i < placed.size(); ++i) {
            names.insert(placed[i].label->name);
            EXPECT_TRUE(rectInside(map->bounds(), placed[i].frame)) << placed[i].label->name;
            for (size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE(overlap(placed[i].frame, placed[j].frame)) << placed[i].label->name << " / " << placed[j].label->name;
            for (auto& a : map->annotations()) {
                if (auto v = map->viewForAnnotation(a)) {
                    EXPECT_FALSE(overlap(placed[i].frame, v->frame())) << placed[i].label->name;
                }
            }
        }
        std::string all;
        for (auto& n : names) all += n + " ";
        for (auto& n : c.shown) EXPECT_TRUE(names.count(n)) << n << " not among " << all;
        for (auto& n : c.hidden) EXPECT_FALSE(names.count(n)) << n;
    }
}

TEST_F(MapLabelsTest, AProvinceBorderIsDrawnWhereItRuns) {
    // A vertex of the border between 福建 and 江西 (about 27.5°N 117.5°E).
    MKMapPoint near = MKMapPointForCoordinate({27.5, 117.5}), best{};
    double bestD = 1;
    for (auto& r : MKBasemap::shared().rings(MKBasemap::Province, 0))
        for (size_t i = 0; i < r.xy.size(); i += 2) {
            double d = std::hypot(r.xy[i] - near.x, r.xy[i + 1] - near.y);
            if (d < bestD) bestD = d, best = {r.xy[i], r.xy[i + 1]};
        }
    ASSERT_LT(bestD, 0.002);
    auto at = MKCoordinateForMapPoint(best);
    auto border = [&](double span) {
        map->setRegion_animated({at, {span, span}}, false);
        auto img = UIViewCaptureImage(map.get(), 2);
        // The darkest pixel round the vertex: the border's purple-grey on the pale land.
        int darkest = 255 * 3;
        for (int y = 476; y <= 484; ++y)
            for (int x = 316; x <= 324; ++x) {
                auto p = img->pixelAt(x, y);
                darkest = std::min(darkest, p.r + p.g + p.b);
            }
        return darkest;
    };
    EXPECT_LT(border(4), 3 * 215);
    EXPECT_GT(border(150), 3 * 225) << "the whole of Asia shows no province borders";
}

TEST_F(MapLabelsTest, TilesDrawWhatTheBasemapDrawsAndPanningDrawsOnlyWhatComesIn) {
    for (auto [centre, span] : std::vector<std::pair<CLLocationCoordinate2D, double>>{{{26, 119}, 7}, {{30, 125}, 40}}) {
        SCOPED_TRACE(span);
        map->setRegion_animated({centre, {span, span}}, false);
        map->setMapType(MKMapTypeStandard);
        const MKMapPoint c = MKMapPointForCoordinate(map->centerCoordinate());
        const double scale = map->zoomScale();
        UIGraphicsBeginImageContextWithOptions({320, 480}, true, 2);
        MKBasemap::shared().draw(UIGraphicsGetCurrentContext(), {320, 480}, c, scale, MKMapTypeStandard);
        auto reference = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        // The basemap alone, without the labels the map draws over it.
        UIGraphicsBeginImageContextWithOptions({320, 480}, true, 2);
        MKTileCache::shared().draw(UIGraphicsGetCurrentContext(), {320, 480}, c, scale, MKMapTypeStandard, -1);
        auto drawn = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        int far = 0, total = 0;
        for (int y = 0; y < 960; y += 3)
            for (int x = 0; x < 640; x += 3) {
                auto a = reference->pixelAt(x, y), b = drawn->pixelAt(x, y);
                far += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60;
                ++total;
            }
        EXPECT_LT(far, total / 100) << "the tiles sit where the basemap draws";
    }
    // A pan of a few points draws no tile again.
    map->layoutIfNeeded();
    UIViewCaptureImage(map.get(), 2);
    auto before = MKTileCache::shared().tilesDrawn();
    drag({160, 240}, {150, 236}, 2, true, 4); // slow: no glide
    UIViewCaptureImage(map.get(), 2);
    EXPECT_LE(MKTileCache::shared().tilesDrawn() - before, 2u);
}

// A zoom under way draws the tiles it has, scaled, instead of drawing each zoom it passes
// anew; once the scale holds for a frame the zoom's own tiles are drawn.
TEST_F(MapLabelsTest, AZoomUnderWayScalesTheKeptTiles) {
    map->setRegion_animated({{26, 119}, {7, 7}}, false);
    map->layoutIfNeeded();
    UIViewCaptureImage(map.get(), 2);
    const auto kept = MKTileCache::shared().tilesDrawn();
    ASSERT_GT(kept, 0u);
    auto app = UIApplication::sharedApplication();
    const double scale = map->zoomScale();
    for (int i = 0; i < 30; ++i) { // 1.03^30: past three zooms of the tiles
        ASSERT_TRUE(app->sendPinch({160, 240}, 1.03));
        advance(1.0 / 60);
        auto frame = UIViewCaptureImage(map.get(), 2);
        // Scaled tiles of the land there, not the sea laid under tiles still to come.
        const auto p = frame->pixelAt(320, 480);
        EXPECT_FALSE(std::abs(p.r - 0xB5) < 6 && std::abs(p.g - 0xD0) < 6 && std::abs(p.b - 0xE6) < 6) << "frame " << i;
    }
    EXPECT_GT(map->zoomScale(), scale * 2);
    // Drawing each zoom it passes anew would draw dozens; tiles are drawn within a time
    // budget a frame, so on a busy machine a few the first frame left may come during it.
    EXPECT_LE(MKTileCache::shared().tilesDrawn() - kept, 4u);
    advance(1.0 / 60);
    UIViewCaptureImage(map.get(), 2); // the scale held: its tiles come
    advance(1);
    UIViewCaptureImage(map.get(), 2);
    EXPECT_GT(MKTileCache::shared().tilesDrawn(), kept);
    // At rest only the tiles of the zoom shown stay: at most 4 × 6 cover a 640 × 960 frame.
    EXPECT_LE(MKTileCache::shared().tilesKept(), 24u);
    EXPECT_GT(MKTileCache::shared().tilesKept(), 0u);
}

// A map walked along a track (a step at a time, resting between) keeps at rest only the tiles
// it shows: those the steps left behind go.
TEST_F(MapLabelsTest, AMapAtRestKeepsOnlyTheTilesItShows) {
    map->setRegion_animated({{26, 119}, {7, 7}}, false);
    SimScreen::render(2);
    ASSERT_GT(MKTileCache::shared().tilesKept(), 0u);
    for (int i = 1; i <= 6; ++i) {
        map->setCenterCoordinate_animated({26 + 0.5 * i, 119 + 1.5 * i}, true);
        advance(1);
        SimScreen::render(2);
    }
    const auto kept = MKTileCache::shared().tilesKept();
    const auto frame = SimScreen::render(2);
    // The same view drawn with nothing kept needs as many, and draws the same.
    MKTileCache::shared().clear();
    map->setNeedsDisplay();
    const auto again = SimScreen::render(2);
    EXPECT_EQ(kept, MKTileCache::shared().tilesKept());
    cairo_surface_t *a = frame->surface(), *b = again->surface();
    ASSERT_EQ(cairo_image_surface_get_stride(a), cairo_image_surface_get_stride(b));
    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b),
                          size_t(cairo_image_surface_get_stride(a)) * cairo_image_surface_get_height(a)), 0);
}

TEST_F(MapLabelsTest, TheLastMapToLeaveTheScreenTakesTheKeptTilesWithIt) {
    map->setRegion_animated({{26, 119}, {7, 7}}, false);
    SimScreen::render(2);
    ASSERT_GT(MKTileCache::shared().tilesKept(), 0u);
    // Another map on the screen keeps them while this one leaves.
    auto other = make<MKMapView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(other);
    map->removeFromSuperview();
    EXPECT_GT(MKTileCache::shared().tilesKept(), 0u);
    other->removeFromSuperview();
    EXPECT_EQ(MKTileCache::shared().tilesKept(), 0u);
    // Back on the screen, the map draws its tiles again.
    window->addSubview(map);
    SimScreen::render(2);
    EXPECT_GT(MKTileCache::shared().tilesKept(), 0u);
}

} // namespace
