#include "NSThread.h"
#include "NSURLConnection.h"
#include "RunLoop.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {
// Records every callback as one line.
struct Recorder : NSObject, NSURLConnectionDelegate {
    std::vector<std::string> events;
    NSHTTPURLResponse response;
    std::string data;
    NSError error;
    bool ended = false;
    void connection_didReceiveResponse(NSURLConnection*, const NSHTTPURLResponse& r) override {
        EXPECT_TRUE(NSThread::isMainThread());
        response = r;
        events.push_back("response " + std::to_string(r.statusCode));
    }
    void connection_didReceiveData(NSURLConnection*, const std::string& d) override {
        EXPECT_TRUE(NSThread::isMainThread());
        if (events.empty() || events.back() != "data") events.push_back("data");
        data += d;
    }
    void connectionDidFinishLoading(NSURLConnection*) override {
        EXPECT_TRUE(NSThread::isMainThread());
        events.push_back("finish");
        ended = true;
    }
    void connection_didFailWithError(NSURLConnection*, const NSError& e) override {
        EXPECT_TRUE(NSThread::isMainThread());
        error = e;
        events.push_back("fail " + std::to_string(e.code));
        ended = true;
    }
};

// A port nobody listens on: bound once to learn it, then closed.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// A socket listening on a free loopback port (handed out in `port`).
int listenOnLoopback(int backlog, int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, backlog);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A loopback server that reads whole requests (head and Content-Length body) on any number of
// connections and answers each as its script says: a reply, or the connection closed unanswered.
class ScriptedServer {
public:
    // The nth request (from 1) gets the returned reply; nullopt closes its connection unanswered.
    using Script = std::function<std::optional<std::string>(int n)>;
    explicit ScriptedServer(Script script) : m_script(std::move(script)) {
        m_listen = listenOnLoopback(8, port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    int port = 0;
    std::atomic<int> requests{0};
    std::atomic<int> connections{0};

private:
    void serve() {
        std::vector<std::pair<int, std::string>> conns; // socket, bytes not yet taken as a request
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const auto& c : conns) fds.push_back({c.first, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 10) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                conns.emplace_back(accept(m_listen, nullptr, nullptr), std::string());
                ++connections;
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                auto& [fd, in] = conns[i - 1];
                char buf[4096];
                ssize_t got = read(fd, buf, sizeof buf);
                if (got > 0) in.append(buf, std::size_t(got));
                bool open = got > 0;
                for (std::size_t end; open && (end = in.find("\r\n\r\n")) != std::string::npos;) {
                    std::size_t length = 0;
                    if (auto cl = in.find("Content-Length: "); cl != std::string::npos && cl < end)
                        length = std::stoul(in.substr(cl + 16));
                    if (in.size() < end + 4 + length) break;
                    in.erase(0, end + 4 + length);
                    if (auto reply = m_script(++requests)) {
                        (void)!write(fd, reply->data(), reply->size());
                    } else {
                        open = false;
                    }
                }
                if (!open) {
                    close(fd);
                    fd = -1;
                }
            }
            conns.erase(std::remove_if(conns.begin(), conns.end(), [](const auto& c) { return c.first < 0; }), conns.end());
        }
        for (const auto& c : conns) close(c.first);
    }

    Script m_script;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct URLConnectionTest : ::testing::Test {
    httplib::Server server;
    std::thread serverThread;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> slowHits{0};

    void SetUp() override {
        RunLoop::main().reset();
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Method", req.method);
            res.set_header("X-Test", req.get_header_value("X-Test"));
            res.set_header("X-Injected", req.has_header("X-Injected") ? "yes" : "no");
            res.set_header("X-Port", std::to_string(req.remote_port)); // the client's end of the connection
            res.set_content(req.body, "text/plain");
        });
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            ++slowHits;
            for (int i = 0; i < 300 && !stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("late", "text/plain");
        });
        server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            std::string body;
            for (int i = 0; i < 40000; ++i) body += "block" + std::to_string(i % 10);
            res.set_content(body, "application/octet-stream");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server.Get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final"); });
        server.Post("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final"); });
        server.Get("/final", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Final", "1");
            res.set_content("arrived", "text/plain");
        });
        server.set_keep_alive_timeout(2); // the client keeps connections for less
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        stopping = true;
        server.stop();
        serverThread.join();
        EXPECT_TRUE(NSThread::waitForDetachedThreads(10)); // every worker ended
        RunLoop::main().runUntilIdle();
        RunLoop::main().reset();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    NSURLRequest post(const std::string& path, const std::string& body) const {
        NSURLRequest r(url(path));
        r.setHTTPMethod("POST");
        r.setHTTPBody(body);
        return r;
    }
    static bool waitEnded(const Ref<Recorder>& rec, double limit = 10) {
        return RunLoop::main().runUntil([&] { return rec->ended; }, limit);
    }
};
} // namespace

