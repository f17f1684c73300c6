// The page process's side of a page, driven in this process over a socket pair: what a
// repaint after a change writes into the painting the view holds, which memory a painting
// goes into, and the script heap a page gets. And the page program itself: it ends with the
// process that started it.
#include "RunLoop.h"
#include "WebPageProcess.h"
#include "WebPageProtocol.h"
#include "WebPageServer.h"
#include "WebPageSpawn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <linux/landlock.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>
#include <string>
#include <thread>

extern char** environ;

namespace {

class PageServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        server = std::make_unique<WebPageServer>(pair[1]);
    }
    void TearDown() override {
        server.reset();
        for (int fd : pair) close(fd);
        if (map) munmap(map, bytes);
    }
    WebPageMessage ask(const Json& head, const std::string& data = {}) {
        EXPECT_TRUE(server->handle(head, data));
        auto m = WebPageReceive(pair[0]);
        EXPECT_TRUE(m.has_value());
        return m ? std::move(*m) : WebPageMessage{};
    }
    // Maps a painting as the view does (read only) and keeps it.
    void hold(WebPageMessage& m) {
        const Json& p = m.head["painted"];
        ASSERT_GE(m.fd, 0);
        stride = p.value("stride", 0);
        bytes = size_t(stride) * size_t(p.value("pixelHeight", 0));
        map = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, m.fd, 0);
        ASSERT_NE(map, MAP_FAILED);
        close(m.fd);
        painted = p;
    }
    // The colour (0xRRGGBB) of the held painting at a page point (scale 1).
    unsigned pixel(int x, int y) const {
        std::uint32_t v;
        std::memcpy(&v, static_cast<const unsigned char*>(map) + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
        return v & 0xFFFFFF;
    }
    Json again() const {
        Json p = {{"x", painted["x"]}, {"y", painted["y"]}, {"width", painted["width"]}, {"height", painted["height"]},
                  {"scale", painted["scale"]}, {"held", painted["id"]}};
        return p;
    }
    int pair[2] = {-1, -1};
    std::unique_ptr<WebPageServer> server;
    void* map = nullptr;
    size_t bytes = 0;
    int stride = 0;
    Json painted;
};

} // namespace

TEST_F(PageServerTest, AChangedNodeIsRepaintedIntoTheHeldPaintingAsItsTilesOnly) {
    const Json paint = {{"x", 0}, {"y", 0}, {"width", 320}, {"height", 400}, {"scale", 1}};
    auto first = ask({{"op", "parse"}, {"base", "http://h.cn/p.html"}, {"width", 320}, {"height", 400}, {"paint", paint}},
                     "<body style=\"margin:0\"><div style=\"height:100px;background:#0000ff\"></div>"
                     "<div id=b style=\"height:100px;background:#00ff00\"></div><div style=\"height:100px\">文字</div></body>");
    ASSERT_EQ(first.head.value("op", ""), "laidout");
    hold(first);
    EXPECT_EQ(pixel(10, 50), 0x0000FFu);
    EXPECT_EQ(pixel(10, 150), 0x00FF00u);

    // A script turns the second box red: laid out again for the same part, only the tiles of
    // that box are written into the memory the view holds, and named.
    auto result = ask({{"op", "eval"}}, "document.getElementById('b').innerHTML = '<div style=\"height:100px;background:#ff0000\"></div>'");
    EXPECT_TRUE(result.head.value("changed", false));
    auto repaint = ask({{"op", "layout"}, {"width", 320}, {"height", 400}, {"paint", again()}});
    EXPECT_LT(repaint.fd, 0);
    const Json& damage = repaint.head["painted"]["damage"];
    ASSERT_TRUE(damage.is_array());
    ASSERT_FALSE(damage.empty());
    for (auto& r : damage) {
        const double y = r[1].get<double>(), h = r[3].get<double>();
        EXPECT_GE(y, 96.0) << r.dump(); // tiles of 32 pixels round the box's edges out
        EXPECT_LE(y + h, 224.0) << r.dump();
    }
    EXPECT_EQ(pixel(10, 150), 0xFF0000u);
    EXPECT_EQ(pixel(10, 50), 0x0000FFu);

    // Nothing changed: nothing written. A painting the view does not hold: a new file.
    auto same = ask({{"op", "layout"}, {"width", 320}, {"height", 400}, {"paint", again()}});
    EXPECT_TRUE(same.head["painted"]["damage"].empty());
    Json other = again();
    other["held"] = 0;
    auto fresh = ask({{"op", "layout"}, {"width", 320}, {"height", 400}, {"paint", other}});
    EXPECT_GE(fresh.fd, 0);
    EXPECT_FALSE(fresh.head["painted"].contains("damage"));
    if (fresh.fd >= 0) close(fresh.fd);
}

