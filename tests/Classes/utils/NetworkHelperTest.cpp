// The service client end to end: the in-process service on a loopback port, the manual clock
// for cache ages and time-outs, real connections for the replies.
#include "CacheMgr.h"
#include "ClientTestSupport.h"
#include "Globals.h"
#include "NSDictionaryUrlString.h"
#include "NSLog.h"
#include "NSString.h"
#include "NSTimer.h"
#include "Reachability.h"
#include "ZYNetworkHelper.h"
#include "setting.h"

#include <httplib.h>

#include <thread>
#include <zlib.h>

namespace {

// The tests share one helper object, so an action array, reply bound or armed message set through
// one call is still in force for the sends that follow it.
Ref<ZYNetworkHelper> client() { return ZYNetworkHelper::shareZYNetworkHelper(); }

// This overload leaves the cache in play: a fresh stored reply appends its event before the call
// returns, so a test can tell a cached answer from a sent request by reading the event count
// straight after it.
void send(const Json& envelope, const Ref<ZYNetworkHelperDelegate>& d, int flag) {
    client()->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, envelope, d, flag);
}

std::string codeOf(const Json& reply) {
    const Json* h = jsonMember(reply, "h");
    return h ? jsonString(*h, "is") : "<none>";
}

using NetworkHelperTest = ClientTest;

// The ages run on the manual clock. With the first reply at time 0, a send at 599 is answered from
// the cache; the forced request at 599 restarts the lifetime, so the entry turns stale at 1199,
// not at 600.
TEST_F(NetworkHelperTest, FreshReplyAnswersInsideTheSendUntilItsLifetimeEnds) {
    // The key has to be there before the envelope is used, since an envelope with a key the
    // service does not accept is answered with "-101" instead of "1".
    ASSERT_FALSE(obtainClientKey().empty());
    const Json env = indexEnvelope("福州");
    auto d = delegate();

    send(env, d, 200);
    EXPECT_TRUE(client()->isRunning());
    ASSERT_TRUE(waitFor([&] { return events->size() == 1; }));
    EXPECT_EQ((*events)[0].kind, NetEvent::Finished);
    EXPECT_EQ((*events)[0].flag, 200);
    EXPECT_EQ(codeOf((*events)[0].data), "1");
    EXPECT_FALSE(client()->isRunning());
    EXPECT_EQ(service->requestCount("index"), 1);

    clock.advance(599);
    send(env, d, 200);
    ASSERT_EQ(events->size(), 2u) << "a fresh reply answers before the send returns";
    EXPECT_EQ((*events)[1].data, (*events)[0].data);
    EXPECT_EQ(service->requestCount("index"), 1);

    // The use-cache NO send goes out; the send after it uses the cache again.
    client()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, env, d, 200, false);
    // The count is read before the loop runs again. A cached answer would already have made it 3,
    // so an unchanged 2 shows that the stored reply was passed over.
    EXPECT_EQ(events->size(), 2u);
    ASSERT_TRUE(waitFor([&] { return events->size() == 3; }));
    EXPECT_EQ(service->requestCount("index"), 2);
    send(env, d, 200);
    EXPECT_EQ(events->size(), 4u);
    EXPECT_EQ(service->requestCount("index"), 2);

    // 600 s after the last reply the entry is stale and the request goes to the service.
    clock.advance(600);
    // The age is now exactly 600, so the limit itself counts as stale: the entry is fresh only
    // below 600.
    send(env, d, 200);
    EXPECT_EQ(events->size(), 4u);
    ASSERT_TRUE(waitFor([&] { return events->size() == 5; }));
    EXPECT_EQ(service->requestCount("index"), 3);
}

