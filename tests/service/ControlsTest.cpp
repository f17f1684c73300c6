// The test controls: slow, silent, broken and expired replies, counts, ports and stopping.
#include "ServiceHarness.h"

#include <gtest/gtest.h>

#include <future>
#include "TestDataDir.h"

namespace {

// Runs a live service and checks over HTTP that its test controls change the intended replies and
// then wear off. Faults are armed by a direct call or through the /control endpoint, are used up
// by matching requests, and then give way to normal answers, so the order of arming and sending
// decides what a test sees. Getting a key sends an init request of its own, so bodies are built
// with indexBody before a fault that any request could take is armed.
std::string indexBody(const std::string& key) {
    return "p=" + JSONWrite(Json{{"h", {{"pt", "index"}, {"p", key}, {"dt", "1"}}}, {"b", {{"area", "福州"}}}});
}

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

TEST(ServiceControls, BrokenRepliesApplyToTheNextRequestsOnly) {
    ServiceHarness h;
    const std::string body = indexBody(h.key());

    h.service->failNextReplies();
    auto res = h.postBody(body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_NE(res->body.find("<html>"), std::string::npos);

    h.service->garbleNextReplies(2);
    for (int i = 0; i < 2; ++i) {
        res = h.postBody(body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        // The status is 200 here, so a client can notice this fault only when the body fails to
        // parse.
        EXPECT_FALSE(JSONParse(res->body)) << res->body;
    }

    h.service->closeNextReplies();
    res = h.postBody(body);
    EXPECT_FALSE(res) << "the connection closes without a reply";

    h.service->expireNextReplies();
    EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}})), "-101");
    // The fault answers -101 without dropping the key, so the same key gets 1 again once the
    // single armed reply is used.
    EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}})), "1") << "the key itself stays valid";
}

TEST(ServiceControls, ARuleForOneNameLeavesOtherRequestsAlone) {
    ServiceHarness h;
    h.key();
    h.service->expireNextReplies(1, "yjxx");
    // Sent before the yjxx request because a rule that ignored the name would be used up here and
    // show as -101.
    EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}})), "1");
    EXPECT_EQ(code(h.post("yjxx", Json{{"area", "福建-福州"}})), "-101");
    EXPECT_EQ(code(h.post("yjxx", Json{{"area", "福建-福州"}})), "1");

    h.service->garbleNextReplies(5);
    h.service->clearControls();
    EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}})), "1");
}

TEST(ServiceControls, DelayHoldsTheReplyBack) {
    ServiceHarness h;
    const std::string body = indexBody(h.key());
    // Long enough that an undelayed reply, however busy the machine, takes far less.
    h.service->delayNextReplies(4.0);
    auto t = std::chrono::steady_clock::now();
    auto res = h.postBody(body);
    ASSERT_TRUE(res);
    // The clock starts before the request is sent, so the 4 s delay lies inside the measured time;
    // 0.05 s is left for timer imprecision.
    EXPECT_GE(since(t), 3.95);
    EXPECT_EQ(code(JSONParse(res->body).value_or(Json())), "1");

    t = std::chrono::steady_clock::now();
    ASSERT_TRUE(h.postBody(body));
    EXPECT_LT(since(t), 3.0) << "only the next reply was delayed";
}

TEST(ServiceControls, CountsRequestsByName) {
    ServiceHarness h;
    h.key();
    h.post("index", Json{{"area", "福州"}});
    h.post("index", Json{{"area", "厦门"}});
    h.post("yuyin", Json::object());
    h.postBody("garbage");
    EXPECT_EQ(h.service->requestCount("init"), 1);
    EXPECT_EQ(h.service->requestCount("index"), 2);
    EXPECT_EQ(h.service->requestCount("yuyin"), 1);
    EXPECT_EQ(h.service->requestCount(""), 1);
    EXPECT_EQ(h.service->requestCount("yjxx"), 0);
    // One init from h.key(), two index, one yuyin and one unnamed request make 5: a body that
    // yields no name still counts, under the empty string.
    EXPECT_EQ(h.service->totalRequests(), 5);
    h.service->resetCounts();
    EXPECT_EQ(h.service->totalRequests(), 0);
}

