// Property-list read and write of a 100-entry dictionary of data values (the reply cache's shape).
#include "PropertyList.h"

#include <benchmark/benchmark.h>

namespace {

Json cacheLikeDictionary() {
    Json d = Json::object();
    for (int i = 0; i < 100; ++i) {
        std::vector<std::uint8_t> bytes(2000);
        // As 31 is odd, the bytes go through all 256 values before repeating, and i shifts the
        // start: entry 1 begins 1, 32, 63.
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>((k * 31 + i) & 0xff);
        // The key is itself JSON text holding i, so the 100 keys are distinct, and its quotes are
        // part of the string the writers must handle.
        d["{\"b\":{\"area\":\"city" + std::to_string(i) + "\"},\"h\":{\"pt\":\"index\"}}"] = Json::binary(std::move(bytes));
    }
    return d;
}

void BM_PlistWriteXML(benchmark::State& state) {
    Json d = cacheLikeDictionary();
    for (auto _ : state) {
        auto xml = PropertyList::toXML(d);
        benchmark::DoNotOptimize(xml);
    }
}
BENCHMARK(BM_PlistWriteXML);

void BM_PlistReadXML(benchmark::State& state) {
    std::string xml = *PropertyList::toXML(cacheLikeDictionary());
    for (auto _ : state) {
        auto v = PropertyList::fromData(xml);
        benchmark::DoNotOptimize(v);
    }
    // Counts XML characters, not payload: data values are base64 there, so 2,000 bytes take at
    // least 2,668 characters.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_PlistReadXML);

void BM_PlistReadBinary(benchmark::State& state) {
    std::string bin = *PropertyList::toBinary(cacheLikeDictionary());
    for (auto _ : state) {
        // The same call as for XML, given only the bytes.
        auto v = PropertyList::fromData(bin);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_PlistReadBinary);

} // namespace
