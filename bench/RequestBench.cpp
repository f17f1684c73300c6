// One "index" request to the local service through the service client (with 1,000 replies in
// the reply cache), beside a bare libcurl POST of the same body to the same service.
// The like-for-like reference is indexBareCurlKeptConnection: the client's loader keeps its
// connections open for the next request, so the reference keeps its easy handle (and with it
// its connection) too. The client does what the reference does not: it checks and stores the
// reply in the reply cache and hands it to its delegate as a JSON value, so that is the work
// the comparison charges it with; indexBareCurlKeptConnectionParsed adds the JSON parse to the
// reference, to show that share. indexFloorLoadingThread is the floor of the client's own design
// (a loading thread and a main thread, the value handed between them): the client's figure is
// read against it (see there). All are timed on the benchmark's thread (the CPU column)
// and in real time (the Time column): the client's loader thread and the cache's writer
// thread add real time but not the benchmark thread's. The client reads its replies on its
// loader thread, so the main thread's time leaves out work the process still does: the
// process_time runs give the CPU column as the whole process's time, every thread counted
// (the in-process service's too, in the client's runs and the references' alike).
// The runs timed on the benchmark's thread count their iterations by real time: counted by
// that thread's CPU time, a client that spends an eighth of each request there ran eight times
// the iterations, about 20 s a repetition instead of 2.
// bench/request-ratio.py gives the client against the floor as one ratio with its spread: the
// three interleaved at random in each process, several processes, pinned to given cores.
#include "BenchClient.h"

#include "CacheMgr.h"
#include "Globals.h"
#include "NSDictionaryUrlString.h"
#include "NSString.h"
#include "RunLoop.h"
#include "ZYNetworkHelper.h"

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <curl/curl.h>
#include <mutex>
#include <optional>
#include <thread>

namespace {

void fillCache(std::size_t entries) {
    auto cache = CacheMgr::sharedCacheMgr();
    cache->setLimits(entries + 16, 64u << 20);
    const std::string reply(2000, 'x');
    for (std::size_t i = 0; i < entries; ++i)
        cache->setCache_tag_cache(reply, "{\"h\":{\"pt\":\"filler\"},\"b\":{\"n\":" + std::to_string(i) + "}}", 600);
    cache->flush();
}

// A screen's delegate: it reads the reply where it stands (the code and the first city's
// name) and keeps no copy of it, so the benchmark charges the client with no copy of its own.
class ReadingDelegate : public NSObject, public ZYNetworkHelperDelegate {
public:
    void didFinishDownloadData_withFlag(const Json& data, int) override {
        ++answers;
        const Json* h = jsonMember(data, "h");
        const Json* b = jsonMember(data, "b");
        const Json* index = b ? jsonMember(*b, "index") : nullptr;
        const Json* cts = index ? jsonMember(*index, "cts") : nullptr;
        usable = h && jsonString(*h, "is") == "1" && cts && cts->is_array() && !cts->empty();
    }
    void didFailed(int) override {
        ++answers;
        usable = false;
    }
    int answers = 0;
    bool usable = false;
};

// The client with 1,000 replies in its reply cache, made once for the process: filling the
// cache takes far longer than the timed requests, and every repetition then starts from the
// same cache (the timed "index" reply is stored over itself). The references run on the same
// fixture (the same service), so that interleaving them does not end it.
BenchClient& filledClient() {
    return BenchClient::kept([](BenchClient&) { fillCache(1000); });
}

void indexThroughClient(benchmark::State& state) {
    BenchClient& client = filledClient();
    const Json envelope = client.indexEnvelope("福州");
    auto d = make<ReadingDelegate>();
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    for (auto _ : state) {
        const int before = d->answers;
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, envelope, d, 7, false);
        if (!client.waitFor([&] { return d->answers != before; }, 10) || !d->usable) {
            state.SkipWithError("no index reply");
            break;
        }
    }
}
BENCHMARK(indexThroughClient)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(indexThroughClient)->Unit(benchmark::kMillisecond)->MinTime(2)->MeasureProcessCPUTime();

std::size_t discard(char*, std::size_t size, std::size_t n, void* body) {
    static_cast<std::string*>(body)->append(size * n, ' ');
    return size * n;
}

std::size_t keep(char* data, std::size_t size, std::size_t n, void* body) {
    static_cast<std::string*>(body)->append(data, size * n);
    return size * n;
}

void indexBareCurl(benchmark::State& state) {
    BenchClient& client = filledClient();
    const std::string body = "p=" + percentEscape(urlEncodedStringCustom(client.indexEnvelope("福州")));
    for (auto _ : state) {
        std::string reply;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, gServiceUrl.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(body.size()));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
        CURLcode rc = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (rc != CURLE_OK || reply.empty()) {
            state.SkipWithError("no reply");
            break;
        }
    }
}
BENCHMARK(indexBareCurl)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// One easy handle kept for the whole run, posting the index envelope of 福州 to the service.
CURL* keptIndexPost(const std::string& body, curl_write_callback write, std::string* reply) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, gServiceUrl.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, reply);
    return easy;
}

