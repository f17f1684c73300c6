// The service under clients that send too much, too deep, too slowly or not at all, and its
// key store under many keys.
#include "ClientKeyStore.h"
#include "NSPaths.h"
#include "ServiceHarness.h"
#include "ServiceServer.h"
#include "SlowClients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace slow_clients;

TEST(ServiceHostileClients, DeepAndHugeBodiesOfEveryTypeAreRefusedAndTheServiceLives) {
    ServiceHarness h;
    const std::string key = h.key();
    const auto nested = [](std::size_t bytes) { return std::string(bytes / 2, '[') + std::string(bytes / 2, ']'); };
    const std::string envelopeHead = "{\"h\":{\"pt\":\"index\",\"p\":\"" + key + "\"},\"b\":";
    const std::vector<std::string> types{"application/x-www-form-urlencoded", "text/plain", "application/json",
                                         "application/octet-stream"};
    httplib::Client cli("127.0.0.1", h.service->port());
    cli.set_read_timeout(20, 0);
    cli.set_write_timeout(20, 0);
    for (const std::string& type : types) {
        SCOPED_TRACE(type);
        // Deep nesting within the size bound: a malformed envelope.
        for (const std::string& body : {"p=" + envelopeHead + nested(40000) + "}", nested(40000)}) {
            auto res = cli.Post("/fuv_dz_client/service", body, type.c_str());
            ASSERT_TRUE(res);
            if (res->status == 200) EXPECT_EQ(code(JSONParse(res->body).value_or(Json())), "-1");
            else EXPECT_EQ(res->status, 413);
        }
        // Beyond it: 1 MB of nesting and 50 MB of anything.
        for (const std::string& body : {nested(1 << 20), std::string(50u << 20, 'p')}) {
            auto res = cli.Post("/fuv_dz_client/service", body, type.c_str());
            if (res) {
                EXPECT_EQ(res->status, 413);
                EXPECT_EQ(code(JSONParse(res->body).value_or(Json())), "-1");
            }
            EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}})), "1") << "the service still answers";
        }
    }
}

// Sockets that send their head a line at a time, or nothing at all, never hold the workers:
// a normal request is answered at once, and the slow ones are closed at their deadline.
TEST(ServiceHostileClients, SlowAndIdleSocketsDoNotDelayOthers) {
    ServiceHarness h;
    const std::string key = h.key();
    const int port = h.service->port();
    std::vector<int> slow;
    for (int i = 0; i < 16; ++i) {
        const int fd = connectLoopback(port);
        ASSERT_GE(fd, 0);
        const std::string first = "POST /fuv_dz_client/service HTTP/1.1\r\nHost: x\r\n";
        ASSERT_EQ(::send(fd, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));
        slow.push_back(fd);
    }
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        const int fd = connectLoopback(port);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int line = 0; !done && line < 20; ++line) {
            for (int fd : slow) ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
            for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}})), "1");
        // Held up by the slow heads it would wait for their deadline (5 s).
        EXPECT_LT(secondsSince(start), 3.0);
    }
    // The slow heads are cut off at the deadline (5 s), the idle sockets too.
    EXPECT_TRUE(closedWithin(slow.front(), 8));
    EXPECT_TRUE(closedWithin(idle.front(), 3));
    done = true;
    trickle.join();
    for (int fd : slow) ::close(fd);
    for (int fd : idle) ::close(fd);

    // A kept-alive connection answers several requests, then is closed once idle.
    httplib::Client cli("127.0.0.1", port);
    cli.set_keep_alive(true);
    const std::string body = "p=" + JSONWrite(Json{{"h", {{"pt", "index"}, {"p", key}}}, {"b", {{"area", "福州"}}}});
    for (int i = 0; i < 3; ++i) {
        auto res = cli.Post("/fuv_dz_client/service", body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        EXPECT_EQ(code(JSONParse(res->body).value_or(Json())), "1");
    }
}

// Everything the service sends until it closes, and what ended the reading: 0 for an orderly
// close, ETIMEDOUT after 20 s of silence, or the socket's error.
std::pair<std::string, int> readUntilClosed(int fd) {
    std::string got;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) return {got, ETIMEDOUT};
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return {got, n < 0 ? errno : 0};
        got.append(buf, static_cast<std::size_t>(n));
    }
}

