#include "WebPageProcess.h"

#include "AppIdentity.h"
#include "NSLog.h"
#include "WebPageSpawn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr size_t kIdleKept = 2;
constexpr double kSpareDelay = 1.0; // seconds after a process is taken
constexpr double kSpawnWait = 0.1;  // for a spare being started, at most

double processorSeconds(clockid_t clock) {
    struct timespec t {};
    if (clock_gettime(clock, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads a byte of each page of the mapping, so that drawing from it finds its pages mapped
// (a mapping made with MAP_POPULATE has them in its page tables; a virtual machine's own
// tables may still fault on each page's first read).
void touch(const WebPageMapping& m) {
    const long page = sysconf(_SC_PAGESIZE);
    const volatile unsigned char* bytes = static_cast<const unsigned char*>(m.map);
    for (std::size_t at = 0; at < m.bytes; at += std::size_t(page > 0 ? page : 4096)) (void)bytes[at];
}

} // namespace

struct WebPageProcess::State {
    int socket = -1;
    pid_t pid = -1;
    clockid_t clock = CLOCK_MONOTONIC;
    std::mutex mutex;
    // A request waited for on the main thread: its answer goes straight to the waiter.
    struct Waiter {
        std::condition_variable cv;
        bool done = false;
        std::optional<WebPageMessage> message;
    };
    struct Pending {
        Answer answer;
        double budget = kBudget;
        std::shared_ptr<Waiter> waiter;
    };
    std::deque<Pending> pending; // in the order asked
    bool ready = false;
    bool gone = false;
    std::uint64_t lastPainting = 0; // the newest painting it sent
    std::uint64_t released = 0;     // its paintings up to this one are shown by no view
    bool timedOut = false;
    double markCPU = 0, markWall = 0; // when the request being worked on began
    std::function<void(bool)> goneHandler;
    std::thread reader;

    // Its paintings' memory files, newest last (main thread): each held open, and mapped here
    // while a view may draw from it or a page is about to paint into it (see mapAhead).
    struct File {
        int fd = -1; // (a duplicate of its own; -1 when none could be made)
        dev_t device = 0;
        ino_t inode = 0;
        std::size_t bytes = 0;
        std::shared_ptr<WebPageMapping> map; // null while not mapped here
        bool first = false;                  // it took the first painting of the last page
        File() = default;
        File(int file, const struct stat& st) : fd(file), device(st.st_dev), inode(st.st_ino), bytes(std::size_t(st.st_size)) {}
        File(File&& o) noexcept { *this = std::move(o); }
        File& operator=(File&& o) noexcept {
            if (this == &o) return *this;
            if (fd >= 0) close(fd);
            fd = std::exchange(o.fd, -1);
            device = o.device;
            inode = o.inode;
            bytes = o.bytes;
            map = std::move(o.map);
            first = o.first;
            return *this;
        }
        ~File() {
            if (fd >= 0) close(fd);
        }
    };
    std::vector<File> files;
    bool firstToCome = true; // the next painting mapped is the first of a page
    std::future<std::vector<std::shared_ptr<WebPageMapping>>> ahead; // mappings being made off the main thread

    // Main thread, as a page is to come: the file the last page's first painting went into
    // (the page process paints a next page's into it again, the smallest free one that holds
    // it; a new process's is the memory it was given) is mapped on a thread of its own while
    // the page is parsed and laid out, so that the first painting finds it mapped, its pages
    // at hand, without the main thread faulting them in.
    void mapAhead() {
        collectAhead();
        firstToCome = true;
        std::vector<int> fds;
        for (auto& f : files)
            if (f.first && !f.map && f.fd >= 0)
                if (int d = fcntl(f.fd, F_DUPFD_CLOEXEC, 0); d >= 0) fds.push_back(d);
        if (fds.empty()) return;
        auto map = [fds] {
            std::vector<std::shared_ptr<WebPageMapping>> out;
            for (int fd : fds) {
                if (auto m = WebPageMapForReading(fd)) {
                    touch(*m);
                    out.push_back(std::move(m));
                }
                close(fd);
            }
            return out;
        };
        try {
            ahead = std::async(std::launch::async, map);
        } catch (const std::system_error&) { // no thread: mapped as they are painted
            for (int fd : fds) close(fd);
        }
    }
    // Main thread: the mappings made ahead, waited for, go to their files.
    void collectAhead() {
        if (!ahead.valid()) return;
        for (auto& m : ahead.get())
            for (auto& f : files)
                if (!f.map && f.device == m->device && f.inode == m->inode) f.map = m;
    }

    // The reader thread: answers to the main loop, the budget watched between them.
    void read() {
        for (;;) {
            struct pollfd p {
                socket, POLLIN, 0
            };
            int n = poll(&p, 1, 50);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                auto message = WebPageReceive(socket);
                if (!message) break;
                std::unique_lock<std::mutex> lock(mutex);
                markCPU = processorSeconds(clock);
                markWall = wallSeconds();
                if (message->head.value("op", "") == "ready") {
                    ready = true;
                    continue;
                }
                if (pending.empty()) break; // an answer nobody asked for: not our protocol
                if (auto painted = message->head.find("painted"); painted != message->head.end() && painted->is_object())
                    lastPainting = std::max(lastPainting, painted->value("id", std::uint64_t(0)));
                Pending answered = std::move(pending.front());
                pending.pop_front();
                lock.unlock();
                deliver(std::move(answered), std::move(message));
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (!ready || pending.empty()) continue;
            if (processorSeconds(clock) - markCPU > pending.front().budget || wallSeconds() - markWall > kWallLimit) {
                timedOut = true;
                kill(pid, SIGKILL);
                break;
            }
        }
        // Gone: whatever was asked gets nothing.
        std::deque<Pending> left;
        {
            std::lock_guard<std::mutex> lock(mutex);
            gone = true;
            left.swap(pending);
        }
        kill(pid, SIGKILL);
        for (auto& a : left) deliver(std::move(a), std::nullopt);
        RunLoop::main().post([weak = std::weak_ptr<State>(self)] {
            auto s = weak.lock();
            if (!s || !s->goneHandler) return;
            auto handler = std::move(s->goneHandler);
            s->goneHandler = nullptr;
            handler(s->timedOut);
        });
    }

    void deliver(Pending answered, std::optional<WebPageMessage> message) {
        if (auto w = answered.waiter) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                w->message = std::move(message);
                w->done = true;
            }
            w->cv.notify_all();
            RunLoop::main().endAwaited();
            return;
        }
        Answer answer = std::move(answered.answer);
        // A painting's file closes with the last holder of the message.
        auto shared = std::make_shared<std::optional<WebPageMessage>>(std::move(message));
        struct Closer {
            std::shared_ptr<std::optional<WebPageMessage>> m;
            ~Closer() {
                if (m && *m && (*m)->fd >= 0) close((*m)->fd);
            }
        };
        auto closer = std::make_shared<Closer>();
        closer->m = shared;
        RunLoop::main().post([answer = std::move(answer), shared, closer] { answer(*shared); });
        RunLoop::main().endAwaited();
    }

    std::weak_ptr<State> self;
};

