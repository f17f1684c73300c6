#include "RunLoop.h"

#include <chrono>
#include <limits>

namespace {
double realNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
} // namespace

RunLoop& RunLoop::main() {
    static RunLoop* loop = [] {
        auto* l = new RunLoop();
        l->bindToCurrentThread();
        return l;
    }();
    return *loop;
}

void RunLoop::post(Task fn) {
    // The wake handler is taken under the same lock: locking again after the notify would
    // meet the loop's thread, just woken, holding the lock.
    Task wake;
    const bool fromOtherThread = !isLoopThread();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(std::move(fn));
        if (fromOtherThread) wake = m_wake;
    }
    m_cv.notify_all();
    if (wake) wake();
}

void RunLoop::setWakeHandler(Task handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake = std::move(handler);
}

void RunLoop::wakeFromOtherThread() {
    // Work the loop's own thread adds is run before it sleeps again; only other threads
    // need to wake it.
    if (isLoopThread()) return;
    Task wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wake = m_wake;
    }
    if (wake) wake();
}

RunLoop::TimerId RunLoop::schedule(double delay, Task fn) {
    if (!(delay > 0)) delay = 0;
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        double base = m_manual ? m_manualNow : realNow();
        Key key{base + delay, m_seq++};
        id = m_nextId++;
        m_timers.emplace(key, std::make_pair(id, std::move(fn)));
        m_timerKeys.emplace(id, key);
    }
    m_cv.notify_all();
    wakeFromOtherThread();
    return id;
}

void RunLoop::cancel(TimerId id) {
    Task dropped; // destroyed outside the lock: what it holds may schedule or cancel on the loop as it goes
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_timerKeys.find(id);
    if (it == m_timerKeys.end()) return;
    auto timer = m_timers.find(it->second);
    dropped = std::move(timer->second.second);
    m_timers.erase(timer);
    m_timerKeys.erase(it);
}

bool RunLoop::isScheduled(TimerId id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timerKeys.count(id) != 0;
}

double RunLoop::now() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_manual ? m_manualNow : realNow();
}

void RunLoop::useManualClock(double start) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_manual = true;
    m_manualNow = start;
}

void RunLoop::useRealClock() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_manual = false;
}

bool RunLoop::hasManualClock() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_manual;
}

bool RunLoop::drainPosted() {
    // The batch runs outside the lock (a task may post, or run the loop itself); its storage
    // is handed back afterwards, so that a pass allocates nothing.
    std::vector<Task> batch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_posted.empty()) return false;
        batch.swap(m_posted);
        if (m_posted.capacity() == 0) m_posted.swap(m_spare);
    }
    for (auto& t : batch) t();
    batch.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_spare.capacity() < batch.capacity()) m_spare.swap(batch);
    return true;
}

bool RunLoop::fireOneDue(double upTo) {
    Task task;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_timers.empty()) return false;
        auto it = m_timers.begin();
        // A negative bound stands for now, read under the same lock.
        if (upTo < 0) upTo = m_manual ? m_manualNow : realNow();
        if (it->first.fire > upTo) return false;
        if (m_manual && it->first.fire > m_manualNow) m_manualNow = it->first.fire;
        task = std::move(it->second.second);
        m_timerKeys.erase(it->second.first);
        m_timers.erase(it);
    }
    task();
    return true;
}

double RunLoop::nextFireTime() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_timers.empty()) return std::numeric_limits<double>::infinity();
    return m_timers.begin()->first.fire;
}

void RunLoop::runUntilIdle() {
    for (;;) {
        runDue();
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_awaited == 0 && m_posted.empty()) return;
        m_cv.wait(lock, [&] { return m_awaited == 0 || !m_posted.empty(); });
    }
}

bool RunLoop::hasAwaitedWork() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_awaited > 0;
}

void RunLoop::beginAwaited() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_awaited;
}

void RunLoop::endAwaited() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_awaited;
    }
    m_cv.notify_all();
}

void RunLoop::runDue() {
    for (;;) {
        bool did = drainPosted();
        // Timers due now, one at a time so that each sees the work of the one before.
        while (fireOneDue(-1)) {
            did = true;
            drainPosted();
        }
        if (!did) return;
    }
}

void RunLoop::advance(double seconds) {
    double target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_manual) return;
        target = m_manualNow + (seconds > 0 ? seconds : 0);
    }
    runUntilIdle();
    while (fireOneDue(target)) runUntilIdle();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_manualNow < target) m_manualNow = target;
    }
    runUntilIdle();
}

double RunLoop::waitLocked(double maxWait) const {
    if (!m_posted.empty() || m_stop) return 0;
    double wait = maxWait;
    if (!m_timers.empty()) {
        double untilNext = m_timers.begin()->first.fire - (m_manual ? m_manualNow : realNow());
        if (untilNext < wait) wait = untilNext;
    }
    return wait > 0 ? wait : 0;
}

double RunLoop::waitBeforeNextWork(double maxWait) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return waitLocked(maxWait);
}

void RunLoop::runOnce(double maxWaitSeconds) {
    runDue();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // On the manual clock timers come due only through advance(): wait for posts alone.
        double wait = m_manual ? (m_posted.empty() && !m_stop ? maxWaitSeconds : 0) : waitLocked(maxWaitSeconds);
        if (wait > 0) {
            // Until the next timer, a post or stop(): a schedule() from another thread
            // changes the next timer, so it ends the wait too.
            std::uint64_t seq = m_seq;
            m_cv.wait_for(lock, std::chrono::duration<double>(wait),
                          [&] { return !m_posted.empty() || m_stop || m_seq != seq; });
        }
    }
    runDue();
}

void RunLoop::runFor(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    runUntilIdle();
    for (;;) {
        auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return;
        runOnce(left);
    }
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double realLimitSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realLimitSeconds);
    runDue();
    while (!pred()) {
        auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return pred();
        // Short slices: pred may watch what other threads change without posting.
        runOnce(left < 0.01 ? left : 0.01);
    }
    return true;
}

void RunLoop::run() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) break;
        }
        runOnce(0.5);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
}

void RunLoop::reset() {
    // Destroy the dropped work outside the lock: its destructors may touch the loop.
    std::vector<Task> posted;
    std::map<Key, std::pair<TimerId, Task>> timers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        posted.swap(m_posted);
        timers.swap(m_timers);
        m_timerKeys.clear();
    }
}

std::size_t RunLoop::timerCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timers.size();
}

namespace {
// Bind the main loop to the process's main thread during static initialisation, so a first
// use from another thread cannot claim it.
const bool gMainLoopBound = (RunLoop::main(), true);
} // namespace