TEST_F(NetworkHelperTest, OfflineAnswersWithAStaleReplyOrFailsAndShowsTheMessageOncePerArming) {
    ASSERT_FALSE(obtainClientKey().empty());
    auto d = delegate();
    send(indexEnvelope("福州"), d, 200);
    ASSERT_TRUE(waitFor([&] { return events->size() == 1; }));
    // The value is copied because later events are added to the same vector, which may move its
    // elements and leave a reference dangling.
    const Json cached = (*events)[0].data;
    clock.advance(3600);

    Reachability::setOverrideStatus(NotReachable);
    // At an age of 3600 the entry is well past its 600 second lifetime, so online this send would
    // have gone to the service. Offline the age is ignored and the answer comes inside the send.
    send(indexEnvelope("福州"), d, 200);
    EXPECT_TRUE(panels.messages.empty()) << "not armed";
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[1].kind, NetEvent::Finished);
    EXPECT_EQ((*events)[1].data, cached) << "an old reply answers when offline";

    // Arming is a one-shot flag: the first failing send shows the message and clears it, so the
    // second failure reaches its delegate without another message. The earlier send showed none
    // because the flag was not set.
    client()->setShowError(true);
    send(indexEnvelope("厦门"), d, 201);
    send(indexEnvelope("泉州"), d, 202);
    ASSERT_EQ(events->size(), 4u);
    EXPECT_EQ((*events)[2].kind, NetEvent::Failed);
    EXPECT_EQ((*events)[2].flag, 201);
    EXPECT_EQ((*events)[3].flag, 202);
    EXPECT_EQ(panels.messages, std::vector<std::string>{"网络未连接"}) << "once per arming";
    EXPECT_FALSE(client()->showError());
    EXPECT_FALSE(client()->isRunning());

    client()->setShowError(true);
    send(indexEnvelope("厦门"), d, 201);
    EXPECT_EQ(panels.messages.size(), 2u);
    // The single request is the one from before the connection was switched off; none of the four
    // offline sends reached the service.
    EXPECT_EQ(service->requestCount("index"), 1) << "nothing is sent while offline";
}

// One closed connection fails the head of the queue, and the requests waiting behind it fail with
// it in the order they were sent. Delegates differ in whether they take the cached reply along
// with the failure.
TEST_F(NetworkHelperTest, AFailureReachesEveryQueuedRequestInOrderAndLetsANewRequestStart) {
    ASSERT_FALSE(obtainClientKey().empty());
    // The third request has an old reply in the cache, handed over with its failure.
    auto third = delegate("third");
    send(indexEnvelope("泉州"), third, 3);
    ASSERT_TRUE(waitFor([&] { return events->size() == 1; }));
    const Json thirdCached = (*events)[0].data;
    events->clear();
    // 700 seconds put the third delegate's reply past its 600 second lifetime. If it were still
    // fresh, the later send would be answered at once and never join the queue that is to fail.
    clock.advance(700);

    auto first = delegate("first");
    auto second = delegate("second", /*answersWithCache=*/false);
    auto later = delegate("later");
    // This sends from inside a failure callback while the other two failures are still to be
    // delivered. The new request must neither be swept up in that failure nor be lost when the
    // queue is emptied.
    first->onEvent = [&](const NetEvent&) { send(indexEnvelope("漳州"), later, 9); };

    // Just one reply is cut off, so the request sent from the callback meets a working service
    // again.
    service->closeNextReplies(1);
    send(indexEnvelope("福州"), first, 1);
    send(indexEnvelope("厦门"), second, 2);
    send(indexEnvelope("泉州"), third, 3);
    // The count includes the request in flight, not only those waiting behind it.
    EXPECT_EQ(client()->queuedCount(), 3u);

    // The wait accepts more than three events, since the reply to the request sent from the
    // callback may be in by the time the condition is looked at.
    ASSERT_TRUE(waitFor([&] { return events->size() >= 3; }));
    EXPECT_EQ((*events)[0].who, "first");
    EXPECT_EQ((*events)[0].kind, NetEvent::FailedWithCache);
    EXPECT_TRUE((*events)[0].data.is_null()) << "no reply was ever cached for it";
    EXPECT_EQ((*events)[1].who, "second");
    EXPECT_EQ((*events)[1].kind, NetEvent::Failed) << "a delegate without the cache callback";
    EXPECT_EQ((*events)[2].who, "third");
    EXPECT_EQ((*events)[2].kind, NetEvent::FailedWithCache);
    EXPECT_EQ((*events)[2].data, thirdCached) << "the cached reply whatever its age";

    // The request sent from the first failure callback ran on its own.
    ASSERT_TRUE(waitFor([&] { return events->size() == 4; }));
    EXPECT_EQ((*events)[3].who, "later");
    EXPECT_EQ((*events)[3].kind, NetEvent::Finished);
    EXPECT_EQ(codeOf((*events)[3].data), "1");
}

