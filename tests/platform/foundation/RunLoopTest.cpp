#include "NSTimer.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {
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
    RunLoop::main().advance(3.0);
    EXPECT_EQ(order, (std::vector<std::string>{"timer1", "rep", "perform2", "rep"}));
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(rep->isValid());
    rep->invalidate();
    RunLoop::main().advance(10);
    EXPECT_EQ(order.size(), 4u);
}

TEST_F(ManualClock, ZeroDelayRunsAfterTheCurrentHandler) {
    std::vector<int> order;
    auto t = make<Target>();
    RunLoop::main().post([&] {
        performAfterDelay(t, 0, [&] { order.push_back(2); });
        order.push_back(1);
    });
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(ManualClock, DestroyedTargetIsNeverCalled) {
    int calls = 0;
    auto t = make<Target>();
    performAfterDelay(t, 1, [&] { ++calls; });
    auto timer = NSTimer::scheduledTimerWithTimeInterval_target(0.5, t, [&](Target*, NSTimer*) { ++calls; }, true);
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
    cancelPreviousPerformRequestsWithTarget(t.get(), "a");
    RunLoop::main().advance(2);
    EXPECT_EQ(got, (std::vector<std::string>{"b"}));
    performAfterDelay(t, 1, [&] { got.push_back("c"); });
    cancelPreviousPerformRequestsWithTarget(t.get());
    RunLoop::main().advance(2);
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(ManualClock, PostFromAnotherThreadRunsOnTheLoop) {
    bool done = false;
    std::thread::id ran;
    std::thread th([&] { RunLoop::main().post([&] { done = true; ran = std::this_thread::get_id(); }); });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, 5));
    th.join();
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(RealClock, TimerFiresOnTheRealClock) {
    RunLoop::main().reset();
    bool fired = false;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.05, [&](NSTimer*) { fired = true; }, false);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return fired; }, 5));
}
