#pragma once
// The process's one shared instance of a class: made on first use under a lock (any thread
// may ask), and taken away again by tests, which get the old instance back to wind down
// outside the lock. One slot a class, so the holders need no names of their own:
//
//   Ref<CacheMgr> CacheMgr::sharedCacheMgr() {
//       return SharedInstance<CacheMgr>::get([] { return make<CacheMgr>(); });
//   }
//
// Kept: the slot is never destroyed (threads may still use the instance while the process
// exits). Destroyed: the slot goes with the other statics at exit, and the instance with it
// unless someone still holds it (instances whose destructor saves what they keep).
#include "NSObject.h"

#include <mutex>

enum class SharedExit { Kept, Destroyed };

template <class T, SharedExit Exit = SharedExit::Kept> class SharedInstance {
public:
    // The instance; the first call (or the first after reset) makes it with `make`, under the
    // lock, so `make` must not ask for the same instance.
    template <class Make> static Ref<T> get(Make&& make) {
        Slot& s = slot();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.instance) s.instance = make();
        return s.instance;
    }
    static Ref<T> get() {
        return get([] { return ::make<T>(); });
    }
    // The instance if one was made (null otherwise); makes none.
    static Ref<T> current() {
        Slot& s = slot();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.instance;
    }
    // Forgets the instance: the next get makes a new one. Returns the old one (null when there
    // was none), for the caller to wind down.
    static Ref<T> reset() {
        Ref<T> old;
        Slot& s = slot();
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            old.swap(s.instance);
        }
        return old;
    }

private:
    struct Slot {
        std::mutex mutex;
        Ref<T> instance;
    };
    static Slot& slot() {
        if constexpr (Exit == SharedExit::Kept) {
            static Slot* const s = new Slot;
            return *s;
        } else {
            static Slot s;
            return s;
        }
    }
};