// Indexes 0 to 10 fill the queue with 11 requests, and index 11, the twelfth, fails inside its own
// send. The loop is not run in between, so no request can finish and free a place.
TEST_F(NetworkHelperTest, TheTwelfthRequestIsRefusedAtOnce) {
    auto d = delegate();
    // Each envelope has its own area, so the twelve requests differ from one another.
    for (int i = 0; i < 12; ++i) send(Json{{"h", {{"pt", "index"}, {"dt", "1"}}}, {"b", {{"area", std::to_string(i)}}}}, d, i);
    EXPECT_EQ(client()->queuedCount(), 11u);
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ((*events)[0].kind, NetEvent::Failed);
    EXPECT_EQ((*events)[0].flag, 11);
    client()->cancelRequest();
    EXPECT_EQ(client()->queuedCount(), 0u);
    EXPECT_FALSE(client()->isRunning());
}

// Two clocks are at work: the service delays its reply in real time, while the time-out is
// measured on the manual clock. Advancing the latter takes hardly any real time, so the time-out
// comes before the delayed reply.
TEST_F(NetworkHelperTest, TimeOutOnTheLoopClockFailsTheHeadAndLateBytesChangeNothing) {
    ASSERT_FALSE(obtainClientKey().empty());
    const Json env = indexEnvelope("福州");
    auto d = delegate();
    service->delayNextReplies(1.0);
    send(env, d, 200);

    // The two steps bracket the limit: nothing has happened at 29.9 seconds, and the failure has
    // been delivered by 30.1.
    clock.advance(29.9);
    EXPECT_TRUE(events->empty());
    clock.advance(0.2);
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ((*events)[0].kind, NetEvent::FailedWithCache);
    EXPECT_FALSE(client()->isRunning());
    EXPECT_EQ(client()->queuedCount(), 0u);

    // The delayed reply arrives on the cancelled connection and is dropped.
    waitFor([] { return false; }, 1.5);
    EXPECT_EQ(events->size(), 1u);
    // The late bytes must not reach the cache either, or a request reported as failed would later
    // be answered from them.
    EXPECT_TRUE(client()->getCache_withParams(gServiceUrl, env).is_null());

    // A cancelled request stays silent too.
    service->delayNextReplies(0.5);
    send(env, d, 201);
    client()->cancelRequest();
    waitFor([] { return false; }, 1.0);
    EXPECT_EQ(events->size(), 1u);

    // A cancelled request must leave the helper usable: this send gets its own reply under flag
    // 202, not one left over from flag 200 or 201.
    send(env, d, 202);
    ASSERT_TRUE(waitFor([&] { return events->size() == 2; }));
    EXPECT_EQ((*events)[1].flag, 202);
    EXPECT_EQ(codeOf((*events)[1].data), "1");
}

// Cancelling by delegate has two cases: when the head of the queue belongs to that delegate, its
// connection is dropped and the next remaining request starts; when it belongs to another, it goes
// on undisturbed.
TEST_F(NetworkHelperTest, CancellingOneDelegatesRequestsLeavesTheOthersToBeAnswered) {
    ASSERT_FALSE(obtainClientKey().empty());
    const Json env = indexEnvelope("福州");
    auto screen = delegate("screen");
    auto home = delegate("home");

    // The screen's request is in flight, the home's waits behind it, then the screen's second.
    service->delayNextReplies(1.0);
    send(env, screen, 1);
    send(indexEnvelope("厦门"), home, 200);
    send(indexEnvelope("泉州"), screen, 2);
    ASSERT_EQ(client()->queuedCount(), 3u);
    // Requests 1 and 3 of the queue go, which leaves the home's request as the new head. The
    // helper still reports running, because that request is started in place of the cancelled one.
    client()->cancelRequestsForDelegate(screen.get());
    EXPECT_EQ(client()->queuedCount(), 1u);
    EXPECT_TRUE(client()->isRunning());
    ASSERT_TRUE(waitFor([&] { return !events->empty(); }));
    // The extra wait gives the cancelled requests time to answer wrongly; without it the count
    // below would be read before a stray reply could arrive.
    waitFor([] { return false; }, 1.5);
    ASSERT_EQ(events->size(), 1u) << "only the home's request is answered";
    EXPECT_EQ((*events)[0].who, "home");
    EXPECT_EQ((*events)[0].flag, 200);
    EXPECT_EQ(client()->queuedCount(), 0u);
    EXPECT_FALSE(client()->isRunning());

    // With another caller's request in flight, only the screen's waiting ones go.
    events->clear();
    service->delayNextReplies(0.3);
    send(indexEnvelope("宁德"), home, 201);
    send(indexEnvelope("莆田"), screen, 3);
    // Here the head is the home's, so the queue shrinks from 2 to 1 and the reply with flag 201
    // still arrives on its own connection.
    client()->cancelRequestsForDelegate(screen.get());
    EXPECT_EQ(client()->queuedCount(), 1u);
    ASSERT_TRUE(waitFor([&] { return events->size() == 1; }));
    EXPECT_EQ((*events)[0].who, "home");
    EXPECT_EQ((*events)[0].flag, 201);
    EXPECT_EQ(client()->queuedCount(), 0u);
    client()->cancelRequestsForDelegate(screen.get()); // nothing queued: nothing happens
    EXPECT_FALSE(client()->isRunning());
}

