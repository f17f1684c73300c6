#pragma once
// Animations of layer properties: animatable values, timing functions, basic (from/to/by)
// animations and transitions. Layers run them (CALayer.h).
#include "CGGeometry.h"
#include "NSObject.h"
#include "UIColor.h"

#include <limits>
#include <string>

class CAAnimation;

// The run loop's clock in seconds; while a frame is drawn, the moment the frame began, so that
// the damage taken for it and everything drawn in it show one moment of every animation
// (the clock goes on while the frame is drawn).
double CACurrentMediaTime();
// Holds the moment of a frame while it lives.
struct CAFrameMoment {
    CAFrameMoment();
    ~CAFrameMoment();
    CAFrameMoment(const CAFrameMoment&) = delete;
    CAFrameMoment& operator=(const CAFrameMoment&) = delete;
};

// An affine transform as scale, rotation and translation (how transforms animate).
struct CATransformParts {
    double sx, sy, rot, tx, ty;
    static CATransformParts of(const CGAffineTransform& t);
    CGAffineTransform transform() const;
};

// An animatable value: a number, point, size, rectangle, affine transform or colour.
struct CAValue {
    enum Kind { None, Number, Point, Size, Rect, Transform, Color } kind = None;
    double v[6] = {0, 0, 0, 0, 0, 0};
    Ref<UIColor> colorRef; // the original colour (kept for pattern colours)

    static CAValue number(double d);
    static CAValue point(CGPoint p);
    static CAValue size(CGSize s);
    static CAValue rect(CGRect r);
    static CAValue transform(const CGAffineTransform& t);
    static CAValue color(const Ref<UIColor>& c);
    bool isNone() const { return kind == None; }
    double asNumber() const { return v[0]; }
    CGPoint asPoint() const { return {v[0], v[1]}; }
    CGSize asSize() const { return {v[0], v[1]}; }
    CGRect asRect() const { return {{v[0], v[1]}, {v[2], v[3]}}; }
    CGAffineTransform asTransform() const;
    Ref<UIColor> asColor() const;
    // Componentwise between a and b (transforms by scale, rotation and translation).
    static CAValue interpolate(const CAValue& a, const CAValue& b, double t);
    static CAValue add(const CAValue& a, const CAValue& b);
};

class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation*) {}
    virtual void animationDidStop_finished(CAAnimation*, bool finished) {}
};

extern const char* const kCAMediaTimingFunctionLinear;
extern const char* const kCAMediaTimingFunctionEaseIn;
extern const char* const kCAMediaTimingFunctionEaseOut;
extern const char* const kCAMediaTimingFunctionEaseInEaseOut;
extern const char* const kCAMediaTimingFunctionDefault;

class CAMediaTimingFunction : public NSObject {
public:
    CAMediaTimingFunction(double c1x, double c1y, double c2x, double c2y) : m_c{c1x, c1y, c2x, c2y} {}
    static Ref<CAMediaTimingFunction> functionWithName(const std::string& name);
    // Progress 0..1 of the value at time fraction t.
    double evaluate(double t) const;

private:
    double m_c[4];
};

extern const char* const kCAFillModeRemoved;
extern const char* const kCAFillModeForwards;
extern const char* const kCATransitionFade;
extern const char* const kCATransitionPush;
extern const char* const kCATransitionMoveIn;
extern const char* const kCATransitionReveal;

class CAAnimation : public NSObject {
public:
    static Ref<CAAnimation> animation() { return make<CAAnimation>(); }
    virtual Ref<CAAnimation> copy() const;

    double duration() const { return m_duration; }
    void setDuration(double d) { m_duration = d; }
    // Start in the layer's time (0: when added).
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double t) { m_beginTime = t; }
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double t) { m_timeOffset = t; }
    float repeatCount() const { return m_repeatCount; }
    void setRepeatCount(float n) { m_repeatCount = n; }
    bool autoreverses() const { return m_autoreverses; }
    void setAutoreverses(bool b) { m_autoreverses = b; }
    double speed() const { return m_speed; }
    void setSpeed(double s) { m_speed = s; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool b) { m_removedOnCompletion = b; }
    const std::string& fillMode() const { return m_fillMode; }
    void setFillMode(const std::string& m) { m_fillMode = m; }
    const Ref<CAMediaTimingFunction>& timingFunction() const { return m_timing; }
    void setTimingFunction(const Ref<CAMediaTimingFunction>& f) { m_timing = f; }
    // Held weakly: a delegate that is gone is not called.
    Ref<CAAnimationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<CAAnimationDelegate>& d) { m_delegate = d; }
    // The platform's own delegates (view animations) are held strongly.
    void setRetainedDelegate(const Ref<CAAnimationDelegate>& d) { m_retained = d; m_delegate = d; }

    // The full active length (repeats and reversal included); infinity for endless repeats.
    double activeDuration() const;
    // Fraction 0..1 along the from → to values at `elapsed` seconds into the animation.
    double progressAt(double elapsed) const;

    // Which property this animation changes ("" for transitions).
    virtual std::string animatedKeyPath() const { return ""; }

protected:
    void copyTimingTo(CAAnimation& o) const;
    double m_duration = 0;
    double m_beginTime = 0, m_timeOffset = 0, m_speed = 1;
    float m_repeatCount = 0;
    bool m_autoreverses = false;
    bool m_removedOnCompletion = true;
    std::string m_fillMode = kCAFillModeRemoved;
    Ref<CAMediaTimingFunction> m_timing;
    Weak<CAAnimationDelegate> m_delegate;
    Ref<CAAnimationDelegate> m_retained;
};

class CABasicAnimation : public CAAnimation {
public:
    static Ref<CABasicAnimation> animationWithKeyPath(const std::string& keyPath);
    Ref<CAAnimation> copy() const override;
    const std::string& keyPath() const { return m_keyPath; }
    void setKeyPath(const std::string& k) { m_keyPath = k; }
    const CAValue& fromValue() const { return m_from; }
    const CAValue& toValue() const { return m_to; }
    const CAValue& byValue() const { return m_by; }
    void setFromValue(const CAValue& v) { m_from = v; }
    void setToValue(const CAValue& v) { m_to = v; }
    void setByValue(const CAValue& v) { m_by = v; }
    // Number shorthands.
    void setFromValue(double d) { m_from = CAValue::number(d); }
    void setToValue(double d) { m_to = CAValue::number(d); }
    void setByValue(double d) { m_by = CAValue::number(d); }
    std::string animatedKeyPath() const override { return m_keyPath; }

private:
    std::string m_keyPath;
    CAValue m_from, m_to, m_by;
};

// A transition of the whole layer (drawn as the new content fading in).
class CATransition : public CAAnimation {
public:
    static Ref<CATransition> animation() { return make<CATransition>(); }
    Ref<CAAnimation> copy() const override;
    const std::string& type() const { return m_type; }
    void setType(const std::string& t) { m_type = t; }
    const std::string& subtype() const { return m_subtype; }
    void setSubtype(const std::string& t) { m_subtype = t; }

private:
    std::string m_type = kCATransitionFade;
    std::string m_subtype;
};
