#pragma once
// The tests' client fixture outside a test: a fresh app home, the manual clock, the weather
// service in-process with gServiceUrl at it, and a client key.
//
// One fixture lives at a time. A benchmark whose fixture is costly to make (a filled reply
// cache) keeps one for the rest of the process with BenchClient::kept, so that its repetitions
// share it; any other fixture made ends the kept one first, and the kept one ends at exit.
#include "ClientTestSupport.h"

#include <cstdlib>
#include <functional>

class BenchClient;

namespace bench_client_detail {
inline BenchClient*& keptSlot() {
    static BenchClient* kept = nullptr;
    return kept;
}
void endKept();
// A base made before the fixture's home and service, so the kept fixture is gone by then.
struct EndsKeptClient {
    EndsKeptClient() { endKept(); }
};
} // namespace bench_client_detail

class BenchClient : private bench_client_detail::EndsKeptClient, public ClientTest {
public:
    BenchClient() { obtainClientKey(); }
    void TestBody() override {}
    using ClientTest::delegate;
    using ClientTest::events;
    using ClientTest::home;
    using ClientTest::indexEnvelope;
    using ClientTest::waitFor;

    // The kept fixture, made and given to `fill` when none is kept.
    static BenchClient& kept(const std::function<void(BenchClient&)>& fill) {
        BenchClient*& slot = bench_client_detail::keptSlot();
        if (!slot) {
            auto* client = new BenchClient;
            fill(*client);
            slot = client;
            // Registered after the shared objects the fixture uses were made, so it runs
            // before any of them goes at exit.
            static const bool registered = [] { return std::atexit(bench_client_detail::endKept) == 0; }();
            (void)registered;
        }
        return *slot;
    }
};

inline void bench_client_detail::endKept() {
    BenchClient* kept = keptSlot();
    keptSlot() = nullptr;
    delete kept;
}
