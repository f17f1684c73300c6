#pragma once
// A reply-code action: a reply whose code h.is equals `code` makes the target perform the
// action 0.1 s later with the request descriptor, the parsed reply under resultDict.
// The target is not owned; an action whose target is gone is not performed.
#include "NSObject.h"

#include <functional>
#include <string>

struct RequestDescriptor;

class NetAction : public NSObject {
public:
    using Action = std::function<void(NSObject* target, const RequestDescriptor& descriptor)>;

    const std::string& code() const { return m_code; }
    void setCode(const std::string& code) { m_code = code; }
    Ref<NSObject> target() const { return m_target.lock(); }
    void setTarget(const Ref<NSObject>& target) { m_target = target; }
    const Action& action() const { return m_action; }
    void setAction(Action action) { m_action = std::move(action); }

    // Target and member function at once: action(target, descriptor) calls (target->*method)(descriptor).
    template <class T> void setTarget_action(const Ref<T>& target, void (T::*method)(const RequestDescriptor&)) {
        setTarget(std::static_pointer_cast<NSObject>(target));
        setAction([method](NSObject* t, const RequestDescriptor& d) {
            if (auto* obj = dynamic_cast<T*>(t)) (obj->*method)(d);
        });
    }

    // Whether the target lives and has an action to perform.
    bool targetAnswers() const { return bool(m_action) && !m_target.expired(); }

    std::string description() const override { return "<NetAction " + m_code + ">"; }

private:
    std::string m_code;
    Weak<NSObject> m_target;
    Action m_action;
};