// What the root screen installs for "-101": renew the client key with "init", save it and
// replay the request with the new key.
class Renewal : public NSObject, public ZYNetworkHelperDelegate {
public:
    void getClientApp(const RequestDescriptor& d) {
        // The time is taken from the loop's own clock, so the test can measure the delay between
        // the reply and the action.
        actionTimes.push_back(RunLoop::main().now());
        resultDicts.push_back(d.resultDict);
        // The descriptor is kept by value because the replay happens in a later callback, after
        // the "init" reply has come back.
        remembered = d;
        client()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
            gServiceUrl,
            Json{{"h", {{"pt", "init"}, {"dt", "1"}}},
                 {"b", {{"hw", "dev"}, {"sys", "IOS 6.1"}, {"app", "10002"}, {"sv", "10007"}, {"tk", ""}, {"channel", "00000000"}}}},
            selfRef<Renewal>(), 1, false);
    }
    void didFinishDownloadData_withFlag(const Json& data, int flag) override {
        // Flag 1 marks the renewal's own "init" request; a reply under another flag must not
        // overwrite the stored key.
        if (flag != 1) return;
        const std::string key = data["b"]["init"].value("p", "");
        auto s = setting::sharedSetting();
        s->setApp(key);
        s->setFs(data["b"]["init"].value("fs", ""));
        // Saving matters beyond this object: the test throws the shared setting away afterwards
        // and expects the new key to be read back.
        s->saveSetting();
        // The replay is a copy of the original envelope with only the key replaced, and it goes
        // out under the original delegate and flag, so the screen sees an ordinary reply to its
        // own request.
        Json env = remembered.url2;
        env["h"]["p"] = key;
        client()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
            gServiceUrl, env, remembered.delegate, remembered.flagValue(), false);
    }
    std::vector<double> actionTimes;
    std::vector<Json> resultDicts;
    RequestDescriptor remembered;
};

