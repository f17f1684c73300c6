#pragma once
// Shared helpers for the client's end-to-end tests: a fresh app home per test with every
// shared object reset, the manual clock, the weather service in-process on a free loopback
// port with gServiceUrl pointing at it, the system panels recorded, and a delegate of the
// service client that records its callbacks. See README.md in this folder.
#include "Json.h"
#include "NSObject.h"
#include "WeatherService.h"
#include "ZYNetworkHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Seconds since 1970 of a wall-clock time in China (UTC+8).
double chinaTimeOf(int year, int month, int day, int hour, int minute = 0, int second = 0);

// A temporary app home: Documents/, Library/ and tmp/ in a new folder, made the app home;
// the user defaults, the settings object, the service client, the reply-code actions, the
// ShareFun hooks, the reachability override, the keychain's injected error and the
// application object are reset on entry and on exit. The default time zone is UTC+8.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;
    const std::string& path() const { return m_path; }
    std::string documents() const;

    // Drops every shared object (as at a new launch), keeping the files of the home.
    static void resetSharedObjects();

private:
    std::string m_path;
};

// The main run loop's manual clock for the life of the object (the real clock afterwards).
class ManualClock {
public:
    explicit ManualClock(double start);
    ~ManualClock();
    void advance(double seconds);
    double now() const;
};

// The weather service in-process on a free loopback port, reading "now" from the main run
// loop's clock; its client keys live in the given folder. Sets gServiceUrl to its address.
class InProcessService {
public:
    explicit InProcessService(const std::string& dataDir);
    ~InProcessService();
    WeatherService& operator*() { return *m_service; }
    WeatherService* operator->() { return m_service.get(); }
    std::string url() const { return m_service->serviceUrl(); }

private:
    std::unique_ptr<WeatherService> m_service;
};

// What the system panels would have shown, through the ShareFun hooks.
struct PanelRecorder {
    struct Alert {
        std::string title, message, cancel, other;
    };
    std::vector<std::string> messages; // overlay captions ("网络未连接", ...)
    std::vector<Alert> alerts;
    int shareSheets = 0;
    // Installs the hooks (the recorder must outlive the test's use of ShareFun).
    void install();
};

// One callback of the service client as a delegate received it.
struct NetEvent {
    enum Kind { Finished, FailedWithCache, Failed } kind;
    int flag;
    Json data; // the reply or the cached reply (null for none)
    std::string who;
};

// A delegate of the service client that appends each callback to a shared log.
// answersWithCache false makes it a delegate without didFailedWithCache_withFlag.
class RecordingNetDelegate : public NSObject, public ZYNetworkHelperDelegate {
public:
    RecordingNetDelegate(std::string name, std::shared_ptr<std::vector<NetEvent>> log, bool answersWithCache = true)
        : m_name(std::move(name)), m_log(std::move(log)), m_withCache(answersWithCache) {}
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    bool didFailedWithCache_withFlag(const Json& cache, int flag) override;
    void didFailed(int flag) override;
    // Runs after the event is logged (a test can send from inside a callback).
    std::function<void(const NetEvent&)> onEvent;

private:
    std::string m_name;
    std::shared_ptr<std::vector<NetEvent>> m_log;
    bool m_withCache;
};

// A fixture combining them: a fresh home, the manual clock at 2026-07-15 10:00 China time,
// the service running with gServiceUrl at it, the panels recorded and an event log.
class ClientTest : public ::testing::Test {
protected:
    ClientTest();
    ~ClientTest() override;

    // Processes the main run loop (the reply arrives on a real loopback connection) until
    // pred holds or realLimit seconds pass; returns pred().
    bool waitFor(const std::function<bool()>& pred, double realLimit = 10);
    // Runs the loop until pred holds or nothing is on its way: no URL transfer (nor other
    // background work of the platform) running and nothing posted or due on the loop; at most
    // realLimit seconds. Returns pred().
    bool settle(const std::function<bool()>& pred, double realLimit = 20);
    // Work of the client's own threads on its way (a fixture's screens): settle waits for it too.
    virtual bool clientThreadsBusy() const { return false; }
    // Moves the manual clock on in steps until pred holds or simulatedLimit seconds passed.
    // Before each step whatever is on its way has arrived (settle), so that simulated time
    // never runs ahead of a reply however busy the machine is. Returns pred().
    bool pumpClock(const std::function<bool()>& pred, double simulatedLimit, double step);
    // A recording delegate writing to `events`.
    Ref<RecordingNetDelegate> delegate(const std::string& name = "d", bool answersWithCache = true);
    // A client key from the service's "init", stored in the settings object (not saved).
    std::string obtainClientKey();
    // The home screen's "index" envelope for a city with the settings' client key.
    Json indexEnvelope(const std::string& city) const;

    TestHome home;
    ManualClock clock;
    InProcessService service;
    PanelRecorder panels;
    std::shared_ptr<std::vector<NetEvent>> events = std::make_shared<std::vector<NetEvent>>();
};
