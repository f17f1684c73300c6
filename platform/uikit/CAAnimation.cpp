/*
 * Supplies the arithmetic that layers use to run their animations: a value held as up to six plain
 * numbers, the curve of a timing function, and the fraction of the way reached after some seconds.
 * CALayer asks progressAt for that fraction, already bent by the timing function, and hands it to
 * CAValue::interpolate together with the two end values. Transforms are blended as scale, rotation
 * and translation, not as matrix entries. The frame depth and frame time are globals that serve
 * every layer alike.
 */
#include "CAAnimation.h"

#include "RunLoop.h"

#include <algorithm>
#include <cmath>

const char* const kCAMediaTimingFunctionLinear = "linear";
const char* const kCAMediaTimingFunctionEaseIn = "easeIn";
const char* const kCAMediaTimingFunctionEaseOut = "easeOut";
const char* const kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
const char* const kCAMediaTimingFunctionDefault = "default";
const char* const kCAFillModeRemoved = "removed";
const char* const kCAFillModeForwards = "forwards";
const char* const kCATransitionFade = "fade";
const char* const kCATransitionPush = "push";
const char* const kCATransitionMoveIn = "moveIn";
const char* const kCATransitionReveal = "reveal";

// Dividing the determinant by sx gives sy its sign, so a mirrored transform survives: a = -1, d =
// 1 gives sx 1, rotation pi and sy -1, which transform() turns back into the same matrix. Shear
// has no place among the parts and is lost. With sx 0 the division is avoided and sy is the length
// of (c, d).
CATransformParts CATransformParts::of(const CGAffineTransform& t) {
    double sx = std::hypot(t.a, t.b);
    double rot = std::atan2(t.b, t.a);
    double sy = sx != 0 ? (t.a * t.d - t.b * t.c) / sx : std::hypot(t.c, t.d);
    return {sx, sy, rot, t.tx, t.ty};
}
CGAffineTransform CATransformParts::transform() const {
    double c = std::cos(rot), s = std::sin(rot);
    return {sx * c, sx * s, -sy * s, sy * c, tx, ty};
}

namespace {
// The moment of the frame being drawn, while one is (frames may nest: a capture inside one).
int gFrameDepth = 0;
double gFrameTime = 0;
} // namespace

double CACurrentMediaTime() { return gFrameDepth > 0 ? gFrameTime : RunLoop::main().now(); }

// Just the outermost moment reads the clock; a nested one raises the depth and keeps the outer
// frame's time, which holds until the last destructor brings the depth back to 0.
CAFrameMoment::CAFrameMoment() {
    if (gFrameDepth++ == 0) gFrameTime = RunLoop::main().now();
}
CAFrameMoment::~CAFrameMoment() { --gFrameDepth; }

// ---- values

CAValue CAValue::number(double d) {
    CAValue v;
    v.kind = Number;
    v.v[0] = d;
    return v;
}
CAValue CAValue::point(CGPoint p) {
    CAValue v;
    v.kind = Point;
    v.v[0] = p.x;
    v.v[1] = p.y;
    return v;
}
CAValue CAValue::size(CGSize s) {
    CAValue v;
    v.kind = Size;
    v.v[0] = s.width;
    v.v[1] = s.height;
    return v;
}
CAValue CAValue::rect(CGRect r) {
    CAValue v;
    v.kind = Rect;
    v.v[0] = r.origin.x;
    v.v[1] = r.origin.y;
    v.v[2] = r.size.width;
    v.v[3] = r.size.height;
    return v;
}
CAValue CAValue::transform(const CGAffineTransform& t) {
    CAValue v;
    v.kind = Transform;
    CATransformParts d = CATransformParts::of(t);
    double parts[5] = {d.sx, d.sy, d.rot, d.tx, d.ty};
    for (int i = 0; i < 5; ++i) v.v[i] = parts[i];
    return v;
}
CAValue CAValue::color(const Ref<UIColor>& c) {
    CAValue v;
    v.kind = Color;
    v.colorRef = c;
    if (c) {
        v.v[0] = c->red();
        v.v[1] = c->green();
        v.v[2] = c->blue();
        v.v[3] = c->alpha();
    }
    return v;
}
CGAffineTransform CAValue::asTransform() const { return CATransformParts{v[0], v[1], v[2], v[3], v[4]}.transform(); }
Ref<UIColor> CAValue::asColor() const {
    if (colorRef && colorRef->patternImage()) return colorRef;
    return make<UIColor>(v[0], v[1], v[2], v[3]);
}
// With one side None the other is returned whole. Rotation runs straight between the two numbers,
// not the shorter way round: from 3 to -3 radians it passes through 0. Neither t nor the result is
// clamped.
CAValue CAValue::interpolate(const CAValue& a, const CAValue& b, double t) {
    if (a.kind == None) return b;
    if (b.kind == None) return a;
    CAValue r = b;
    for (int i = 0; i < 6; ++i) r.v[i] = a.v[i] + (b.v[i] - a.v[i]) * t;
    // The original colour object is kept at the two ends, so a pattern shows there; in between,
    // asColor has to build a colour from the blended components.
    if (t <= 0) r.colorRef = a.colorRef;
    else if (t < 1 && b.kind == Color) r.colorRef = nullptr;
    return r;
}
CAValue CAValue::add(const CAValue& a, const CAValue& b) {
    if (a.kind == None) return b;
    CAValue r = a;
    if (b.kind == None) return r;
    for (int i = 0; i < 6; ++i) r.v[i] = a.v[i] + b.v[i];
    // The neutral scale is 1, so scales of 2 and 1.5 combine to 3, not 3.5, while rotation and
    // translation keep their sums.
    if (a.kind == Transform) { // scales multiply
        r.v[0] = a.v[0] * b.v[0];
        r.v[1] = a.v[1] * b.v[1];
    }
    r.colorRef = nullptr;
    return r;
}