// The sequence is an index request with a stale key, the "-101" reply, the action 0.1 seconds
// later, the "init" request and the replayed index request. The delegate hears only the last
// reply.
TEST_F(NetworkHelperTest, ExpiredKeyGoesToTheActionNotTheDelegateWhichHearsTheReplay) {
    auto renewal = make<Renewal>();
    auto action = make<NetAction>();
    action->setCode("-101");
    action->setTarget_action(renewal, &Renewal::getClientApp);
    client()->setActionArray({action});

    // The stale key is set before the envelope is built, so that the envelope is sent with it.
    setting::sharedSetting()->setApp("stale-key");
    const Json staleEnv = indexEnvelope("福州");
    auto d = delegate();
    send(staleEnv, d, 200);
    // The delegate is told nothing about the expired key, so the event list cannot signal the
    // reply. The request count together with the helper being idle shows that it has been handled.
    ASSERT_TRUE(waitFor([&] { return service->requestCount("index") == 1 && !client()->isRunning(); }));
    // The manual clock stands still while the test waits, so its present value is also the time at
    // which the reply was handled.
    const double replyTime = clock.now();
    EXPECT_TRUE(events->empty()) << "the expiry is not data for the screen";

    clock.advance(0.05);
    EXPECT_EQ(service->requestCount("init"), 0);
    // The two steps add up to 0.11 seconds, just past the delay of 0.1. The action must see the
    // loop clock at its due time, not at the end of the step, which is why the difference is
    // compared with 0.1 so closely.
    clock.advance(0.06);
    ASSERT_EQ(renewal->actionTimes.size(), 1u);
    EXPECT_NEAR(renewal->actionTimes[0] - replyTime, 0.1, 1e-6);
    EXPECT_EQ(codeOf(renewal->resultDicts[0]), "-101");
    EXPECT_EQ(renewal->remembered.flag, "200");

    ASSERT_TRUE(waitFor([&] { return events->size() == 1; }));
    EXPECT_EQ(service->requestCount("init"), 1);
    EXPECT_EQ((*events)[0].flag, 200);
    EXPECT_EQ(codeOf((*events)[0].data), "1") << "replayed with the new key";

    const std::string newKey = setting::sharedSetting()->app();
    EXPECT_NE(newKey, "stale-key");
    // Dropping the object in memory forces the next access to load the setting again, so the
    // comparison tests what was saved.
    setting::resetSharedSetting();
    EXPECT_EQ(setting::sharedSetting()->app(), newKey) << "the new key was saved";

    // The "-101" reply was not kept: the same request goes to the service again.
    EXPECT_TRUE(client()->getCache_withParams(gServiceUrl, staleEnv).is_null());
    // Without an action for "-101", the code is delivered like other data. The envelope still
    // holds the old key, so the service refuses it again.
    client()->setActionArray({});
    const int before = service->requestCount("index");
    send(staleEnv, d, 200);
    EXPECT_EQ(events->size(), 1u);
    ASSERT_TRUE(waitFor([&] { return events->size() == 2; }));
    EXPECT_EQ(service->requestCount("index"), before + 1);
    EXPECT_EQ(codeOf((*events)[1].data), "-101") << "without an action the code reaches the delegate";
}

// The cache key comes from the serialized envelope, so the text must not depend on the order in
// which members were added. Otherwise equal requests would miss each other's entries.
TEST_F(NetworkHelperTest, EqualEnvelopesBuiltInDifferentOrdersShareOneCacheEntry) {
    ASSERT_FALSE(obtainClientKey().empty());
    const std::string key = setting::sharedSetting()->app();
    Json a = Json::object();
    a["h"]["pt"] = "index";
    a["h"]["p"] = key;
    a["h"]["dt"] = "1";
    a["b"]["area"] = "福州";
    Json b = Json::object();
    b["b"]["area"] = "福州";
    b["h"]["dt"] = "1";
    b["h"]["p"] = key;
    b["h"]["pt"] = "index";
    EXPECT_EQ(urlEncodedStringCustom(a), urlEncodedStringCustom(b));
    EXPECT_EQ(urlEncodedStringCustom(Json{{"t", "a\"b\\c\n\t\x01"}, {"z", "晴"}}), "{\"t\":\"a\\\"b\\\\c\\n\\t\\u0001\",\"z\":\"晴\"}");

    auto d = delegate();
    send(a, d, 1);
    ASSERT_TRUE(waitFor([&] { return events->size() == 1; }));
    send(b, d, 2);
    ASSERT_EQ(events->size(), 2u) << "answered from the entry of the first";
    EXPECT_EQ(service->requestCount("index"), 1);
}

