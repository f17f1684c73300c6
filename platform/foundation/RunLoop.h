#pragma once
// The main run loop: posted tasks, timers and delayed performs on one clock.
// Other threads hand work to it with post(); everything else runs on its thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>
#include <mutex>
#include <thread>
#include <unordered_map>

class RunLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    static RunLoop& main();

    // Thread-safe: runs fn on the loop's thread at its next pass.
    void post(Task fn);
    // Runs fn after `delay` seconds of the loop's clock; 0 means the next pass, after the
    // current handler has returned. Timers due at the same time run in scheduling order.
    TimerId schedule(double delay, Task fn);
    void cancel(TimerId id);
    bool isScheduled(TimerId id) const;

    // Seconds since 1970-01-01 UTC on the loop's clock.
    double now() const;
    // Tests: a manual clock starting at `start` that moves only through advance().
    void useManualClock(double start);
    void useRealClock();
    bool hasManualClock() const;

    // Runs every posted task and every timer due now, until none is left and no awaited
    // work (see beginAwaited) is outstanding.
    void runUntilIdle();
    // Work of another process or thread whose result will be posted (a page process's
    // answer): runUntilIdle waits for it; runOnce, runUntil and run do not. Whoever begins
    // it must end it (after posting its result), within a bounded time.
    void beginAwaited();
    void endAwaited();
    // Whether awaited work is outstanding (tests: replies on their way).
    bool hasAwaitedWork() const;
    // Manual clock: moves time forward, firing everything due in time order.
    void advance(double seconds);
    // Processes work (posts from other threads, due timers) until pred() holds or the
    // real-time limit passes; returns pred(). On the real clock timers fire as they come due.
    bool runUntil(const std::function<bool()>& pred, double realLimitSeconds);
    // One pass: waits for work (a post, the next timer on the real clock, stop()) but no
    // longer than maxWait real seconds, then runs what is due.
    void runOnce(double maxWaitSeconds);
    // Processes work for `seconds` of real time, sleeping whenever nothing is due.
    void runFor(double seconds);
    // How long the loop may sleep before it has work: 0 with posted work waiting or a timer
    // due, else the time to the next timer on the loop's clock, at most maxWait.
    double waitBeforeNextWork(double maxWait) const;
    // Called after another thread posts or schedules, so that a loop sleeping elsewhere
    // (a window's event wait) wakes up for it. Empty to clear.
    void setWakeHandler(Task handler);
    // Runs until stop() (the application's loop).
    void run();
    void stop();

    bool isLoopThread() const { return std::this_thread::get_id() == m_thread; }
    // Binds the loop to the calling thread (done on first use of main()).
    void bindToCurrentThread() { m_thread = std::this_thread::get_id(); }
    // Tests: drops every task and timer.
    void reset();
    // Number of pending timers (tests and diagnostics).
    std::size_t timerCount() const;

private:
    struct Key {
        double fire;
        std::uint64_t seq;
        bool operator<(const Key& o) const { return fire < o.fire || (fire == o.fire && seq < o.seq); }
    };
    bool drainPosted();
    void runDue(); // posted tasks and due timers until none is left
    bool fireOneDue(double upTo); // a negative upTo: now on the loop's clock
    double nextFireTime() const; // +inf when none
    double waitLocked(double maxWait) const;
    void wakeFromOtherThread();

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Task> m_posted;
    std::vector<Task> m_spare; // emptied storage of a batch run, for the next one
    std::map<Key, std::pair<TimerId, Task>> m_timers;
    std::unordered_map<TimerId, Key> m_timerKeys;
    std::uint64_t m_seq = 0;
    TimerId m_nextId = 1;
    bool m_manual = false;
    double m_manualNow = 0;
    bool m_stop = false;
    Task m_wake;
    int m_awaited = 0;
    std::thread::id m_thread;
};
