// The 24-hour AQI chart at scale 2: a new list of 24 points handed to the chart until the
// chart is drawn (labels, the line picture of 23 shadowed segments, markers, and the view
// captured). The budget is one frame, 16 ms.
#include "PMView.h"
#include "RunLoop.h"
#include "UIScreen.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

Json day(int shift) {
    Json list = Json::array();
    for (int i = 0; i < 24; ++i) {
        const int aqi = static_cast<int>(120 + 110 * std::sin((i + shift) / 3.0));
        list.push_back(Json{{"time_hour", std::to_string((i + 1) % 24)}, {"aqi", std::to_string(aqi)}});
    }
    return list;
}

void drawAirChart(benchmark::State& state) {
    UIScreen::configure(568, 2);
    RunLoop::main().useManualClock(1000000);
    auto host = make<UIView>(CGRectMake(0, 0, 320, 630));
    auto chart = make<PMView>(CGRectMake(0, 330, 320, 250));
    host->addSubview(chart);
    chart->layoutIfNeeded();
    const Json lists[] = {day(0), day(5)};
    int k = 0;
    for (auto _ : state) {
        chart->setArray(lists[k++ & 1]);
        auto frame = UIViewCaptureImage(chart.get(), 2);
        benchmark::DoNotOptimize(frame->pixelAt(0, 0));
    }
    chart.reset();
    host.reset();
    RunLoop::main().reset();
    RunLoop::main().useRealClock();
}
BENCHMARK(drawAirChart)->Unit(benchmark::kMillisecond);

} // namespace
