// Storing and reading one reply (4,000 bytes) in the reply cache holding 1,000 and 10,000 replies.
#include "BenchClient.h"

#include "CacheMgr.h"

#include <benchmark/benchmark.h>

namespace {

std::string keyOf(std::size_t i) { return "{\"h\":{\"pt\":\"index\"},\"b\":{\"area\":\"city " + std::to_string(i) + "\"}}"; }

Ref<CacheMgr> filled(std::size_t entries, const std::string& reply) {
    auto cache = CacheMgr::sharedCacheMgr();
    cache->setLimits(entries, std::size_t(entries + 16) * (reply.size() + 64));
    for (std::size_t i = 0; i < entries; ++i) cache->setCache_tag_cache(reply, keyOf(i), 600);
    cache->flush();
    return cache;
}

void cacheStore(benchmark::State& state) {
    BenchClient client;
    const std::string reply(4000, 'r');
    auto cache = filled(std::size_t(state.range(0)), reply);
    std::size_t i = 0;
    for (auto _ : state) cache->setCache_tag_cache(reply, keyOf(i++ % std::size_t(state.range(0))), 600);
    cache->flush(); // after the timed loop
}
// A fixed count of stores, so the writer's backlog (the bytes not yet on disk) stays small.
BENCHMARK(cacheStore)->Arg(1000)->Arg(10000)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// A store and the wait until it is on disk (the writer thread's file, rename and journal).
void cacheStoreOnDisk(benchmark::State& state) {
    BenchClient client;
    const std::string reply(4000, 'r');
    auto cache = filled(std::size_t(state.range(0)), reply);
    std::size_t i = 0;
    for (auto _ : state) {
        cache->setCache_tag_cache(reply, keyOf(i++ % std::size_t(state.range(0))), 600);
        cache->flush();
    }
}
BENCHMARK(cacheStoreOnDisk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void cacheRead(benchmark::State& state) {
    BenchClient client;
    const std::string reply(4000, 'r');
    auto cache = filled(std::size_t(state.range(0)), reply);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string key = keyOf((i++ * 7919) % std::size_t(state.range(0)));
        benchmark::DoNotOptimize(cache->check(key));
        auto bytes = cache->getCache(key);
        if (!bytes) {
            state.SkipWithError("a stored reply is missing");
            break;
        }
        benchmark::DoNotOptimize(bytes->size());
    }
}
BENCHMARK(cacheRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
