/*
 * Turns the touches routed to a view's recogniser into gesture states and action calls. routeTouch
 * filters a touch, stores it in m_touch and hands it to the subclass handler for its phase; the
 * handler measures it against its start and calls setState, which may ask the delegate and then
 * runs the actions. resetAfterSequence must follow each touch sequence, since a recogniser that
 * has ended, failed or been cancelled ignores touches until it is Possible again. Tap and long
 * press also use run loop timers, which hold the recogniser weakly.
 */
#include "UIGestureRecognizer.h"

#include "UIView.h"

#include <cmath>

void UIGestureRecognizer::setState(UIGestureRecognizerState s) {
    // The delegate is asked only on leaving Possible for Began or Ended, so a pan is asked once at
    // its start and not again when it ends. A refusal turns into Failed and runs no action.
    if ((s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateEnded) &&
        m_state == UIGestureRecognizerStatePossible) {
        if (auto d = m_delegate.lock(); d && !d->gestureRecognizerShouldBegin(this)) {
            m_state = UIGestureRecognizerStateFailed;
            return;
        }
        m_recognizedOnce = true;
    }
    m_state = s;
    if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged ||
        s == UIGestureRecognizerStateEnded || s == UIGestureRecognizerStateCancelled) {
        // An action may drop the last outside reference to this recogniser or change its targets.
        // The strong reference keeps it alive through the loop, and the loop walks a copy of
        // m_actions so that removeAllTargets cannot invalidate the iteration.
        auto keep = selfRef<UIGestureRecognizer>();
        for (auto& a : std::vector<TargetAction<UIGestureRecognizer*>>(m_actions)) a(this);
    }
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    if (!m_touch) return CGPointZero;
    return m_touch->locationInView(view);
}

void UIGestureRecognizer::routeTouch(const Ref<UITouch>& touch, UIEvent* event) {
    if (!m_enabled) return;
    // A finished gesture stays deaf for the rest of the sequence: a swipe recognised in mid-move
    // gets no touchesEnded when the finger lifts.
    if (m_state == UIGestureRecognizerStateFailed || m_state == UIGestureRecognizerStateCancelled ||
        m_state == UIGestureRecognizerStateEnded)
        return;
    if (touch->phase() == UITouchPhaseBegan) {
        // Failing here, rather than just returning, also shuts out the later moves and the end of
        // the refused touch.
        if (auto d = m_delegate.lock(); d && !d->gestureRecognizer_shouldReceiveTouch(this, touch.get())) {
            m_state = UIGestureRecognizerStateFailed;
            return;
        }
    }
    // Stored before the dispatch because the handlers read m_touch, not the set they are given.
    m_touch = touch;
    NSSet_UITouch set{touch};
    switch (touch->phase()) {
    case UITouchPhaseBegan: touchesBegan_withEvent(set, event); break;
    case UITouchPhaseMoved:
    case UITouchPhaseStationary: touchesMoved_withEvent(set, event); break;
    case UITouchPhaseEnded: touchesEnded_withEvent(set, event); break;
    case UITouchPhaseCancelled: touchesCancelled_withEvent(set, event); break;
    }
}

void UIGestureRecognizer::resetAfterSequence() {
    m_recognizedOnce = false;
    // The sequence is over: the touch (which holds its view, and so this recogniser) goes in
    // every state, or a recogniser left possible would keep its view alive.
    Ref<UITouch> done = std::move(m_touch);
    // A recogniser still Possible skips reset(). A double tap relies on this: after its first tap
    // it is Possible, and its count and timer must live on into the next sequence.
    if (m_state == UIGestureRecognizerStateEnded || m_state == UIGestureRecognizerStateFailed ||
        m_state == UIGestureRecognizerStateCancelled || m_state == UIGestureRecognizerStateBegan ||
        m_state == UIGestureRecognizerStateChanged) {
        m_state = UIGestureRecognizerStatePossible;
        m_touch.reset();
        reset();
    }
}

static double distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// ---- tap