TEST_F(URLConnectionTest, PostDeliversResponseDataAndFinishInOrder) {
    auto rec = make<Recorder>();
    NSURLRequest r = post("/echo", "p={\"h\":{\"pt\":\"index\"},\"b\":{\"area\":\"北京\"}}");
    r.setValue_forHTTPHeaderField("abc", "x-test");
    auto c = NSURLConnection::connectionWithRequest_delegate(r, rec);
    EXPECT_TRUE(c->isLoading());
    ASSERT_TRUE(waitEnded(rec));
    EXPECT_EQ(rec->events, (std::vector<std::string>{"response 200", "data", "finish"}));
    EXPECT_EQ(rec->data, r.HTTPBody());
    EXPECT_EQ(rec->response.allHeaderFields["x-method"], "POST"); // names compare without case
    EXPECT_EQ(rec->response.allHeaderFields["X-Test"], "abc");
    EXPECT_FALSE(c->isLoading());
    EXPECT_EQ(NSURLConnection::curlGlobalInitCount(), 1);
}

TEST_F(URLConnectionTest, LargeBodyArrivesWholeAndErrorStatusIsAResponse) {
    auto big = make<Recorder>();
    auto missing = make<Recorder>();
    auto c1 = NSURLConnection::connectionWithRequest_delegate(NSURLRequest(url("/big")), big);
    auto c2 = NSURLConnection::connectionWithRequest_delegate(NSURLRequest(url("/missing")), missing);
    ASSERT_TRUE(waitEnded(big));
    ASSERT_TRUE(waitEnded(missing));
    EXPECT_EQ(big->data.size(), 40000u * 6);
    EXPECT_EQ(big->data.substr(0, 12), "block0block1");
    EXPECT_EQ(missing->events, (std::vector<std::string>{"response 404", "data", "finish"}));
    EXPECT_EQ(missing->data, "not here");
}

// A connection reading its reply as JSON hands the main thread the body and its value at the
// end, with no data blocks; a body that is not JSON comes with a null value, and one past the
// bound (counted as it arrives) fails. Handles of ended transfers are used again: a GET after
// the POSTs still follows its redirect and a POST still does not.
TEST_F(URLConnectionTest, AReplyReadAsJsonArrivesParsedWithItsBody) {
    struct JsonRecorder : Recorder {
        std::optional<Json> value;
        void connection_didFinishLoadingJson(NSURLConnection*, std::string&& body, Json&& v) override {
            EXPECT_TRUE(NSThread::isMainThread());
            data = std::move(body);
            value = std::move(v);
            events.push_back("json");
            ended = true;
        }
    };
    const std::string json = "{\"h\":{\"is\":\"1\"},\"b\":[1,\"二\"]}";
    const std::size_t big = 40000 * 6; // the size of /big
    const std::string tooLarge = "fail " + std::to_string(NSURLErrorDataLengthExceedsMaximum);
    struct Case {
        NSURLRequest request;
        std::size_t bound;
        std::vector<std::string> events;
        Json value;
        std::size_t bodySize;
    } cases[] = {
        {post("/echo", json), 1024, {"response 200", "json"}, Json{{"h", {{"is", "1"}}}, {"b", {1, "二"}}}, json.size()},
        {post("/echo", "not json"), 1024, {"response 200", "json"}, Json(), 8},
        {post("/echo", ""), 1024, {"response 200", "json"}, Json(), 0},
        {NSURLRequest(url("/big")), big, {"response 200", "json"}, Json(), big},
        {NSURLRequest(url("/big")), big - 1, {"response 200", tooLarge}, Json(), 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.request.URL() + " " + k.request.HTTPBody() + " bound " + std::to_string(k.bound));
        auto rec = make<JsonRecorder>();
        auto c = NSURLConnection::connectionReadingJsonWithRequest_delegate(k.request, rec, k.bound);
        ASSERT_TRUE(waitEnded(rec));
        EXPECT_EQ(rec->events, k.events);
        EXPECT_EQ(rec->data.size(), k.bodySize);
        if (rec->value) {
            EXPECT_EQ(*rec->value, k.value);
            NSURLConnection::releaseOnLoadingThread(std::move(*rec->value));
        }
    }
    auto get = make<Recorder>();
    auto postRec = make<Recorder>();
    auto c1 = NSURLConnection::connectionWithRequest_delegate(NSURLRequest(url("/hop")), get);
    ASSERT_TRUE(waitEnded(get));
    auto c2 = NSURLConnection::connectionWithRequest_delegate(post("/hop", "x=1"), postRec);
    ASSERT_TRUE(waitEnded(postRec));
    EXPECT_EQ(get->events, (std::vector<std::string>{"response 200", "data", "finish"}));
    EXPECT_EQ(get->data, "arrived");
    EXPECT_EQ(postRec->events.front(), "response 302");
}