// A stand-in service that records the posted body and answers with a fixed text.
class CaptureServer {
public:
    // The order matters: the route is registered before listening starts, the port is bound before
    // the thread runs so that the address is known, and the loop waits until the server is running
    // before a test can send to it.
    explicit CaptureServer(std::string reply) : m_reply(std::move(reply)) {
        m_server.Post("/service", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_body = req.body;
            // This is the field after the server has undone the form encoding, while the body is
            // kept raw, so a test can check both what was sent and what a receiver makes of it.
            m_field = req.has_param("p") ? req.get_param_value("p") : "";
            m_contentType = req.get_header_value("Content-Type");
            res.status = m_status;
            if (m_gzip) res.set_header("Content-Encoding", "gzip");
            res.set_content(m_gzip ? gzipped(m_reply) : m_reply, m_replyType);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stopping comes first, because the thread stays inside the listen call until then and the
    // join would not return. The join must precede the destruction of the members the handler
    // uses.
    ~CaptureServer() {
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/service"; }
    std::string body() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_body;
    }
    std::string field() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_field;
    }
    std::string contentType() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_contentType;
    }
    // The next replies: this status and body, sent gzip-compressed when asked.
    void setReply(int status, std::string body, std::string type = "application/json", bool gzip = false) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = status;
        m_reply = std::move(body);
        m_replyType = std::move(type);
        m_gzip = gzip;
    }

    // The whole text is compressed in memory in a single pass. The result holds arbitrary bytes,
    // zeros included, so its length is carried by the string.
    static std::string gzipped(const std::string& text) {
        z_stream z{};
        // A window value of 31 is 15 for the largest window plus 16, which makes zlib write a gzip
        // header and trailer, matching the encoding named in the reply header.
        deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
        // The buffer is sized for the worst case with some room to spare, so one finishing call
        // can write everything; it is cut to the bytes really written afterwards.
        std::string out(deflateBound(&z, text.size()) + 32, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }

private:
    std::string m_reply;
    int m_status = 200;
    std::string m_replyType = "application/json";
    bool m_gzip = false;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    // Guards the reply settings as well as the recorded request, so a status, body, type and
    // encoding set together are also used together.
    std::mutex m_mutex;
    std::string m_body, m_field, m_contentType;
};

// The code arrives as the number -101 while the action was registered with the text "-101"; the
// two must match, or the reply would go to the delegate.
TEST_F(NetworkHelperTest, TheEnvelopeTravelsAsOneFormValueAndANumericCodeMatchesItsAction) {
    CaptureServer capture("{\"h\":{\"is\":-101},\"b\":{}}");
    gServiceUrl = capture.url();
    int performed = 0;
    auto target = make<NSObject>();
    auto action = make<NetAction>();
    action->setCode("-101");
    action->setTarget(target);
    action->setAction([&](NSObject*, const RequestDescriptor& r) {
        ++performed;
        EXPECT_EQ(r.resultDict["h"]["is"], -101);
    });
    client()->setActionArray({action});

    // The text holds the characters that form encoding gives a meaning to: an unescaped & would
    // end the value, + would turn into a space and %20 would be decoded once too often.
    const Json env{{"h", {{"pt", "sugg"}, {"p", "k"}, {"dt", "1"}}}, {"b", {{"txt", "a&b=c+d%20e 晴"}}}};
    auto d = delegate();
    send(env, d, 7);
    ASSERT_TRUE(waitFor([&] { return !client()->isRunning(); }));
    EXPECT_EQ(capture.field(), urlEncodedStringCustom(env)) << capture.body();
    EXPECT_EQ(capture.body(), "p=" + percentEscape(urlEncodedStringCustom(env)));
    EXPECT_NE(capture.contentType().find("application/x-www-form-urlencoded"), std::string::npos);
    // The action waits 0.1 seconds after the reply, so the idle helper alone does not mean that it
    // has run.
    clock.advance(0.1);
    EXPECT_EQ(performed, 1);
    EXPECT_TRUE(events->empty()) << "the action took the request over";

    // An action whose target is gone is not performed; the reply goes to the delegate.
    target.reset();
    client()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, env, d, 7, false);
    ASSERT_TRUE(waitFor([&] { return events->size() == 1; }));
    EXPECT_EQ((*events)[0].kind, NetEvent::Finished);
    // One second is well past the 0.1 delay, so an action that had been scheduled by mistake would
    // have raised the count to 2.
    clock.advance(1);
    EXPECT_EQ(performed, 1);
}