void UITapGestureRecognizer::touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) {
    // The pause timer measures only the gap between taps, so it stops as soon as the next finger
    // lands.
    if (m_timer) RunLoop::main().cancel(m_timer);
    m_timer = 0;
}
void UITapGestureRecognizer::touchesMoved_withEvent(const NSSet_UITouch&, UIEvent*) {
    if (distance(m_touch->screenLocation(), m_touch->m_start) > 10) setState(UIGestureRecognizerStateFailed);
}
void UITapGestureRecognizer::touchesEnded_withEvent(const NSSet_UITouch&, UIEvent*) {
    // Checked again at the lift, as the last position may not have come through a move.
    if (distance(m_touch->screenLocation(), m_touch->m_start) > 10) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // With two taps required, the first lift makes the count 1 and starts the timer; a second
    // touch within 0.35 s cancels it, and its lift makes the count 2 and recognises.
    ++m_count;
    if (m_count >= m_taps) {
        setState(UIGestureRecognizerStateRecognized);
        return;
    }
    // Waits for the next tap; too long a pause fails the gesture.
    Weak<UIGestureRecognizer> weak = selfRef<UIGestureRecognizer>();
    // On expiry only the count is cleared and the state is left as it is, so the next tap counts
    // as a first one.
    m_timer = RunLoop::main().schedule(0.35, [weak] {
        if (auto self = std::static_pointer_cast<UITapGestureRecognizer>(weak.lock())) {
            self->m_timer = 0;
            self->m_count = 0;
        }
    });
}
void UITapGestureRecognizer::touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) {
    setState(UIGestureRecognizerStateFailed);
}
void UITapGestureRecognizer::reset() {
    m_count = 0;
    if (m_timer) RunLoop::main().cancel(m_timer);
    m_timer = 0;
}

// ---- swipe

bool UISwipeGestureRecognizer::check(bool) {
    // Measured from the start of the touch, in screen points with y growing downwards.
    CGPoint d{m_touch->screenLocation().x - m_touch->m_start.x, m_touch->screenLocation().y - m_touch->m_start.y};
    double elapsed = m_touch->timestamp() - m_touch->m_startTime;
    if (elapsed > 0.8) return false;
    // The stroke must cover 30 points on its main axis and stray by at most 0.6 of that on the
    // other: (40, 20) passes to the right as 20 <= 24, while (40, 30) does not.
    auto along = [&](double main, double cross, bool positive) {
        return (positive ? main >= 30 : main <= -30) && std::fabs(cross) <= std::fabs(main) * 0.6;
    };
    if ((m_direction & UISwipeGestureRecognizerDirectionRight) && along(d.x, d.y, true)) return true;
    if ((m_direction & UISwipeGestureRecognizerDirectionLeft) && along(d.x, d.y, false)) return true;
    if ((m_direction & UISwipeGestureRecognizerDirectionDown) && along(d.y, d.x, true)) return true;
    if ((m_direction & UISwipeGestureRecognizerDirectionUp) && along(d.y, d.x, false)) return true;
    return false;
}
void UISwipeGestureRecognizer::touchesMoved_withEvent(const NSSet_UITouch&, UIEvent*) {
    if (check(false)) setState(UIGestureRecognizerStateRecognized);
}
void UISwipeGestureRecognizer::touchesEnded_withEvent(const NSSet_UITouch&, UIEvent*) {
    // The lift is the last chance: a stroke that is too short, slow or slanted fails here, while
    // during moves it is merely not recognised yet.
    setState(check(true) ? UIGestureRecognizerStateRecognized : UIGestureRecognizerStateFailed);
}
void UISwipeGestureRecognizer::touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) {
    setState(UIGestureRecognizerStateFailed);
}

