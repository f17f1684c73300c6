/*
 * Sets up and tears down the surroundings of a client test: files, shared objects, time, service
 * and panels. The parts meet in two pieces of global state, the main run loop and gServiceUrl. The
 * home clears the address, the service then fills it in, and requests read it from there. The
 * fixture's waiting functions all drive the main run loop, on whose clock the service also runs,
 * so client and service agree about the time.
 */
#include "ClientTestSupport.h"

#include "NSThread.h"
#include "NSURLConnection.h"

#include "CacheMgr.h"

#include "Globals.h"
#include "Keychain.h"
#include "NSDate.h"
#include "NSPaths.h"
#include "NSUserDefaults.h"
#include "Reachability.h"
#include "RunLoop.h"
#include "ServiceHosts.h"
#include "ShareFun.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "setting.h"

#include <filesystem>
#include <stdexcept>
#include <stdlib.h>

double chinaTimeOf(int year, int month, int day, int hour, int minute, int second) {
    NSDateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    // The zone is given explicitly, so the result does not depend on the machine's zone or on the
    // default that TestHome sets.
    return NSCalendar::dateFromComponents(c, NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600))->timeIntervalSince1970();
}

void TestHome::resetSharedObjects() {
    ZYNetworkHelper::resetForTests();
    // The reply cache's writes for this home are finished before the home goes.
    auto cache = CacheMgr::sharedCacheMgr();
    cache->flush();
    // A test may have lowered the limits on the shared cache, so the defaults are put back for the
    // next one.
    cache->setLimits(CacheMgr::kDefaultMaxEntries, CacheMgr::kDefaultMaxBytes);
    setting::resetSharedSetting();
    NSUserDefaults::resetStandardUserDefaults();
    ShareFun::resetHooksForTests();
    ServiceHosts::resetForTests();
    Reachability::setOverrideStatus(std::nullopt);
    Keychain::setInjectedError(errSecSuccess);
    UIApplication::resetForTests();
    UIApplication::sharedApplication()->setLaunchesOpener(false);
    UIAlertView::resetForTests();
    gStatusHud.reset();
    gAutoSpeakFlag = false;
    gFirstSpeechFlag = false;
}

TestHome::TestHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qingyu-home-XXXXXX").string();
    // mkdtemp writes the real name over the six X's in this same buffer, so tmpl holds the created
    // folder's path afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("no temporary home");
    m_path = tmpl;
    // Comes before the new home is set, so that cache writes still pending from earlier are
    // flushed first.
    resetSharedObjects();
    setAppHome(m_path);
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600));
    gServiceUrl.clear();
}

