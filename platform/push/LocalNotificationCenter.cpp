/*
 * Holds scheduled notifications as JSON objects in one list, mirrors that list to a file and times
 * the earliest entry on the main run loop. Calls that change the list load it first, then save it,
 * then arm the single timer. When the timer fires, deliverDue splits due entries from waiting
 * ones, stores what remains and only then calls the application delegate. The push half is
 * separate: it reads or makes a token, answers registration through a delayed callback and
 * forwards payloads to the same delegate.
 */
#include "LocalNotificationCenter.h"

#include "NSLog.h"
#include "NSPaths.h"
#include "UIApplication.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>

// A const pointer at namespace scope has internal linkage by default; the extern declarations in
// the header are what let other sources link to these.
const char* const UIApplicationLaunchOptionsLocalNotificationKey = "UIApplicationLaunchOptionsLocalNotificationKey";
const char* const UIApplicationLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
const char* const UILocalNotificationDefaultSoundName = "UILocalNotificationDefaultSoundName";

namespace {
// Seconds since 1970 beyond which a stored fire date is no real time.
constexpr double kLatestFireDate = 1099511627776.0; // 2^40

std::string storePath() { return NSLibraryDirectory() + "/LocalNotifications.json"; }

Ref<UIApplicationDelegate> appDelegate() { return UIApplication::sharedApplication()->delegate(); }
} // namespace

// An unset date or zone leaves its key out, which fromJson reads back as unset. A userInfo that is
// no object is written as {}, since fromJson would refuse the whole notification otherwise.
Json UILocalNotification::toJson() const {
    Json j = Json::object();
    if (fireDate) j["fireDate"] = fireDate->timeIntervalSince1970();
    if (timeZone) j["timeZone"] = timeZone->name();
    j["alertBody"] = alertBody;
    j["alertAction"] = alertAction;
    j["soundName"] = soundName;
    j["userInfo"] = userInfo.is_object() ? userInfo : Json::object();
    j["repeatInterval"] = int(repeatInterval);
    j["applicationIconBadgeNumber"] = applicationIconBadgeNumber;
    return j;
}

