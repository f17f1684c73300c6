/*
 * Checks the order, cancellation and waiting rules of the main run loop, for timers, delayed
 * performs and posted blocks. Most tests use a manual clock, so they can name exact times without
 * sleeping; the RealClock tests and the cross-thread posts cover what a manual clock cannot show.
 * All of them share RunLoop::main(), so each starts from a reset loop.
 */
#include "NSTimer.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// The main loop outlives each test, so it is reset on both sides. TearDown also puts the real
// clock back for the RealClock tests, which do not use this fixture.
struct ManualClock : ::testing::Test {
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock(1000000.0);
    }
    void TearDown() override {
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }
};
struct Target : NSObject {
    std::vector<std::string>* log = nullptr;
};
} // namespace

TEST_F(ManualClock, TimersAndPerformsFireInTimeOrder) {
    std::vector<std::string> order;
    auto t = make<Target>();
    performAfterDelay(t, 2.0, [&] { order.push_back("perform2"); });
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, [&](NSTimer*) { order.push_back("timer1"); }, false);
    auto rep = NSTimer::scheduledTimerWithTimeInterval(1.5, [&](NSTimer*) { order.push_back("rep"); }, true);
    RunLoop::main().advance(0.5);
    EXPECT_TRUE(order.empty());
    // This moves the clock from 0.5 to 3.5 in one step. Work must still run by due time: timer1 at
    // 1.0, rep at 1.5, perform2 at 2.0 and rep again at 3.0, although perform2 was scheduled
    // first.
    RunLoop::main().advance(3.0);
    EXPECT_EQ(order, (std::vector<std::string>{"timer1", "rep", "perform2", "rep"}));
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(rep->isValid());
    rep->invalidate();
    // Without the invalidate, rep would be due again at 4.5, well inside this step.
    RunLoop::main().advance(10);
    EXPECT_EQ(order.size(), 4u);
}