namespace {

ino_t inodeOf(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

} // namespace

// Paintings go into the few memory files the server keeps: never into the one the view shows
// (nor, for a view that shows none of them, into one another view may show), and cleared when
// a file is painted again.
TEST_F(PageServerTest, APaintingGoesIntoAMemoryFileNoViewShows) {
    auto part = [](double y, std::uint64_t shown, std::uint64_t released = 0) {
        return Json{{"x", 0}, {"y", y}, {"width", 320}, {"height", 100}, {"scale", 1}, {"shown", shown}, {"released", released}};
    };
    auto first = ask({{"op", "parse"}, {"base", "http://h.cn/p.html"}, {"width", 320}, {"height", 100}, {"paint", part(0, 0)}},
                     "<body style=\"margin:0\"><div style=\"height:100px;background:#0000ff\"></div><div style=\"height:400px\"></div></body>");
    ASSERT_GE(first.fd, 0);
    const ino_t a = inodeOf(first.fd);
    const std::uint64_t shownA = first.head["painted"]["id"];
    close(first.fd);
    struct Case {
        double y;
        bool showsLast; // the view shows the last painting, else none of them
        std::uint64_t released;
        const char* file; // "a": the first file again, "new": another one, "old": the last again
    };
    // Shown: the first; then the second; then none (another view); then none, all released.
    ino_t last = a;
    std::uint64_t lastId = shownA;
    for (const Case& c : {Case{100, true, 0, "new"}, Case{200, true, 0, "a"}, Case{300, false, 0, "new"}, Case{400, false, 4, "old"}}) {
        auto m = ask({{"op", "paint"}, {"paint", part(c.y, c.showsLast ? lastId : 0, c.released)}});
        ASSERT_GE(m.fd, 0) << c.y;
        const ino_t got = inodeOf(m.fd);
        const std::string kind = c.file;
        if (kind == "new") {
            EXPECT_NE(got, last) << c.y;
        } else {
            EXPECT_EQ(got, kind == "a" ? a : last) << c.y;
        }
        if (kind == "a") {
            // Painted again, the blue of the first painting is gone (the part is empty).
            hold(m);
            EXPECT_EQ(pixel(10, 50), 0u);
            m.fd = -1;
        }
        last = got;
        lastId = m.head["painted"]["id"];
        if (m.fd >= 0) close(m.fd);
    }
}

// Memory the view let go is cleared after the answer (serve() settles after each one), never
// memory a view may still show; painted into again it shows nothing of what it held.
TEST_F(PageServerTest, MemoryFreedAfterAnAnswerIsClearedForTheNextPaintingOnly) {
    auto part = [](double y, double height, std::uint64_t shown) {
        return Json{{"x", 0}, {"y", y}, {"width", 320}, {"height", height}, {"scale", 1}, {"shown", shown}};
    };
    auto paint = [&](double y, double height, std::uint64_t shown) {
        auto m = ask({{"op", "paint"}, {"paint", part(y, height, shown)}});
        server->settle();
        return m;
    };
    auto first = ask({{"op", "parse"}, {"base", "http://h.cn/p.html"}, {"width", 320}, {"height", 300}, {"paint", part(0, 300, 0)}},
                     "<body style=\"margin:0\"><div style=\"height:300px;background:#0000ff\"></div><div style=\"height:300px\"></div></body>");
    server->settle();
    ASSERT_GE(first.fd, 0);
    const ino_t big = inodeOf(first.fd); // painting 1, blue all over
    close(first.fd);
    auto second = paint(0, 100, 1); // 2: the view shows 1
    auto third = paint(0, 100, 1);  // 3: it still shows 1
    ASSERT_GE(second.fd, 0);
    ASSERT_GE(third.fd, 0);
    close(second.fd);
    hold(third); // the view shows 3 from now on
    auto fourth = paint(0, 100, 3); // into 2's memory; 1's is cleared meanwhile, 3's is kept
    ASSERT_GE(fourth.fd, 0);
    EXPECT_NE(inodeOf(fourth.fd), big);
    close(fourth.fd);
    EXPECT_EQ(pixel(10, 50), 0x0000FFu); // (the painting shown, untouched)
    auto fifth = paint(300, 300, 4); // an empty part, into 1's memory
    ASSERT_GE(fifth.fd, 0);
    EXPECT_EQ(inodeOf(fifth.fd), big);
    munmap(map, bytes);
    map = nullptr;
    hold(fifth);
    EXPECT_EQ(pixel(10, 50), 0u);
    EXPECT_EQ(pixel(300, 250), 0u);
}

// A new page's first painting goes into memory the view let go of, cleared while the page is
// laid out: it shows nothing of the page before, and the painting the view still shows (until
// the new page's arrives) is left whole.
TEST_F(PageServerTest, ANewPagePaintsIntoClearedMemoryAndLeavesThePaintingShownWhole) {
    auto part = [](std::uint64_t shown) {
        return Json{{"x", 0}, {"y", 0}, {"width", 320}, {"height", 100}, {"scale", 1}, {"shown", shown}};
    };
    const std::string blue = "<body style=\"margin:0\"><div style=\"height:100px;background:#0000ff\"></div></body>";
    auto first = ask({{"op", "parse"}, {"base", "http://h.cn/one.html"}, {"width", 320}, {"height", 100}, {"paint", part(0)}}, blue);
    server->settle();
    ASSERT_GE(first.fd, 0);
    const ino_t letGo = inodeOf(first.fd);
    close(first.fd);
    auto second = ask({{"op", "paint"}, {"paint", part(first.head["painted"]["id"])}});
    server->settle();
    hold(second); // the view shows it; the first painting's memory is let go, still blue
    ASSERT_EQ(pixel(10, 50), 0x0000FFu);
    auto next = ask({{"op", "parse"}, {"base", "http://h.cn/two.html"}, {"width", 320}, {"height", 100},
                     {"paint", part(second.head["painted"]["id"])}},
                    "<body style=\"margin:0\"><div style=\"height:100px\"></div></body>");
    ASSERT_GE(next.fd, 0);
    EXPECT_EQ(pixel(10, 50), 0x0000FFu) << "the painting shown";
    EXPECT_EQ(inodeOf(next.fd), letGo);
    munmap(map, bytes);
    map = nullptr;
    hold(next);
    for (int y : {0, 50, 99}) {
        std::uint32_t v;
        std::memcpy(&v, static_cast<const unsigned char*>(map) + size_t(y) * size_t(stride) + 40, 4);
        EXPECT_EQ(v, 0u) << "row " << y;
    }
}

// Small data follows its head in the datagram, bigger data comes in a sealed file; a datagram
// whose bytes after the head are not exactly those the head announces is refused.
TEST_F(PageServerTest, SmallDataRidesInTheDatagramAndNothingElseDoes) {
    for (const std::string& data : {std::string("<p>短</p>"), std::string(40u << 10, 'x')}) {
        ASSERT_TRUE(WebPageSend(pair[1], {{"op", "parse"}}, data));
        auto m = WebPageReceive(pair[0]);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->data, data);
        EXPECT_EQ(m->head.contains("inline"), data.size() < 1000) << data.size();
    }
    using namespace std::string_literals;
    for (const std::string& datagram : {R"({"op":"x","data":false,"file":false,"inline":5})"s + '\0' + "abc",
                                        R"({"op":"x","data":false,"file":false})"s + '\0' + "abc",
                                        R"({"op":"x","data":false,"file":false,"inline":"3"})"s + '\0' + "abc"}) {
        ASSERT_EQ(send(pair[1], datagram.data(), datagram.size(), 0), ssize_t(datagram.size()));
        EXPECT_FALSE(WebPageReceive(pair[0]).has_value()) << datagram;
    }
}