Ref<UILocalNotification> UILocalNotification::fromJson(const Json& j) {
    if (!j.is_object()) return nullptr;
    auto n = make<UILocalNotification>();
    // Each field, when present, must have its own type; one that does not spoils the whole.
    const auto text = [&](const char* key, std::string& out) {
        const auto it = j.find(key);
        // An absent key is a success and leaves the field at its default.
        if (it == j.end()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    const auto integer = [&](const char* key, int& out) {
        const auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_number_integer()) return false;
        // Unsigned values are checked in their own type: 18446744073709551615 read as a signed
        // 64-bit number would become -1 and pass the range test.
        const bool inRange = it->is_number_unsigned() ? it->get<std::uint64_t>() <= std::uint64_t(INT_MAX)
                                                      : it->get<std::int64_t>() >= INT_MIN && it->get<std::int64_t>() <= INT_MAX;
        if (!inRange) return false;
        out = static_cast<int>(it->get<std::int64_t>());
        return true;
    };
    if (const auto it = j.find("fireDate"); it != j.end()) {
        if (!it->is_number()) return nullptr;
        const double t = it->get<double>();
        // NaN makes both comparisons false, so it needs the isfinite test.
        if (!std::isfinite(t) || t < 0 || t > kLatestFireDate) return nullptr;
        n->fireDate = NSDate::dateWithTimeIntervalSince1970(t);
    }
    std::string zone;
    if (!text("timeZone", zone)) return nullptr;
    // Looked up only when the key is there, so that an absent one leaves the zone null.
    if (j.contains("timeZone")) n->timeZone = NSTimeZone::timeZoneWithName(zone);
    if (!text("alertBody", n->alertBody) || !text("alertAction", n->alertAction) || !text("soundName", n->soundName)) return nullptr;
    if (const auto it = j.find("userInfo"); it != j.end()) {
        if (!it->is_object()) return nullptr;
        n->userInfo = *it;
    }
    int repeat = 0;
    if (!integer("repeatInterval", repeat) || !integer("applicationIconBadgeNumber", n->applicationIconBadgeNumber)) return nullptr;
    // An integer other than 16 does not spoil the notification; it is read as one that does not
    // repeat.
    n->repeatInterval = repeat == NSDayCalendarUnit ? NSDayCalendarUnit : NSCalendarUnitNone;
    return n;
}

Ref<LocalNotificationCenter> LocalNotificationCenter::shared() {
    static Ref<LocalNotificationCenter> c = make<LocalNotificationCenter>();
    return c;
}

void LocalNotificationCenter::load() {
    if (m_loaded) return;
    // Set before reading, so a missing or damaged file is not tried again on each call.
    m_loaded = true;
    m_items.clear();
    auto text = readFileContents(storePath());
    if (!text) return;
    auto j = JSONParse(*text);
    if (!j || !j->is_array()) {
        moveDamagedFileAside(storePath(), "Local notifications");
        return;
    }
    // Every notification is read field by field; the store keeps them in the form they are
    // written in. A damaged one is set aside with the file, the whole ones stay scheduled.
    bool damaged = false;
    for (const Json& item : *j) {
        const Ref<UILocalNotification> n = UILocalNotification::fromJson(item);
        // fromJson accepts a missing fire date, but the entries of m_items must all have one:
        // start, deliverDue and arm read it as a number without checking.
        if (!n || !n->fireDate) {
            damaged = true;
            continue;
        }
        m_items.push_back(n->toJson());
    }
    if (!damaged) return;
    // The damaged file has to be moved before save, which writes to the same path.
    moveDamagedFileAside(storePath(), "Local notifications");
    save();
}

void LocalNotificationCenter::save() {
    Json arr = Json::array();
    for (auto& n : m_items) arr.push_back(n);
    if (!writeFileAtomically(storePath(), JSONWrite(arr), 0600)) NSLog("Local notifications: could not save the store");
}

void LocalNotificationCenter::scheduleLocalNotification(const Ref<UILocalNotification>& n) {
    if (!n || !n->fireDate) return; // nothing to time
    load();
    Json item = n->toJson();
    // Scheduling never delivers at once: a daily notification whose fire date has passed
    // starts at the next occurrence of its time; a single one in the past is dropped.
    const double now = RunLoop::main().now();
    // The run loop's clock is compared directly with seconds since 1970. For a daily item, advance
    // also rewrites the fire date in the local copy before it is stored.
    if (item["fireDate"].get<double>() <= now && !advance(item, now)) {
        NSLog("Local notifications: a notification due in the past was not scheduled");
        return;
    }
    m_items.push_back(item);
    save();
    arm();
}

void LocalNotificationCenter::cancelAllLocalNotifications() {
    load();
    m_items.clear();
    save();
    arm();
}

// Builds new objects from the stored JSON, so changing a returned one does not change the
// schedule.
std::vector<Ref<UILocalNotification>> LocalNotificationCenter::scheduledLocalNotifications() {
    load();
    std::vector<Ref<UILocalNotification>> out;
    for (auto& n : m_items)
        if (auto ln = UILocalNotification::fromJson(n)) out.push_back(ln);
    return out;
}

// False leaves the item untouched, and the caller drops it. A daily item due Monday 08:00, seen on
// Wednesday at 09:00, takes three steps to Thursday 08:00; the missed days are not made up one by
// one. The loop is capped at 100000 days, about 273 years.
bool LocalNotificationCenter::advance(Json& n, double now) {
    if (n.value("repeatInterval", 0) != NSDayCalendarUnit) return false;
    Ref<NSTimeZone> zone = n.contains("timeZone") && n["timeZone"].is_string()
                               ? NSTimeZone::timeZoneWithName(n["timeZone"].get<std::string>())
                               : nullptr;
    if (!zone) zone = NSTimeZone::defaultTimeZone();
    NSDate d = NSDate::dateWithTimeIntervalSince1970(n["fireDate"].get<double>());
    // The same wall-clock time on the next day that is still to come.
    int guard = 0;
    while (d.timeIntervalSince1970() <= now && guard++ < 100000) d = NSCalendar::dateByAddingDays(d, 1, zone);
    n["fireDate"] = d.timeIntervalSince1970();
    return true;
}

Json LocalNotificationCenter::start() {
    // Forces a fresh read, replacing whatever list is in memory.
    m_loaded = false;
    load();
    double now = RunLoop::main().now();
    Json options = Json::object();
    std::vector<Json> kept;
    for (auto& n : m_items) {
        if (n["fireDate"].get<double>() <= now) {
            // Copied before advance changes the date, so the option carries the time that was
            // missed. "First" means first in list order, which need not be the earliest.
            if (!options.contains(UIApplicationLaunchOptionsLocalNotificationKey)) options[UIApplicationLaunchOptionsLocalNotificationKey] = n;
            if (advance(n, now)) kept.push_back(n);
        } else {
            kept.push_back(n);
        }
    }
    m_items.swap(kept);
    save();
    arm();
    return options;
}

int LocalNotificationCenter::deliverDue() {
    load();
    double now = RunLoop::main().now();
    std::vector<Json> due, kept;
    for (auto& n : m_items) {
        if (n["fireDate"].get<double>() <= now) {
            // The delegate's copy is taken before advance, so it shows the date that fell due.
            due.push_back(n);
            if (advance(n, now)) kept.push_back(n);
        } else {
            kept.push_back(n);
        }
    }
    if (due.empty()) {
        // The timer that led here may be spent, so the wait for the next entry is set up again;
        // the list is unchanged and needs no save.
        arm();
        return 0;
    }
    // The list is replaced, saved and timed before any delegate call. A delegate that schedules or
    // cancels then works on the finished list, and the loop below walks the local vector, which
    // such calls cannot disturb.
    m_items.swap(kept);
    save();
    arm();
    // Keeps this object alive while the delegate runs.
    auto self = selfRef<LocalNotificationCenter>();
    for (auto& n : due)
        if (auto d = appDelegate()) d->application_didReceiveLocalNotification(UIApplication::sharedApplication().get(), n);
    return int(due.size());
}

// One timer serves the whole list. With entries due in 30 and 10 seconds it waits 10; deliverDue
// then arms it again for the remaining 20.
void LocalNotificationCenter::arm() {
    if (m_timer) RunLoop::main().cancel(m_timer);
    m_timer = 0;
    if (m_items.empty()) return;
    double next = m_items.front()["fireDate"].get<double>();
    for (auto& n : m_items) next = std::min(next, n["fireDate"].get<double>());
    // A weak reference, so a pending timer does not keep the center alive.
    Weak<LocalNotificationCenter> weak = selfRef<LocalNotificationCenter>();
    // An overdue entry gives a delay of 0 rather than a negative one.
    m_timer = RunLoop::main().schedule(std::max(0.0, next - RunLoop::main().now()), [weak] {
        if (auto self = weak.lock()) {
            // This timer has fired; clearing its id first keeps arm from cancelling a spent one.
            self->m_timer = 0;
            self->deliverDue();
        }
    });
}

void LocalNotificationCenter::resetForTests() {
    // A timer left running would call deliverDue, which would load the file again.
    if (m_timer) RunLoop::main().cancel(m_timer);
    m_timer = 0;
    m_items.clear();
    m_loaded = false;
}

// ---- push

Ref<PushCenter> PushCenter::shared() {
    static Ref<PushCenter> c = make<PushCenter>();
    return c;
}

// The types are ignored. Each call schedules its own answer, and whether that is a token or a
// failure is decided when the callback runs, so a failure set during the delay still counts.
void PushCenter::registerForRemoteNotificationTypes(int) {
    // A token this home got at an earlier launch is handed over at the next pass, as the
    // system hands over a token it knows; a new one takes the registration's delay.
    double delay = kRegistrationDelay;
    // With a failure configured, no token is read or created.
    if (m_token.empty() && !m_failCode) {
        // A token of this home, kept so that it stays the same across launches.
        std::string path = NSLibraryDirectory() + "/DeviceToken";
        auto saved = readFileContents(path);
        // A file of any other length is not used; a new token takes its place.
        if (saved && saved->size() == 16) {
            m_token = *saved;
            delay = 0;
        } else {
            std::random_device rd;
            // The token is raw bytes and may contain zeros, so its length must come from the
            // string, not from a terminator.
            for (int i = 0; i < 16; ++i) m_token.push_back(char(rd() & 0xFF));
            writeFileAtomically(path, m_token, 0600);
        }
    }
    Weak<PushCenter> weak = selfRef<PushCenter>();
    RunLoop::main().schedule(delay, [weak] {
        auto self = weak.lock();
        auto d = appDelegate();
        if (!self || !d) return;
        auto app = UIApplication::sharedApplication();
        if (self->m_failCode) d->application_didFailToRegisterForRemoteNotificationsWithError(app.get(), self->m_failCode, self->m_failMessage);
        else d->application_didRegisterForRemoteNotificationsWithDeviceToken(app.get(), self->m_token);
    });
}

// True means the payload was an object, whether or not a delegate was there to receive it.
bool PushCenter::deliverRemoteNotification(const Json& payload) {
    if (!payload.is_object()) return false;
    if (auto d = appDelegate()) d->application_didReceiveRemoteNotification(UIApplication::sharedApplication().get(), payload);
    return true;
}

bool PushCenter::deliverRemoteNotificationText(const std::string& json) {
    auto j = JSONParse(json);
    // Text that does not parse stops at the first test, before j is dereferenced; "[1]" parses but
    // is refused as no object.
    return j && deliverRemoteNotification(*j);
}