// ---- long press

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() {
    if (m_timer) RunLoop::main().cancel(m_timer);
}
void UILongPressGestureRecognizer::touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) {
    Weak<UIGestureRecognizer> weak = selfRef<UIGestureRecognizer>();
    // The press begins from this timer, not from a touch event. A finger that strayed has already
    // set Failed, so the state check keeps a timer still pending from beginning the gesture.
    m_timer = RunLoop::main().schedule(m_duration, [weak] {
        auto self = weak.lock();
        if (!self) return;
        static_cast<UILongPressGestureRecognizer*>(self.get())->m_timer = 0;
        if (self->state() == UIGestureRecognizerStatePossible && self->view())
            self->setState(UIGestureRecognizerStateBegan);
    });
}
void UILongPressGestureRecognizer::touchesMoved_withEvent(const NSSet_UITouch&, UIEvent*) {
    // The movement limit holds only while waiting; once the press has begun, the finger may go any
    // distance and each move sends Changed.
    if (state() == UIGestureRecognizerStatePossible) {
        if (distance(m_touch->screenLocation(), m_touch->m_start) > m_movement) setState(UIGestureRecognizerStateFailed);
    } else if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateChanged);
    }
}
void UILongPressGestureRecognizer::touchesEnded_withEvent(const NSSet_UITouch&, UIEvent*) {
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateEnded);
    else setState(UIGestureRecognizerStateFailed);
    // Stops the timer at the lift, so a short touch cannot begin a press afterwards.
    reset();
}
void UILongPressGestureRecognizer::touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) {
    // A press that never began fails silently; one that began sends Cancelled, which runs the
    // actions so that they can undo their work.
    setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed : UIGestureRecognizerStateCancelled);
    reset();
}
void UILongPressGestureRecognizer::reset() {
    if (m_timer) RunLoop::main().cancel(m_timer);
    m_timer = 0;
}

// ---- pan

bool UIPanGestureRecognizer::shouldBeginWithTranslation(CGPoint t) const { return std::hypot(t.x, t.y) > 10; }

CGPoint UIPanGestureRecognizer::translationInView(const UIView*) const {
    if (!m_touch) return CGPointZero;
    CGPoint p = m_touch->screenLocation();
    return {p.x - m_startScreen.x + m_offset.x, p.y - m_startScreen.y + m_offset.y};
}
void UIPanGestureRecognizer::setTranslation_inView(CGPoint t, const UIView*) {
    if (!m_touch) return;
    CGPoint p = m_touch->screenLocation();
    // Picks the offset that makes translationInView return t now. With a start at x = 100 and the
    // finger at 130, setting 0 stores -30; a move to 140 then reads 10.
    m_offset = {t.x - (p.x - m_startScreen.x), t.y - (p.y - m_startScreen.y)};
}
CGPoint UIPanGestureRecognizer::velocityInView(const UIView*) const { return m_velocity; }

void UIPanGestureRecognizer::touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) {
    m_startScreen = m_lastScreen = m_touch->screenLocation();
    m_offset = m_velocity = CGPointZero;
    m_lastTime = m_touch->timestamp();
}
void UIPanGestureRecognizer::touchesMoved_withEvent(const NSSet_UITouch&, UIEvent*) {
    CGPoint p = m_touch->screenLocation();
    double dt = m_touch->timestamp() - m_lastTime;
    // Avoids dividing by a near-zero interval. A skipped sample leaves the last time and place
    // alone, so the next one spans both moves. Moving 8 points in 0.02 s gives 400 points per
    // second.
    if (dt > 1e-4) {
        m_velocity = {(p.x - m_lastScreen.x) / dt, (p.y - m_lastScreen.y) / dt};
        m_lastTime = m_touch->timestamp();
        m_lastScreen = p;
    }
    if (state() == UIGestureRecognizerStatePossible) {
        if (shouldBeginWithTranslation(translationInView(nullptr))) setState(UIGestureRecognizerStateBegan);
    } else if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateChanged);
    }
}
void UIPanGestureRecognizer::touchesEnded_withEvent(const NSSet_UITouch&, UIEvent*) {
    // Cleared before setState so that the Ended action already reads a zero velocity.
    if (m_touch->timestamp() - m_lastTime > 0.1) m_velocity = CGPointZero; // held still before lifting
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateEnded);
    else setState(UIGestureRecognizerStateFailed);
}
void UIPanGestureRecognizer::touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) {
    setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed : UIGestureRecognizerStateCancelled);
}