WebPageProcess::WebPageProcess(std::shared_ptr<State> state) : m_state(std::move(state)) {}

namespace {

std::shared_ptr<WebPageProcess> spawnProcess() {
    const std::string program = WebPageProcess::programPath();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    const int memory = WebPageMemoryFile(kWebPageFirstPainting);
    if (memory >= 0) fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    const pid_t pid = WebPageSpawn(program, pair[1], memory, appIdentity().warmUpText);
    close(pair[1]);
    if (pid < 0) {
        if (memory >= 0) close(memory);
        close(pair[0]);
        NSLog("web view: could not start the page process %s", program.c_str());
        return nullptr;
    }
    auto state = std::make_shared<WebPageProcess::State>();
    state->socket = pair[0];
    state->pid = pid;
    if (clock_getcpuclockid(pid, &state->clock) != 0) state->clock = CLOCK_MONOTONIC; // then real time only
    state->self = state;
    // The first painting's memory is mapped here once a page is to paint into it: the page
    // process writes its pages before it says it is ready, and an idle spare's are its own.
    struct stat st {};
    if (memory >= 0 && fstat(memory, &st) == 0) {
        state->files.emplace_back(memory, st);
        state->files.back().first = true; // (the first page's first painting goes into it)
    } else if (memory >= 0) {
        close(memory);
    }
    state->markWall = wallSeconds();
    state->reader = std::thread([s = state.get()] { s->read(); });
    return std::make_shared<WebPageProcess>(state);
}

struct Pool {
    std::shared_ptr<WebPageProcess> spare;
    // Processes kept for their origins, oldest first.
    std::deque<std::pair<std::string, std::shared_ptr<WebPageProcess>>> idle;
    RunLoop::TimerId spareStart = 0; // the next spare's start, a while after one was taken
};

Pool& pool() {
    static auto* p = new Pool; // the processes die with this one (their socket closes)
    return *p;
}

// Starts spares off the main thread. Its thread lives as long as this process does: a page
// process is killed when the thread that started it ends (PR_SET_PDEATHSIG).
class Spawner {
public:
    static Spawner& shared() {
        static auto* s = new Spawner;
        return *s;
    }
    void request() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wanted = true;
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
        }
        m_cv.notify_one();
    }
    // The process started, waited for at most `wait` seconds while one is being started (a
    // page about to load would otherwise start another). Null when none came in time.
    std::shared_ptr<WebPageProcess> take(double wait) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::duration<double>(wait), [this] { return m_made || (!m_wanted && !m_making); });
        return std::move(m_made);
    }
    // A process is asked for or being started.
    bool busy() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_wanted || m_making;
    }

