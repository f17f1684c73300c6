#pragma once
// The scripts of one web page: a heap of its own with a small window onto the page (window,
// document.getElementById with id and innerHTML, document.title, location.href,
// setTimeout/clearTimeout on the run loop's clock, console.log). Scripts get no network, file
// or process access. Every run (a page script, a timer, an evaluation) is stopped after
// kTimeLimit seconds of real time, and a heap may not grow past kMemoryLimit bytes, so a bad
// page can neither freeze nor exhaust the client. Errors are logged, the page going on.
#include "NSObject.h"
#include "RunLoop.h"

#include <chrono>
#include <map>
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
};

class WebScript : public NSObject {
public:
    static constexpr double kTimeLimit = 1.0;
    static constexpr size_t kMemoryLimit = 64u << 20;

    // `address` names the page in log lines.
    WebScript(WebScriptHost* host, std::string address);
    ~WebScript() override;

    // Runs a page script; false when it failed (the error is logged).
    bool run(const std::string& source);
    // Runs a script and answers String(result): "" for undefined, null or an error.
    std::string evaluate(const std::string& source);
    // Pending timers (tests and diagnostics).
    size_t timerCount() const { return m_timers.size(); }

    // Called by the engine while it runs.
    bool shouldStop();
    void* allocate(size_t size);
    void* reallocate(void* p, size_t size);
    void release(void* p);

private:
    friend struct WebScriptBindings;
    void install();
    // Runs the function or source on top of the stack in a protected call with the time
    // limit; leaves the result (or error) on the stack; false on error.
    bool protectedRun(int nargs, bool evalSource);
    void logFailure();
    long setTimer(double delaySeconds);
    void clearTimer(long id);
    void fireTimer(long id);

    WebScriptHost* m_host;
    std::string m_address;
    duk_hthread* m_ctx = nullptr;
    size_t m_allocated = 0;
    int m_depth = 0;
    bool m_timedOut = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::map<long, RunLoop::TimerId> m_timers;
    long m_nextTimer = 1;
};
