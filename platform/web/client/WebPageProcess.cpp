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
#include <atomic>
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

std::atomic<double> gReadyLimit{WebPageProcess::kReadyLimit};
// The program started instead of the page program, and its arguments (tests).
// (Never destroyed: the spawner's thread may start a process while the program exits.)
std::mutex gProgramMutex;
std::string& gProgram = *new std::string;
std::vector<std::string>& gProgramArgs = *new std::vector<std::string>;

std::pair<std::string, std::vector<std::string>> programToStart() {
    std::lock_guard<std::mutex> lock(gProgramMutex);
    // The page program's argument: the text the app's pages show most, which it lays out once
    // ahead of its first page.
    if (gProgram.empty()) return {WebPageProcess::programPath(), {appIdentity().warmUpText}};
    return {gProgram, gProgramArgs};
}
std::atomic<double> gAnswerLimit{WebPageProcess::kWallLimit};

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
    std::string program; // what was started
    clockid_t clock = CLOCK_MONOTONIC;
    std::mutex mutex;
    // A request waited for on the main thread: its answer goes straight to the waiter.
    struct Waiter {
        std::condition_variable cv;
        bool done = false;
        std::optional<WebPageAnswer> message;
    };
    struct Pending {
        WebPageOp op = WebPageOp::Tick;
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
        std::size_t used = 0; // what its last painting took (what is mapped of it)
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
            used = o.used;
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
        std::vector<std::pair<int, std::size_t>> fds;
        for (auto& f : files)
            if (f.first && !f.map && f.fd >= 0)
                if (int d = fcntl(f.fd, F_DUPFD_CLOEXEC, 0); d >= 0) fds.emplace_back(d, std::min(f.used ? f.used : f.bytes, kWebPageFirstPainting));
        if (fds.empty()) return;
        auto map = [fds] {
            std::vector<std::shared_ptr<WebPageMapping>> out;
            for (auto [fd, bytes] : fds) {
                if (auto m = WebPageMapForReading(fd, bytes)) {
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
            for (auto& fd : fds) close(fd.first);
        }
    }
    // Main thread: the mappings made ahead, waited for, go to their files.
    void collectAhead() {
        if (!ahead.valid()) return;
        for (auto& m : ahead.get())
            for (auto& f : files)
                if (!f.map && f.device == m->device && f.inode == m->inode) f.map = m;
    }

    // The reader thread: answers decoded and checked here, then handed to the main loop; the
    // budgets watched between them. A process is stopped when it is not ready within its
    // budget from the start, when the request it works on is not answered within its budget,
    // and when it sends anything but the one answer its oldest request gets (a "ready" again
    // among them): such a process is not this protocol's, it may be compromised.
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
                std::string error;
                auto answer = WebPageDecodeAnswer(*message, error);
                if (!answer) {
                    NSLog("web view: page process %d stopped: %s", int(pid), error.c_str());
                    break;
                }
                std::unique_lock<std::mutex> lock(mutex);
                if (answer->op == WebPageOp::Ready) {
                    if (ready) {
                        if (answer->fd >= 0) close(answer->fd);
                        NSLog("web view: page process %d stopped: ready again", int(pid));
                        break;
                    }
                    ready = true;
                    // The first request's budget starts now.
                    markCPU = processorSeconds(clock);
                    markWall = wallSeconds();
                    if (answer->fd >= 0) close(answer->fd);
                    continue;
                }
                // The answer to the oldest request, or to an evaluation the process answered
                // while it lays the page out for the oldest.
                const bool oldest = ready && !pending.empty() && WebPageAnswers(pending.front().op, *answer);
                if (!oldest && !(ready && overtaking() && WebPageAnswers(pending[1].op, *answer))) {
                    if (answer->fd >= 0) close(answer->fd);
                    NSLog("web view: page process %d stopped: an answer nobody asked for", int(pid));
                    break;
                }
                if (answer->painted.present) lastPainting = std::max(lastPainting, answer->painted.id);
                Pending answered;
                if (oldest) {
                    // Only an answer to the request worked on moves the budget on, to the next.
                    markCPU = processorSeconds(clock);
                    markWall = wallSeconds();
                    answered = std::move(pending.front());
                    pending.pop_front();
                } else {
                    // The evaluation's time was the process's beside the layout's: the layout
                    // keeps its own.
                    answered = std::move(pending[1]);
                    pending.erase(pending.begin() + 1);
                    pending.front().budget += answered.budget;
                }
                lock.unlock();
                deliver(std::move(answered), std::move(answer));
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (!ready) {
                if (wallSeconds() - markWall > gReadyLimit.load()) {
                    NSLog("web view: page process %d stopped: not ready within its budget", int(pid));
                    timedOut = true;
                    break;
                }
                continue;
            }
            if (pending.empty()) continue;
            // (An evaluation that may be answered beside the layout at work runs on its budget.)
            const double budget = pending.front().budget + (overtaking() ? pending[1].budget : 0);
            if (processorSeconds(clock) - markCPU > budget || wallSeconds() - markWall > gAnswerLimit.load()) {
                timedOut = true;
                break;
            }
        }
        // Gone: whatever was asked gets nothing, and the process is reaped now (a lost one is
        // no zombie while its object lives).
        std::deque<Pending> left;
        {
            std::lock_guard<std::mutex> lock(mutex);
            gone = true;
            left.swap(pending);
        }
        kill(pid, SIGKILL);
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        for (auto& a : left) deliver(std::move(a), std::nullopt);
        RunLoop::main().post([weak = std::weak_ptr<State>(self)] {
            auto s = weak.lock();
            if (!s || !s->goneHandler) return;
            auto handler = std::move(s->goneHandler);
            s->goneHandler = nullptr;
            handler(s->timedOut);
        });
    }

    // (Locked.) The request after the oldest may be answered ahead of it.
    bool overtaking() const { return pending.size() > 1 && WebPageMayOvertake(pending[0].op, pending[1].op); }

    void deliver(Pending answered, std::optional<WebPageAnswer> message) {
        if (auto w = answered.waiter) {
            std::unique_lock<std::mutex> lock(mutex);
            if (!w->done) {
                w->message = std::move(message);
                w->done = true;
                lock.unlock();
                w->cv.notify_all();
                RunLoop::main().endAwaited();
                return;
            }
            // The waiter gave up: the answer goes to the run loop as a late one, if asked for.
            lock.unlock();
            if (!answered.answer) {
                if (message && message->fd >= 0) close(message->fd);
                RunLoop::main().endAwaited();
                return;
            }
        }
        Answer answer = std::move(answered.answer);
        // A painting's file closes with the last holder of the message.
        auto shared = std::make_shared<std::optional<WebPageAnswer>>(std::move(message));
        struct Closer {
            std::shared_ptr<std::optional<WebPageAnswer>> m;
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
    const auto [program, args] = programToStart();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    const int memory = WebPageMemoryFile(kWebPageFirstPainting);
    if (memory >= 0) fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    const pid_t pid = WebPageSpawn(program, pair[1], memory, args);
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
    state->program = program;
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
    // Found once: every load asks whether its process runs the program to start. Never
    // destroyed, as the spawner's thread may read it while the program exits.
    static const std::string* const path = new std::string([] {
        std::error_code ec;
        auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            auto beside = self.parent_path() / "web-page";
            if (std::filesystem::exists(beside, ec)) return beside.string();
        }
#if defined(WEB_PAGE_PROGRAM)
        return std::string(WEB_PAGE_PROGRAM);
#else
        return std::string("web-page");
#endif
    }());
    return *path;
}

