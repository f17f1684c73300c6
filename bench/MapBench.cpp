// One 640 x 1136 frame of the western Pacific (25°N 130°E, 40° of longitude across) with a
// typhoon's overlays and markers, still and while panning.
#include "MKMapView.h"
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

Scene buildScene() {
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
    s.window->addSubview(s.map);
    s.window->makeKeyAndVisible();
    return s;
}

void drawTyphoonMap(benchmark::State& state) {
    UIScreen::configure(568, 2);
    auto scene = buildScene();
    bool pan = state.range(0) != 0;
    double dx = 0;
    for (auto _ : state) {
        if (pan) {
            dx += 3;
            scene.map->setCenterCoordinate_animated({25, 130 + std::fmod(dx, 60) / 8}, false);
        }
        auto img = SimScreen::render(2);
        benchmark::DoNotOptimize(img->pixelAt(0, 0));
    }
    scene.window->setHidden(true);
}
BENCHMARK(drawTyphoonMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