// The same POST on one easy handle kept for the whole run, so that its connection is used again:
// the reference for a client that keeps its connections.
void indexBareCurlKeptConnection(benchmark::State& state) {
    BenchClient& client = filledClient();
    const std::string body = "p=" + percentEscape(urlEncodedStringCustom(client.indexEnvelope("福州")));
    std::string reply;
    CURL* easy = keptIndexPost(body, discard, &reply);
    for (auto _ : state) {
        reply.clear();
        CURLcode rc = curl_easy_perform(easy);
        if (rc != CURLE_OK || reply.empty()) {
            state.SkipWithError("no reply");
            break;
        }
    }
    curl_easy_cleanup(easy);
}
BENCHMARK(indexBareCurlKeptConnection)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(indexBareCurlKeptConnection)->Unit(benchmark::kMillisecond)->MinTime(2)->MeasureProcessCPUTime();

// The kept-connection POST whose reply is also parsed once into a JSON value, as the client
// hands it to its delegate: the reference with the one piece of work a client that delivers
// JSON cannot leave out, shown beside the bare one so that the parse's share is visible.
void indexBareCurlKeptConnectionParsed(benchmark::State& state) {
    BenchClient& client = filledClient();
    const std::string body = "p=" + percentEscape(urlEncodedStringCustom(client.indexEnvelope("福州")));
    std::string reply;
    CURL* easy = keptIndexPost(body, keep, &reply);
    for (auto _ : state) {
        reply.clear();
        CURLcode rc = curl_easy_perform(easy);
        const std::optional<Json> parsed = rc == CURLE_OK ? JSONParse(reply) : std::nullopt;
        if (!parsed || !parsed->is_object()) {
            state.SkipWithError("no JSON reply");
            break;
        }
        benchmark::DoNotOptimize(parsed->size());
    }
    curl_easy_cleanup(easy);
}
BENCHMARK(indexBareCurlKeptConnectionParsed)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(indexBareCurlKeptConnectionParsed)->Unit(benchmark::kMillisecond)->MinTime(2)->MeasureProcessCPUTime();

// The floor of this design, like for like with the client: the same envelope to the same
// in-process service, POSTed by a loading thread on an easy handle that keeps its connection (as
// the client's loader keeps its connections), the reply parsed there with JSONParse (as the
// client's loader parses it) and the value handed to the main thread, which waits on a
// condition variable (as the main run loop does) and gives it to the same reading delegate. The
// value goes back with the next request and is freed on the loading thread once the reply after
// it is handed over, so freeing it costs neither thread's waiting. So the floor pays the parse
// and both hops between the threads, which the design cannot leave out, and nothing else: what the client does beyond it (its queue, time-out timer, callbacks, the reply
// cache's checks and store) is the client's own cost.
void indexFloorLoadingThread(benchmark::State& state) {
    BenchClient& client = filledClient();
    const std::string body = "p=" + percentEscape(urlEncodedStringCustom(client.indexEnvelope("福州")));
    std::mutex mutex;
    std::condition_variable toLoader, toMain;
    bool requested = false, stopping = false;
    std::optional<Json> delivered;
    std::optional<Json> spent; // the value before, handed back with the next request
    bool failed = false;
    std::thread loader([&] {
        std::string reply;
        CURL* easy = keptIndexPost(body, keep, &reply);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            toLoader.wait(lock, [&] { return requested || stopping; });
            if (stopping) break;
            requested = false;
            std::optional<Json> before = std::move(spent);
            spent.reset();
            lock.unlock();
            reply.clear();
            const CURLcode rc = curl_easy_perform(easy);
            std::optional<Json> value = rc == CURLE_OK ? JSONParse(reply) : std::nullopt;
            lock.lock();
            failed = !value;
            delivered = std::move(value);
            toMain.notify_one();
            // The value before is freed here, while the main thread takes the new one.
            lock.unlock();
            before.reset();
            lock.lock();
        }
        curl_easy_cleanup(easy);
    });
    auto d = make<ReadingDelegate>();
    std::optional<Json> value;
    for (auto _ : state) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            spent = std::move(value);
            requested = true;
            toLoader.notify_one();
            toMain.wait(lock, [&] { return delivered || failed; });
            value = std::move(delivered);
            delivered.reset();
        }
        if (value) d->didFinishDownloadData_withFlag(*value, 7);
        if (!value || !d->usable) {
            state.SkipWithError("no index reply");
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    toLoader.notify_one();
    loader.join();
}
BENCHMARK(indexFloorLoadingThread)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(indexFloorLoadingThread)->Unit(benchmark::kMillisecond)->MinTime(2)->MeasureProcessCPUTime();

} // namespace
