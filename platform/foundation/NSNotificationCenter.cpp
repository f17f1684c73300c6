/*
 * Keeps a list of observations and calls the matching handlers for a posted notification, on the
 * caller's thread and in the order they were added. Posting copies the list of shared entries
 * under the mutex and walks it unlocked, so an entry erased meanwhile stays valid and its removed
 * flag tells the walk to skip it. Dead entries are swept out when observers are added or removed
 * and when something is posted.
 */
#include "NSNotificationCenter.h"

#include <algorithm>

Ref<NSNotificationCenter> NSNotificationCenter::defaultCenter() {
    // Leaked on purpose: observers may remove themselves while exit destroys statics.
    static Ref<NSNotificationCenter>* center = new Ref<NSNotificationCenter>(make<NSNotificationCenter>());
    return *center;
}

// The caller must hold m_mutex.
void NSNotificationCenter::prune() {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const std::shared_ptr<Entry>& e) {
                                       return e->removed || e->observer.expired() ||
                                              (e->hasObject && e->object.expired());
                                   }),
                    m_entries.end());
}

void NSNotificationCenter::addObserver(const Weak<NSObject>& observer, const std::string& name, Handler handler,
                                       const Ref<NSObject>& object) {
    auto strong = observer.lock();
    if (!strong || !handler) return;
    auto e = std::make_shared<Entry>();
    // The bare address is only compared, never followed; removal by key still works in a
    // destructor, when the weak pointer no longer locks.
    e->key = strong.get();
    e->observer = observer;
    e->name = name;
    // Tells "any sender" from a sender destroyed since, as the weak pointer locks to null in both
    // cases.
    e->hasObject = bool(object);
    e->object = object;
    e->handler = std::move(handler);
    std::lock_guard<std::mutex> lock(m_mutex);
    prune();
    m_entries.push_back(std::move(e));
}

Ref<NSObject> NSNotificationCenter::addObserverForName(const std::string& name, const Ref<NSObject>& object,
                                                       Handler handler) {
    // The entry holds the token weakly, so the caller gets the only lasting reference, and
    // dropping it ends the observation.
    auto token = make<NSObject>();
    addObserver(Weak<NSObject>(token), name, std::move(handler), object);
    return token;
}

void NSNotificationCenter::removeObserver(const NSObject* observer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& e : m_entries)
        if (e->key == observer) e->removed = true;
    prune();
}

void NSNotificationCenter::removeObserver(const NSObject* observer, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& e : m_entries)
        if (e->key == observer && e->name == name) e->removed = true;
    prune();
}

void NSNotificationCenter::postNotificationName(const std::string& name, const Ref<NSObject>& object,
                                               const Json& userInfo) {
    postNotification(NSNotification{name, object, userInfo});
}

void NSNotificationCenter::postNotification(const NSNotification& posted) {
    NSNotification note = posted;
    if (note.userInfo.is_null()) note.userInfo = Json::object();
    // Handlers run without the lock, from a snapshot, so they may add and remove observers
    // and post further notifications.
    std::vector<std::shared_ptr<Entry>> snapshot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        prune();
        // An observer added by a handler is not in this copy and first hears the next post.
        snapshot = m_entries;
    }
    for (auto& e : snapshot) {
        if (!e->name.empty() && e->name != note.name) continue;
        if (e->hasObject) {
            auto filter = e->object.lock();
            if (!filter || filter != note.object) continue;
        }
        Ref<NSObject> observer = e->observer.lock(); // kept alive for the call
        if (!observer) continue;
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Checked just before the call, so a removal by an earlier handler of this post
            // counts. The handler is copied out because calling it under the lock would block its
            // own calls to the center.
            if (e->removed) continue;
            handler = e->handler;
        }
        handler(note);
    }
}

std::size_t NSNotificationCenter::observationCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::count_if(m_entries.begin(), m_entries.end(), [](const std::shared_ptr<Entry>& e) {
        return !e->removed && !e->observer.expired();
    });
}
