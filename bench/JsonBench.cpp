/*
 * Times writing a small request-shaped JSON value and parsing a much larger reply-shaped one. Both
 * inputs are built from constants before the timed loops begin, so each run handles the same data
 * and building it is not measured. The reply text comes from JSONWrite itself, so the parse
 * benchmark reads exactly what the project's own writer produces.
 */
#include "Json.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

Json envelope() {
    Json j;
    j["h"] = {{"pt", "index"}, {"p", "0f8e3c2a9b7d4e61a5c3b2d1e0f9a8b7"}, {"dt", "1"}};
    j["b"] = {{"area", "福州"}};
    return j;
}

// A weather reply of about 20 KB: current conditions, a week of forecasts and hourly points
// for a list of cities.
std::string reply() {
    Json cts = Json::array();
    for (int c = 0; c < 10; ++c) {
        Json fc = Json::array();
        for (int d = 0; d < 7; ++d)
            fc.push_back({{"gdt", "05/0" + std::to_string(d + 1)}, {"wd", "多云转小雨"}, {"higt", "28"},
                          {"lowt", "19"}, {"wind", "东南风3-4级"}, {"img1", "d01"}, {"img2", "n07"}});
        Json hours = Json::array();
        // The hour part runs from 10 to 23 and then starts again, so it always has two digits: h =
        // 14 gives "050310" once more.
        for (int h = 0; h < 24; ++h)
            hours.push_back({{"time", "0503" + std::to_string(10 + h % 14)}, {"t", 20 + h % 8}, {"rain", 0.1 * h}});
        cts.push_back({{"area", "福州" + std::to_string(c)},
                       {"cc", {{"gdt", "05/03"}, {"wd", "晴"}, {"higt", "29"}, {"lowt", "20"}, {"humidity", "65%"},
                               {"wind", "东南风2级"}, {"upt", "2013-05-03 16:00"}, {"week", "星期五"}}},
                       {"fc", fc},
                       {"hours", hours}});
    }
    Json r;
    r["h"] = {{"code", 0}, {"msg", "成功"}};
    r["b"] = {{"index", {{"cts", cts}}}};
    return JSONWrite(r);
}

void BM_JSONWriteEnvelope(benchmark::State& state) {
    const Json j = envelope();
    for (auto _ : state) benchmark::DoNotOptimize(JSONWrite(j));
}
BENCHMARK(BM_JSONWriteEnvelope);

void BM_JSONParseReply(benchmark::State& state) {
    const std::string text = reply();
    state.SetLabel(std::to_string(text.size()) + " bytes");
    for (auto _ : state) benchmark::DoNotOptimize(JSONParse(text));
    // Set after the loop, when the iteration count is final.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JSONParseReply);

} // namespace
