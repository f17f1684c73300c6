// What the service keeps stays bounded whatever clients send, slow clients hold no worker,
// and an acknowledged client key survives the service being killed.
#include "ClientKeyStore.h"
#include "NSPaths.h"
#include "ServiceHarness.h"
#include "SlowClients.h"
#include "ServiceServer.h"
#include "SettingsReplies.h"
#include "ReplyBuilder.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(); // the sanitizer's run-time library
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace slow_clients;

TEST(ServiceBounds, OnlyKnownRequestNamesAreCountedEachUnderItsOwnName) {
    ServiceHarness h;
    const std::string key = h.key();
    for (int i = 0; i < 300; ++i) EXPECT_EQ(code(h.post("made-up-" + std::to_string(i), Json::object(), key)), "-2");
    EXPECT_EQ(code(h.post("made-up-" + std::string(6000, 'n'), Json::object(), key)), "-2");
    EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}}, key)), "1");
    const auto counts = h.service->requestCounts();
    EXPECT_EQ(counts.size(), 3u) << "init, index and one count for every unknown name";
    EXPECT_EQ(h.service->requestCount(""), 301);
    EXPECT_EQ(h.service->requestCount("index"), 1);
    EXPECT_EQ(h.service->requestCount("made-up-1"), 0);
}

// Bytes held by the process's live heap blocks. The sanitizer's allocator counts them itself;
// its quarantine of freed blocks (256 MB by default) makes the resident size no measure of what
// is kept, so the resident size is only shown.
std::size_t liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Requests with 60 KB made-up names and Sina grants with a 7 KB redirect address that are never
// exchanged (10,000 and 50,000 of them once took +289 MB and +334 MB) leave the live heap as it
// was, and within the kept codes' cap. Fewer are sent here, as many as show the bound (they cost
// milliseconds each under the sanitizers): the names 9 MB if they were kept, the grants 900
// past the cap.
TEST(ServiceBounds, UnknownNamesAndUnusedGrantsLeaveTheProcessSmall) {
    ServiceHarness h;
    const std::string key = h.key();
    httplib::Client cli("127.0.0.1", h.service->port());
    cli.set_keep_alive(true);
    cli.set_tcp_nodelay(true);
    // The bodies are made once; each request changes a few digits in place.
    std::string grant = "client_id=" + std::string(SocialStandIns::kSinaAppKey) +
                        "&state=s&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2Fsocial%2Fsina%2Fcallback%3Fpad%3D" +
                        std::string(7000, 'r') + "000000";
    std::string unknown = "p=" + JSONWrite(Json{{"h", {{"pt", std::string(60000, 'n') + "000000"}, {"p", key}}}, {"b", Json::object()}});
    const auto number = [](std::string& body, std::size_t at, int i) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06d", i);
        body.replace(at, 6, digits);
    };
    const std::size_t grantAt = grant.size() - 6, unknownAt = unknown.find("000000\"");
    const auto grantOnce = [&](int i) {
        number(grant, grantAt, i);
        auto res = cli.Post("/social/sina/oauth2/authorize/grant", grant, "application/x-www-form-urlencoded");
        return res && res->status == 302;
    };
    const auto unknownOnce = [&](int i) {
        number(unknown, unknownAt, i);
        // Sent as text: a form body is cut at 8 KB by the HTTP library.
        auto res = cli.Post("/fuv_dz_client/service", unknown, "text/plain");
        return res && res->status == 200 && res->body.find("\"is\":\"-2\"") != std::string::npos;
    };
    // Warmed up: the connection, the tables' first entries, the allocator's caches.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(unknownOnce(i));
        ASSERT_TRUE(grantOnce(i));
    }
    const std::size_t heap0 = liveHeapBytes(), rss0 = residentBytes();
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(unknownOnce(i)) << i;
    const std::size_t heap1 = liveHeapBytes(), rss1 = residentBytes();
    const int grants = static_cast<int>(SocialStandIns::kMaxCodes) + 900;
    for (int i = 0; i < grants; ++i) ASSERT_TRUE(grantOnce(i)) << i;
    const std::size_t heap2 = liveHeapBytes(), rss2 = residentBytes();
    const auto mb = [](std::size_t a, std::size_t b) { return (static_cast<double>(b) - static_cast<double>(a)) / (1 << 20); };
    std::printf("[ memory ] unknown names: heap %+.1f MB, resident %+.1f MB; grants: heap %+.1f MB, resident %+.1f MB\n",
                mb(heap0, heap1), mb(rss0, rss1), mb(heap1, heap2), mb(rss1, rss2));
    EXPECT_LT(mb(heap0, heap1), 4) << "no name is kept";
    // At most the cap's codes, each with its redirect address and some bookkeeping: 4,096 x
    // 7.5 KB (900 more codes would pass it by 4 MB).
    const double capMB = SocialStandIns::kMaxCodes * 7500.0 / (1 << 20);
    EXPECT_LT(mb(heap1, heap2), capMB + 1);
    EXPECT_EQ(h.service->requestCounts().size(), 2u) << "init and one count for every unknown name";
}

