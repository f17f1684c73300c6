// The typhoon screen's own map (typhoonView) on a 640 x 1136 frame of the western Pacific
// (25°N 130°E, 40° of longitude across): warning lines, three forecast lists with their markers,
// a track of 32 points with its markers, the two wind circles and the turning icon; still and
// while panning.
#include "SimScreen.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "typhoonView.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

Ref<typhoonYearModel> record() {
    auto t = make<typhoonYearModel>();
    t->setName("海葵");
    typhoonPointList track;
    for (int i = 0; i < 32; ++i) {
        const double s = i / 31.0;
        auto p = make<typhoonDetailModel>();
        p->setWd(std::to_string(14 + 8 * s + 0.6 * std::sin(s * M_PI)));
        p->setJd(std::to_string(142 - 19 * s));
        p->setFl(std::to_string(8 + i / 3));
        p->setFl_10("120");
        p->setFl_7("320");
        p->setTime("0915" + std::string(i % 24 < 10 ? "0" : "") + std::to_string(i % 24));
        track.push_back(p);
    }
    t->setFul_points(track);
    const char* tips[] = {"12", "24", "48", "72", "96", "0"};
    for (int list = 0; list < 3; ++list) {
        typhoonPointList points;
        for (int i = 0; i < 6; ++i) {
            auto p = make<typhoonDetailModel>();
            p->setWd(std::to_string(22 + i * (1.0 + 0.3 * list)));
            p->setJd(std::to_string(123 - i * (1.4 - 0.2 * list)));
            p->setTip(tips[i]);
            points.push_back(p);
        }
        (list == 0 ? t->dotted_points() : list == 1 ? t->dotted_1_points() : t->dotted_2_points()) = points;
    }
    return t;
}

void drawTyphoonView(benchmark::State& state) {
    UIScreen::configure(568, 2);
    auto window = make<UIWindow>(CGRectMake(0, 0, 320, 568));
    auto map = typhoonView::initWithFrame(CGRectMake(0, 0, 320, 568));
    window->addSubview(map);
    window->makeKeyAndVisible();
    map->setMapModel(record());
    map->showMapRoute();
    map->mapView->setRegion_animated({{25, 130}, {10, 40}}, false);
    const bool pan = state.range(0) != 0;
    double dx = 0;
    for (auto _ : state) {
        if (pan) {
            dx += 3;
            map->mapView->setCenterCoordinate_animated({25, 130 + std::fmod(dx, 60) / 8}, false);
        }
        auto img = SimScreen::render(2);
        benchmark::DoNotOptimize(img->pixelAt(0, 0));
    }
    map->stopTyphoonTimer();
    window->setHidden(true);
}
BENCHMARK(drawTyphoonView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
