#pragma once
// The tests' client fixture outside a test: a fresh app home, the manual clock, the weather
// service in-process with gServiceUrl at it, and a client key.
#include "ClientTestSupport.h"

class BenchClient : public ClientTest {
public:
    BenchClient() { obtainClientKey(); }
    void TestBody() override {}
    using ClientTest::delegate;
    using ClientTest::events;
    using ClientTest::home;
    using ClientTest::indexEnvelope;
    using ClientTest::waitFor;
};
