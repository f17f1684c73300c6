#pragma once
// Threads: detached worker threads, a condition with a timed wait, and once-only creation
// of shared services. Only the main run loop's thread touches screens; workers hand their
// results to it with RunLoop::main().post().
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class NSThread {
public:
    // Starts fn on a new detached thread.
    //
    // Exit: detached threads still running when the process exits are not joined (they may
    // be blocked on the network). An exit handler waits up to exitGraceSeconds() for them to
    // finish and then lets the process end, which stops them. Everything a worker touches
    // must therefore be owned by the worker (captured by value or by Ref) or be a leaked
    // singleton such as RunLoop::main(), never a static that exit destroys.
    static void detachNewThreadWithBlock(std::function<void()> fn);
    // Whether the caller runs on the main run loop's thread.
    static bool isMainThread();
    static void sleepForTimeInterval(double seconds);
    // Work that a long-lived thread of the platform does in the background (a URL transfer)
    // counts like a detached thread from begin to end: the exit handler and
    // waitForDetachedThreads wait for it. Every begin is matched by one end.
    static void beginBackgroundWork();
    static void endBackgroundWork();
    // Number of threads started by detachNewThreadWithBlock that are still running, plus the
    // background work begun and not yet ended.
    static int runningDetachedThreads();
    // Waits (real time) until no detached thread runs or the limit passes; true when none runs.
    static bool waitForDetachedThreads(double limitSeconds);
    static double exitGraceSeconds() { return 1.0; }
};

// A mutex with a condition: lock(), then wait()/waitWithTimeout() while a predicate is
// false, signal()/broadcast() after changing it, unlock().
class NSCondition {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool tryLock() { return m_mutex.try_lock(); }
    // The caller holds the lock; it is released while waiting and held again on return.
    void wait();
    // As wait(), for at most `seconds` of real time; false when the time ran out
    // (a spurious wake-up also returns true, so callers re-check their predicate).
    bool waitWithTimeout(double seconds);
    void signal() { m_cv.notify_one(); }
    void broadcast() { m_cv.notify_all(); }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_cv;
};

// Once-only work, e.g. the creation of a shared service:
//
//   static Ref<ZYNetworkHelper> shareZYNetworkHelper() {
//       static NSOnce once;
//       static Ref<ZYNetworkHelper> shared;
//       once.run([] { shared = make<ZYNetworkHelper>(); });
//       return shared;
//   }
//
// run() calls fn exactly once even when many threads call it at the same time; the others
// wait until it has returned. (A function-local `static Ref<T> s = make<T>();` gives the
// same guarantee when nothing else has to happen.)
class NSOnce {
public:
    template <class F> void run(F&& fn) {
        std::call_once(m_flag, [&] {
            fn();
            m_done = true;
        });
    }
    bool done() const { return m_done; }

private:
    std::once_flag m_flag;
    std::atomic<bool> m_done{false};
};