// Requests that follow one another at once, each sent from the callback of the one before as
// a queue sends its next, are all answered in order, with their values handed back: a
// wake-up the loading thread missed would hold a request until its sleep ran out.
TEST_F(URLConnectionTest, EachRequestSentFromTheCallbackBeforeIsTakenUpAtOnce) {
    ScriptedServer server([](int n) -> std::optional<std::string> { return okReply("{\"n\":" + std::to_string(n) + "}"); });
    struct Chain : NSObject, NSURLConnectionDelegate {
        std::function<void()> next;
        std::vector<Json> values;
        bool failed = false;
        void connection_didFinishLoadingJson(NSURLConnection*, std::string&&, Json&& v) override {
            values.push_back(v);
            NSURLConnection::releaseOnLoadingThread(std::move(v));
            next();
        }
        void connection_didFailWithError(NSURLConnection*, const NSError&) override { failed = true; }
    };
    constexpr int kRequests = 1000;
    auto chain = make<Chain>();
    Ref<NSURLConnection> current;
    int sent = 0;
    chain->next = [&] {
        if (sent++ == kRequests) return;
        NSURLRequest r(server.url());
        r.setHTTPMethod("POST");
        r.setHTTPBody("x");
        current = NSURLConnection::connectionReadingJsonWithRequest_delegate(r, chain, 1024);
    };
    chain->next();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return chain->values.size() == kRequests || chain->failed; }, 60));
    EXPECT_FALSE(chain->failed);
    for (int i = 0; i < kRequests; ++i) EXPECT_EQ(chain->values[std::size_t(i)], (Json{{"n", i + 1}}));
}

TEST_F(URLConnectionTest, GetFollowsRedirectsPostDoesNot) {
    auto get = make<Recorder>();
    auto postRec = make<Recorder>();
    auto c1 = NSURLConnection::connectionWithRequest_delegate(NSURLRequest(url("/hop")), get);
    auto c2 = NSURLConnection::connectionWithRequest_delegate(post("/hop", "x=1"), postRec);
    ASSERT_TRUE(waitEnded(get));
    ASSERT_TRUE(waitEnded(postRec));
    EXPECT_EQ(get->events.front(), "response 200");
    EXPECT_EQ(get->data, "arrived");
    EXPECT_EQ(get->response.URL, url("/final"));
    EXPECT_EQ(get->response.allHeaderFields.count("Location"), 0u); // only the final head
    EXPECT_EQ(get->response.allHeaderFields["X-Final"], "1");
    EXPECT_EQ(postRec->events.front(), "response 302");
    EXPECT_EQ(postRec->response.allHeaderFields["Location"], "/final");
}

