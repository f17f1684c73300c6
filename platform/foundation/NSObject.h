#pragma once
// Base object of the platform and the client: shared ownership with weak links.
#include <functional>
#include <memory>
#include <string>
#include <utility>

template <class T> using Ref = std::shared_ptr<T>;
template <class T> using Weak = std::weak_ptr<T>;

template <class T, class... Args> Ref<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject() = default;

    // A strong reference to this object as T (the object must be owned by a Ref).
    template <class T = NSObject> Ref<T> selfRef() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }
    template <class T = NSObject> Weak<T> selfWeak() { return selfRef<T>(); }
    // Whether some Ref owns this object (false during construction or destruction).
    bool isOwned() const { return !weak_from_this().expired(); }

    virtual std::string description() const { return "<NSObject>"; }
};

// A target-action pair: the target is held weakly and checked before each call,
// so an action never reaches a destroyed target.
template <class... Args> class TargetAction {
public:
    TargetAction() = default;
    template <class T, class F> TargetAction(const Ref<T>& target, F fn)
        : m_target(std::static_pointer_cast<NSObject>(target)), m_hasTarget(true),
          m_fn([w = Weak<T>(target), fn](Args... a) {
              if (auto t = w.lock()) fn(t.get(), a...);
          }) {}
    // An action without a target (a free function or a lambda owning what it needs).
    explicit TargetAction(std::function<void(Args...)> fn) : m_fn(std::move(fn)) {}

    bool targetAlive() const { return !m_hasTarget || !m_target.expired(); }
    Ref<NSObject> target() const { return m_target.lock(); }
    bool valid() const { return bool(m_fn) && targetAlive(); }
    void operator()(Args... a) const {
        if (valid()) m_fn(a...);
    }

private:
    Weak<NSObject> m_target;
    bool m_hasTarget = false;
    std::function<void(Args...)> m_fn;
};
