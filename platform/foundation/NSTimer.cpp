/*
 * Schedules timers and delayed calls on the main run loop. A timer arms itself with a closure that
 * holds it weakly, and a reference to itself keeps it alive until it is invalidated or, if
 * one-shot, has fired. Delayed performs are also listed by target in a mutex-guarded map, so a
 * cancel can find their loop ids; each entry leaves the map when it runs or is cancelled.
 */
#include "NSTimer.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double interval, Block block, bool repeats) {
    auto t = make<NSTimer>();
    t->m_block = std::move(block);
    // A repeating timer needs a positive period, as on the original platform.
    t->m_interval = interval > 0 ? interval : (repeats ? 0.0001 : 0);
    t->m_repeats = repeats;
    t->m_selfHold = t;
    // An interval of 0 arrives here as 0.0001 when repeating and as 0 for a one-shot.
    t->arm(t->m_interval);
    return t;
}

void NSTimer::arm(double delay) {
    RunLoop& loop = RunLoop::main();
    m_fireTime = loop.now() + delay;
    Weak<NSTimer> w = std::static_pointer_cast<NSTimer>(shared_from_this());
    m_id = loop.schedule(delay, [w] {
        auto self = w.lock();
        if (!self || !self->m_valid) return;
        self->m_id = 0;
        // Re-armed before firing, so that a block calling invalidate() finds the next schedule in
        // m_id and cancels it.
        if (self->m_repeats) self->arm(self->m_interval);
        self->fire();
    });
}

void NSTimer::fire() {
    if (!m_valid) return;
    // invalidate() or the block may drop the last other reference while this method still uses
    // members.
    Ref<NSTimer> keep = std::static_pointer_cast<NSTimer>(shared_from_this());
    if (m_hasTarget && m_target.expired()) {
        invalidate();
        return;
    }
    if (!m_repeats) {
        // A one-shot timer is done once it fires.
        m_valid = false;
        // Nonzero when fire() is called by hand ahead of the schedule.
        if (m_id) RunLoop::main().cancel(m_id);
        m_id = 0;
    }
    if (m_block) {
        // Run from a copy, since invalidate() inside the block clears m_block.
        Block b = m_block;
        b(this);
    }
    if (!m_repeats) {
        m_block = nullptr;
        m_selfHold.reset();
    }
}

void NSTimer::invalidate() {
    if (!m_valid) return;
    m_valid = false;
    if (m_id) RunLoop::main().cancel(m_id);
    m_id = 0;
    m_block = nullptr;
    Ref<NSTimer> drop = std::move(m_selfHold); // may release this object on return
}

namespace {
struct Pending {
    RunLoop::TimerId id;
    std::string name;
};
std::mutex gPerformMutex;
std::unordered_map<const NSObject*, std::vector<Pending>> gPending;

void forget(const NSObject* target, RunLoop::TimerId id) {
    std::lock_guard<std::mutex> lock(gPerformMutex);
    auto it = gPending.find(target);
    if (it == gPending.end()) return;
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Pending& p) { return p.id == id; }), v.end());
    if (v.empty()) gPending.erase(it);
}
} // namespace

void performAfterDelay(const Ref<NSObject>& target, double delay, std::function<void()> action,
                       const std::string& name) {
    const NSObject* key = target.get();
    Weak<NSObject> w = target;
    // The closure is built before its id exists, so it reads the id through this shared holder.
    auto idHolder = std::make_shared<RunLoop::TimerId>(0);
    RunLoop::TimerId id = RunLoop::main().schedule(delay, [w, key, idHolder, action = std::move(action)] {
        forget(key, *idHolder);
        if (w.lock()) action();
    });
    *idHolder = id;
    std::lock_guard<std::mutex> lock(gPerformMutex);
    gPending[key].push_back({id, name});
}

void cancelPreviousPerformRequestsWithTarget(const NSObject* target, const std::string& name) {
    // Collected under the lock, cancelled after it is released.
    std::vector<RunLoop::TimerId> ids;
    {
        std::lock_guard<std::mutex> lock(gPerformMutex);
        auto it = gPending.find(target);
        if (it == gPending.end()) return;
        auto& v = it->second;
        for (auto p = v.begin(); p != v.end();) {
            if (name.empty() || p->name == name) {
                ids.push_back(p->id);
                p = v.erase(p);
            } else {
                ++p;
            }
        }
        if (v.empty()) gPending.erase(it);
    }
    for (auto id : ids) RunLoop::main().cancel(id);
}

void performOnMainThread(std::function<void()> action) { RunLoop::main().post(std::move(action)); }
