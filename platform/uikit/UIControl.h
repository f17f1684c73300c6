#pragma once
// Controls: states and target-action for touch and value events.
#include "ActionInvoke.h"
#include "UIView.h"

#include <type_traits>

class UIControl : public UIView {
public:
    using UIView::UIView;

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool e) { m_enabled = e; setNeedsDisplay(); setNeedsLayout(); }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool s) { m_selected = s; setNeedsDisplay(); setNeedsLayout(); }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool h) { m_highlighted = h; setNeedsDisplay(); setNeedsLayout(); }
    UIControlState state() const;
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    // The action runs with the sender (the control) while the target lives. F may take
    // (T*, UIControl*), (T*, UIButton*) and the like, or (T*).
    template <class T, class F> void addTarget_action_forControlEvents(const Ref<T>& target, F action, UIControlEvents events) {
        Entry e;
        e.events = events;
        e.target = std::static_pointer_cast<NSObject>(target);
        e.fn = TargetAction<UIControl*>(target, [action](T* t, UIControl* sender) {
            invokeTargetAction<UIControl>(action, t, sender);
        });
        m_actions.push_back(std::move(e));
    }
    // A block action without a target.
    void addAction_forControlEvents(std::function<void(UIControl*)> fn, UIControlEvents events);
    // Removes the target's actions for the events (a null target: every target).
    void removeTarget_forControlEvents(const NSObject* target, UIControlEvents events);
    void sendActionsForControlEvents(UIControlEvents events);
    UIControlEvents allControlEvents() const;

    void touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    Ref<UIView> hitTest_withEvent(CGPoint p, UIEvent* event) override;

protected:
    // Subclasses follow a touch (sliders, switches); the point is in the control's bounds.
    virtual bool beginTrackingAt(CGPoint p) { return true; }
    virtual bool continueTrackingAt(CGPoint p) { return true; }
    virtual void endTrackingAt(CGPoint p, bool inside) {}
    virtual void cancelTracking() {}
    bool pointIsNear(CGPoint p) const;

private:
    struct Entry {
        UIControlEvents events = 0;
        Weak<NSObject> target;
        bool hasTarget = true;
        TargetAction<UIControl*> fn;
    };
    std::vector<Entry> m_actions;
    bool m_enabled = true, m_selected = false, m_highlighted = false;
    bool m_tracking = false, m_touchInside = false;
};
