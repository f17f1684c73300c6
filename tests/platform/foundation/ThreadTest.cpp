/*
 * Checks detached threads, the condition variable, once-only work and leaving the process while a
 * worker still runs. Most blocks capture the test's locals by reference, so those tests wait for
 * detached threads to finish before they return. Results come back through atomics, through the
 * condition's lock, or through a block posted to the main run loop.
 */
#include "NSThread.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

TEST(Thread, DetachedBlockRunsOffTheMainThreadAndPostsBack) {
    ASSERT_TRUE(NSThread::isMainThread());
    // It starts as true so that a block that never ran fails the test.
    std::atomic<bool> workerWasMain{true};
    bool delivered = false;
    NSThread::detachNewThreadWithBlock([&] {
        workerWasMain = NSThread::isMainThread();
        RunLoop::main().post([&] { delivered = NSThread::isMainThread(); });
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return delivered; }, 5));
    EXPECT_FALSE(workerWasMain);
    EXPECT_TRUE(NSThread::waitForDetachedThreads(5));
    EXPECT_EQ(NSThread::runningDetachedThreads(), 0);
}

TEST(Thread, ConditionHandsOverWorkAndTimesOut) {
    NSCondition cond;
    int queued = 0;
    // Nothing signals: the timed wait gives up after about its time-out.
    cond.lock();
    auto t0 = std::chrono::steady_clock::now();
    bool woken = cond.waitWithTimeout(0.1);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cond.unlock();
    EXPECT_FALSE(woken);
    // The lower bound is a little under 0.1 to allow for clock rounding.
    EXPECT_GE(waited, 0.09);
    EXPECT_LT(waited, 10.0) << "gave up long after its time-out";

    // Three waiters, one broadcast.
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i) {
        NSThread::detachNewThreadWithBlock([&] {
            cond.lock();
            while (queued == 0) cond.wait();
            cond.unlock();
            ++done;
        });
    }
    // The pause gives the waiters time to block. One that arrives after the broadcast still
    // finishes, because it reads queued under the lock before waiting.
    NSThread::sleepForTimeInterval(0.05);
    cond.lock();
    queued = 1;
    cond.broadcast();
    cond.unlock();
    EXPECT_TRUE(NSThread::waitForDetachedThreads(5));
    EXPECT_EQ(done, 3);

    // A signal before the time-out ends a timed wait early.
    queued = 0;
    NSThread::detachNewThreadWithBlock([&] {
        NSThread::sleepForTimeInterval(0.05);
        cond.lock();
        queued = 1;
        cond.signal();
        cond.unlock();
    });
    // If the worker has signalled before this lock is taken, queued is already 1 and the loop
    // never waits, so an early signal is not lost.
    cond.lock();
    while (queued == 0) ASSERT_TRUE(cond.waitWithTimeout(5));
    cond.unlock();
    EXPECT_TRUE(NSThread::waitForDetachedThreads(5));
}

TEST(Thread, OnceRunsExactlyOnceUnderRaces) {
    NSOnce once;
    std::atomic<int> made{0};
    std::atomic<int> sawDone{0};
    for (int i = 0; i < 8; ++i) {
        NSThread::detachNewThreadWithBlock([&] {
            once.run([&] {
                // The pause holds the first caller inside the block while the others arrive and
                // have to wait for it.
                NSThread::sleepForTimeInterval(0.02);
                ++made;
            });
            if (once.done()) ++sawDone; // every caller returns after the work is done
        });
    }
    EXPECT_TRUE(NSThread::waitForDetachedThreads(5));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(sawDone, 8);
}

TEST(ThreadDeathTest, ExitWithAWorkerStillRunningIsClean) {
    // This style runs the child by starting the test program afresh, because forking a process
    // that already has threads is unreliable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            NSThread::detachNewThreadWithBlock([] {
                // The worker keeps touching heap memory while exit runs the static destructors,
                // and the process must still end with code 0.
                std::vector<int> work(16);
                for (;;) {
                    work[0]++;
                    NSThread::sleepForTimeInterval(0.01);
                }
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