TEST_F(URLConnectionTest, FailuresCarryCodesAndDescriptions) {
    struct Case {
        std::string url;
        double timeout;
        int code;
    } cases[] = {
        {url("/slow"), 0.3, NSURLErrorTimedOut},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", 60, NSURLErrorCannotConnectToHost},
        {"file:///etc/passwd", 60, NSURLErrorUnsupportedURL},
    };
    for (const auto& k : cases) {
        auto rec = make<Recorder>();
        NSURLRequest r(k.url);
        r.setTimeoutInterval(k.timeout);
        auto t0 = std::chrono::steady_clock::now();
        auto c = NSURLConnection::connectionWithRequest_delegate(r, rec);
        ASSERT_TRUE(waitEnded(rec)) << k.url;
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(rec->events, (std::vector<std::string>{"fail " + std::to_string(k.code)})) << k.url;
        EXPECT_EQ(rec->error.domain, NSURLErrorDomain);
        EXPECT_FALSE(rec->error.localizedDescription().empty());
        // The slow reply comes after 3 s: its failure is the time-out's. The others fail at once,
        // far within their time-outs, whatever the load.
        EXPECT_LT(took, 20.0) << k.url;
    }
}

TEST_F(URLConnectionTest, CancelledConnectionDeliversNothing) {
    // Cancelled while the server is still thinking.
    auto early = make<Recorder>();
    auto c1 = NSURLConnection::connectionWithRequest_delegate(NSURLRequest(url("/slow")), early);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return slowHits > 0; }, 5));
    c1->cancel();
    EXPECT_FALSE(c1->isLoading());

    // Cancelled after the whole reply was posted to the main loop but before it ran.
    auto late = make<Recorder>();
    auto c2 = NSURLConnection::connectionWithRequest_delegate(post("/echo", "abc"), late);
    stopping = true; // lets /slow end, so that every worker can finish
    ASSERT_TRUE(NSThread::waitForDetachedThreads(10));
    c2->cancel();
    c2->start(); // a cancelled connection does not start again

    // A reply read as JSON comes with its response: cancelled on hearing that, it ends there.
    struct CancelsOnResponse : Recorder {
        Ref<NSURLConnection> connection;
        void connection_didReceiveResponse(NSURLConnection* c, const NSHTTPURLResponse& r) override {
            Recorder::connection_didReceiveResponse(c, r);
            connection->cancel();
        }
        void connection_didFinishLoadingJson(NSURLConnection*, std::string&&, Json&&) override { events.push_back("json"); }
    };
    auto onResponse = make<CancelsOnResponse>();
    onResponse->connection = NSURLConnection::connectionReadingJsonWithRequest_delegate(post("/echo", "{}"), onResponse, 1024);
    ASSERT_TRUE(NSThread::waitForDetachedThreads(10));

    RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(early->events.empty());
    EXPECT_TRUE(late->events.empty());
    EXPECT_EQ(onResponse->events, (std::vector<std::string>{"response 200"}));
    onResponse->connection.reset();
}

TEST_F(URLConnectionTest, RequestsOneAfterAnotherShareKeptConnectionsEachWithItsOwnReply) {
    std::vector<std::string> ports;
    auto send = [&](const std::string& body) {
        auto rec = make<Recorder>();
        auto c = NSURLConnection::connectionWithRequest_delegate(post("/echo", body), rec);
        ASSERT_TRUE(waitEnded(rec)) << body;
        EXPECT_EQ(rec->events, (std::vector<std::string>{"response 200", "data", "finish"})) << body;
        EXPECT_EQ(rec->data, body);
        ports.push_back(rec->response.allHeaderFields["X-Port"]);
    };
    // The test server closes a connection after 5 requests: the rest go on new ones.
    for (int i = 0; i < 12; ++i) send(std::string(std::size_t(i) * 700, char('a' + i)) + std::to_string(i));
    auto distinct = ports;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_LE(distinct.size(), 4u) << "kept connections are used again";

    // A transfer cancelled mid-reply leaves the loading thread ready for the next one.
    auto slow = make<Recorder>();
    auto c = NSURLConnection::connectionWithRequest_delegate(NSURLRequest(url("/slow")), slow);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return slowHits > 0; }, 5));
    c->cancel();
    send("after cancel");
    EXPECT_TRUE(slow->events.empty());

    // A connection idle for longer than a server may keep it is not used again.
    const std::string before = ports.back();
    NSThread::sleepForTimeInterval(1.2);
    send("after a pause");
    EXPECT_NE(ports.back(), before);
}