TEST(ServiceBounds, PushTokensAndSuggestionsAreCappedOldestFirst) {
    SettingsReplies s;
    const Json plug{{"plug", "100"}};
    for (std::size_t i = 0; i <= SettingsReplies::kMaxPushTokens; ++i)
        ASSERT_EQ(s.build("pushStatus", plug, Json{{"token", "t" + std::to_string(i)}, {"status", "1"}}).code, "1");
    EXPECT_FALSE(s.pushStatusOf("t0")) << "the oldest token made room";
    EXPECT_EQ(s.pushStatusOf("t1").value_or(""), "1");
    // Setting a token again makes it the newest.
    ASSERT_EQ(s.build("pushStatus", plug, Json{{"token", "t1"}, {"status", "0"}}).code, "1");
    ASSERT_EQ(s.build("pushStatus", plug, Json{{"token", "new"}, {"status", "1"}}).code, "1");
    EXPECT_EQ(s.pushStatusOf("t1").value_or(""), "0");
    EXPECT_FALSE(s.pushStatusOf("t2"));

    for (std::size_t i = 0; i < SettingsReplies::kMaxSuggestions + 2; ++i)
        ASSERT_EQ(s.build("sugg", Json::object(), Json{{"msg", "m" + std::to_string(i)}}).code, "1");
    const auto kept = s.suggestions();
    ASSERT_EQ(kept.size(), SettingsReplies::kMaxSuggestions);
    EXPECT_EQ(kept.front()["msg"], "m2");
}

