#pragma once
// The client's side of a page process (see WebPageProtocol.h): the program started with one
// end of a socket pair, its requests and their answers. A thread of its own reads the
// answers and hands each to the main run loop; the main thread never waits for one (except
// in RunLoop::runUntilIdle, which tests and the headless driver use to settle, and in
// requestAndWait, bounded). A request that keeps the process busy for more than its budget of
// processor time (kBudget for a layout or a paint; requests that run the page's scripts get
// their time on top) or kWallLimit seconds of real time gets it killed, and so does one not
// ready kReadyLimit seconds after its start, or one whose message does not decode, breaks a
// bound or answers nothing that was asked (a "ready" again among them): its answers are
// decoded and checked on that thread, never on the main one. A process that exits, crashes
// or is killed is reaped at once, answers its outstanding requests with nothing and calls its
// gone handler, once.
#include "RunLoop.h"
#include "WebPageProtocol.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class WebPageProcess {
public:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr double kBudget = 4.0; // the sanitizers' builds lay pages out a few times slower
#else
    static constexpr double kBudget = 1.0;
#endif
    static constexpr double kWallLimit = 20.0;
    // Real seconds from its start to "ready" (its fonts opened, its first memory written).
    static constexpr double kReadyLimit = 20.0;
    // Tests: other real-time limits for what is started from now on (0: the default).
    static void setWallLimits(double ready, double answer);
    using Answer = std::function<void(std::optional<WebPageAnswer>&)>;

    // A ready process for pages of this origin: one left idle by a page of the same origin,
    // else the warm spare (the next spare starts a second later, on the main run loop, unless
    // one is started sooner), else a new one. Null when the program cannot be started. The
    // memory its first painting goes into starts being mapped here, off the main thread.
    static std::shared_ptr<WebPageProcess> take(const std::string& origin);
    // Gives a healthy, idle process back for the next page of its origin (a few are kept); a
    // busy one is stopped. `paintingShown`: the view still shows what it painted (it goes on
    // to another origin), else the process may paint into all its memory files again.
    static void giveBack(std::shared_ptr<WebPageProcess> process, const std::string& origin, bool paintingShown = true);
    // Where the page program is: beside this program, else where the build put it.
    static std::string programPath();
    // Tests: processes from now on start `program` (empty: the page program) with `args` after
    // its own; those started before are let go.
    static void useProgram(const std::string& program, std::vector<std::string> args = {});
    // It runs the program processes start now.
    bool current() const;
    // Starts the spare now (a view about to load calls it, so that the start overlaps).
    static void prepareSpare();
    // Has a spare started on a thread of its own, unless one is ready or starting: a view
    // calls it when it is made, so that its first page finds a page process ready.
    static void prepareSpareSoon();
    // The spare has opened its fonts and is waiting for its first page.
    static bool spareReady();
    ~WebPageProcess();

    // Main thread. `answer` runs on the main thread, with nothing when the process is gone.
    // `budget`: the processor seconds the process may spend on it.
    void request(const WebPageRequest& head, Answer answer, double budget = kBudget);
    // Main thread: the request's answer, waited for at most `wait` seconds of real time (the
    // answers asked before it still arrive on the run loop). Nothing when the process is gone
    // or did not answer in time; then its answer goes to `late` on the main run loop when it
    // comes (the request keeps its budget).
    std::optional<WebPageAnswer> requestAndWait(const WebPageRequest& head, double budget, double wait, Answer late = nullptr);
    // Main thread: the first `needed` bytes of a painting's memory file from an answer, mapped
    // for reading; one mapped before (the process paints into the same few again) is not
    // mapped again. Null when it cannot be mapped or is smaller than that.
    std::shared_ptr<WebPageMapping> mapping(int fd, std::size_t needed);
    static constexpr std::size_t kKeptFiles = 4;
    // Main thread: called once when the process is found gone (after the answers).
    void setGone(std::function<void(bool timedOut)> gone);
    bool alive() const;
    // Stops the process (its gone handler follows); nothing once it is gone.
    void stop();
    // Requests are outstanding.
    bool busy() const;
    pid_t pid() const;
    // Its paintings up to this id are shown by no view (see giveBack): "released" of a paint
    // request.
    std::uint64_t released() const;

    struct State;
    explicit WebPageProcess(std::shared_ptr<State> state);

private:
    std::shared_ptr<State> m_state;
};