TEST(ServiceControls, StopDoesNotWaitForADelayedReply) {
    ServiceHarness h;
    const std::string body = indexBody(h.key());
    h.service->delayNextReplies(60);
    // The task uses h and body by reference. pending is declared after both, so its destructor,
    // which waits for the async task, runs before they are destroyed.
    auto pending = std::async(std::launch::async, [&] { return h.postBody(body, 90); });
    // Waits up to 500 times 10 ms, about 5 s, for the request to be counted. Counting comes before
    // the delay, so stop() then meets a request that is already held back.
    for (int i = 0; i < 500 && h.service->requestCount("index") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(h.service->requestCount("index"), 1);
    const auto t = std::chrono::steady_clock::now();
    h.service->stop();
    EXPECT_LT(since(t), 10.0);
    EXPECT_FALSE(h.service->isRunning());
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(pending.get()) << "the held-back request gets no reply";
}

TEST(ServiceControls, FreePortAndABusyPort) {
    ServiceHarness h;
    EXPECT_GT(h.service->port(), 0);
    EXPECT_EQ(h.service->serviceUrl(), "http://127.0.0.1:" + std::to_string(h.service->port()) + "/fuv_dz_client/service");
    WeatherServiceOptions o;
    o.port = h.service->port();
    // A data folder of its own leaves the port as the one thing the two services contend for.
    o.dataDir = h.dataDir() + "/second";
    o.listsDir = std::string(QINGYU_TEST_DATA) + "/lists";
    WeatherService second(o);
    EXPECT_FALSE(second.start()) << "the port is taken";
}

TEST(ServiceControls, ControlEndpointDrivesTheRunningService) {
    WeatherServiceOptions o;
    // Port 0 lets the system pick a free port; service.port() gives the real one after start().
    o.port = 0;
    o.dataDir = (std::filesystem::temp_directory_path() / ("qingyu-service-control-" + std::to_string(std::random_device()()))).string();
    o.listsDir = std::string(QINGYU_TEST_DATA) + "/lists";
    o.controlEndpoint = true;
    WeatherService service(o);
    ASSERT_TRUE(service.start());
    httplib::Client cli("127.0.0.1", service.port());
    auto res = cli.Get("/control?action=fail&count=1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    auto r = cli.Post("/fuv_dz_client/service", "p={}", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    res = cli.Get("/control?action=counts");
    ASSERT_TRUE(res);
    // The post above counts although it was answered with 500, and under the empty name because
    // p={} names no request.
    EXPECT_EQ(JSONParse(res->body).value_or(Json())["counts"][""], 1);
    EXPECT_EQ(cli.Get("/control?action=explode")->status, 400);
    // The file does not exist, which separates the two outcomes: 500 while the fault is armed,
    // then the ordinary 404 once it is used up.
    EXPECT_EQ(cli.Get("/control?action=failfile&path=img/none.jpg")->status, 200);
    EXPECT_EQ(cli.Get("/files/img/none.jpg")->status, 500);
    EXPECT_EQ(cli.Get("/files/img/none.jpg")->status, 404);
    // The area is 福州 as percent-encoded UTF-8, so the next check also shows that the query is
    // decoded before it is stored.
    EXPECT_EQ(cli.Get("/control?action=warning&area=%E7%A6%8F%E5%B7%9E")->status, 200);
    EXPECT_EQ(service.replies().standingWarning(), "福州");
    service.stop();
    std::filesystem::remove_all(o.dataDir);

    // Without the option there is no control endpoint.
    ServiceHarness plain;
    httplib::Client c2("127.0.0.1", plain.service->port());
    EXPECT_EQ(c2.Get("/control?action=fail")->status, 404);
}