TEST_F(URLConnectionTest, APostOnAKeptConnectionClosedUnansweredIsNotSentAgain) {
    // The second request's connection is closed without a reply, as by a server that acted on
    // it and then went away. curl would send it again on a new connection: a POST must fail
    // instead, whatever its body; a GET may go again.
    struct Case {
        const char* method;
        std::string body;
        bool sentAgain;
    };
    for (const Case& k : {Case{"POST", "p=abc", false}, Case{"POST", "", false}, Case{"GET", "", true}}) {
        ScriptedServer server([](int n) -> std::optional<std::string> {
            if (n == 2) return std::nullopt;
            return okReply("reply " + std::to_string(n));
        });
        auto send = [&] {
            NSURLRequest r(server.url());
            r.setHTTPMethod(k.method);
            if (std::string(k.method) == "POST") r.setHTTPBody(k.body);
            auto rec = make<Recorder>();
            auto c = NSURLConnection::connectionWithRequest_delegate(r, rec);
            EXPECT_TRUE(waitEnded(rec));
            return rec;
        };
        const std::string what = std::string(k.method) + " \"" + k.body + "\"";
        EXPECT_EQ(send()->data, "reply 1") << what;
        auto second = send();
        if (k.sentAgain) {
            EXPECT_EQ(second->events, (std::vector<std::string>{"response 200", "data", "finish"})) << what;
            EXPECT_EQ(second->data, "reply 3") << what;
            EXPECT_EQ(server.requests, 3) << what;
        } else {
            EXPECT_EQ(second->events, (std::vector<std::string>{"fail " + std::to_string(NSURLErrorNetworkConnectionLost)})) << what;
            EXPECT_EQ(server.requests, 2) << what << ": sent once";
        }
        // The next request works, on a new connection.
        auto third = send();
        EXPECT_EQ(third->data, "reply " + std::to_string(k.sentAgain ? 4 : 3)) << what;
        EXPECT_TRUE(NSThread::waitForDetachedThreads(10));
    }
}

TEST_F(URLConnectionTest, CancelFromAnotherConnectionsCallbackHolds) {
    // Each cancels the other when it finishes: whatever arrives together, nothing reaches a
    // connection after its cancel.
    struct Canceller : Recorder {
        Ref<NSURLConnection> other;
        Canceller* otherRecorder = nullptr;
        std::size_t eventsAtCancel = SIZE_MAX;
        void connectionDidFinishLoading(NSURLConnection* c) override {
            Recorder::connectionDidFinishLoading(c);
            if (other && !otherRecorder->ended) {
                otherRecorder->eventsAtCancel = otherRecorder->events.size();
                other->cancel();
            }
        }
    };
    for (int round = 0; round < 5; ++round) {
        auto a = make<Canceller>();
        auto b = make<Canceller>();
        auto ca = NSURLConnection::connectionWithRequest_delegate(post("/echo", "a"), a);
        auto cb = NSURLConnection::connectionWithRequest_delegate(post("/echo", "b"), b);
        a->other = cb;
        a->otherRecorder = b.get();
        b->other = ca;
        b->otherRecorder = a.get();
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return a->ended || b->ended; }, 10));
        ASSERT_TRUE(NSThread::waitForDetachedThreads(10));
        RunLoop::main().runUntilIdle();
        for (Canceller* r : {a.get(), b.get()}) {
            if (r->eventsAtCancel != SIZE_MAX) {
                EXPECT_EQ(r->events.size(), r->eventsAtCancel) << round;
            }
        }
        EXPECT_NE(a->ended, b->ended) << round;
        a->other.reset();
        b->other.reset();
    }
}