private:
    void run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [this] { return m_wanted; });
                m_wanted = false;
                m_making = true;
            }
            auto process = spawnProcess();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_made = process;
                m_making = false;
            }
            m_cv.notify_all();
            // The main thread makes it the spare unless a page took it already (or one came
            // meanwhile: then it is stopped).
            // (A loop reset drops this: the next take or spare start finds it instead.)
            RunLoop::main().post([this] { adoptMade(); });
        }
    }
public:
    // Main thread: the process started becomes the spare, unless a ready one is there (then it
    // is stopped).
    void adoptMade() {
        auto made = take(0);
        auto& p = pool();
        if (made && (!p.spare || !p.spare->alive())) p.spare = std::move(made);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_wanted = false;
    bool m_making = false;
    bool m_started = false;
    std::shared_ptr<WebPageProcess> m_made; // started, not yet the spare
};

} // namespace

std::string WebPageProcess::programPath() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto beside = self.parent_path() / "web-page";
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
#if defined(WEB_PAGE_PROGRAM)
    return WEB_PAGE_PROGRAM;
#else
    return "web-page";
#endif
}

void WebPageProcess::prepareSpare() {
    auto& p = pool();
    if (p.spareStart) RunLoop::main().cancel(p.spareStart); // (started now instead)
    p.spareStart = 0;
    if (!p.spare || !p.spare->alive()) p.spare = spawnProcess();
}

void WebPageProcess::prepareSpareSoon() {
    auto& spawner = Spawner::shared();
    spawner.adoptMade();
    auto& p = pool();
    if ((p.spare && p.spare->alive()) || spawner.busy()) return;
    spawner.request();
}

bool WebPageProcess::spareReady() {
    auto& spare = pool().spare;
    if (!spare) return false;
    std::lock_guard<std::mutex> lock(spare->m_state->mutex);
    return spare->m_state->ready && !spare->m_state->gone;
}

std::shared_ptr<WebPageProcess> WebPageProcess::take(const std::string& origin) {
    auto& p = pool();
    for (size_t i = p.idle.size(); i-- > 0;) { // the newest of its origin
        if (p.idle[i].first != origin) continue;
        auto process = std::move(p.idle[i].second);
        p.idle.erase(p.idle.begin() + std::ptrdiff_t(i));
        if (process->alive()) {
            process->m_state->mapAhead();
            return process;
        }
    }
    std::shared_ptr<WebPageProcess> process;
    if (p.spare && p.spare->alive()) process = std::move(p.spare);
    else process = Spawner::shared().take(kSpawnWait); // (one being started: the page's, rather than another)
    if (!process || !process->alive()) process = spawnProcess(); // (the page waits for it)
    if (process) process->m_state->mapAhead();
    // The next spare starts once this page has had its first paint: its start (loading the
    // program and its fonts) would otherwise take the processor from that page.
    if (p.spareStart) RunLoop::main().cancel(p.spareStart); // (one a loop reset dropped is no more)
    p.spareStart = RunLoop::main().schedule(kSpareDelay, [] {
        pool().spareStart = 0;
        prepareSpareSoon();
    });
    return process;
}

