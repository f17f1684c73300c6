/*
 * Plain value types for 2D geometry and the inline functions that work on them, all pure:
 * arguments are copied or read by const reference and a new value is returned. Rectangle queries
 * go through the standardising function first, so a rectangle with a negative size answers as the
 * area it covers. Transform helpers build small matrices and join them through one concatenation
 * function, whose argument order decides what is applied first. Points and rectangles are then
 * mapped through the resulting matrix.
 */
#pragma once
// Points, sizes, rectangles, edge insets and affine transforms, in points.
#include <algorithm>
#include <cmath>

typedef double CGFloat;

struct CGPoint {
    CGFloat x = 0, y = 0;
    bool operator==(const CGPoint& o) const { return x == o.x && y == o.y; }
};
struct CGSize {
    CGFloat width = 0, height = 0;
    bool operator==(const CGSize& o) const { return width == o.width && height == o.height; }
};
struct CGRect {
    CGPoint origin;
    CGSize size;
    // Compares the stored fields exactly, with no tolerance and no standardising: {10, 0, -4, 5}
    // and {6, 0, 4, 5} cover the same area but are unequal.
    bool operator==(const CGRect& o) const { return origin == o.origin && size == o.size; }
};
struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
};

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return {w, h}; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }
inline UIEdgeInsets UIEdgeInsetsMake(CGFloat t, CGFloat l, CGFloat b, CGFloat r) { return {t, l, b, r}; }
inline const CGRect CGRectZero{};
inline const CGPoint CGPointZero{};
inline const CGSize CGSizeZero{};

// Rectangles with negative sizes are treated as their standardised form.
inline CGRect CGRectStandardize(CGRect r) {
    // The origin moves to the opposite edge before the sign flips, as the move needs the negative
    // width: x 10, width -4 becomes x 6, width 4.
    if (r.size.width < 0) { r.origin.x += r.size.width; r.size.width = -r.size.width; }
    if (r.size.height < 0) { r.origin.y += r.size.height; r.size.height = -r.size.height; }
    return r;
}
inline CGFloat CGRectGetMinX(CGRect r) { return CGRectStandardize(r).origin.x; }
inline CGFloat CGRectGetMinY(CGRect r) { return CGRectStandardize(r).origin.y; }
inline CGFloat CGRectGetMaxX(CGRect r) { r = CGRectStandardize(r); return r.origin.x + r.size.width; }
inline CGFloat CGRectGetMaxY(CGRect r) { r = CGRectStandardize(r); return r.origin.y + r.size.height; }
inline CGFloat CGRectGetMidX(CGRect r) { return (CGRectGetMinX(r) + CGRectGetMaxX(r)) / 2; }
inline CGFloat CGRectGetMidY(CGRect r) { return (CGRectGetMinY(r) + CGRectGetMaxY(r)) / 2; }
inline CGFloat CGRectGetWidth(CGRect r) { return std::fabs(r.size.width); }
inline CGFloat CGRectGetHeight(CGRect r) { return std::fabs(r.size.height); }
// Only a size of exactly zero is empty; a negative one still covers an area.
inline bool CGRectIsEmpty(CGRect r) { return r.size.width == 0 || r.size.height == 0; }
// Half-open: the right and bottom edges are outside.
inline bool CGRectContainsPoint(CGRect r, CGPoint p) {
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) && p.y < CGRectGetMaxY(r);
}
// Rectangles that merely share an edge, or lie apart, give CGRectZero, so the position of the
// touching edge is lost.
inline CGRect CGRectIntersection(CGRect a, CGRect b) {
    CGFloat x0 = std::max(CGRectGetMinX(a), CGRectGetMinX(b)), y0 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    if (x1 <= x0 || y1 <= y0) return CGRectZero;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
inline bool CGRectIntersectsRect(CGRect a, CGRect b) { return !CGRectIsEmpty(CGRectIntersection(a, b)); }
// An empty operand adds nothing, not even its origin, and the other one is returned as it was
// given, without being standardised.
inline CGRect CGRectUnion(CGRect a, CGRect b) {
    if (CGRectIsEmpty(a)) return b;
    if (CGRectIsEmpty(b)) return a;
    CGFloat x0 = std::min(CGRectGetMinX(a), CGRectGetMinX(b)), y0 = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
// Negative distances grow the rectangle. The size is not clamped at zero: insetting x 0, width 10
// by 6 gives x 6, width -2, which the edge getters read as 4 to 6.
inline CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
    r = CGRectStandardize(r);
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}
inline CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) {
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}
inline CGRect CGRectIntegral(CGRect r) {
    r = CGRectStandardize(r);
    CGFloat x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
    CGFloat x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
// Works on the fields as stored, so left and top mean the minimum edges only when the size is not
// negative.
inline CGRect UIEdgeInsetsInsetRect(CGRect r, UIEdgeInsets i) {
    return CGRectMake(r.origin.x + i.left, r.origin.y + i.top, r.size.width - i.left - i.right,
                      r.size.height - i.top - i.bottom);
}

// x' = a*x + c*y + tx, y' = b*x + d*y + ty
struct CGAffineTransform {
    // The defaults are the identity, so a default-constructed transform leaves points where they
    // are.
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const CGAffineTransform& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
};
inline const CGAffineTransform CGAffineTransformIdentity{};
inline CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty) {
    return {a, b, c, d, tx, ty};
}
// An exact comparison: a rotation by a full turn can miss it through rounding in the sine.
inline bool CGAffineTransformIsIdentity(const CGAffineTransform& t) { return t == CGAffineTransformIdentity; }
inline CGAffineTransform CGAffineTransformMakeTranslation(CGFloat x, CGFloat y) { return {1, 0, 0, 1, x, y}; }
inline CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
// A positive angle turns +x towards +y, which is clockwise on a screen whose y grows downwards.
inline CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
    CGFloat c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}
// t1 then t2
inline CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    // Order matters: scaling by 2 and then moving by 10 takes x 3 to 16, while the reverse takes
    // it to 26.
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
// The new step goes in front of t, so its distances are in t's own units: moving a scale of 2 by 5
// gives tx 10. Scaling and rotating below follow the same order.
inline CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat x, CGFloat y) {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(x, y), t);
}
inline CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy) {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
inline CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle) {
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}
inline CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
    CGFloat det = t.a * t.d - t.b * t.c;
    // A transform that flattens the plane has no inverse; it comes back unchanged, so the result
    // alone does not tell the caller.
    if (det == 0) return t;
    return {t.d / det, -t.b / det, -t.c / det, t.a / det, (t.c * t.ty - t.d * t.tx) / det,
            (t.b * t.tx - t.a * t.ty) / det};
}
inline CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
// Gives the upright box around the four mapped corners. Under a rotation it is larger than the
// shape itself: a 10 × 10 square turned by 45° gives a box about 14.1 wide.
inline CGRect CGRectApplyAffineTransform(CGRect r, const CGAffineTransform& t) {
    r = CGRectStandardize(r);
    CGPoint p[4] = {CGPointApplyAffineTransform(r.origin, t),
                    CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y}, t),
                    CGPointApplyAffineTransform({r.origin.x, r.origin.y + r.size.height}, t),
                    CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y + r.size.height}, t)};
    // Starting from a real corner, not from zero, keeps the box from stretching to the coordinate
    // origin.
    CGFloat x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
