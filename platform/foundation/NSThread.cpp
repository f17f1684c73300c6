#include "NSThread.h"

#include "RunLoop.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
// Counts live detached threads. Leaked on purpose: workers may still use it after exit
// has begun destroying statics.
struct Registry {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

void waitAtExit() { NSThread::waitForDetachedThreads(NSThread::exitGraceSeconds()); }

// Binds the main run loop to the thread that initialises the program, so that
// isMainThread() is right even when a worker asks first.
const bool kMainBound = [] {
    RunLoop::main();
    return true;
}();
} // namespace

void NSThread::detachNewThreadWithBlock(std::function<void()> fn) {
    (void)kMainBound;
    beginBackgroundWork();
    std::thread([fn = std::move(fn)]() mutable {
        fn();
        fn = nullptr; // release what the block owns before counting the thread out
        endBackgroundWork();
    }).detach();
}

void NSThread::beginBackgroundWork() {
    static const bool atExitInstalled = [] {
        std::atexit(waitAtExit);
        return true;
    }();
    (void)atExitInstalled;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.running;
}

void NSThread::endBackgroundWork() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (--r.running == 0) r.idle.notify_all();
}

bool NSThread::isMainThread() { return RunLoop::main().isLoopThread(); }

void NSThread::sleepForTimeInterval(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

int NSThread::runningDetachedThreads() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.running;
}

bool NSThread::waitForDetachedThreads(double limitSeconds) {
    Registry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    return r.idle.wait_for(lock, std::chrono::duration<double>(limitSeconds > 0 ? limitSeconds : 0),
                           [&] { return r.running == 0; });
}

void NSCondition::wait() { m_cv.wait(m_mutex); }

bool NSCondition::waitWithTimeout(double seconds) {
    if (!(seconds > 0)) return false;
    return m_cv.wait_for(m_mutex, std::chrono::duration<double>(seconds)) == std::cv_status::no_timeout;
}
