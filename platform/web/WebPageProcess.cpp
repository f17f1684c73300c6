#include "WebPageProcess.h"

#include "NSLog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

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
    std::vector<std::shared_ptr<WebPageMapping>> files; // its paintings' memory, mapped here; newest last (main thread)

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

// Reads a byte of each page of the mapping, so that drawing from it finds its pages mapped.
void touch(const WebPageMapping& m) {
    const long page = sysconf(_SC_PAGESIZE);
    const volatile unsigned char* bytes = static_cast<const unsigned char*>(m.map);
    for (std::size_t at = 0; at < m.bytes; at += std::size_t(page > 0 ? page : 4096)) (void)bytes[at];
}

// `first`: the mapping of the first painting's memory, to be touched off the main thread (as
// the page process writes its own pages before it says it is ready).
std::shared_ptr<WebPageProcess> spawnProcess(std::shared_ptr<WebPageMapping>* first = nullptr) {
    const std::string program = WebPageProcess::programPath();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    const int memory = WebPageMemoryFile(kWebPageFirstPainting);
    if (memory >= 0) fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The page's end becomes descriptor 3 and the first painting's memory 4 (dup2 clears
    // close-on-exec); nothing else is passed.
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    if (memory >= 0) posix_spawn_file_actions_adddup2(&actions, memory, 4);
    // Its parent's id: it ends at once if it finds another parent (this process ended).
    std::string parent = std::to_string(getpid());
    char* argv[] = {const_cast<char*>("web-page"), parent.data(), nullptr};
    pid_t pid = -1;
    int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    std::shared_ptr<WebPageMapping> firstMapping = memory >= 0 && err == 0 ? WebPageMapForReading(memory) : nullptr;
    if (memory >= 0) close(memory);
    if (first) *first = firstMapping;
    if (err != 0) {
        close(pair[0]);
        NSLog("web view: could not start the page process %s", program.c_str());
        return nullptr;
    }
    auto state = std::make_shared<WebPageProcess::State>();
    state->socket = pair[0];
    state->pid = pid;
    if (clock_getcpuclockid(pid, &state->clock) != 0) state->clock = CLOCK_MONOTONIC; // then real time only
    state->self = state;
    if (firstMapping) state->files.push_back(std::move(firstMapping));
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
            std::shared_ptr<WebPageMapping> first;
            auto process = spawnProcess(&first);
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
            if (first) touch(*first);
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
    if (!p.spare || !p.spare->alive()) {
        std::shared_ptr<WebPageMapping> first;
        p.spare = spawnProcess(&first);
        if (first) touch(*first);
    }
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
        if (process->alive()) return process;
    }
    std::shared_ptr<WebPageProcess> process;
    if (p.spare && p.spare->alive()) process = std::move(p.spare);
    else process = Spawner::shared().take(kSpawnWait); // (one being started: the page's, rather than another)
    if (!process || !process->alive()) process = spawnProcess(); // (the page waits for it: its memory is mapped as it is painted)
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
    // An idle process's memory files that no view shows are unmapped here (a view showing a
    // painting holds its own mapping): their pages stay the page process's, and they are
    // mapped again when it paints into them for a next page.
    auto& files = process->m_state->files;
    files.erase(std::remove_if(files.begin(), files.end(), [&](const auto& m) { return !paintingShown || m.use_count() == 1; }),
                files.end());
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
    auto& files = m_state->files;
    std::shared_ptr<WebPageMapping> m;
    for (auto it = files.begin(); it != files.end(); ++it)
        if ((*it)->device == st.st_dev && (*it)->inode == st.st_ino && (*it)->bytes == std::size_t(st.st_size)) {
            m = *it;
            files.erase(it);
            break;
        }
    if (!m) m = WebPageMapForReading(fd);
    if (!m) return nullptr;
    files.push_back(m);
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
