// One 640 x 1136 frame of the western Pacific (25°N 130°E, 40° of longitude across) with a
// typhoon's overlays and its 46 markers, and with 1,000 markers more spread over the view,
// still, while panning and while zooming; beside it plain cairo filling and stroking the same
// basemap rings for the same regions, without the tile cache.
#include "MKMapView.h"
#include "MKTileCache.h"
#include "SimScreen.h"
#include "UIApplication.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <set>

namespace {

class TyphoonStyle : public NSObject, public MKMapViewDelegate {
public:
    Ref<MKAnnotationView> mapView_viewForAnnotation(MKMapView* map, const Ref<MKAnnotation>& a) override {
        auto v = map->dequeueReusableAnnotationViewWithIdentifier("m");
        if (!v) v = make<MKAnnotationView>(a, "m");
        v->setImage(marker);
        v->setCanShowCallout(true);
        return v;
    }
    Ref<MKOverlayView> mapView_viewForOverlay(MKMapView*, const Ref<MKOverlay>& o) override {
        if (auto c = std::dynamic_pointer_cast<MKCircle>(o)) {
            auto v = make<MKCircleView>(c);
            v->setFillColor(UIColor::greenColor()->colorWithAlphaComponent(0.2));
            v->setStrokeColor(UIColor::greenColor()->colorWithAlphaComponent(0.2));
            v->setLineWidth(3);
            return v;
        }
        auto v = make<MKPolylineView>(std::static_pointer_cast<MKPolyline>(o));
        v->setStrokeColor(UIColor::redColor());
        v->setLineWidth(2);
        if (dashed.count(o.get())) v->setLineDashPattern({10});
        return v;
    }
    Ref<UIImage> marker;
    std::set<const MKOverlay*> dashed;
};

struct Scene {
    Ref<UIWindow> window;
    Ref<MKMapView> map;
    Ref<TyphoonStyle> style;
};

Scene buildScene(int extraMarkers) {
    Scene s;
    s.window = make<UIWindow>(CGRectMake(0, 0, 320, 568));
    s.map = make<MKMapView>(CGRectMake(0, 0, 320, 568));
    s.style = make<TyphoonStyle>();
    UIGraphicsBeginImageContextWithOptions({12, 12}, false, 2);
    UIGraphicsGetCurrentContext()->setRGBFillColor(0.1, 0.8, 0.2, 1);
    UIGraphicsGetCurrentContext()->fillEllipseInRect(CGRectMake(0, 0, 12, 12));
    s.style->marker = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    s.map->setDelegate(s.style);
    s.map->setRegion_animated({{25, 130}, {10, 40}}, false);
    // Warning lines, three forecast lines, two wind circles and a track of 36 points.
    std::vector<std::vector<CLLocationCoordinate2D>> dashedLines = {
        {{34, 132}, {22, 132}, {15, 125}, {15, 110}}, {{34, 127}, {22, 127}, {15, 110}},
        {{21, 124}, {22, 122.5}, {23.5, 121}, {25, 119.5}, {27, 118}}, {{21, 124}, {22.5, 122.8}, {24.5, 121.6}},
        {{21, 124}, {21.5, 122.6}, {22.4, 121}}};
    for (auto& l : dashedLines) {
        auto line = MKPolyline::polylineWithCoordinates_count(l.data(), l.size());
        s.style->dashed.insert(line.get());
        s.map->addOverlay(line);
        for (auto& c : l) {
            auto a = make<MKPointAnnotation>();
            a->setCoordinate(c);
            a->setTitle("预报");
            s.map->addAnnotation(a);
        }
    }
    s.map->addOverlay(MKCircle::circleWithCenterCoordinate_radius({21, 124}, 120000));
    s.map->addOverlay(MKCircle::circleWithCenterCoordinate_radius({21, 124}, 320000));
    std::vector<CLLocationCoordinate2D> track;
    for (int i = 0; i < 36; ++i) {
        double t = i / 35.0;
        track.push_back({14 + 7 * t + 0.6 * std::sin(t * M_PI), 142 - 18 * t});
        auto a = make<MKPointAnnotation>();
        a->setCoordinate(track.back());
        a->setTitle("时间");
        s.map->addAnnotation(a);
    }
    s.map->addOverlay(MKPolyline::polylineWithCoordinates_count(track.data(), track.size()));
    // Stations spread over the view (a fixed sequence, the same in every run).
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int i = 0; i < extraMarkers; ++i) {
        auto a = make<MKPointAnnotation>();
        a->setCoordinate({2 + 48 * next(), 111 + 38 * next()});
        a->setTitle("站点");
        s.map->addAnnotation(a);
    }
    s.window->addSubview(s.map);
    s.window->makeKeyAndVisible();
    return s;
}

// The view's movement in frame `i`: 0 still, 1 a pan of 3 points a frame (the centre set
// frame after frame, which the map draws as moving, like a drag), 2 a pinch zooming in and
// out by 1.5 % a frame over 40 frames each way.
void moveMap(MKMapView& map, int mode, long i) {
    if (mode == 1) {
        map.setCenterCoordinate_animated({25, 130 + std::fmod(i * 3.0, 480) * 40 / 320}, false);
    } else if (mode == 2) {
        map.zoomAtPoint({160, 284}, (i / 40) % 2 ? 1 / 1.015 : 1.015);
    }
}

// The timed loop of both benchmarks: the scene on a 568-point screen at scale 2 with the
// second argument's markers more, each frame the view moved as the first argument says, then
// `draw` run; the scene hidden at the end.
template <class Draw>
void runMovingFrames(benchmark::State& state, Draw draw) {
    UIScreen::configure(568, 2);
    auto scene = buildScene(int(state.range(1)));
    const int mode = int(state.range(0));
    long i = 0;
    for (auto _ : state) {
        moveMap(*scene.map, mode, i++);
        draw(scene);
    }
    scene.window->setHidden(true);
}

void drawTyphoonMap(benchmark::State& state) {
    runMovingFrames(state, [](Scene&) {
        auto img = SimScreen::render(2);
        benchmark::DoNotOptimize(img->pixelAt(0, 0));
    });
    state.counters["tiles"] = double(MKTileCache::shared().tilesDrawn());
}
BENCHMARK(drawTyphoonMap)->ArgsProduct({{0, 1, 2}, {0, 1000}})->Unit(benchmark::kMillisecond);

// The reference: the basemap's rings drawn straight with cairo for every frame.
void plainCairoRings(benchmark::State& state) {
    runMovingFrames(state, [](Scene& scene) {
        CGContext ctx(CGSizeMake(320, 568), 2, true);
        MKBasemap::shared().draw(&ctx, {320, 568}, MKMapPointForCoordinate(scene.map->centerCoordinate()),
                                 scene.map->zoomScale(), MKMapTypeStandard);
        benchmark::DoNotOptimize(ctx.surface());
    });
}
BENCHMARK(plainCairoRings)->ArgsProduct({{0, 1, 2}, {0}})->Unit(benchmark::kMillisecond);

} // namespace
