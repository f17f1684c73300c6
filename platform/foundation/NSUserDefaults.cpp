/*
 * Keeps Json values by key in memory and mirrors them to one property-list file. The constructor
 * loads the file; typed getters convert a copy from objectForKey, and typed setters funnel through
 * setObject_forKey. A change marks the store dirty under m_mutex and posts a synchronize to the
 * main run loop, which saves a snapshot; the destructor saves what is still dirty. Where both
 * locks are held, m_saveMutex is taken before m_mutex, and that order must stay.
 */
#include "NSUserDefaults.h"

#include "AppIdentity.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "SharedInstance.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <sys/stat.h>

namespace {

// Casting an out-of-range double to long long is undefined, so the limits are tested first, and
// NaN before them because it fails both comparisons. The bound is 2^63, one above the largest long
// long, hence >=. 1e300 gives the maximum and -2.9 gives -2.
long long clampToLongLong(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}

double numberOf(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return doubleValue(v.get_ref<const std::string&>());
    return 0;
}

} // namespace

Ref<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    // Destroyed at exit, which saves what is still unsaved.
    return SharedInstance<NSUserDefaults, SharedExit::Destroyed>::get(
        [] { return make<NSUserDefaults>(NSPreferencesDirectory() + "/" + appIdentity().bundleIdentifier + ".plist"); });
}

void NSUserDefaults::resetStandardUserDefaults() {
    Ref<NSUserDefaults> old = SharedInstance<NSUserDefaults, SharedExit::Destroyed>::reset();
    if (old) old->synchronize();
}

NSUserDefaults::NSUserDefaults(std::string path) : m_path(std::move(path)) { load(); }

NSUserDefaults::~NSUserDefaults() {
    bool dirty;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dirty = m_dirty;
    }
    if (dirty) save();
}

void NSUserDefaults::load() {
    FileRead read = readStoreFile(m_path);
    if (read.isMissing()) return;
    if (read.isUnreadable()) {
        // The file is kept as it is: this store never writes over what it could not read.
        m_unreadable = true;
        stopForUnreadableStore("NSUserDefaults", m_path, read);
        return;
    }
    auto value = read.notAFile ? std::nullopt : PropertyList::fromData(read.bytes);
    if (value && value->is_object()) {
        m_values = std::move(*value);
        return;
    }
    // Keep the damaged file for inspection and start afresh.
    moveDamagedFileAside(m_path, "NSUserDefaults");
}

Json NSUserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find(key);
    return it == m_values.end() ? Json() : *it;
}

std::string NSUserDefaults::stringForKey(const std::string& key) const {
    Json v = objectForKey(key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

long long NSUserDefaults::integerForKey(const std::string& key) const {
    Json v = objectForKey(key);
    // Integers skip numberOf, since a double would round beyond 2^53: 9007199254740993 would read
    // as 9007199254740992. The unsigned test comes first because is_number_integer is also true
    // for unsigned values.
    if (v.is_number_unsigned()) {
        auto u = v.get<unsigned long long>();
        return u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                   ? std::numeric_limits<long long>::max()
                   : static_cast<long long>(u);
    }
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_string()) return longLongValue(v.get_ref<const std::string&>());
    return clampToLongLong(numberOf(v));
}

bool NSUserDefaults::boolForKey(const std::string& key) const {
    Json v = objectForKey(key);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) return boolValue(v.get_ref<const std::string&>());
    return false;
}

float NSUserDefaults::floatForKey(const std::string& key) const { return static_cast<float>(doubleForKey(key)); }

double NSUserDefaults::doubleForKey(const std::string& key) const { return numberOf(objectForKey(key)); }

void NSUserDefaults::setObject_forKey(const Json& value, const std::string& key) {
    if (value.is_null()) {
        removeObjectForKey(key);
        return;
    }
    // One bad key or value would make toXML refuse the whole dictionary, so it is stopped here
    // before it enters m_values.
    if (!PropertyList::isPropertyList(value) || key.find('\0') != std::string::npos || !isValidUTF8(key)) {
        NSLog("NSUserDefaults: refused a value for key \"%s\" that has no property-list form", key.c_str());
        return;
    }
    {
        // The lock ends before changed(), which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values[key] = value;
    }
    changed();
}

void NSUserDefaults::setInteger_forKey(long long value, const std::string& key) { setObject_forKey(Json(value), key); }
void NSUserDefaults::setBool_forKey(bool value, const std::string& key) { setObject_forKey(Json(value), key); }
void NSUserDefaults::setFloat_forKey(float value, const std::string& key) { setObject_forKey(Json(double(value)), key); }
void NSUserDefaults::setDouble_forKey(double value, const std::string& key) { setObject_forKey(Json(value), key); }

void NSUserDefaults::removeObjectForKey(const std::string& key) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An absent key changes nothing, so no save is posted.
        if (m_values.erase(key) == 0) return;
    }
    changed();
}

Json NSUserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values;
}

void NSUserDefaults::changed() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dirty = true;
    }
    // The posted task holds only a weak reference and so does not extend the store's life. When
    // isOwned() is false the task does nothing, and the change waits for synchronize() or the
    // destructor.
    Weak<NSUserDefaults> weak;
    if (isOwned()) weak = selfRef<NSUserDefaults>();
    RunLoop::main().post([weak] {
        if (auto self = weak.lock()) self->synchronize();
    });
}

bool NSUserDefaults::synchronize() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_dirty) return true;
    }
    return save();
}

bool NSUserDefaults::save() {
    // Held through the write, so an older snapshot cannot land after a newer one.
    std::lock_guard<std::mutex> saveLock(m_saveMutex);
    Json snapshot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_dirty) return true;
        if (m_unreadable) return false;
        snapshot = m_values;
        // Cleared before the write: a change made meanwhile sets it again and gets its own save.
        // m_mutex is free during the disk work, so getters do not wait for it.
        m_dirty = false;
    }
    if (PropertyList::writeFile(m_path, snapshot, 0600)) return true;
    NSLog("NSUserDefaults: could not write %s", m_path.c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    // The values are still unsaved, so the next synchronize() tries again.
    m_dirty = true;
    return false;
}