void WebPageProcess::useProgram(const std::string& program, std::vector<std::string> args) {
    {
        std::lock_guard<std::mutex> lock(gProgramMutex);
        gProgram = program;
        gProgramArgs = std::move(args);
    }
    // What was started before is of the other program.
    auto& p = pool();
    p.spare.reset();
    p.idle.clear();
    Spawner::shared().adoptMade();
    p.spare.reset();
}

bool WebPageProcess::current() const {
    std::lock_guard<std::mutex> lock(gProgramMutex);
    return m_state->program == (gProgram.empty() ? programPath() : gProgram);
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
        if (process->alive() && process->current()) {
            process->m_state->mapAhead();
            return process;
        }
    }
    std::shared_ptr<WebPageProcess> process;
    if (p.spare && p.spare->alive()) process = std::move(p.spare);
    else process = Spawner::shared().take(kSpawnWait); // (one being started: the page's, rather than another)
    if (!process || !process->alive() || !process->current()) process = spawnProcess(); // (the page waits for it)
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
    // The reader finds the socket closed, stops the process and reaps it.
    shutdown(s.socket, SHUT_RDWR);
    if (s.reader.joinable()) s.reader.join();
    close(s.socket);
}

void WebPageProcess::setWallLimits(double ready, double answer) {
    gReadyLimit = ready > 0 ? ready : kReadyLimit;
    gAnswerLimit = answer > 0 ? answer : kWallLimit;
}