// The service's end is half-closed and still reading, not reset: a reset is what destroys
// replies a slower client has not read yet. (On loopback it follows the end of the replies at
// once; a moment is given for it to arrive.)
void expectHalfClosedNotReset(int fd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int pendingError = 0;
    socklen_t len = sizeof pendingError;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pendingError, &len);
    tcp_info info{};
    len = sizeof info;
    ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len);
    EXPECT_EQ(pendingError, 0) << std::strerror(pendingError);
    EXPECT_EQ(static_cast<int>(info.tcpi_state), TCP_CLOSE_WAIT) << "the service's end reset the connection";
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A client that pipelines more requests than the service answers on one connection, or a
// request the service cannot frame among them, reads every reply sent before the close: the
// connection ends in an orderly close, not a reset that destroys replies not yet read.
TEST(ServiceHostileClients, PipelinedRepliesAreAllReadBeforeTheClose) {
    ServiceHarness h;
    const std::string body = "p=" + JSONWrite(Json{{"h", {{"pt", "check"}, {"p", h.key()}}}, {"b", Json::object()}});
    // Each request padded to about 8 KB: the rest of the pipeline is still on its way when the
    // service closes.
    const std::string request = "POST /fuv_dz_client/service HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(8000, 'p') +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    const auto repeat = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += request;
        return s;
    };
    const struct {
        const char* what;
        std::string pipeline;
        std::size_t replies;
    } cases[] = {{"150 requests, 100 answered on a connection", repeat(150), 100},
                 {"a bad frame after 40 requests", repeat(40) + "BAD\r\n\r\n" + repeat(100), 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The client reads only once it has sent the pipeline (or after a while, should the
        // service wait for it to read): meanwhile the replies wait in the sockets, where a reset
        // would destroy them.
        const int fd = connectLoopback(h.service->port(), 4096);
        ASSERT_GE(fd, 0);
        std::promise<void> sent;
        std::thread sender([&] {
            sendAll(fd, c.pipeline);
            sent.set_value();
        });
        sent.get_future().wait_for(std::chrono::seconds(3));
        const auto [got, readError] = readUntilClosed(fd);
        expectHalfClosedNotReset(fd);
        ::shutdown(fd, SHUT_RDWR);
        sender.join();
        ::close(fd);
        const std::size_t replies = countOf(got, "HTTP/1.1 200 OK");
        EXPECT_EQ(readError, 0) << std::strerror(readError);
        EXPECT_EQ(replies, c.replies);
        std::printf("[ pipeline ] %s: %zu replies read, %s\n", c.what, replies, readError ? std::strerror(readError) : "closed");
    }
}

// The one worker busy and the queue full: a client that pipelines requests on a connection the
// service has already answered on reads those replies and the refusal ("503") before an
// orderly close, though most of its pipeline is still unread when the service refuses it.
// Each step waits for the one before, so that only the pipelined request meets the full queue.
TEST(ServiceHostileClients, ARefusalWhenTheQueueIsFullIsReadWithTheRepliesBeforeIt) {
    ServiceServerLimits limits;
    limits.workers = 1;
    limits.maxQueued = 1;
    limits.idleLimit = 60; // the pipelining client waits, however long the steps take on a busy machine
    ServiceServer server(limits);
    std::mutex m;
    std::condition_variable changed;
    int holding = 0;
    bool letGo = false;
    server.Post("/hold", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock<std::mutex> lock(m);
        ++holding;
        changed.notify_all();
        changed.wait(lock, [&] { return letGo; });
        res.set_content("held", "text/plain");
    });
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
    const int port = server.bindToAnyPort("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.serve(); });
    const auto within = [](double seconds, const std::function<bool()>& done) {
        for (const auto start = Clock::now(); !done(); std::this_thread::sleep_for(std::chrono::milliseconds(2)))
            if (secondsSince(start) > seconds) return false;
        return true;
    };
    const auto post = [](const std::string& path, std::size_t pad) {
        return "POST " + path + " HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(pad, 'p') + "\r\nContent-Length: 2\r\n\r\nok";
    };
    const auto release = [&] {
        {
            std::lock_guard<std::mutex> lock(m);
            letGo = true;
        }
        changed.notify_all();
    };
    const auto stop = [&] {
        release();
        server.stopAll();
        serving.join();
    };
    ASSERT_TRUE(within(20, [&] { return server.is_running(); }));

    // Three replies on the connection, arrived and left unread.
    const int fd = connectLoopback(port, 4096);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, post("/echo", 0) + post("/echo", 0) + post("/echo", 0)));
    const bool answered = within(20, [&] {
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 && countOf(std::string(buf, static_cast<std::size_t>(n)), "HTTP/1.1 200") == 3;
    });
    // The worker holds one request; only then does a second client connect, which the queue
    // takes (a new connection is queued when it is accepted).
    const int first = connectLoopback(port);
    const bool held = answered && first >= 0 && sendAll(first, post("/hold", 0)) && [&] {
        std::unique_lock<std::mutex> lock(m);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return holding == 1; });
    }();
    const int second = held ? connectLoopback(port) : -1;
    const bool full = second >= 0 && within(20, [&] { return server.queuedCount() == 1; }) && sendAll(second, post("/hold", 0));
    if (!full) {
        stop();
        for (const int s : {fd, first, second}) ::close(s);
        FAIL() << "set-up: answered " << answered << ", held " << held << ", queued " << server.queuedCount();
    }

    // 40 requests of about 8 KB: most of them are still on their way when the first is refused.
    std::string pipeline;
    for (int i = 0; i < 40; ++i) pipeline += post("/echo", 8000);
    std::thread sender([&] { sendAll(fd, pipeline); });
    const auto [got, readError] = readUntilClosed(fd);
    expectHalfClosedNotReset(fd);
    ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ::close(fd);
    EXPECT_EQ(readError, 0) << std::strerror(readError);
    EXPECT_EQ(countOf(got, "HTTP/1.1 200"), 3u) << got;
    EXPECT_EQ(countOf(got, "HTTP/1.1 503"), 1u) << got;

    // The held and the queued request are answered once let go.
    release();
    for (const int s : {first, second}) {
        EXPECT_NE(readUntilSeen(s, "held").find("held"), std::string::npos);
        ::close(s);
    }
    stop();
}

