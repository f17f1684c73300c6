#pragma once
// Notifications by name. Observers are held weakly and checked before each call: an
// observer that was removed or destroyed is never called, also when an earlier handler of
// the same post removed it. Posting is synchronous on the posting thread (the main thread
// in this program).
#include "Json.h"
#include "NSObject.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct NSNotification {
    std::string name;
    Ref<NSObject> object; // the sender, or null
    Json userInfo = Json::object(); // details; an empty object when none
};

class NSNotificationCenter : public NSObject {
public:
    using Handler = std::function<void(const NSNotification&)>;

    static Ref<NSNotificationCenter> defaultCenter();

    // Calls handler for every notification called `name` (empty: every name) whose sender
    // is `object` (null: any sender) while `observer` lives and until it is removed.
    // The sender filter is held weakly; once it is destroyed the observation matches nothing.
    void addObserver(const Weak<NSObject>& observer, const std::string& name, Handler handler,
                     const Ref<NSObject>& object = nullptr);
    template <class T>
    void addObserver(const Ref<T>& observer, const std::string& name, Handler handler,
                     const Ref<NSObject>& object = nullptr) {
        addObserver(Weak<NSObject>(std::static_pointer_cast<NSObject>(observer)), name, std::move(handler), object);
    }
    // An observation without an observer object: it lasts while the returned token lives
    // (or until removeObserver(token)).
    [[nodiscard]] Ref<NSObject> addObserverForName(const std::string& name, const Ref<NSObject>& object,
                                                   Handler handler);

    // Removal by address, so that destructors can remove themselves.
    void removeObserver(const NSObject* observer);
    void removeObserver(const NSObject* observer, const std::string& name);
    template <class T> void removeObserver(const Ref<T>& observer) { removeObserver(static_cast<const NSObject*>(observer.get())); }
    template <class T> void removeObserver(const Ref<T>& observer, const std::string& name) {
        removeObserver(static_cast<const NSObject*>(observer.get()), name);
    }

    // A null userInfo is delivered as an empty object, so handlers can read members safely.
    void postNotificationName(const std::string& name, const Ref<NSObject>& object = nullptr,
                              const Json& userInfo = Json::object());
    void postNotification(const NSNotification& notification);

    // Live observations (tests and diagnostics); destroyed observers are not counted.
    std::size_t observationCount() const;

    std::string description() const override { return "<NSNotificationCenter>"; }

private:
    struct Entry {
        const NSObject* key = nullptr;
        Weak<NSObject> observer;
        std::string name;
        bool hasObject = false;
        Weak<NSObject> object;
        Handler handler;
        bool removed = false; // guarded by m_mutex
    };
    void prune();
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
};
