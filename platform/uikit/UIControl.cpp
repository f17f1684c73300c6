/*
 * Turns touches into control events and runs the actions registered for them. The touch handlers
 * update tracking, the inside flag and the highlight first and send the events last, so an action
 * sees the control as the touch left it. They hold a strong reference meanwhile, since an action
 * may drop the last other one. Where a position is needed, only the first touch of the set counts.
 */
#include "UIControl.h"

UIControlState UIControl::state() const {
    UIControlState s = UIControlStateNormal;
    if (m_highlighted) s |= UIControlStateHighlighted;
    if (!m_enabled) s |= UIControlStateDisabled;
    if (m_selected) s |= UIControlStateSelected;
    return s;
}

void UIControl::addAction_forControlEvents(std::function<void(UIControl*)> fn, UIControlEvents events) {
    Entry e;
    e.events = events;
    e.hasTarget = false;
    e.fn = TargetAction<UIControl*>(std::move(fn));
    m_actions.push_back(std::move(e));
}

// Clears the event bits first and then drops entries with none left, so an action registered for
// two events keeps running for the other one. Block actions hold no target, so only a null
// `target` matches them.
void UIControl::removeTarget_forControlEvents(const NSObject* target, UIControlEvents events) {
    for (auto& e : m_actions)
        if (!target || e.target.lock().get() == target) e.events &= ~events;
    m_actions.erase(std::remove_if(m_actions.begin(), m_actions.end(), [](const Entry& e) { return e.events == 0; }),
                    m_actions.end());
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
    auto keep = selfRef<UIControl>();
    // Actions may add or remove entries while they run, which would upset a loop over m_actions
    // itself. With the copy, an action removed during the send still runs this time.
    auto actions = m_actions;
    for (auto& e : actions)
        if (e.events & events) e.fn(this);
}

UIControlEvents UIControl::allControlEvents() const {
    UIControlEvents all = 0;
    for (auto& e : m_actions) all |= e.events;
    return all;
}

Ref<UIView> UIControl::hitTest_withEvent(CGPoint p, UIEvent* event) {
    if (!m_enabled) {
        // A disabled control takes no touches: they go to what lies under it.
        auto hit = UIView::hitTest_withEvent(p, event);
        return hit.get() == this ? nullptr : hit;
    }
    return UIView::hitTest_withEvent(p, event);
}

// A finger counts as inside within 70 points of the control, as on the phone.
bool UIControl::pointIsNear(CGPoint p) const { return CGRectContainsPoint(CGRectInset(bounds(), -70, -70), p); }

void UIControl::touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent*) {
    if (!m_enabled || touches.empty()) return;
    auto keep = selfRef<UIControl>();
    CGPoint p = (*touches.begin())->locationInView(this);
    m_tracking = beginTrackingAt(p);
    m_touchInside = true;
    setHighlighted(true);
    UIControlEvents ev = UIControlEventTouchDown;
    // Both bits go out in one send, so an action registered for both runs once.
    if ((*touches.begin())->tapCount() > 1) ev |= UIControlEventTouchDownRepeat;
    sendActionsForControlEvents(ev);
}

void UIControl::touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent*) {
    if (!m_enabled || touches.empty()) return;
    auto keep = selfRef<UIControl>();
    CGPoint p = (*touches.begin())->locationInView(this);
    bool inside = pointIsNear(p);
    // Must be read before the flag is overwritten, as enter and exit are found by comparing old
    // and new.
    bool was = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    // Once a subclass returns false it is not asked again during this touch, but the drag events
    // go on.
    if (m_tracking) m_tracking = continueTrackingAt(p);
    UIControlEvents ev = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    if (inside && !was) ev |= UIControlEventTouchDragEnter;
    if (!inside && was) ev |= UIControlEventTouchDragExit;
    sendActionsForControlEvents(ev);
}

void UIControl::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent*) {
    if (!m_enabled || touches.empty()) return;
    auto keep = selfRef<UIControl>();
    CGPoint p = (*touches.begin())->locationInView(this);
    bool inside = pointIsNear(p);
    if (m_tracking) endTrackingAt(p, inside);
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
}

// Does not test m_enabled, so a control disabled in the middle of a touch is still reset here.
void UIControl::touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) {
    auto keep = selfRef<UIControl>();
    if (m_tracking) cancelTracking();
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel);
}