std::string writeKeyFile(const std::string& dir, std::size_t n) {
    std::filesystem::create_directories(dir);
    Json keys = Json::object();
    for (std::size_t i = 0; i < n; ++i) {
        char key[40];
        std::snprintf(key, sizeof key, "%032zx", i);
        keys[key] = Json{{"hw", "device-" + std::to_string(i)}, {"issued", 1000.0 + static_cast<double>(i)}};
    }
    EXPECT_TRUE(writeFileAtomically(dir + "/clientKeys.json", JSONWrite(Json{{"keys", keys}}), 0600));
    char last[40];
    std::snprintf(last, sizeof last, "%032zx", n - 1);
    return last;
}

TEST(ServiceKeyStore, IssuingAtTheCapIsQuickAndNeverHoldsUpAKeyCheck) {
    ServiceHarness dir;
    const std::string folder = dir.dataDir() + "/store";
    const std::string newest = writeKeyFile(folder, 20000);
    std::optional<ClientKeyStore> holder; // one store on a folder at a time: closed before the reload
    ClientKeyStore& store = holder.emplace(folder, 20000);
    ASSERT_EQ(store.size(), 20000u);
    ASSERT_TRUE(store.isValid(newest));

    std::atomic<bool> done{false};
    std::atomic<long long> worstCheckMicros{0};
    std::thread checker([&] {
        while (!done) {
            const auto t = Clock::now();
            EXPECT_TRUE(store.isValid(newest));
            const long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count();
            worstCheckMicros = std::max(worstCheckMicros.load(), us);
        }
    });
    struct stat before {};
    ASSERT_EQ(::stat((folder + "/clientKeys.json").c_str(), &before), 0);
    std::vector<double> costs;
    for (int i = 0; i < 40; ++i) {
        const auto t = Clock::now();
        const std::string key = store.issue("phone-" + std::to_string(i), 5000.0 + i);
        costs.push_back(secondsSince(t));
        EXPECT_TRUE(store.isValid(key));
    }
    ASSERT_TRUE(store.flush());
    done = true;
    checker.join();
    std::sort(costs.begin(), costs.end());
    // Each issue waits for its journal line to reach the disk (one flush, a few ms), never for
    // a rewrite of the whole file: the file of 20,000 keys is left as it was.
    struct stat after {};
    ASSERT_EQ(::stat((folder + "/clientKeys.json").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the key file was rewritten";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The old store held the check's lock for a whole rewrite of the file (~0.3 s without
    // sanitizers, far more with them) on every issue; a check now waits for no disk work,
    // only for the scheduler and the disk of a loaded machine, which the bounds leave room for.
    EXPECT_LT(costs[costs.size() / 2], 2.0) << "median issue";
    EXPECT_LT(worstCheckMicros.load(), 2'000'000);
    EXPECT_EQ(store.size(), 20000u) << "the least recently issued keys made room";
    EXPECT_FALSE(store.isValid(std::string(32, '0')));

    struct stat st {};
    ASSERT_EQ(::stat((folder + "/clientKeys.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    holder.reset();
    ClientKeyStore reloaded(folder, 20000);
    EXPECT_EQ(reloaded.size(), 20000u);
    EXPECT_TRUE(reloaded.isValid(newest));
}

TEST(ServiceKeyStore, AFileOverTheCapIsTrimmedOnceAtLoadKeepingTheNewest) {
    ServiceHarness dir;
    const std::string folder = dir.dataDir() + "/store";
    const std::string newest = writeKeyFile(folder, 50);
    {
        ClientKeyStore store(folder, 10);
        EXPECT_EQ(store.size(), 10u);
        EXPECT_TRUE(store.isValid(newest));
        EXPECT_FALSE(store.isValid(std::string(32, '0')));
        // Least recently issued goes first; a device's new key supersedes its old one.
        const std::string a = store.issue("a", 9000), b = store.issue("b", 9001);
        const std::string a2 = store.issue("a", 9002);
        EXPECT_FALSE(store.isValid(a));
        EXPECT_TRUE(store.isValid(b));
        EXPECT_TRUE(store.isValid(a2));
        EXPECT_EQ(store.size(), 10u);
    }
    ClientKeyStore again(folder, 10);
    EXPECT_EQ(again.size(), 10u) << "the trimmed and updated keys were written";
}

} // namespace
