/*
 * Declares a base that owns the state, the current touch and the actions, and subclasses that only
 * decide when the state moves. The platform calls routeTouch for each touch and resetAfterSequence
 * when the sequence is over; subclasses override the touches handlers and call setState, which
 * runs the actions. Tap and swipe go straight from Possible to Ended, while long press and pan
 * pass through Began and Changed. The view is a plain pointer and the delegate a weak one, so a
 * recogniser keeps neither alive by these fields.
 */
#pragma once
// Gesture recognisers: they see the touches of their view (and its subviews) before the view
// does; once one recognises, the view's touches are cancelled (unless told otherwise).
#include "CGGeometry.h"
#include "ActionInvoke.h"
#include "NSObject.h"
#include "RunLoop.h"
#include "UITouch.h"

#include <functional>
#include <vector>

class UIView;

enum UIGestureRecognizerState {
    UIGestureRecognizerStatePossible,
    UIGestureRecognizerStateBegan,
    UIGestureRecognizerStateChanged,
    UIGestureRecognizerStateEnded,
    UIGestureRecognizerStateCancelled,
    UIGestureRecognizerStateFailed,
    // The same value as Ended, so one-shot gestures share its path through setState; a switch
    // cannot have a case for both.
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

class UIGestureRecognizer;
class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    // Asked from setState when the gesture is about to begin or be recognised; false makes it
    // Failed.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer*) { return true; }
    // Asked when a touch begins, before the recogniser stores it, so use the touch passed in and
    // not locationInView of the recogniser. False fails the recogniser for the whole sequence.
    virtual bool gestureRecognizer_shouldReceiveTouch(UIGestureRecognizer*, UITouch*) { return true; }
};

class UIGestureRecognizer : public NSObject {
public:
    UIGestureRecognizer() = default;
    // The action runs with the recogniser while the target lives.
    template <class T, class F> UIGestureRecognizer(const Ref<T>& target, F action) { addTarget_action(target, action); }
    // The action is captured by value because the closure outlives this call; invokeTargetAction
    // adapts it to the call with the target and recogniser.
    template <class T, class F> void addTarget_action(const Ref<T>& target, F action) {
        m_actions.emplace_back(target, [action](T* t, UIGestureRecognizer* g) {
            invokeTargetAction<UIGestureRecognizer>(action, t, g);
        });
    }
    void addAction(std::function<void(UIGestureRecognizer*)> fn) { m_actions.emplace_back(std::move(fn)); }
    // Called from within an action, this takes effect from the next state change: the round in
    // progress runs on its own copy.
    void removeAllTargets() { m_actions.clear(); }

    UIGestureRecognizerState state() const { return m_state; }
    // Subclasses move the state; Began, Changed, Ended and Recognized send the actions.
    void setState(UIGestureRecognizerState s);
    UIView* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    // Disabling stops further touches from being routed but leaves the state as it is and sends no
    // Cancelled.
    void setEnabled(bool e) { m_enabled = e; }
    bool cancelsTouchesInView() const { return m_cancelsTouches; }
    void setCancelsTouchesInView(bool c) { m_cancelsTouches = c; }
    Ref<UIGestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    // Held weakly, so the caller must keep the delegate alive. Once it is gone, gestures go on as
    // if it had answered true.
    void setDelegate(const Ref<UIGestureRecognizerDelegate>& d) { m_delegate = d; }
    CGPoint locationInView(const UIView* view) const;
    int numberOfTouches() const { return m_touch ? 1 : 0; }

    virtual void touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) {}
    virtual void touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent* event) {}
    virtual void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) {}
    virtual void touchesCancelled_withEvent(const NSSet_UITouch& touches, UIEvent* event) {}
    // Back to Possible after a touch sequence.
    virtual void reset() {}

    // The platform's touch routing.
    void setViewInternal(UIView* v) { m_view = v; }
    void routeTouch(const Ref<UITouch>& touch, UIEvent* event);
    void resetAfterSequence();
    // True from the moment the gesture leaves Possible with the delegate's consent until
    // resetAfterSequence, even if it is cancelled in between.
    bool hasRecognized() const { return m_recognizedOnce; }