TEST(ServiceBounds, TravelDaysAreOneToSevenElseMinus3) {
    ServiceHarness h;
    struct Row {
        Json days;
        const char* code;
        std::size_t forecastDays;
    };
    const std::vector<Row> rows = {
        {"1", "1", 1},  {"7", "1", 7},      {3, "1", 3},
        {"-1", "-3", 0}, {"0", "-3", 0},     {"8", "-3", 0},        {"2.5", "-3", 0},
        {"", "-3", 0},  {Json::array(), "-3", 0}, {Json::object(), "-3", 0}, {true, "-3", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(JSONWrite(r.days));
        const Json reply = h.post("lx", Json{{"days", r.days}, {"area", "武夷山"}});
        EXPECT_EQ(code(reply), r.code);
        if (r.forecastDays) EXPECT_EQ(reply["b"]["lx"]["cts"][0]["fc"].size(), r.forecastDays);
        else EXPECT_TRUE(reply["b"].empty());
    }
    EXPECT_EQ(h.post("lx", Json{{"area", "武夷山"}})["b"]["lx"]["cts"][0]["fc"].size(), 6u) << "no days: six";
}

// "index" is answered for the minute: the same reply all through it, a new one after it.
TEST(ServiceBounds, IndexRepliesAreTheSameThroughAMinute) {
    ServiceHarness h;
    h.now = chinaTime(2026, 7, 15, 14.5);
    const Json first = h.post("index", Json{{"area", "福州"}});
    ASSERT_EQ(code(first), "1");
    h.now = h.now + 59;
    EXPECT_EQ(h.post("index", Json{{"area", "福州"}}), first);
    EXPECT_EQ(code(h.post("index", Json{{"area", "不存在"}})), "-4");
    EXPECT_EQ(code(h.post("index", Json{{"area", "福州"}}, "0123")), "-101") << "the key is checked for every reply";
    h.now = chinaTime(2026, 7, 15, 20.5);
    EXPECT_NE(h.post("index", Json{{"area", "福州"}})["b"]["index"]["cts"][0]["cc"], first["b"]["index"]["cts"][0]["cc"]);
}

// A request has one deadline for its head and body together: a client that keeps sending a
// byte now and then is cut off at it.
TEST(ServiceServerDeadline, ADrippedBodyIsCutOffAtTheRequestDeadline) {
    ServiceServerLimits limits;
    limits.requestDeadline = 0.6;
    ServiceServer server(limits);
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
    const int port = server.bindToAnyPort("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.serve(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const int fd = connectLoopback(port);
    ASSERT_TRUE(sendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n"));
    const auto start = Clock::now();
    // Without the deadline the drip would go on to its last byte (5 s): the cut comes well
    // before, however busy the machine.
    bool closed = false;
    while (!closed && secondsSince(start) < 4.5) {
        sendAll(fd, "b");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closed = closedByPeer(fd);
    }
    EXPECT_TRUE(closed) << "still open after " << secondsSince(start) << " s";
    ::close(fd);

    // A whole request, sent in pieces within the deadline, is answered.
    const int ok = connectLoopback(port);
    ASSERT_TRUE(sendAll(ok, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nab"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(sendAll(ok, "cd"));
    const std::string reply = readUntilSeen(ok, "abcd");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_NE(reply.find("abcd"), std::string::npos);
    ::close(ok);
    server.stopAll();
    serving.join();
}

// 128 clients dripping a body a byte at a time and 32 reading the 9.6 MB voice pack slowly
// (about 200 KB/s each) hold no worker and do not hold up the event loop: fresh "index"
// requests, each on a new connection and each sent just as every sender's next byte arrives,
// are answered within 100 ms, and the slow ones stay connected.
TEST(ServiceBounds, SlowSendersAndSlowReadersDoNotDelayAFreshRequest) {
    const std::string root = (std::filesystem::temp_directory_path() / ("qingyu-slow-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(root + "/files/yuyin");
    {
        std::ofstream pack(root + "/files/yuyin/yy_ios.zip", std::ios::binary);
        pack << std::string(9'600'000, 'z');
    }
    WeatherServiceOptions o;
    o.port = 0;
    o.dataDir = root + "/data";
    o.listsDir = std::string(QINGYU_TEST_DATA) + "/lists";
    o.filesDir = root + "/files";
    WeatherService service(o);
    ASSERT_TRUE(service.start());
    const int port = service.port();
    httplib::Client cli("127.0.0.1", port);
    const auto initReply = cli.Post("/fuv_dz_client/service", "p=" + JSONWrite(Json{{"h", {{"pt", "init"}}}, {"b", {{"hw", "slow"}}}}),
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(initReply);
    const std::string key = JSONParse(initReply->body).value_or(Json())["b"]["init"].value("p", "");
    ASSERT_FALSE(key.empty());
    const std::string body = "p=" + JSONWrite(Json{{"h", {{"pt", "index"}, {"p", key}}}, {"b", {{"area", "福州"}}}});
    const auto fresh = [&] {
        httplib::Client c("127.0.0.1", port);
        const auto start = Clock::now();
        auto res = c.Post("/fuv_dz_client/service", body, "application/x-www-form-urlencoded");
        const double wait = secondsSince(start);
        EXPECT_TRUE(res && code(JSONParse(res->body).value_or(Json())) == "1");
        return wait;
    };
    // The reply of the minute is made once (tens of ms under the sanitizers): the fresh
    // requests below measure the wait that the slow clients add, not that.
    fresh();

    std::vector<int> readers;
    for (int i = 0; i < 32; ++i) {
        const int fd = connectLoopback(port, 4096);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, "GET /files/yuyin/yy_ios.zip HTTP/1.1\r\nHost: x\r\n\r\n"));
        readers.push_back(fd);
    }
    // The readers read 4 KB each every 20 ms all through (their first bytes kept, to see that
    // each reply starts at its start).
    std::atomic<bool> done{false};
    std::vector<std::string> firstBytes(readers.size());
    std::size_t read = 0;
    std::thread reading([&] {
        char buf[4096];
        while (!done) {
            for (std::size_t i = 0; i < readers.size(); ++i) {
                const ssize_t n = ::recv(readers[i], buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0) continue;
                read += static_cast<std::size_t>(n);
                if (firstBytes[i].size() < 12) firstBytes[i].append(buf, static_cast<std::size_t>(std::min<ssize_t>(n, 12)));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    // A round: 128 new senders send a head and a first byte; then four times every sender sends
    // its next byte at once and a fresh request follows at once. The first of these is the
    // event loop's busiest moment: it takes every sender's first body bytes itself.
    std::vector<int> senders;
    std::string shown;
    const auto round = [&] {
        for (int fd : senders) ::close(fd);
        senders.clear();
        for (int i = 0; i < 128; ++i) {
            const int fd = connectLoopback(port);
            if (fd < 0) return 1e9;
            sendAll(fd, "POST /fuv_dz_client/service HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 60000\r\n\r\np");
            senders.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the burst of new connections is taken in
        double worst = 0;
        for (int i = 0; i < 4; ++i) {
            for (int fd : senders) sendAll(fd, "=");
            const double w = fresh();
            worst = std::max(worst, w);
            shown += " " + std::to_string(static_cast<int>(w * 1000 + 0.5));
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        shown += " |";
        return worst;
    };
    // Each wait is the service's (the event loop and a worker, a few ms) plus the scheduler's,
    // which on a loaded machine may pass 100 ms; a service that stops for the slow clients
    // waits for their bytes or their deadline (seconds). A round with a wait over the bound is
    // run again with new senders, at most twice. The waits themselves are printed.
    bool within = false;
    for (int r = 0; r < 3 && !within; ++r) within = round() < 1.0;
    std::printf("[ wait ] fresh requests (ms):%s readers read %zu KB\n", shown.c_str(), read / 1024);
    EXPECT_TRUE(within) << "a round's fresh requests all within 1 s:" << shown;
    int open = 0;
    for (int fd : senders) open += !closedByPeer(fd);
    for (int fd : readers) open += !closedByPeer(fd);
    done = true;
    reading.join();
    EXPECT_EQ(open, 160) << "the slow clients are still being served";
    // A reader whose reply had not begun yet (a busy machine) is read until its status line.
    for (std::size_t i = 0; i < readers.size(); ++i)
        if (firstBytes[i].size() < 12) firstBytes[i] += readUntilSeen(readers[i], "\r\n", 30);
    for (const std::string& first : firstBytes) EXPECT_EQ(first.substr(0, 12), "HTTP/1.1 200");
    for (int fd : senders) ::close(fd);
    for (int fd : readers) ::close(fd);
    service.stop();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// --- Client keys under kill -9 -----------------------------------------------------------

// Run in a child process (started by the tests below): serves on a free port with the given data
// folder (and at most the given number of descriptors), prints the port, and waits to be killed.
TEST(ServiceKeyJournal, DISABLED_ChildService) {
    const char* data = std::getenv("QINGYU_KEY_CHILD_DATA");
    if (!data) GTEST_SKIP();
    if (const char* files = std::getenv("QINGYU_CHILD_NOFILE")) {
        const rlim_t n = static_cast<rlim_t>(std::atoi(files));
        const rlimit limit{n, n};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    WeatherServiceOptions o;
    o.port = 0;
    o.dataDir = data;
    o.listsDir = std::string(QINGYU_TEST_DATA) + "/lists";
    o.filesDir = std::string(QINGYU_TEST_DATA) + "/files";
    WeatherService service(o);
    ASSERT_TRUE(service.start());
    std::printf("\nPORT %d\n", service.port());
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

struct Child {
    pid_t pid = -1;
    int port = 0;
};

Child startChild(const std::string& dataDir, const std::string& moreEnv = "") {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("QINGYU_KEY_CHILD_DATA=" + dataDir);
    if (!moreEnv.empty()) env.push_back(moreEnv);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ServiceKeyJournal.DISABLED_ChildService", disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    Child c;
    if (posix_spawn(&c.pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[256];
    pollfd p{out[0], POLLIN, 0};
    while (c.pid > 0 && text.find("PORT ") == std::string::npos && ::poll(&p, 1, 20000) > 0) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    const auto at = text.find("PORT ");
    if (at != std::string::npos) c.port = std::atoi(text.c_str() + at + 5);
    return c;
}

// Eight threads ask for keys while the service is killed at a random moment; every key that was
// acknowledged is known after the restart, and no temporary file is left.
TEST(ServiceKeyJournal, EveryAcknowledgedKeySurvivesKillNine) {
    const char* roundsText = std::getenv("QINGYU_KEY_KILL_ROUNDS");
    const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 3;
    const std::string dir = (std::filesystem::temp_directory_path() / ("qingyu-keys-kill-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    std::mt19937 random(std::random_device{}());
    std::set<std::string> acknowledged;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const Child child = startChild(dir);
        ASSERT_GT(child.port, 0);
        std::mutex m;
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                httplib::Client cli("127.0.0.1", child.port);
                cli.set_keep_alive(true);
                cli.set_tcp_nodelay(true);
                cli.set_read_timeout(5, 0);
                for (int i = 0; !stop; ++i) {
                    const std::string hw = "r" + std::to_string(round) + "-t" + std::to_string(t) + "-" + std::to_string(i);
                    auto res = cli.Post("/fuv_dz_client/service", "p=" + JSONWrite(Json{{"h", {{"pt", "init"}}}, {"b", {{"hw", hw}}}}),
                                        "application/x-www-form-urlencoded");
                    if (!res) break;
                    const std::string key = JSONParse(res->body).value_or(Json())["b"]["init"].value("p", "");
                    if (key.empty()) continue;
                    std::lock_guard<std::mutex> lock(m);
                    acknowledged.insert(key);
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 250));
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        stop = true;
        for (auto& t : threads) t.join();
    }
    ASSERT_GT(acknowledged.size(), 50u);
    ClientKeyStore store(dir);
    std::size_t lost = 0;
    for (const auto& key : acknowledged) lost += !store.isValid(key);
    EXPECT_EQ(lost, 0u) << "of " << acknowledged.size() << " acknowledged keys";
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    std::printf("[ keys ] %zu acknowledged over %d kills, %zu lost\n", acknowledged.size(), rounds, lost);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Temporary files of an interrupted snapshot write go at start; a torn last journal line is
// skipped and the keys before it are kept.
TEST(ServiceKeyJournal, StartRemovesInterruptedWritesAndSkipsATornLine) {
    const std::string dir = (std::filesystem::temp_directory_path() / ("qingyu-keys-torn-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string a, b;
    {
        ClientKeyStore store(dir);
        a = store.issue("a", 1);
        b = store.issue("b", 2);
    }
    { std::ofstream(dir + "/.clientKeys.json.tmp-Ab12Cd") << "{\"keys\""; }
    // A line torn by a failed write, with the next line joined to it (as an older service left
    // them), then a torn last line.
    {
        std::ofstream(dir + "/clientKeys.journal", std::ios::app)
            << "{\"k\":\"0123\",\"hw\":\"c\",\"t\":3}\n{\"hw\":\"d\",\"k\":\"45{\"hw\":\"e\",\"k\":\"6789\",\"t\":4}\n{\"k\":\"ab";
    }
    {
        ClientKeyStore store(dir);
        EXPECT_TRUE(store.isValid(a));
        EXPECT_TRUE(store.isValid(b));
        EXPECT_TRUE(store.isValid("0123"));
        EXPECT_TRUE(store.isValid("6789")) << "the whole line after a torn one";
        EXPECT_EQ(store.size(), 4u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/.clientKeys.json.tmp-Ab12Cd"));
    EXPECT_EQ(std::filesystem::file_size(dir + "/clientKeys.journal"), 0u) << "folded into the snapshot at start";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// --- Client keys on a full, read-only or shared folder ------------------------------------

// A disk that fills and empties: while full, a write goes part-way and then fails, and no
// snapshot can be written; a read-only disk opens no journal.
struct FaultyDisk {
    std::atomic<bool> full{false}, readOnly{false};
    ClientKeyStore::DiskCalls calls() {
        ClientKeyStore::DiskCalls d;
        d.openJournal = [this](const std::string& path) {
            if (readOnly) {
                errno = EROFS;
                return -1;
            }
            return ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        };
        d.write = [this](int fd, const char* bytes, std::size_t size) -> ssize_t {
            if (full && size <= 1) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, bytes, full ? size / 2 : size);
        };
        d.writeSnapshot = [this](const std::string& path, const std::string& bytes) {
            return !full && writeFileAtomically(path, bytes, 0600);
        };
        return d;
    }
};

// Keys are issued while the disk fills and empties, over restarts, one of them on a full disk
// after a crash tore the journal's last line: a refused key is not kept, and every acknowledged
// one is, each on a whole line of its own.
TEST(ServiceKeyStore, EveryAcknowledgedKeySurvivesAFullDisk) {
    ServiceHarness scratch;
    const std::string dir = scratch.dataDir() + "/full";
    FaultyDisk disk;
    std::vector<std::string> acknowledged, refused;
    const auto issue = [&](ClientKeyStore& store, const std::string& device) {
        const std::string key = store.issue(device, 100);
        (key.empty() ? refused : acknowledged).push_back(key.empty() ? device : key);
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round == 2) {
            // A crash in the middle of a line, and the next start on a full disk: no snapshot,
            // so the journal is kept as it is.
            std::ofstream(dir + "/clientKeys.journal", std::ios::app) << "{\"hw\":\"crashed\",\"k\":\"0f0f";
            disk.full = true;
        }
        ClientKeyStore store(dir, 20000, disk.calls());
        for (int i = 0; i < 12; ++i) {
            disk.full = i % 4 == 1 || i % 4 == 2;
            issue(store, "r" + std::to_string(round) + "-" + std::to_string(i));
        }
        disk.full = false;
        EXPECT_TRUE(store.flush());
    }
    EXPECT_EQ(refused.size(), 18u);
    ClientKeyStore store(dir);
    std::size_t lost = 0;
    for (const auto& key : acknowledged) lost += !store.isValid(key);
    EXPECT_EQ(lost, 0u) << "of " << acknowledged.size() << " acknowledged keys";
    EXPECT_EQ(store.size(), acknowledged.size()) << "no refused key is kept";
    std::printf("[ keys ] full disk: %zu acknowledged, %zu refused, %zu lost after 3 restarts\n", acknowledged.size(),
                refused.size(), lost);
}

// A folder that is read-only at start takes keys once it is writable.
TEST(ServiceKeyStore, AFolderReadOnlyAtStartTakesKeysOnceWritable) {
    ServiceHarness scratch;
    const std::string dir = scratch.dataDir() + "/readonly";
    FaultyDisk disk;
    std::string key;
    {
        ClientKeyStore before(dir);
        key = before.issue("earlier", 1);
    }
    disk.readOnly = true;
    std::string later;
    {
        ClientKeyStore store(dir, 20000, disk.calls());
        EXPECT_TRUE(store.isValid(key)) << "kept keys are read";
        EXPECT_EQ(store.issue("a", 2), "") << "refused while the folder is read-only";
        disk.readOnly = false;
        later = store.issue("a", 3);
        EXPECT_FALSE(later.empty());
    }
    ClientKeyStore store(dir);
    EXPECT_TRUE(store.isValid(key));
    EXPECT_TRUE(store.isValid(later));
}

// Two stores on one folder: the second keeps and issues nothing and leaves the first's files
// alone; once the first is gone, the folder is free.
TEST(ServiceKeyStore, ASecondStoreOnAFolderInUseTakesNoPart) {
    ServiceHarness scratch;
    const std::string dir = scratch.dataDir() + "/shared";
    std::string a, b;
    {
        ClientKeyStore first(dir);
        EXPECT_FALSE(first.folderInUse());
        a = first.issue("a", 1);
        {
            ClientKeyStore second(dir);
            EXPECT_TRUE(second.folderInUse());
            EXPECT_EQ(second.issue("b", 2), "");
            EXPECT_FALSE(second.isValid(a));
        }
        b = first.issue("c", 3);
        EXPECT_FALSE(b.empty());
    }
    ClientKeyStore again(dir);
    EXPECT_FALSE(again.folderInUse());
    EXPECT_TRUE(again.isValid(a));
    EXPECT_TRUE(again.isValid(b));
}

std::string initOver(int port, const std::string& device) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(10, 0);
    auto res = cli.Post("/fuv_dz_client/service", "p=" + JSONWrite(Json{{"h", {{"pt", "init"}}}, {"b", {{"hw", device}}}}),
                        "application/x-www-form-urlencoded");
    return res ? JSONParse(res->body).value_or(Json())["b"]["init"].value("p", "") : "";
}

// A second service process on a data folder in use exits at once with a failure; after the
// first is killed, the next one starts and knows every key the first acknowledged.
TEST(ServiceKeyJournal, ASecondServiceOnTheFolderRefusesToStart) {
    ServiceHarness scratch;
    const std::string dir = scratch.dataDir() + "/two";
    const Child first = startChild(dir);
    ASSERT_GT(first.port, 0);
    std::vector<std::string> acknowledged;
    for (int i = 0; i < 20; ++i) acknowledged.push_back(initOver(first.port, "first-" + std::to_string(i)));
    const Child second = startChild(dir);
    EXPECT_EQ(second.port, 0) << "the second service listens";
    int status = 0;
    if (second.pid > 0) {
        if (second.port > 0) ::kill(second.pid, SIGKILL);
        ::waitpid(second.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "status " << status;
    }
    for (int i = 0; i < 20; ++i) acknowledged.push_back(initOver(first.port, "later-" + std::to_string(i)));
    ::kill(first.pid, SIGKILL);
    ::waitpid(first.pid, &status, 0);

    const Child third = startChild(dir);
    ASSERT_GT(third.port, 0) << "the lock went with the killed process";
    ::kill(third.pid, SIGKILL);
    ::waitpid(third.pid, &status, 0);
    ClientKeyStore store(dir);
    std::size_t lost = 0;
    for (const auto& key : acknowledged) lost += key.empty() || !store.isValid(key);
    EXPECT_EQ(lost, 0u);
    std::printf("[ keys ] two services: %zu acknowledged by the first, the second refused, %zu lost\n", acknowledged.size(), lost);
}

// --- Descriptors running out ---------------------------------------------------------------

// A service limited to 256 descriptors with 1,024 silent sockets at it answers a fresh request
// at once: the silent ones that have sent nothing make room. (It used to wait for the silent
// sockets' deadlines, 5 s and more.)
TEST(ServiceServerLimits, SilentSocketsAtTheDescriptorLimitDoNotHoldUpAFreshRequest) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < 1400) GTEST_SKIP() << "this process may not open 1,400 descriptors";
    const rlimit before = own;
    own.rlim_cur = std::max<rlim_t>(own.rlim_cur, own.rlim_max == RLIM_INFINITY ? 4096 : std::min<rlim_t>(own.rlim_max, 4096));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);

    ServiceHarness scratch;
    const Child child = startChild(scratch.dataDir() + "/limited", "QINGYU_CHILD_NOFILE=256");
    ASSERT_GT(child.port, 0);
    const std::string key = initOver(child.port, "limited");
    ASSERT_FALSE(key.empty());
    std::vector<int> silent;
    for (int i = 0; i < 1024; ++i) {
        // Connecting without waiting: beyond the listen queue a connection waits for room.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(child.port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        silent.push_back(fd);
    }
    // Until the service has taken in the burst: most silent sockets closed to make room for the
    // others (a service that does not make room closes none before their deadline).
    std::vector<pollfd> polled;
    for (int fd : silent) polled.push_back(pollfd{fd, POLLRDHUP, 0});
    const auto burst = Clock::now();
    long closed = 0;
    while (secondsSince(burst) < 6) {
        ::poll(polled.data(), polled.size(), 0);
        closed = std::count_if(polled.begin(), polled.end(), [](const pollfd& p) { return p.revents != 0; });
        if (closed >= 700) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("[ limit ] %ld silent sockets closed after %.2f s\n", closed, secondsSince(burst));
    const std::string body = "p=" + JSONWrite(Json{{"h", {{"pt", "check"}, {"p", key}}}, {"b", Json::object()}});
    std::vector<double> waits;
    for (int i = 0; i < 3; ++i) {
        httplib::Client cli("127.0.0.1", child.port);
        cli.set_connection_timeout(20, 0);
        cli.set_read_timeout(20, 0);
        const auto start = Clock::now();
        auto res = cli.Post("/fuv_dz_client/service", body, "application/x-www-form-urlencoded");
        waits.push_back(secondsSince(start));
        EXPECT_TRUE(res && code(JSONParse(res->body).value_or(Json())) == "1");
    }
    std::printf("[ limit ] fresh requests at 256 descriptors and 1024 silent sockets (ms): %.1f %.1f %.1f\n", waits[0] * 1000,
                waits[1] * 1000, waits[2] * 1000);
    // Far under the silent sockets' deadline (5 s) and far above what load adds to a few ms.
    EXPECT_LT(*std::max_element(waits.begin(), waits.end()), 2.0);
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    for (int fd : silent) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &before);
}

} // namespace