namespace {

void sendRequest(WebPageProcess::State& s, std::unique_lock<std::mutex>& lock, const WebPageRequest& request,
                 WebPageProcess::State::Pending pending) {
    pending.op = request.op;
    if (s.pending.empty() && s.ready) { // the budget of this one starts now (or when the process is ready)
        s.markCPU = processorSeconds(s.clock);
        s.markWall = wallSeconds();
    }
    s.pending.push_back(std::move(pending));
    RunLoop::main().beginAwaited();
    lock.unlock();
    // A full socket or a closed one: the process is dead or stuck; the reader finds out.
    if (!WebPageSendRequest(s.socket, request, true)) {
        std::lock_guard<std::mutex> relock(s.mutex);
        if (!s.gone) kill(s.pid, SIGKILL); // (not yet reaped: the pid is still its own)
    }
}

} // namespace

void WebPageProcess::request(const WebPageRequest& head, Answer answer, double budget) {
    auto& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.gone) {
        lock.unlock();
        RunLoop::main().post([answer = std::move(answer)]() mutable {
            std::optional<WebPageAnswer> nothing;
            answer(nothing);
        });
        return;
    }
    sendRequest(s, lock, head, {WebPageOp::Tick, std::move(answer), budget, nullptr});
}

std::optional<WebPageAnswer> WebPageProcess::requestAndWait(const WebPageRequest& head, double budget, double wait, Answer late) {
    auto& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.gone) return std::nullopt;
    auto waiter = std::make_shared<State::Waiter>();
    sendRequest(s, lock, head, {WebPageOp::Tick, std::move(late), budget, waiter});
    lock.lock();
    const bool answered = waiter->cv.wait_for(lock, std::chrono::duration<double>(wait), [&] { return waiter->done; });
    if (!answered) {
        // Past the wait: the answer, when it comes, goes to `late`; the request keeps its budget.
        waiter->done = true;
        return std::nullopt;
    }
    return std::move(waiter->message);
}



std::shared_ptr<WebPageMapping> WebPageProcess::mapping(int fd, std::size_t needed) {
    struct stat st {};
    // The file must hold what the painting needs; only that much is mapped of it.
    if (fstat(fd, &st) != 0 || needed == 0 || std::size_t(st.st_size) < needed) return nullptr;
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
    if (file.map && file.map->bytes < needed) file.map.reset();
    if (!file.map) file.map = WebPageMapForReading(fd, needed);
    if (!file.map) return nullptr;
    file.used = needed;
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

void WebPageProcess::stop() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->gone) kill(m_state->pid, SIGKILL); // (not yet reaped: the pid is still its own)
}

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
