#pragma once
// One finger on the screen and the event that carries it.
#include "CGGeometry.h"
#include "NSObject.h"

#include <set>
#include <vector>

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum UITouchPhase { UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseStationary, UITouchPhaseEnded, UITouchPhaseCancelled };

class UITouch : public NSObject {
public:
    UITouchPhase phase() const { return m_phase; }
    double timestamp() const { return m_timestamp; }
    int tapCount() const { return m_tapCount; }
    // The view the touch began in (kept alive while the touch lasts).
    Ref<UIView> view() const { return m_view; }
    Ref<UIWindow> window() const { return m_window; }
    // The position in a view's coordinates (null: the window's).
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    // In screen points.
    CGPoint screenLocation() const { return m_location; }
    const std::vector<Ref<UIGestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }

    // Set by the application while it routes the touch.
    UITouchPhase m_phase = UITouchPhaseBegan;
    double m_timestamp = 0;
    int m_tapCount = 1;
    CGPoint m_location, m_previous, m_start;
    double m_startTime = 0;
    Ref<UIView> m_view;
    Ref<UIWindow> m_window;
    std::vector<Ref<UIGestureRecognizer>> m_recognizers;
    bool m_cancelledForView = false;
};

typedef std::set<Ref<UITouch>> NSSet_UITouch;

class UIEvent : public NSObject {
public:
    const NSSet_UITouch& allTouches() const { return m_touches; }
    double timestamp() const { return m_timestamp; }
    NSSet_UITouch m_touches;
    double m_timestamp = 0;
};
