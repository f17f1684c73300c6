// One "index" request to the local service through the service client (with 1,000 replies in
// the reply cache), beside a bare libcurl POST of the same body to the same service.
#include "BenchClient.h"

#include "CacheMgr.h"
#include "Globals.h"
#include "NSDictionaryUrlString.h"
#include "NSString.h"
#include "RunLoop.h"
#include "ZYNetworkHelper.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

namespace {

void fillCache(std::size_t entries) {
    auto cache = CacheMgr::sharedCacheMgr();
    cache->setLimits(entries + 16, 64u << 20);
    const std::string reply(2000, 'x');
    for (std::size_t i = 0; i < entries; ++i)
        cache->setCache_tag_cache(reply, "{\"h\":{\"pt\":\"filler\"},\"b\":{\"n\":" + std::to_string(i) + "}}", 600);
    cache->flush();
}

void indexThroughClient(benchmark::State& state) {
    BenchClient client;
    fillCache(1000);
    const Json envelope = client.indexEnvelope("福州");
    auto d = client.delegate("index");
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    for (auto _ : state) {
        // Only the latest reply is kept: a log of every reply would grow the heap for the
        // whole run and charge that growth to the requests.
        client.events->clear();
        helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, envelope, d, 7, false);
        if (!client.waitFor([&] { return !client.events->empty(); }, 10)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    if (client.events->empty() || client.events->back().kind != NetEvent::Finished) state.SkipWithError("no index reply");
}
BENCHMARK(indexThroughClient)->Unit(benchmark::kMillisecond)->MinTime(2);

std::size_t discard(char*, std::size_t size, std::size_t n, void* body) {
    static_cast<std::string*>(body)->append(size * n, ' ');
    return size * n;
}

void indexBareCurl(benchmark::State& state) {
    BenchClient client;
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
BENCHMARK(indexBareCurl)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same POST on one easy handle kept for the whole run, so that its connection is used again:
// the reference for a client that keeps its connections.
void indexBareCurlKeptConnection(benchmark::State& state) {
    BenchClient client;
    const std::string body = "p=" + percentEscape(urlEncodedStringCustom(client.indexEnvelope("福州")));
    CURL* easy = curl_easy_init();
    std::string reply;
    curl_easy_setopt(easy, CURLOPT_URL, gServiceUrl.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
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
BENCHMARK(indexBareCurlKeptConnection)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
