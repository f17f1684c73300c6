/*
 * Keeps the one first responder in a single weak reference and turns touch points from screen
 * coordinates into a view's. A responder takes the slot only after the current holder has agreed
 * to resign, and holding the slot doesn't keep an object alive.
 */
#include "UIResponder.h"

#include "UIView.h"
#include "UIWindow.h"

namespace {
Weak<UIResponder>& firstResponder() {
    static Weak<UIResponder> r;
    return r;
}
} // namespace

bool UIResponder::becomeFirstResponder() {
    if (!canBecomeFirstResponder() || !isOwned()) return false;
    auto current = firstResponder().lock();
    if (current.get() == this) return true;
    // A subclass can refuse here, as the search bar's field does when its delegate objects; the
    // slot then stays with the current holder.
    if (current && !current->resignFirstResponder()) return false;
    firstResponder() = selfRef<UIResponder>();
    return true;
}

bool UIResponder::resignFirstResponder() {
    if (firstResponder().lock().get() == this) firstResponder().reset();
    return true;
}

bool UIResponder::isFirstResponder() const { return firstResponder().lock().get() == this; }

Ref<UIResponder> UIResponder::currentFirstResponder() { return firstResponder().lock(); }

CGPoint UITouch::locationInView(const UIView* view) const {
    if (!view) {
        if (m_window) return m_window->convertPointFromScreen(m_location);
        return m_location;
    }
    return view->convertPointFromScreen(m_location);
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    if (!view) {
        if (m_window) return m_window->convertPointFromScreen(m_previous);
        return m_previous;
    }
    return view->convertPointFromScreen(m_previous);
}
