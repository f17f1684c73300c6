#pragma once
// The scripts of one web page: a heap of its own with a small window onto the page (window,
// document with its body, elements and their style, location.href, setTimeout/clearTimeout on
// the run loop's clock, console.log, "load" and "click" listeners). Scripts get no network,
// file or process access. The page's code is entered through a page script, a timer, an
// evaluation or an event's dispatch (all its listeners together); each entry is stopped after
// kTimeLimit seconds of its thread's processor time (what the page's own work took, however
// busy the machine), or after kWallLimit seconds of real time if the thread got so little of
// the processor meanwhile. Besides, the page's entries together get
// kBudgetShare of each second of processor time (an entry stopped at its limit is charged at
// least that limit): a page that used more has its timers wait
// until it has paid the time back, and so do its page scripts (waitForShare: the share is a
// rate, a script over it runs later, never dropped); any other entry may use only what the
// page has left of the second it may owe, none when it owes it all. A heap may not grow past kMemoryLimit bytes
// (past it the run stops at once), and a page has at most kMaxTimers pending timers, so a bad
// page can neither freeze nor exhaust the client. The engine's own steps on the heap run in
// protected calls and keep their things where page code cannot reach them. Errors are logged,
// the page going on.
#include "NSObject.h"
#include "RunLoop.h"
#include "WebPageProtocol.h"

#include <chrono>
#include <functional>
#include <cstdint>
#include <utility>
#include <map>
#include <optional>
#include <string>

class WebDOM;
struct duk_hthread;

class WebScriptHost {
public:
    virtual ~WebScriptHost() = default;
    virtual WebDOM& webScriptDOM() = 0;
    // The page's address, and what an assignment to location.href asks for.
    virtual std::string webScriptLocation() = 0;
    virtual void webScriptSetLocation(const std::string& href) = 0;
    // After a timer ran (the page may have changed).
    virtual void webScriptTimerDidRun() = 0;
    // The view's width and height in points (window.innerWidth, innerHeight).
    virtual std::pair<double, double> webScriptViewSize() = 0;
};

class WebScript : public NSObject {
public:
    static constexpr double kTimeLimit = WebPageBounds::kScriptSeconds; // processor seconds of an entry
    static constexpr double kWallLimit = 8.0; // real seconds of an entry, at most
    static constexpr size_t kMemoryLimit = 64u << 20;
    static constexpr double kBudgetShare = 0.1; // of each second, for all the page's entries
    static constexpr size_t kMaxTimers = 256;
    // Timers set from timers this deep wait at least kNestedDelay, as in browsers.
    static constexpr int kNestingLevel = 5;
    static constexpr double kNestedDelay = 0.004;

    // `address` names the page in log lines.
    WebScript(WebScriptHost* host, std::string address);
    ~WebScript() override;

    // A heap made ahead of its page (by a page process waiting for one; it has run nothing)
    // takes the page: the address its log lines name, and the page's clock for its budget.
    void beginPage(std::string address);
    // Runs a page script; false when it failed (the error is logged).
    bool run(const std::string& source);
    // Runs a script and answers String(result): "" for undefined, null or an error.
    std::string evaluate(const std::string& source);
    // Pending timers (tests and diagnostics).
    size_t timerCount() const { return m_timers.size(); }
    // Seconds of script time the page may still use now (negative: its timers wait; at
    // -kTimeLimit or below nothing of it runs).
    double budget();
    // Whether the page has time of its share left now; else waitForShare(step) runs step once
    // the page has paid back what it owes (on the loop's clock, as its timers wait). One step
    // waits at a time (a later one replaces it); it goes with the heap.
    bool hasShare() { return budget() > 0; }
    void waitForShare(std::function<void()> step);

    // Runs the "click" listeners and onclick attribute of the element and its ancestors, and
    // the "load" listeners and onload attribute of the page.
    void dispatchClick(std::uint64_t nodeId);
    void dispatchLoad();

    // Called by the engine while it runs.
    bool shouldStop();
    void* allocate(size_t size);
    void* reallocate(void* p, size_t size);
    void release(void* p);

private:
    friend struct WebScriptBindings;
    void install();
    // An entry of the page's code: starts its time limit (false, logged, when the page has
    // no time left); endRun() charges the time used to the page.
    bool beginRun();
    void endRun();
    // Runs fn(ctx) in a protected call, so that an error the engine throws in the binding's
    // own steps (a heap at its cap) ends the entry instead of the process; logged.
    template <class F> void onHeap(F&& fn);
    // Runs the function or source on top of the stack in a protected call (within the running
    // entry's time limit); leaves the result (or error) on the stack; false on error.
    // `cache`: a page script, whose bytecode is kept for the process (see compiledScripts).
    bool protectedRun(int nargs, bool evalSource, bool cache = false);
    bool protectedCall();
    void logFailure();
    void logStopped();
    bool stoppedRun() const { return m_timedOut || m_outOfMemory; }
    long setTimer(double delaySeconds);
    void clearTimer(long id);
    void fireTimer(long id);
    void charge(double startedCPU);
    bool pastTime(size_t size);
    // The running entry used its limit (it is then m_timedOut).
    bool overLimit();
    // Within an entry: the listeners of one slot, then the on<event> attribute.
    void callListeners(const char* event, std::uint64_t nodeId);

    WebScriptHost* m_host;
    std::string m_address;
    duk_hthread* m_ctx = nullptr;
    size_t m_allocated = 0;
    int m_depth = 0;
    bool m_timedOut = false;
    bool m_outOfMemory = false;
    bool m_paused = false;          // its timers wait for the budget
    bool m_skipping = false;        // its entries are skipped for the budget
    bool m_fullLimit = true;        // the running entry may take the whole kTimeLimit
    double m_limit = kTimeLimit;    // the running entry's limit, thread processor seconds
    bool m_convertingDelay = false; // setTimeout is reading its delay (page code)
    double m_startedCPU = 0;        // the running entry's start, thread processor seconds
    unsigned m_allocations = 0;
    double m_budget = kBudgetShare; // seconds, refilled at kBudgetShare per second of the clock
    double m_budgetTime = 0;        // when it was last refilled (loop clock)
    int m_timerNesting = 0;         // of the timer running now
    std::map<long, int> m_timerLevels;
    // The running entry's next reading of its processor time (before it, real time has not
    // reached what the limit has left), and its end in real time.
    std::chrono::steady_clock::time_point m_nextCheck;
    std::chrono::steady_clock::time_point m_wallDeadline;
    std::map<long, RunLoop::TimerId> m_timers;
    std::optional<RunLoop::TimerId> m_waiting; // the step waiting for the page's share
    long m_nextTimer = 1;
};