TestHome::~TestHome() {
    // Runs while the home is still set and its folder exists, since it flushes the cache. The
    // folder is removed last.
    resetSharedObjects();
    RunLoop::main().reset();
    NSTimeZone::setDefaultTimeZone(nullptr);
    gServiceUrl.clear();
    setAppHome("");
    // The error code form of remove_all reports a failed deletion here instead of throwing out of
    // a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TestHome::documents() const { return NSDocumentsDirectory(); }

ManualClock::ManualClock(double start) { RunLoop::main().useManualClock(start); }
ManualClock::~ManualClock() { RunLoop::main().useRealClock(); }
void ManualClock::advance(double seconds) { RunLoop::main().advance(seconds); }
double ManualClock::now() const { return RunLoop::main().now(); }

InProcessService::InProcessService(const std::string& dataDir) {
    WeatherServiceOptions o;
    o.port = 0;
    o.dataDir = dataDir;
    o.clock = [] { return RunLoop::main().now(); };
    m_service = std::make_unique<WeatherService>(o);
    if (!m_service->start()) throw std::runtime_error("the service did not start");
    // Read only after a successful start, because with port 0 the real port is not settled before.
    gServiceUrl = m_service->serviceUrl();
}

InProcessService::~InProcessService() { m_service->stop(); }

void PanelRecorder::install() {
    ShareFun::hooks().message = [this](const std::string& text, double) { messages.push_back(text); };
    ShareFun::hooks().alert = [this](const std::string& t, const std::string& m, const std::string& c,
                                     const std::string& o) { alerts.push_back({t, m, c, o}); };
    ShareFun::hooks().shareSheet = [this](const Ref<UIView>&) { ++shareSheets; };
}

void RecordingNetDelegate::didFinishDownloadData_withFlag(const Json& data, int flag) {
    m_log->push_back({NetEvent::Finished, flag, data, m_name});
    if (onEvent) onEvent(m_log->back());
}

bool RecordingNetDelegate::didFailedWithCache_withFlag(const Json& cache, int flag) {
    // Nothing is logged in this case, so a test sees only the callbacks that follow.
    if (!m_withCache) return false;
    m_log->push_back({NetEvent::FailedWithCache, flag, cache, m_name});
    if (onEvent) onEvent(m_log->back());
    return true;
}

void RecordingNetDelegate::didFailed(int flag) {
    m_log->push_back({NetEvent::Failed, flag, Json(), m_name});
    if (onEvent) onEvent(m_log->back());
}

// Members are built in the order home, clock, service, panels and destroyed in reverse. The
// service thus starts on the manual clock and stops before the home's folder, which holds its
// data, is deleted. The hooks go in last because the home's reset would clear them.
ClientTest::ClientTest() : clock(chinaTimeOf(2026, 7, 15, 10)), service(home.path() + "/service-data") {
    panels.install();
}

ClientTest::~ClientTest() = default;

bool ClientTest::waitFor(const std::function<bool()>& pred, double realLimit) {
    return RunLoop::main().runUntil(pred, realLimit);
}

bool ClientTest::settle(const std::function<bool()>& pred, double realLimit) {
    // The loop ends either when pred holds or when all is idle. A timer due later does not count
    // as work on its way, since waitBeforeNextWork is then above zero. The pred() after it tells
    // success from mere idleness, so pred may run many times and must allow that.
    return RunLoop::main().runUntil(
               [&] {
                   return pred() || (NSURLConnection::loadingCount() == 0 && NSThread::runningDetachedThreads() == 0 &&
                                     !RunLoop::main().hasAwaitedWork() && !clientThreadsBusy() &&
                                     RunLoop::main().waitBeforeNextWork(1) > 0);
               },
               realLimit) &&
           pred();
}

bool ClientTest::pumpClock(const std::function<bool()>& pred, double simulatedLimit, double step) {
    // Whole steps only, so the clock can pass the limit: limit 10 with step 3 advances four times,
    // 12 seconds in all. The settle after the loop takes in what the last step set off.
    for (double t = 0; t < simulatedLimit; t += step) {
        if (settle(pred)) return true;
        clock.advance(step);
    }
    return settle(pred);
}

Ref<RecordingNetDelegate> ClientTest::delegate(const std::string& name, bool answersWithCache) {
    return make<RecordingNetDelegate>(name, events, answersWithCache);
}

std::string ClientTest::obtainClientKey() {
    auto d = delegate("init");
    const std::size_t before = events->size();
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl,
        Json{{"h", {{"pt", "init"}, {"dt", "1"}}},
             {"b", {{"hw", "test-device"}, {"sys", "IOS 6.1"}, {"app", "10002"}, {"sv", "10007"}, {"tk", ""},
                    {"channel", "00000000"}}}},
        d, 1, false);
    // On a timeout the settings keep the key they had.
    if (!waitFor([&] { return events->size() > before; })) return "";
    const Json reply = events->back().data;
    // Takes the init callback out of the log again, so the test's own events start where they
    // would have without this call. The reply was copied before.
    events->resize(before);
    const Json* b = jsonMember(reply, "b");
    const Json* init = b ? jsonMember(*b, "init") : nullptr;
    const std::string key = init ? jsonString(*init, "p") : "";
    // A reply without "b" or "init" gives an empty key, and that is stored too.
    setting::sharedSetting()->setApp(key);
    return key;
}

Json ClientTest::indexEnvelope(const std::string& city) const {
    // The key is read at each call, so obtainClientKey has to run before the envelope is built,
    // not merely before it is sent.
    return Json{{"h", {{"pt", "index"}, {"p", setting::sharedSetting()->app()}, {"dt", "1"}}}, {"b", {{"area", city}}}};
}