TEST_F(URLConnectionTest, ConnectionOutlivesItsOwnerButNotItsDelegate) {
    // The owner drops the connection: it still runs and reports to the live delegate.
    auto rec = make<Recorder>();
    NSURLConnection::connectionWithRequest_delegate(post("/echo", "kept"), rec);
    ASSERT_TRUE(waitEnded(rec));
    EXPECT_EQ(rec->data, "kept");

    // The delegate is destroyed mid-flight: nothing calls it (sanitizers watch for misuse).
    auto gone = make<Recorder>();
    Weak<NSURLConnection> weakConn = NSURLConnection::connectionWithRequest_delegate(NSURLRequest(url("/big")), gone);
    gone.reset();
    ASSERT_TRUE(NSThread::waitForDetachedThreads(10));
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weakConn.expired()); // released once its last callback was handled

    // A transfer that ends in the loading thread's round it began in (here refused as it
    // begins; a quick reply on a busy machine does the same) is no longer held by that round
    // once it counts out.
    auto refused = make<Recorder>();
    NSURLRequest put(url("/echo"));
    put.setHTTPMethod("PUT");
    Weak<NSURLConnection> weakRefused = NSURLConnection::connectionWithRequest_delegate(put, refused);
    ASSERT_TRUE(NSThread::waitForDetachedThreads(10));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(refused->events, std::vector<std::string>{"fail " + std::to_string(NSURLErrorUnsupportedURL)});
    EXPECT_TRUE(weakRefused.expired());
}

TEST_F(URLConnectionTest, ConvenienceFormsAndHeaderLineBreaksAreDropped) {
    bool done = false;
    NSHTTPURLResponse resp;
    std::string body;
    NSURLRequest r = post("/echo", "a=1&b=2");
    r.setValue_forHTTPHeaderField("1\r\nX-Injected: 1", "X-Test");
    NSURLConnection::sendAsynchronousRequest(r, [&](const NSHTTPURLResponse& rs, const std::string& d,
                                                    const std::optional<NSError>& e) {
        EXPECT_FALSE(e.has_value());
        resp = rs;
        body = d;
        done = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 10));
    EXPECT_EQ(body, "a=1&b=2");
    EXPECT_EQ(resp.allHeaderFields["X-Injected"], "no");

    std::optional<NSError> failure;
    done = false;
    NSURLRequest refused("http://127.0.0.1:" + std::to_string(closedPort()) + "/");
    NSURLConnection::sendAsynchronousRequest(refused, [&](const NSHTTPURLResponse&, const std::string&,
                                                          const std::optional<NSError>& e) {
        failure = e;
        done = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 10));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, NSURLErrorCannotConnectToHost);

    NSHTTPURLResponse syncResp;
    NSError syncErr;
    auto got = NSURLConnection::sendSynchronousRequest(NSURLRequest(url("/hop")), &syncResp, &syncErr);
    ASSERT_TRUE(got.has_value()) << syncErr.description;
    EXPECT_EQ(*got, "arrived");
    EXPECT_EQ(syncResp.statusCode, 200);
    EXPECT_FALSE(NSURLConnection::sendSynchronousRequest(refused, nullptr, &syncErr).has_value());
    EXPECT_EQ(syncErr.code, NSURLErrorCannotConnectToHost);
}

TEST(URLConnectionDeathTest, ExitDuringATransferIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A server that takes the connection and never answers.
            int port = 0;
            listenOnLoopback(4, port); // open until the exit
            auto rec = make<Recorder>();
            NSURLRequest r("http://127.0.0.1:" + std::to_string(port) + "/");
            r.setTimeoutInterval(30);
            auto c = NSURLConnection::connectionWithRequest_delegate(r, rec);
            NSThread::sleepForTimeInterval(0.1);
            std::exit(NSThread::runningDetachedThreads() == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// A connection's socket is closed on exec: no program the client starts holds it.
TEST_F(URLConnectionTest, ConnectionSocketsAreClosedOnExec) {
    auto slow = make<Recorder>();
    auto c = NSURLConnection::connectionWithRequest_delegate(NSURLRequest(url("/slow")), slow);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return slowHits > 0; }, 5));
    int found = 0;
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET ||
            ntohs(peer.sin_port) != port)
            continue;
        ++found;
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
    }
    c->cancel();
    EXPECT_EQ(found, 1);
}