void WebPageProcess::giveBack(std::shared_ptr<WebPageProcess> process, const std::string& origin, bool paintingShown) {
    if (!process || !process->alive() || process->busy()) return; // (stopped as it goes)
    if (!paintingShown) {
        std::lock_guard<std::mutex> lock(process->m_state->mutex);
        process->m_state->released = process->m_state->lastPainting;
    }
    process->setGone(nullptr);
    // An idle process's memory files are unmapped here (a view still showing a painting holds
    // its own mapping until it lets it go): their pages stay the page process's. Those of a
    // view gone are all free to the page process, which paints a next page's first painting
    // into the one that took the last: that one stays open here, to be mapped again ahead of
    // it. The others are closed, and all of a view that still shows one (the page process
    // lets them go as a next view paints), so as not to hold memory the page process may give
    // up (should it let that one go too, it is held here until the next page's first painting).
    auto& s = *process->m_state;
    s.collectAhead();
    auto& files = s.files;
    files.erase(std::remove_if(files.begin(), files.end(), [&](const State::File& f) { return paintingShown || !f.first; }),
                files.end());
    for (auto& f : files) f.map.reset();
    auto& p = pool();
    p.idle.emplace_back(origin, std::move(process));
    while (p.idle.size() > kIdleKept) p.idle.pop_front(); // the one kept longest goes
}

WebPageProcess::~WebPageProcess() {
    auto& s = *m_state;
    kill(s.pid, SIGKILL);
    shutdown(s.socket, SHUT_RDWR);
    if (s.reader.joinable()) s.reader.join();
    int status;
    waitpid(s.pid, &status, 0);
    close(s.socket);
}

namespace {

void sendRequest(WebPageProcess::State& s, std::unique_lock<std::mutex>& lock, const Json& head, const std::string& data,
                 WebPageProcess::State::Pending pending) {
    if (s.pending.empty()) { // the budget of this one starts now (or when the process is ready)
        s.markCPU = processorSeconds(s.clock);
        s.markWall = wallSeconds();
    }
    s.pending.push_back(std::move(pending));
    RunLoop::main().beginAwaited();
    lock.unlock();
    // A full socket or a closed one: the process is dead or stuck; the reader finds out.
    if (!WebPageSend(s.socket, head, data, -1, true)) kill(s.pid, SIGKILL);
}

} // namespace

void WebPageProcess::request(const Json& head, const std::string& data, Answer answer, double budget) {
    auto& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.gone) {
        lock.unlock();
        RunLoop::main().post([answer = std::move(answer)]() mutable {
            std::optional<WebPageMessage> nothing;
            answer(nothing);
        });
        return;
    }
    sendRequest(s, lock, head, data, {std::move(answer), budget, nullptr});
}

std::optional<WebPageMessage> WebPageProcess::requestAndWait(const Json& head, const std::string& data, double budget, double wait) {
    auto& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.gone) return std::nullopt;
    auto waiter = std::make_shared<State::Waiter>();
    sendRequest(s, lock, head, data, {nullptr, budget, waiter});
    lock.lock();
    const bool answered = waiter->cv.wait_for(lock, std::chrono::duration<double>(wait), [&] { return waiter->done; });
    if (!answered) {
        // Past its time: the page is stopped (its gone handler reports it).
        s.timedOut = true;
        lock.unlock();
        kill(s.pid, SIGKILL);
        return std::nullopt;
    }
    return std::move(waiter->message);
}



std::shared_ptr<WebPageMapping> WebPageProcess::mapping(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return nullptr;
    auto& s = *m_state;
    s.collectAhead();
    auto& files = s.files;
    State::File file;
    auto known = std::find_if(files.begin(), files.end(), [&](const State::File& f) {
        return f.device == st.st_dev && f.inode == st.st_ino && f.bytes == std::size_t(st.st_size);
    });
    if (known != files.end()) {
        file = std::move(*known);
        files.erase(known);
    } else {
        file = State::File(fcntl(fd, F_DUPFD_CLOEXEC, 0), st);
    }
    if (!file.map) file.map = WebPageMapForReading(fd);
    if (!file.map) return nullptr;
    if (s.firstToCome) { // (a page's first painting: the one to map ahead of the next page's)
        for (auto& f : files) f.first = false;
        file.first = true;
        s.firstToCome = false;
    }
    auto m = file.map;
    files.push_back(std::move(file));
    if (files.size() > kKeptFiles) files.erase(files.begin());
    return m;
}

void WebPageProcess::setGone(std::function<void(bool)> gone) { m_state->goneHandler = std::move(gone); }

bool WebPageProcess::alive() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return !m_state->gone;
}

pid_t WebPageProcess::pid() const { return m_state->pid; }

std::uint64_t WebPageProcess::released() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->released;
}

bool WebPageProcess::busy() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return !m_state->pending.empty();
}
