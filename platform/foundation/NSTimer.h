#pragma once
// Timers and delayed performs on the main run loop. Targets are held weakly: a timer
// whose target is gone invalidates itself instead of calling it.
#include "NSObject.h"
#include "RunLoop.h"

#include <string>

class NSTimer : public NSObject {
public:
    using Block = std::function<void(NSTimer*)>;

    // A scheduled timer; the run loop keeps it alive until it is invalidated (or, when not
    // repeating, until it has fired).
    static Ref<NSTimer> scheduledTimerWithTimeInterval(double interval, Block block, bool repeats);
    // Target-action form: the action runs only while the target lives.
    template <class T, class F>
    static Ref<NSTimer> scheduledTimerWithTimeInterval_target(double interval, const Ref<T>& target, F action,
                                                              bool repeats) {
        Weak<T> w = target;
        auto t = scheduledTimerWithTimeInterval(
            interval,
            [w, action](NSTimer* timer) {
                if (auto obj = w.lock()) action(obj.get(), timer);
                else timer->invalidate();
            },
            repeats);
        t->m_hasTarget = true;
        t->m_target = std::static_pointer_cast<NSObject>(target);
        return t;
    }

    void invalidate();
    bool isValid() const { return m_valid; }
    // Runs the action now; a non-repeating timer is invalidated by it.
    void fire();
    double timeInterval() const { return m_interval; }
    // Seconds since 1970 on the loop's clock when the timer fires next.
    double fireTime() const { return m_fireTime; }
    Ref<NSObject> target() const { return m_target.lock(); }

    std::string description() const override { return "<NSTimer>"; }

private:
    void arm(double delay);
    Block m_block;
    double m_interval = 0;
    bool m_repeats = false;
    bool m_valid = true;
    double m_fireTime = 0;
    RunLoop::TimerId m_id = 0;
    Ref<NSTimer> m_selfHold; // the loop's reference while scheduled
    Weak<NSObject> m_target;
    bool m_hasTarget = false;
};

// Delayed performs: `performSelector:withObject:afterDelay:` with the target held weakly.
// `name` identifies the action for a targeted cancel. Delay 0 runs on the next pass.
void performAfterDelay(const Ref<NSObject>& target, double delay, std::function<void()> action,
                       const std::string& name = "");
// Cancels every pending perform of target (or only those with `name` when given).
void cancelPreviousPerformRequestsWithTarget(const NSObject* target, const std::string& name = "");
// Runs on the main run loop's next pass (performSelectorOnMainThread); thread-safe.
void performOnMainThread(std::function<void()> action);