// Only a successful reply replaces the stored one; whatever else arrives reaches the delegate
// as it parses, and the good reply stays the offline answer.
TEST_F(NetworkHelperTest, OnlySuccessfulRepliesAreStored) {
    const std::string good = "{\"h\":{\"is\":\"1\"},\"b\":{\"sugg\":{\"n\":1}}}";
    CaptureServer capture(good);
    gServiceUrl = capture.url();
    const Json env{{"h", {{"pt", "sugg"}, {"p", "k"}, {"dt", "1"}}}, {"b", Json::object()}};
    auto d = delegate();
    // Each call bypasses the cache, waits for exactly one more event and returns a copy of it, so
    // the result stays valid when the event list grows.
    auto ask = [&] {
        const std::size_t before = events->size();
        client()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, env, d, 7, false);
        EXPECT_TRUE(waitFor([&] { return events->size() == before + 1; }));
        return events->back();
    };
    EXPECT_EQ(codeOf(ask().data), "1");
    const Json stored = client()->getCache_withParams(gServiceUrl, env);
    ASSERT_EQ(codeOf(stored), "1");

    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string type;
        bool parses;
    };
    // Each row spoils one thing. The HTTP 500 row carries the success code "1" in its body, so
    // there the status alone has to keep it out of the cache.
    const std::vector<Case> bad{
        {"2xx with an error code", 200, "{\"h\":{\"is\":\"-5\"},\"b\":{}}", "application/json", true},
        {"2xx without a header", 200, "{\"b\":{}}", "application/json", true},
        {"HTTP 500", 500, "{\"h\":{\"is\":\"1\"},\"b\":{}}", "application/json", true},
        {"HTML page", 200, "<html><body>down</body></html>", "text/html", false},
        {"empty body", 200, "", "application/json", false},
        {"truncated", 200, good.substr(0, good.size() / 2), "application/json", false},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        capture.setReply(c.status, c.body, c.type);
        const NetEvent e = ask();
        // A reply that arrived counts as finished even if it is an error or unreadable; a body
        // that does not parse is handed over as null data rather than as a failure.
        EXPECT_EQ(e.kind, NetEvent::Finished);
        EXPECT_EQ(e.data.is_null(), !c.parses);
        EXPECT_EQ(client()->getCache_withParams(gServiceUrl, env), stored);
        // The error is not served from the cache later: the next send asks the service.
        EXPECT_FALSE(CacheMgr::sharedCacheMgr()->check(urlEncodedStringCustom(env))) << "the good reply is still fresh";
    }
    // Offline, the good reply answers.
    Reachability::setOverrideStatus(NotReachable);
    clock.advance(3600);
    // This send may use the cache, and being offline makes the stored reply acceptable despite the
    // bad replies received since and its age of an hour.
    send(env, d, 8);
    ASSERT_EQ(events->back().flag, 8);
    EXPECT_EQ(events->back().data, stored);
}

// A reply of many blocks (the first taken over, the others appended) reaches the delegate and
// the reply cache byte for byte, plain and compressed, and a shorter reply after it is not
// mixed with its bytes.
TEST_F(NetworkHelperTest, AReplyOfManyBlocksIsDeliveredAndStoredWhole) {
    CaptureServer capture("");
    gServiceUrl = capture.url();
    const Json env{{"h", {{"pt", "sugg"}, {"p", "k"}, {"dt", "1"}}}, {"b", Json::object()}};
    std::string filler;
    // Counting numbers make each stretch of the filler different, so a block that is lost,
    // repeated or out of place changes the text. The loop stops once 307200 bytes are reached.
    for (int i = 0; filler.size() < 300 * 1024; ++i) filler += std::to_string(i) + ",";
    const std::string big = "{\"h\":{\"is\":\"1\"},\"b\":{\"x\":\"" + filler + "\"}}";
    const std::string small = "{\"h\":{\"is\":\"1\"},\"b\":{\"y\":2}}";
    auto d = delegate();
    auto cache = CacheMgr::sharedCacheMgr();
    int flag = 20;
    // Six requests run, with flags 21 to 26. The small reply follows a big one to show leftover
    // bytes, and the big one comes again to show that the buffer still grows after a short reply.
    for (const std::string* reply : {&big, &small, &big}) {
        for (bool gzip : {false, true}) {
            SCOPED_TRACE(std::to_string(reply->size()) + (gzip ? " gzip" : " plain"));
            capture.setReply(200, *reply, gzip ? "application/octet-stream" : "application/json", gzip);
            client()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, env, d, ++flag, false);
            ASSERT_TRUE(waitFor([&] { return !events->empty() && events->back().flag == flag; }));
            EXPECT_EQ(events->back().kind, NetEvent::Finished);
            EXPECT_EQ(events->back().data, *JSONParse(*reply));
            // Comparing the stored text is stricter than comparing parsed data, which would hide
            // changed spacing or member order.
            EXPECT_EQ(cache->getCache(urlEncodedStringCustom(env)), *reply);
            cache->flush();
            EXPECT_EQ(cache->getCache(urlEncodedStringCustom(env)), *reply) << "as written to disk";
        }
    }
}

