#pragma once
// Key-value observing: a property that tells its observers about every set, with the old
// and the new value (also when they are equal, as a setter on the original platform does).
// Observers are held weakly; a removed or destroyed observer is never called. Main thread.
//
//   Observable<bool> m_deleteActiving{"deleteActiving", false};
//   grid->m_deleteActiving.addObserver(selfWeak(), [this](const auto& change) { ... });
#include "NSObject.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

template <class T> struct NSKeyValueChange {
    std::string keyPath;
    T oldValue;
    T newValue;
};

template <class T> class Observable {
public:
    using Handler = std::function<void(const NSKeyValueChange<T>&)>;

    explicit Observable(std::string keyPath = "", T initial = T())
        : m_keyPath(std::move(keyPath)), m_value(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }
    const std::string& keyPath() const { return m_keyPath; }

    // Stores v and calls every live observer with the old and new value.
    void set(T v) {
        NSKeyValueChange<T> change{m_keyPath, std::move(m_value), v};
        m_value = std::move(v);
        // From a snapshot, so a handler may add or remove observers; removal takes effect
        // at once through the shared `removed` flag.
        auto snapshot = m_entries;
        for (auto& e : snapshot) {
            if (e->removed) continue;
            auto keep = e->observer.lock();
            if (!keep) continue;
            Handler h = e->handler;
            h(change);
        }
    }
    Observable& operator=(T v) {
        set(std::move(v));
        return *this;
    }

    void addObserver(const Weak<NSObject>& observer, Handler handler) {
        auto strong = observer.lock();
        if (!strong || !handler) return;
        prune();
        auto e = std::make_shared<Entry>();
        e->key = strong.get();
        e->observer = observer;
        e->handler = std::move(handler);
        m_entries.push_back(std::move(e));
    }
    template <class U> void addObserver(const Ref<U>& observer, Handler handler) {
        addObserver(Weak<NSObject>(std::static_pointer_cast<NSObject>(observer)), std::move(handler));
    }
    // By address, so that destructors can remove themselves.
    void removeObserver(const NSObject* observer) {
        for (auto& e : m_entries)
            if (e->key == observer) e->removed = true;
        prune();
    }
    std::size_t observerCount() const {
        return std::count_if(m_entries.begin(), m_entries.end(),
                             [](const auto& e) { return !e->removed && !e->observer.expired(); });
    }

private:
    struct Entry {
        const NSObject* key = nullptr;
        Weak<NSObject> observer;
        Handler handler;
        bool removed = false;
    };
    void prune() {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [](const auto& e) { return e->removed || e->observer.expired(); }),
                        m_entries.end());
    }
    std::string m_keyPath;
    T m_value;
    std::vector<std::shared_ptr<Entry>> m_entries;
};