// ---- timing functions

Ref<CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(const std::string& name) {
    if (name == kCAMediaTimingFunctionEaseIn) return make<CAMediaTimingFunction>(0.42, 0, 1, 1);
    if (name == kCAMediaTimingFunctionEaseOut) return make<CAMediaTimingFunction>(0, 0, 0.58, 1);
    if (name == kCAMediaTimingFunctionEaseInEaseOut) return make<CAMediaTimingFunction>(0.42, 0, 0.58, 1);
    if (name == kCAMediaTimingFunctionDefault) return make<CAMediaTimingFunction>(0.25, 0.1, 0.25, 1);
    // Linear and unknown names alike get control points on the diagonal, for which evaluate gives
    // back x.
    return make<CAMediaTimingFunction>(0, 0, 1, 1);
}

double CAMediaTimingFunction::evaluate(double x) const {
    x = std::clamp(x, 0.0, 1.0);
    auto bez = [](double p1, double p2, double t) {
        double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    // Solve bez(c1x, c2x, t) = x by bisection (monotone in t for valid control points).
    double lo = 0, hi = 1, t = x;
    // Forty halvings narrow t to about 1e-12, a fixed cost with no division by a slope that may be
    // 0.
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (bez(m_c[0], m_c[2], t) < x) lo = t;
        else hi = t;
    }
    return bez(m_c[1], m_c[3], t);
}

// ---- animations

Ref<CAAnimation> CAAnimation::copy() const {
    auto a = make<CAAnimation>();
    copyTimingTo(*a);
    return a;
}
// The timing function and the delegates are shared with the copy, not cloned, so the copy reports
// to the same delegate.
void CAAnimation::copyTimingTo(CAAnimation& o) const {
    o.m_duration = m_duration;
    o.m_beginTime = m_beginTime;
    o.m_timeOffset = m_timeOffset;
    o.m_speed = m_speed;
    o.m_repeatCount = m_repeatCount;
    o.m_autoreverses = m_autoreverses;
    o.m_removedOnCompletion = m_removedOnCompletion;
    o.m_fillMode = m_fillMode;
    o.m_timing = m_timing;
    o.m_delegate = m_delegate;
    o.m_retained = m_retained;
}
double CAAnimation::activeDuration() const {
    // An unset duration counts as 0.25 s and an unset repeat count as one pass: 0.5 s with
    // reversal and 3 repeats lasts 3 s.
    double d = m_duration > 0 ? m_duration : 0.25;
    double cycle = d * (m_autoreverses ? 2 : 1);
    if (std::isinf(m_repeatCount)) return std::numeric_limits<double>::infinity();
    double reps = m_repeatCount > 0 ? m_repeatCount : 1;
    return cycle * reps;
}
double CAAnimation::progressAt(double elapsed) const {
    double d = m_duration > 0 ? m_duration : 0.25;
    double active = activeDuration();
    double f;
    if (elapsed >= active) {
        // At or past the end the last value is held. Whole repeats end at 1, or back at 0 with
        // reversal; 2.5 repeats end at 0.5. With reversal, 1.25 repeats leave 0.25 of a cycle,
        // which is 0.5, and 0.75 of a cycle gives 1.5, folded back to 0.5.
        double reps = m_repeatCount > 0 ? m_repeatCount : 1;
        double frac = reps - std::floor(reps);
        if (m_autoreverses) f = frac > 0 ? frac * 2 : 0;
        else f = frac > 0 ? frac : 1;
        if (f > 1) f = 2 - f;
    } else {
        double cycle = d * (m_autoreverses ? 2 : 1);
        double c = std::fmod(std::max(0.0, elapsed), cycle);
        // The second half of a reversing cycle runs down again: with d = 1, 1.25 s gives 0.75.
        f = c < d ? c / d : 1 - (c - d) / d;
    }
    return m_timing ? m_timing->evaluate(f) : f;
}

Ref<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = make<CABasicAnimation>();
    a->m_keyPath = keyPath;
    return a;
}
// Overridden so that the copy keeps its type and values: CALayer animates just the copy and finds
// its kind by a cast.
Ref<CAAnimation> CABasicAnimation::copy() const {
    auto a = make<CABasicAnimation>();
    copyTimingTo(*a);
    a->m_keyPath = m_keyPath;
    a->m_from = m_from;
    a->m_to = m_to;
    a->m_by = m_by;
    return a;
}
Ref<CAAnimation> CATransition::copy() const {
    auto a = make<CATransition>();
    copyTimingTo(*a);
    a->m_type = m_type;
    a->m_subtype = m_subtype;
    return a;
}