// The reply bound counts decoded bytes: a gzip reply that unpacks past it fails like a plain
// one, as a connection error, and nothing of it is stored.
TEST_F(NetworkHelperTest, RepliesPastTheBoundFailAsConnectionErrors) {
    CaptureServer capture("");
    gServiceUrl = capture.url();
    // The bound is 65536 bytes, while the big reply unpacks to a little over 1048576, about
    // sixteen times as much.
    client()->setMaxReplyBytes(64 * 1024);
    const Json env{{"h", {{"pt", "sugg"}, {"p", "k"}, {"dt", "1"}}}, {"b", Json::object()}};
    const std::string big = "{\"h\":{\"is\":\"1\"},\"b\":{\"x\":\"" + std::string(1 << 20, 'a') + "\"}}";
    // The compressed form must stay far below the bound. If it did not, the gzip case would fail
    // even when only the bytes on the wire were counted and would prove nothing about decoded
    // ones.
    ASSERT_LT(CaptureServer::gzipped(big).size(), 8u * 1024);
    auto d = delegate();
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        // A type the test server does not compress again on its own.
        capture.setReply(200, big, gzip ? "application/octet-stream" : "application/json", gzip);
        const std::size_t before = events->size();
        // Using the cache is harmless here, because the failed replies before it stored nothing
        // that could answer this request.
        send(env, d, 9);
        ASSERT_TRUE(waitFor([&] { return events->size() == before + 1; }));
        EXPECT_EQ(events->back().kind, NetEvent::FailedWithCache);
        EXPECT_FALSE(client()->isRunning());
        EXPECT_TRUE(client()->getCache_withParams(gServiceUrl, env).is_null());
    }
    // A reply within the bound, compressed or not, is taken.
    capture.setReply(200, "{\"h\":{\"is\":\"1\"},\"b\":{}}", "application/octet-stream", true);
    send(env, d, 10);
    ASSERT_TRUE(waitFor([&] { return events->back().flag == 10; }));
    EXPECT_EQ(codeOf(events->back().data), "1");
    // Zero puts the default back. The bound belongs to the shared helper, so the small value would
    // otherwise go on applying to later requests.
    client()->setMaxReplyBytes(0);
    EXPECT_EQ(client()->maxReplyBytes(), ZYNetworkHelper::kDefaultMaxReplyBytes);
}

} // namespace

namespace {

// A success code is not enough: the body must also hold what the named request reads. The check is
// a static function of envelope and reply, so no service, clock or fixture is needed.
TEST(NetworkHelperReplies, ASuccessfulReplyWithoutWhatItsRequestReadsIsUnusable) {
    auto envelope = [](const char* name) { return Json{{"h", {{"pt", name}}}, {"b", Json::object()}}; };
    auto reply = [](const Json& b) { return Json{{"h", {{"is", "1"}}}, {"b", b}}; };
    // The smallest usable place list: an array whose element has a "cc" object with a "ct" value.
    // The failing rows remove or retype one level of this structure at a time.
    const Json place = Json::array({Json{{"cc", {{"ct", "28"}}}}});
    const struct {
        const char* name;
        Json reply;
        bool usable;
    } cases[] = {
        {"index", reply({{"index", {{"cts", place}}}}), true},
        {"index", reply(Json::object()), false},
        {"index", Json{{"h", {{"is", "1"}}}}, false},
        {"index", reply({{"index", {{"cts", Json::array({Json::object()})}}}}), false},
        {"index", reply({{"index", {{"cts", Json::object()}}}}), false},
        {"index", reply({{"index", nullptr}}), false},
        {"yuyin", reply(Json::object()), true},
    };
    // The "yuyin" row accepts the same empty body that fails for "index", so the required members
    // depend on the request name in the envelope.
    for (const auto& c : cases) EXPECT_EQ(ZYNetworkHelper::isUsableReply(envelope(c.name), c.reply), c.usable) << c.reply.dump();
    EXPECT_TRUE(ZYNetworkHelper::isUsableReply(Json(), reply(Json::object()))) << "no request name, nothing to check";
}

} // namespace
