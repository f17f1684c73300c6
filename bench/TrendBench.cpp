// One frame of an open 24-point observation chart row (grid, line, labels and markers) drawn
// at scale 2, after its line has grown to all its points.
#include "RunLoop.h"
#include "TrendCellView.h"
#include "UIScreen.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

Ref<TrendModel> temperatures() {
    auto m = make<TrendModel>();
    m->setTrendName("24小时温度统计");
    m->setTrendCurrent("当前温度");
    m->setTrendUnit("℃");
    m->setTrendIcon("温度.png");
    std::vector<Ref<TrendPointModel>> points;
    for (int j = 0; j < 24; ++j) {
        auto p = make<TrendPointModel>();
        p->setTrendHour(std::to_string((j + 11) % 24));
        p->setTrendValue(std::to_string(18 + 6 * std::sin(j / 4.0)));
        points.push_back(p);
    }
    m->setTrendArray(points);
    return m;
}

void drawOpenTrendCell(benchmark::State& state) {
    UIScreen::configure(568, 2);
    RunLoop::main().useManualClock(1000000);
    auto cell = make<TrendCellView>("0_0");
    cell->setFrame(CGRectMake(0, 0, 320, 255));
    cell->setModel(temperatures());
    cell->setIsExpand(true);
    cell->layoutIfNeeded();
    RunLoop::main().advance(3); // the line has grown to all 24 points
    for (auto _ : state) {
        cell->setNeedsDisplay(); // every frame resets the texts and strokes the paths again
        cell->setNeedsLayout();
        auto frame = UIViewCaptureImage(cell.get(), 2);
        benchmark::DoNotOptimize(frame->pixelAt(0, 0));
    }
    cell.reset();
    RunLoop::main().reset();
    RunLoop::main().useRealClock();
}
BENCHMARK(drawOpenTrendCell)->Unit(benchmark::kMillisecond);

} // namespace
