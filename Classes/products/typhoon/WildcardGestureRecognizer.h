#pragma once
// A recogniser that only watches: it hands every touch-down to its callback and never
// recognises, so the map's own gestures go on as usual.
#include "UIGestureRecognizer.h"

#include <mutex>

class WildcardGestureRecognizer : public UIGestureRecognizer {
public:
    using Callback = std::function<void(const NSSet_UITouch&, UIEvent*)>;
    WildcardGestureRecognizer() { setCancelsTouchesInView(false); }

    Callback touchesBeganCallback() const {
        std::lock_guard<std::mutex> g(m_lock);
        return m_callback;
    }
    void setTouchesBeganCallback(Callback c) {
        std::lock_guard<std::mutex> g(m_lock);
        m_callback = std::move(c);
    }

    void touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) override {
        if (auto cb = touchesBeganCallback()) cb(touches, event);
    }
    bool canBePreventedByGestureRecognizer(UIGestureRecognizer*) const { return false; }
    bool canPreventGestureRecognizer(UIGestureRecognizer*) const { return false; }

private:
    mutable std::mutex m_lock;
    Callback m_callback;
};