protected:
    // Set by routeTouch before each handler runs, so handlers use it unchecked; null between
    // sequences, when the location reads as zero.
    Ref<UITouch> m_touch;

private:
    UIGestureRecognizerState m_state = UIGestureRecognizerStatePossible;
    UIView* m_view = nullptr;
    bool m_enabled = true;
    bool m_cancelsTouches = true;
    bool m_recognizedOnce = false;
    Weak<UIGestureRecognizerDelegate> m_delegate;
    std::vector<TargetAction<UIGestureRecognizer*>> m_actions;
};

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    int numberOfTapsRequired() const { return m_taps; }
    // Less than one tap is raised to one.
    void setNumberOfTapsRequired(int n) { m_taps = std::max(1, n); }
    int numberOfTouchesRequired() const { return 1; }
    void setNumberOfTouchesRequired(int) {}
    void touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesMoved_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesEnded_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void reset() override;

private:
    int m_taps = 1;
    // Taps completed so far; survives from one touch sequence to the next while the state stays
    // Possible.
    int m_count = 0;
    double m_lastEnd = 0;
    // Zero means that no timer is pending; the callback clears it when it fires.
    RunLoop::TimerId m_timer = 0;
};

// A bit mask: Right | Left is 3 and accepts a stroke either way.
typedef unsigned UISwipeGestureRecognizerDirection;
constexpr UISwipeGestureRecognizerDirection UISwipeGestureRecognizerDirectionRight = 1 << 0;
constexpr UISwipeGestureRecognizerDirection UISwipeGestureRecognizerDirectionLeft = 1 << 1;
constexpr UISwipeGestureRecognizerDirection UISwipeGestureRecognizerDirectionUp = 1 << 2;
constexpr UISwipeGestureRecognizerDirection UISwipeGestureRecognizerDirectionDown = 1 << 3;

// Recognises a quick stroke of at least 30 points mostly along one of its directions.
class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    UISwipeGestureRecognizerDirection direction() const { return m_direction; }
    void setDirection(UISwipeGestureRecognizerDirection d) { m_direction = d; }
    void touchesMoved_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesEnded_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) override;

private:
    bool check(bool final);
    UISwipeGestureRecognizerDirection m_direction = UISwipeGestureRecognizerDirectionRight;
};

class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UILongPressGestureRecognizer() override;
    double minimumPressDuration() const { return m_duration; }
    // Read when a touch begins, so a change during a press applies from the next one.
    void setMinimumPressDuration(double d) { m_duration = d; }
    CGFloat allowableMovement() const { return m_movement; }
    void setAllowableMovement(CGFloat m) { m_movement = m; }
    void touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesMoved_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesEnded_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void reset() override;

private:
    double m_duration = 0.5;
    CGFloat m_movement = 10;
    RunLoop::TimerId m_timer = 0;
};

// A continuous drag (used by scroll views).
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    // The view is not consulted: the translation is in screen points, and zero when there is no
    // touch.
    CGPoint translationInView(const UIView* view) const;
    // Rebases the translation without moving the start point; passing zero in each action gives
    // steps instead of a running total. Does nothing without a touch.
    void setTranslation_inView(CGPoint t, const UIView* view);
    // Points per second over the last moves.
    CGPoint velocityInView(const UIView* view) const;
    void touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesMoved_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesEnded_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) override;
    // Whether a drag of (dx, dy) should begin the pan (scroll views refine this).
    virtual bool shouldBeginWithTranslation(CGPoint t) const;

protected:
    // The start and offset give the translation; the last place and time give the velocity. All
    // are set afresh when a touch begins, so there is no reset() override.
    CGPoint m_startScreen, m_offset, m_velocity, m_lastScreen;
    double m_lastTime = 0;
};