// The memory the view made for the first painting is painted into.
TEST_F(PageServerTest, TheFirstPaintingGoesIntoTheMemoryTheViewGave) {
    const int given = WebPageMemoryFile(kWebPageFirstPainting);
    ASSERT_GE(given, 0);
    ASSERT_EQ(fcntl(given, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
    const ino_t inode = inodeOf(given);
    server->adoptBuffer(given);
    auto first = ask({{"op", "parse"}, {"base", "http://h.cn/p.html"}, {"width", 320}, {"height", 100},
                      {"paint", {{"x", 0}, {"y", 0}, {"width", 320}, {"height", 100}, {"scale", 2}}}},
                     "<body style=\"margin:0;background:#00ff00\">文字</body>");
    ASSERT_GE(first.fd, 0);
    EXPECT_EQ(inodeOf(first.fd), inode);
    hold(first);
    EXPECT_EQ(pixel(600, 10), 0x00FF00u);
}

// A page's scripts get the heap made ahead of it: it holds nothing of the page shown while it
// was made, its budget follows the page's clock, not the clock of when it was made, and the
// timers of the page before never run in it.
TEST_F(PageServerTest, ScriptsRunInAHeapMadeAheadOfTheirPage) {
    RunLoop::main().useManualClock(1e6); // (a clock far past the page's)
    server->prepareScript();
    // An endless script is charged its whole limit: the page's timers wait until the page's
    // clock has paid it back.
    ask({{"op", "parse"}, {"base", "http://h.cn/one.html"}, {"now", 10.0}},
        "<body><script>var left = 'one'; setTimeout(function () { document.title = 'ran'; }, 0);</script>"
        "<script>for (;;) {}</script></body>");
    ask({{"op", "tick"}, {"now", 40.0}});
    auto evaluate = [&](const std::string& script) {
        auto m = ask({{"op", "eval"}}, script);
        auto data = JSONParse(m.data);
        return data && data->is_object() ? data->value("result", "") : std::string();
    };
    EXPECT_EQ(evaluate("document.title"), "ran");
    server->prepareScript(); // made while the page shows
    EXPECT_EQ(evaluate("left"), "one");
    ask({{"op", "eval"}}, "setTimeout(function () { document.title = 'one late'; }, 5000);");
    ask({{"op", "parse"}, {"base", "http://h.cn/two.html"}, {"now", 50.0}}, "<body><script>var seen = typeof left;</script></body>");
    EXPECT_EQ(evaluate("seen"), "undefined");
    ask({{"op", "tick"}, {"now", 100.0}}); // (the page before's timer is gone with it)
    EXPECT_EQ(evaluate("document.title"), "");
}

// A page process whose starter ended before the page could ask to die with it is handed to a
// subreaper (a test runner or service manager may be one), not to init; it must end all the
// same, though its socket stays open (this process holds the other end). The starter ends
// right after the start, long before the program is loaded and reaches its main.
TEST(PageProgram, EndsWhenItsStarterEndedBeforeItRan) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pair[2], report[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const std::string program = WebPageProcess::programPath();
    const pid_t starter = fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) { // started as the view's process starts it
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
        std::string self = std::to_string(getpid());
        char* argv[] = {const_cast<char*>("web-page"), self.data(), nullptr};
        pid_t page = -1;
        if (posix_spawn(&page, program.c_str(), &actions, nullptr, argv, environ) != 0) _exit(2);
        _exit(write(report[1], &page, sizeof page) == sizeof page ? 0 : 3);
    }
    close(pair[1]);
    close(report[1]);
    pid_t page = -1;
    const bool reported = read(report[0], &page, sizeof page) == sizeof page;
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(starter, &status, 0), starter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    bool ended = false;
    if (reported && page > 0) {
        // It ends in milliseconds; one left running never would.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(ended = waitpid(page, &status, WNOHANG) == page) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!ended) {
            kill(page, SIGKILL);
            waitpid(page, &status, 0);
        }
    }
    close(pair[0]);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(ended) << "the page process outlived the process that started it";
}

