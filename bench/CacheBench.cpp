// The reply cache holding 1,000 and 10,000 replies (4,000 bytes each; the first check also at
// 100,000), each figure beside a reference run interleaved with it in the same loop:
// - a store on the main thread, beside inserting the same reply into a hash map;
// - the first check after a start (a new cache object, the home not yet read), beside reading
//   the journal file whole with plain POSIX calls: the check has to learn what the journal
//   says, so reading it whole is the least any cache could do (like for like).
// Both report their medians and the ratio as counters; the benchmark's time is the cache's.
#include "CacheMgr.h"
#include "ClientTestSupport.h"
#include "NSPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

using BenchClock = std::chrono::steady_clock;

std::string keyOf(std::size_t i) { return "{\"h\":{\"pt\":\"index\"},\"b\":{\"area\":\"city " + std::to_string(i) + "\"}}"; }

double microseconds(BenchClock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Writes a whole file with plain POSIX calls, readable by the owner only; false when it fails.
bool writeWhole(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

// A home of its own on the manual clock, with a cache of `entries` replies on disk. The folder
// is written directly, as the cache's writer leaves it after storing each key once (a file
// per reply and one journal line each, oldest first, expiring in 600 s), without the writer's
// syncs: storing 100,000 replies through the cache takes far longer than the benchmark.
struct FilledCache {
    explicit FilledCache(std::size_t entries) : reply(4000, 'r') {
        const std::string folder = NSDocumentsDirectory() + "/" + CacheMgr::kFolder;
        ::mkdir(NSDocumentsDirectory().c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
        CacheJournalLine line;
        line.expiry = "1800000600.250000"; // the manual clock's start + 600, as "%f"
        line.size = reply.size();
        line.checksum = CacheJournalLine::checksumOf(reply);
        std::string journal;
        for (std::size_t i = 0; i < entries; ++i) {
            line.key = keyOf(i);
            line.file = i + 1;
            line.appendTo(journal);
            if (!writeWhole(folder + "/" + std::to_string(line.file) + ".reply", reply)) std::abort();
        }
        if (!writeWhole(folder + "/" + CacheMgr::kJournal, journal)) std::abort();
        cache = make<CacheMgr>();
        cache->setLimits(entries, (entries + 16) * (reply.size() + 64));
        if (cache->count() != entries) std::abort(); // the index built from what was written
    }
    TestHome home;
    ManualClock clock{1800000000.25};
    std::string reply;
    Ref<CacheMgr> cache;
};

void report(benchmark::State& state, const char* ours, const std::vector<double>& oursUs, const char* reference,
            const std::vector<double>& referenceUs) {
    const double a = medianOf(oursUs), b = medianOf(referenceUs);
    state.counters[ours] = a;
    state.counters[reference] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0;
}

// A store (the reply copied in, as the client's const overload does) beside the same insert
// into a hash map of key to reply.
void cacheStoreBesideHashMap(benchmark::State& state) {
    const std::size_t entries = static_cast<std::size_t>(state.range(0));
    FilledCache f(entries);
    std::unordered_map<std::string, std::string> map;
    for (std::size_t i = 0; i < entries; ++i) map.emplace(keyOf(i), f.reply);
    std::vector<double> storeUs, mapUs;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string key = keyOf((i++ * 7919) % entries);
        const auto t0 = BenchClock::now();
        map.insert_or_assign(key, std::string(f.reply));
        const auto t1 = BenchClock::now();
        f.cache->setCache_tag_cache(f.reply, key, 600);
        const auto t2 = BenchClock::now();
        mapUs.push_back(microseconds(t1 - t0));
        storeUs.push_back(microseconds(t2 - t1));
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    f.cache->flush(); // after the timed loop
    report(state, "store_us", storeUs, "hashmap_us", mapUs);
}
// A fixed count of stores, so the writer's backlog (the bytes not yet on disk) stays small.
BENCHMARK(cacheStoreBesideHashMap)->Arg(1000)->Arg(10000)->Iterations(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The journal file read whole: open, its size, one read into a string of that size.
std::size_t readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    struct stat st;
    ::fstat(fd, &st);
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(text.data());
    return done;
}

// The first check of a new cache object (as after a start) beside reading the journal whole.
// Also reported: making the object (its writer thread starts) and the time until its index is
// built (count() waits for it), neither part of the check.
void cacheFirstCheckBesideReadingTheJournal(benchmark::State& state) {
    const std::size_t entries = static_cast<std::size_t>(state.range(0));
    FilledCache f(entries);
    const std::string journal = NSDocumentsDirectory() + "/" + CacheMgr::kFolder + "/" + CacheMgr::kJournal;
    const std::string key = keyOf(entries / 2);
    std::vector<double> checkUs, readUs, makeUs, indexUs;
    for (auto _ : state) {
        const auto t0 = BenchClock::now();
        const std::size_t bytes = readWhole(journal);
        const auto t1 = BenchClock::now();
        auto fresh = make<CacheMgr>();
        fresh->setLimits(entries, (entries + 16) * (f.reply.size() + 64)); // the home not read yet
        const auto t2 = BenchClock::now();
        const bool stale = fresh->check(key);
        const auto t3 = BenchClock::now();
        benchmark::DoNotOptimize(fresh->count());
        const auto t4 = BenchClock::now();
        if (stale || bytes == 0) {
            state.SkipWithError(stale ? "the stored reply was not found fresh" : "no journal");
            break;
        }
        readUs.push_back(microseconds(t1 - t0));
        makeUs.push_back(microseconds(t2 - t1));
        checkUs.push_back(microseconds(t3 - t2));
        indexUs.push_back(microseconds(t4 - t2));
        state.SetIterationTime(std::chrono::duration<double>(t3 - t2).count());
        fresh.reset(); // its writer finishes and stops
    }
    report(state, "first_check_us", checkUs, "read_journal_us", readUs);
    state.counters["make_us"] = medianOf(makeUs);
    state.counters["index_built_us"] = medianOf(indexUs);
}
BENCHMARK(cacheFirstCheckBesideReadingTheJournal)->Arg(1000)->Arg(10000)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
// 100,000 replies (400 MB on disk): fewer rounds.
BENCHMARK(cacheFirstCheckBesideReadingTheJournal)->Arg(100000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A store and the wait until it is on disk (the writer thread's file, rename and journal).
void cacheStoreOnDisk(benchmark::State& state) {
    FilledCache f(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        f.cache->setCache_tag_cache(f.reply, keyOf(i++ % std::size_t(state.range(0))), 600);
        f.cache->flush();
    }
}
BENCHMARK(cacheStoreOnDisk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void cacheRead(benchmark::State& state) {
    FilledCache f(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string key = keyOf((i++ * 7919) % std::size_t(state.range(0)));
        benchmark::DoNotOptimize(f.cache->check(key));
        auto bytes = f.cache->getCache(key);
        if (!bytes) {
            state.SkipWithError("a stored reply is missing");
            break;
        }
        benchmark::DoNotOptimize(bytes->size());
    }
}
BENCHMARK(cacheRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