TEST_F(ManualClock, ZeroDelayRunsAfterTheCurrentHandler) {
    std::vector<int> order;
    auto t = make<Target>();
    RunLoop::main().post([&] {
        // If a zero delay ran the block on the spot, the order would be 2, 1. It has to wait until
        // the posted handler has returned.
        performAfterDelay(t, 0, [&] { order.push_back(2); });
        order.push_back(1);
    });
    // The clock is not advanced here, so a zero-delay perform created while the loop drains must
    // count as due already.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(ManualClock, DestroyedTargetIsNeverCalled) {
    int calls = 0;
    auto t = make<Target>();
    performAfterDelay(t, 1, [&] { ++calls; });
    auto timer = NSTimer::scheduledTimerWithTimeInterval_target(0.5, t, [&](Target*, NSTimer*) { ++calls; }, true);
    // This drops the test's only reference. Neither the perform nor the timer may keep the target
    // alive, and both were due before time 5.
    t.reset();
    RunLoop::main().advance(5);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(ManualClock, CancelPreviousPerformsByTargetAndName) {
    std::vector<std::string> got;
    auto t = make<Target>();
    performAfterDelay(t, 1, [&] { got.push_back("a"); }, "a");
    performAfterDelay(t, 1, [&] { got.push_back("b"); }, "b");
    // Both performs have the same target and due time, so the name alone decides which one goes.
    cancelPreviousPerformRequestsWithTarget(t.get(), "a");
    RunLoop::main().advance(2);
    EXPECT_EQ(got, (std::vector<std::string>{"b"}));
    performAfterDelay(t, 1, [&] { got.push_back("c"); });
    // Without a name, the target's performs are cancelled whether or not they were given one.
    cancelPreviousPerformRequestsWithTarget(t.get());
    RunLoop::main().advance(2);
    EXPECT_EQ(got.size(), 1u);
}

// A cancelled timer's work is let go outside the loop's lock: what it held may schedule on the
// loop as it goes (a freed buffer arranging its own release) without the loop deadlocking.
TEST_F(ManualClock, CancelledWorkMayScheduleAsItIsLetGo) {
    struct SchedulesWhenGone {
        bool* fired;
        ~SchedulesWhenGone() {
            // The pointer is copied out because this object no longer exists when the scheduled
            // block runs.
            bool* f = fired;
            RunLoop::main().schedule(1, [f] { *f = true; });
        }
    };
    bool fired = false;
    auto holder = std::make_shared<SchedulesWhenGone>(&fired);
    const RunLoop::TimerId id = RunLoop::main().schedule(5, [holder] {});
    // The scheduled closure now holds the last reference, so cancelling it runs the destructor,
    // which calls back into the loop.
    holder.reset();
    RunLoop::main().cancel(id);
    EXPECT_FALSE(RunLoop::main().isScheduled(id));
    // The destructor's timer is due after 1, while the cancelled one would have been due after 5.
    RunLoop::main().advance(2);
    EXPECT_TRUE(fired);
}

TEST_F(ManualClock, PostFromAnotherThreadRunsOnTheLoop) {
    bool done = false;
    std::thread::id ran;
    std::thread th([&] { RunLoop::main().post([&] { done = true; ran = std::this_thread::get_id(); }); });
    // The posted block runs on the thread that calls runUntil, which is why a plain bool is enough
    // for done.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, 5));
    th.join();
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(RealClock, TimerFiresOnTheRealClock) {
    RunLoop::main().reset();
    bool fired = false;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.05, [&](NSTimer*) { fired = true; }, false);
    // The 5 seconds are only a ceiling for a timer that never fires; the wait ends as soon as
    // fired is set.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return fired; }, 5));
}

TEST_F(ManualClock, WaitLastsUntilTheNextTimer) {
    auto& loop = RunLoop::main();
    EXPECT_EQ(loop.waitBeforeNextWork(30), 30); // nothing due: the caller's limit
    bool fired = false;
    loop.schedule(2.0, [&] { fired = true; });
    loop.schedule(5.0, [] {});
    EXPECT_DOUBLE_EQ(loop.waitBeforeNextWork(30), 2.0);
    EXPECT_DOUBLE_EQ(loop.waitBeforeNextWork(0.5), 0.5);
    loop.advance(1.5);
    EXPECT_DOUBLE_EQ(loop.waitBeforeNextWork(30), 0.5);
    loop.post([] {});
    EXPECT_EQ(loop.waitBeforeNextWork(30), 0); // posted work does not wait
    // This must run the posted block as well as the timer due now; a block left in the queue would
    // keep the next wait at 0. The remaining timer is then 5.0 - 2.0 = 3.0 away.
    loop.advance(0.5);
    EXPECT_TRUE(fired);
    EXPECT_DOUBLE_EQ(loop.waitBeforeNextWork(30), 3.0);
    // Another thread's post wakes a loop that sleeps elsewhere (a window's event wait).
    int wakes = 0;
    bool ran = false;
    loop.setWakeHandler([&] { ++wakes; });
    loop.post([] {}); // the loop's own thread needs no wake-up
    loop.runUntilIdle();
    EXPECT_EQ(wakes, 0);
    std::thread th([&] { loop.post([&] { ran = true; }); });
    // Joining first guarantees that the post has happened before the loop is drained.
    th.join();
    loop.runUntilIdle();
    EXPECT_TRUE(ran);
    EXPECT_EQ(wakes, 1);
    // The handler refers to a local counter and the loop outlives the test, so it must be removed
    // here.
    loop.setWakeHandler(nullptr);
}

TEST(RealClock, WaitEndsForTimersOtherThreadsSchedule) {
    auto& loop = RunLoop::main();
    loop.reset();
    bool fired = false;
    // The loop sleeps toward a far timer; a nearer one scheduled from another thread
    // shortens the sleep.
    loop.schedule(120, [] {});
    // If the new timer did not cut the sleep short, runOnce could stay asleep for up to 120
    // seconds.
    std::thread th([&] { loop.schedule(0.01, [&] { fired = true; }); });
    while (!fired) loop.runOnce(120);
    th.join();
    // The 120-second timer is still pending and would otherwise remain in the shared loop.
    loop.reset();
}