namespace {

// Tables nested this deep take the page process a good part of a second to lay out.
constexpr int kNestedTables = 12;

std::string besideThisProgram(const std::string& name) {
    std::error_code ec;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / name).string();
}

// What each descriptor of a process is ("socket:[123]", a path, ...), by number.
std::map<int, std::string> descriptors(pid_t pid) {
    std::map<int, std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        auto target = std::filesystem::read_symlink(e.path(), ec);
        if (!ec) out[std::stoi(e.path().filename().string())] = target.string();
    }
    return out;
}

} // namespace

// Code run in a locked-down page process, as a page that took it over would run it: it may
// read its fonts and signal itself, and is refused the client's files and any other file,
// signals, limits, tracing and memory of the client, processes, sockets, a memory file past a
// painting's size and writes to descriptors it did not make.
TEST(PageProgram, LockedDownItReachesNothingOfTheClient) {
    char home[] = "/tmp/page-probe-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const std::string preferences = std::string(home) + "/Library/Preferences/app.plist";
    std::filesystem::create_directories(std::string(home) + "/Library/Preferences");
    { std::ofstream(preferences) << "<plist>secret</plist>"; }
    static char secret[8] = "secret!";
    // Descriptors a client may hold open without close-on-exec: a file and a socket.
    const int file = open(preferences.c_str(), O_RDWR);
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const pid_t pid = WebPageSpawn(besideThisProgram("web-page-probe"), pair[1], -1);
    close(pair[1]);
    ASSERT_GT(pid, 0);
    char address[32];
    snprintf(address, sizeof address, "%p", static_cast<void*>(secret));
    const std::string asked = preferences + "\n" + address + "\n";
    ASSERT_EQ(send(pair[0], asked.data(), asked.size(), 0), ssize_t(asked.size()));
    std::map<std::string, int> tried; // name -> errno (0: allowed)
    bool ended = false;
    for (;;) {
        struct pollfd p {
            pair[0], POLLIN, 0
        };
        if (poll(&p, 1, 60000) <= 0) break; // (milliseconds when it works; it never answers when it hangs)
        char line[512];
        const ssize_t n = recv(pair[0], line, sizeof line - 1, 0);
        if (n <= 0) break;
        std::string text(line, size_t(n));
        if (text == "end") {
            ended = true;
            break;
        }
        const auto space = text.rfind(' ');
        tried[text.substr(0, space)] = std::atoi(text.c_str() + space + 1);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(pair[0]);
    close(file);
    close(socket);
    std::filesystem::remove_all(home);
    ASSERT_TRUE(ended) << "the probe did not finish";
    std::string locked;
    for (const auto& [name, error] : tried)
        if (name.rfind("locked:", 0) == 0) locked = name;
    // (A kernel without Landlock has every open refused: the fonts opened before are used.)
    const bool landlock = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
    EXPECT_EQ(locked, landlock ? "locked:rlimits seccomp landlock" : "locked:rlimits seccomp");
    std::vector<std::string> allowed{"kill-self", "prlimit-self", "memory-file", "memory-file-painting"};
    if (landlock) allowed.push_back("read-font");
    for (const auto& name : allowed) {
        ASSERT_TRUE(tried.count(name)) << name;
        EXPECT_EQ(tried[name], 0) << name << " was refused";
    }
    for (const char* refused : {"read-preferences", "list-preferences", "read-passwd", "create-file", "kill-client", "kill-group",
                                "kill-everyone", "tgkill-client", "tkill-client", "sigio-to-client", "prlimit-client", "ptrace-client",
                                "read-client-memory", "write-client-memory", "fork", "memory-file-ftruncate-huge",
                                "memory-file-fallocate-huge", "memory-file-write-huge", "memory-file-grew", "socket-inet",
                                "socketpair", "exec"}) {
        ASSERT_TRUE(tried.count(refused)) << refused;
        EXPECT_NE(tried[refused], 0) << refused << " was allowed";
    }
    for (const auto& [name, error] : tried)
        if (name.rfind("write-fd-", 0) == 0) {
            EXPECT_NE(error, 0) << name << ": a descriptor it did not make was writable";
        }
    EXPECT_STREQ(secret, "secret!");
}

// A page process started while the client holds many descriptors without close-on-exec (a
// file, sockets, more than the page process may open itself) holds none of them: it starts,
// opens its fonts and says it is ready, and what it has open is its own (its socket, its
// first painting's memory, /dev/null, the stderr it logs to, its fonts).
TEST(PageProgram, HoldsOnlyItsOwnDescriptors) {
    std::vector<int> held;
    held.push_back(open("/etc/hostname", O_RDONLY));
    for (int i = 0; i < 4; ++i) held.push_back(::socket(AF_INET, SOCK_STREAM, 0));
    for (int i = 0; i < 100; ++i) held.push_back(::socket(AF_UNIX, SOCK_DGRAM, 0));
    const auto clientHolds = descriptors(getpid());
    std::set<std::string> clients;
    for (const auto& [fd, target] : clientHolds)
        if (target != clientHolds.at(2) && target != "/dev/null" && target.rfind("/memfd:", 0) != 0) clients.insert(target);
    WebPageProcess::prepareSpare();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!WebPageProcess::spareReady() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool ready = WebPageProcess::spareReady();
    auto process = WebPageProcess::take("http://descriptors.test");
    const auto pageHolds = process ? descriptors(process->pid()) : std::map<int, std::string>{};
    process.reset();
    for (int fd : held) close(fd);
    ASSERT_TRUE(ready) << "the page process did not start";
    ASSERT_FALSE(pageHolds.empty());
    int sockets = 0;
    for (const auto& [fd, target] : pageHolds) {
        EXPECT_FALSE(clients.count(target) || (fd != 2 && target == clientHolds.at(2))) << "descriptor " << fd << " is the client's " << target;
        sockets += target.rfind("socket:", 0) == 0;
    }
    EXPECT_EQ(sockets, 1);
    EXPECT_EQ(pageHolds.at(0), "/dev/null");
    EXPECT_EQ(pageHolds.at(1), "/dev/null");
    EXPECT_EQ(pageHolds.at(2), clientHolds.at(2));
    EXPECT_LT(pageHolds.size(), 32u);
}

// Layout work a page started runs beside its scripts: an evaluation asked while a page
// process lays out what a timer wrote (tables nested deep, slow to lay out) is answered first,
// with what the script gives, and the layout's painting follows; the requests after it keep
// their order. (Order, not time, is what is checked: an evaluation takes a millisecond, the
// layout far more.)
TEST(PageProgram, AnEvaluationIsAnsweredWhileTheLayoutThePageStartedRuns) {
    auto process = WebPageProcess::take("http://eval.test");
    ASSERT_TRUE(process);
    std::string tables;
    for (int i = 0; i < kNestedTables; ++i) tables += "<table><tr><td>";
    tables += "格";
    for (int i = 0; i < kNestedTables; ++i) tables += "</td></tr></table>";
    std::vector<std::string> order;
    auto record = [&](const char* what) {
        return [&order, what](std::optional<WebPageAnswer>& m) {
            std::string line = !m ? "gone" : what;
            if (m && m->op == WebPageOp::Result) line += " " + m->result;
            if (m && m->op == WebPageOp::LaidOut && m->painted.present) line += " painted";
            if (m && m->fd >= 0) close(m->fd);
            order.push_back(line);
        };
    };
    const double budget = 120; // (processor seconds: the sanitizers' build lays out slowly)
    WebPageRequest parse;
    parse.op = WebPageOp::Parse;
    parse.now = 0;
    parse.base = "http://eval.test/p.html";
    parse.width = 320;
    parse.height = 460;
    parse.body = "<p>页</p><script>setTimeout(function(){ document.body.innerHTML = '" + tables + "' }, 100)</script>";
    process->request(parse, record("page"), budget);
    WebPageRequest tick;
    tick.op = WebPageOp::Tick;
    tick.now = 0.3;
    process->request(tick, record("ticked"), budget);
    WebPageRequest layout;
    layout.op = WebPageOp::Layout;
    layout.now = 0.3;
    layout.width = 320;
    layout.height = 460;
    layout.paint = WebPagePaintPart{0, 0, 320, 460, 1, 0, 0, 0};
    process->request(layout, record("laidout"), budget);
    WebPageRequest eval;
    eval.op = WebPageOp::Eval;
    eval.now = 0.6;
    eval.body = "document.title = 'o'";
    process->request(eval, record("result"), budget);
    // Anything else waits for the layout, and an evaluation behind it waits in turn.
    process->request(tick, record("ticked"), budget);
    eval.body = "document.title";
    process->request(eval, record("result"), budget);
    RunLoop::main().runUntil([&] { return order.size() == 6; }, 120);
    EXPECT_EQ(order, (std::vector<std::string>{"page", "ticked", "result o", "laidout painted", "ticked", "result o"}));
    EXPECT_TRUE(process->alive());
}

// Every field of an answer is checked for its presence, type and range as it is decoded: a
// sound answer reads back as it was sent; one wrong field makes it no answer, with the field
// named, and nothing throws.
TEST(PageProtocol, AnswersDecodeOnlyWithEveryFieldOfItsTypeAndInItsBounds) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    WebPageAnswer sound;
    sound.op = WebPageOp::LaidOut;
    sound.seq = 7;
    sound.next = 12.5;
    sound.navigate = "http://h.cn/n.html";
    sound.logs = {"一行"};
    sound.page = WebPageState{"标题", "正文", {"a.png"}, {"#x"}};
    sound.width = 320;
    sound.height = 900;
    sound.found.emplace();
    sound.found->text = "正文";
    sound.found->lines = {"正文"};
    sound.found->links = {{"#x", "链接", 0, {{1, 2, 3, 4}}, {1, 2, 3, 4}}};
    sound.found->forms[5] = WebPageForm{true, {{"q", "雨"}}, "/s", "post"};
    sound.found->images = {"a.png"};
    ASSERT_TRUE(WebPageSendAnswer(pair[0], sound));
    auto message = WebPageReceive(pair[1]);
    ASSERT_TRUE(message);
    std::string error;
    {
        WebPageMessage copy{message->head, message->data, -1};
        auto a = WebPageDecodeAnswer(copy, error);
        ASSERT_TRUE(a) << error;
        EXPECT_EQ(a->seq, 7u);
        EXPECT_EQ(a->next, 12.5);
        EXPECT_EQ(a->page->title, "标题");
        ASSERT_EQ(a->found->links.size(), 1u);
        EXPECT_EQ(a->found->links[0].first.width, 3);
        EXPECT_EQ(a->found->forms.at(5).fields[0].second, "雨");
        EXPECT_EQ(a->found->forms.at(5).method, "post");
    }
    const Json data = *JSONParse(message->data);
    struct Case {
        const char* name;
        std::function<void(Json& head, Json& data)> spoil;
    };
    const Case cases[] = {
        {"op a number", [](Json& h, Json&) { h["op"] = 5; }},
        {"op unknown", [](Json& h, Json&) { h["op"] = "parse"; }},
        {"seq a text", [](Json& h, Json&) { h["seq"] = "x"; }},
        {"seq negative", [](Json& h, Json&) { h["seq"] = -1; }},
        {"seq missing", [](Json& h, Json&) { h.erase("seq"); }},
        {"next infinite", [](Json& h, Json&) { h["next"] = 1e300 * 1e300; }},
        {"changed a number", [](Json& h, Json&) { h["changed"] = 1; }},
        {"navigate an object", [](Json& h, Json&) { h["navigate"] = Json::object(); }},
        {"height past its bound", [](Json& h, Json&) { h["height"] = 1e12; }},
        {"painted id a text", [](Json& h, Json&) { h["painted"] = {{"id", "x"}}; }},
        {"painted too wide", [](Json& h, Json&) {
             h["painted"] = {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"scale", 1}, {"pixelWidth", 40000},
                             {"pixelHeight", 1}, {"stride", 160000}, {"id", 1}};
         }},
        {"painted stride short", [](Json& h, Json&) {
             h["painted"] = {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"scale", 1}, {"pixelWidth", 100},
                             {"pixelHeight", 1}, {"stride", 4}, {"id", 1}};
         }},
        {"logs a text", [](Json&, Json& d) { d["logs"] = "x"; }},
        {"too many logs", [](Json&, Json& d) { d["logs"] = Json(std::vector<std::string>(65, "l")); }},
        {"title a number", [](Json&, Json& d) { d["page"]["title"] = 7; }},
        {"found text a number", [](Json&, Json& d) { d["found"]["text"] = 7; }},
        {"a link's href a number", [](Json&, Json& d) { d["found"]["links"][0]["href"] = 7; }},
        {"a link's rectangle short", [](Json&, Json& d) { d["found"]["links"][0]["first"] = Json::array({1, 2}); }},
        {"a form not by control", [](Json&, Json& d) { d["found"]["forms"]["x"] = Json::object(); }},
        {"a form's field a number", [](Json&, Json& d) { d["found"]["forms"]["5"]["fields"][0][1] = 7; }},
        {"too many pictures", [](Json&, Json& d) { d["found"]["images"] = Json(std::vector<std::string>(20000, "a.png")); }},
        {"data not an object", [](Json&, Json& d) { d = Json::array(); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json head = message->head, spoilt = data;
        c.spoil(head, spoilt);
        WebPageMessage m{head, spoilt.dump(), -1};
        error.clear();
        std::optional<WebPageAnswer> a;
        EXPECT_NO_THROW(a = WebPageDecodeAnswer(m, error));
        EXPECT_FALSE(a);
        EXPECT_FALSE(error.empty());
    }
    for (int fd : pair) close(fd);
}
