#include "CGContext.h"

#include "KeptPixels.h"
#include "PixelBuffers.h"
#include "UIImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>

namespace {
CGFloat gDefaultScale = 1;
std::vector<CGContext*>& contextStack() {
    static std::vector<CGContext*> s;
    return s;
}
std::vector<CGContext*>& imageContexts() {
    static std::vector<CGContext*> s;
    return s;
}
} // namespace

CGFloat QuartzDefaultScale() { return gDefaultScale; }
void QuartzSetDefaultScale(CGFloat scale) { gDefaultScale = scale > 0 ? scale : 1; }

CGContext::CGContext(cairo_t* cr, CGFloat scale) : m_cr(cr), m_scale(scale) {
    m_state.fill = UIColor::blackColor();
    m_state.stroke = UIColor::blackColor();
}

CGContext::CGContext(CGSize size, CGFloat scale, bool opaque) : m_scale(scale > 0 ? scale : 1), m_size(size) {
    int w = std::max(1, int(std::ceil(size.width * m_scale))), h = std::max(1, int(std::ceil(size.height * m_scale)));
    m_surface = PixelBuffersCreateSurface(CAIRO_FORMAT_ARGB32, w, h);
    m_cr = cairo_create(m_surface);
    m_ownsCr = true;
    if (opaque) {
        cairo_set_source_rgb(m_cr, 1, 1, 1);
        cairo_paint(m_cr);
    }
    cairo_scale(m_cr, m_scale, m_scale);
    m_state.fill = UIColor::blackColor();
    m_state.stroke = UIColor::blackColor();
}

CGContext::~CGContext() {
    if (m_ownsCr) cairo_destroy(m_cr);
    if (m_surface) cairo_surface_destroy(m_surface);
}

void CGContext::saveGState() {
    cairo_save(m_cr);
    m_stack.push_back(m_state);
}
void CGContext::restoreGState() {
    if (m_stack.empty()) return;
    cairo_restore(m_cr);
    m_state = m_stack.back();
    m_stack.pop_back();
}

// A transform that is not a number or not invertible would put cairo's context in an error
// state, in which nothing more is drawn: such a change is left out.
void CGContext::translateCTM(CGFloat x, CGFloat y) {
    if (std::isfinite(x) && std::isfinite(y)) cairo_translate(m_cr, x, y);
}
void CGContext::scaleCTM(CGFloat sx, CGFloat sy) {
    if (sx != 0 && sy != 0 && std::isfinite(sx) && std::isfinite(sy)) cairo_scale(m_cr, sx, sy);
}
void CGContext::rotateCTM(CGFloat angle) {
    if (std::isfinite(angle)) cairo_rotate(m_cr, angle);
}
void CGContext::concatCTM(const CGAffineTransform& t) {
    const double det = t.a * t.d - t.b * t.c;
    if (det == 0 || !std::isfinite(det) || !std::isfinite(t.tx) || !std::isfinite(t.ty)) return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(m_cr, &m);
}
CGAffineTransform CGContext::getCTM() const {
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    return {m.xx / m_scale, m.yx / m_scale, m.xy / m_scale, m.yy / m_scale, m.x0 / m_scale, m.y0 / m_scale};
}

void CGContext::setFillColorWithColor(const Ref<UIColor>& c) { m_state.fill = c ? c : UIColor::clearColor(); }
void CGContext::setStrokeColorWithColor(const Ref<UIColor>& c) { m_state.stroke = c ? c : UIColor::clearColor(); }
void CGContext::setRGBFillColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) { m_state.fill = make<UIColor>(r, g, b, a); }
void CGContext::setRGBStrokeColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    m_state.stroke = make<UIColor>(r, g, b, a);
}
void CGContext::setLineWidth(CGFloat w) { cairo_set_line_width(m_cr, std::max(0.0, w)); }
void CGContext::setLineCap(CGLineCap cap) {
    cairo_set_line_cap(m_cr, cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                             : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                       : CAIRO_LINE_CAP_BUTT);
}
void CGContext::setLineJoin(CGLineJoin join) {
    cairo_set_line_join(m_cr, join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                              : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                         : CAIRO_LINE_JOIN_MITER);
}
void CGContext::setLineDash(CGFloat phase, const std::vector<CGFloat>& lengths) {
    bool valid = !lengths.empty();
    for (CGFloat l : lengths) valid = valid && l >= 0;
    cairo_set_dash(m_cr, valid ? lengths.data() : nullptr, valid ? int(lengths.size()) : 0, phase);
}
void CGContext::setShouldAntialias(bool on) { cairo_set_antialias(m_cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE); }
void CGContext::setAlpha(CGFloat a) { m_state.alpha = std::clamp(a, 0.0, 1.0); }
void CGContext::setBlendMode(CGBlendMode mode) {
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    switch (mode) {
    case kCGBlendModeMultiply: op = CAIRO_OPERATOR_MULTIPLY; break;
    case kCGBlendModeScreen: op = CAIRO_OPERATOR_SCREEN; break;
    case kCGBlendModeCopy: op = CAIRO_OPERATOR_SOURCE; break;
    case kCGBlendModeClear: op = CAIRO_OPERATOR_CLEAR; break;
    default: break;
    }
    cairo_set_operator(m_cr, op);
}
void CGContext::setShadowWithColor(CGSize offset, CGFloat blur, const Ref<UIColor>& color) {
    m_state.shadow = {offset, blur, color};
}
void CGContext::setShadow(CGSize offset, CGFloat blur) {
    setShadowWithColor(offset, blur, make<UIColor>(0, 0, 0, 1.0 / 3));
}

void CGContext::beginPath() { cairo_new_path(m_cr); }
void CGContext::moveToPoint(CGFloat x, CGFloat y) { cairo_move_to(m_cr, x, y); }
void CGContext::addLineToPoint(CGFloat x, CGFloat y) {
    if (!cairo_has_current_point(m_cr)) cairo_move_to(m_cr, x, y);
    else cairo_line_to(m_cr, x, y);
}
void CGContext::addCurveToPoint(CGFloat c1x, CGFloat c1y, CGFloat c2x, CGFloat c2y, CGFloat x, CGFloat y) {
    if (!cairo_has_current_point(m_cr)) cairo_move_to(m_cr, c1x, c1y);
    cairo_curve_to(m_cr, c1x, c1y, c2x, c2y, x, y);
}
void CGContext::addRect(CGRect r) {
    r = CGRectStandardize(r);
    cairo_rectangle(m_cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}
void CGContext::addRoundedRect(CGRect r, CGFloat radius) {
    r = CGRectStandardize(r);
    radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
    if (radius <= 0) return addRect(r);
    CGFloat x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(m_cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(m_cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(m_cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(m_cr);
}
void CGContext::addEllipseInRect(CGRect r) {
    r = CGRectStandardize(r);
    if (r.size.width <= 0 || r.size.height <= 0) return;
    cairo_save(m_cr);
    cairo_translate(m_cr, r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    cairo_scale(m_cr, r.size.width / 2, r.size.height / 2);
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(m_cr);
    cairo_restore(m_cr);
}
void CGContext::addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat start, CGFloat end, bool clockwise) {
    if (clockwise) cairo_arc(m_cr, x, y, radius, start, end);
    else cairo_arc_negative(m_cr, x, y, radius, start, end);
}
void CGContext::closePath() {
    if (cairo_has_current_point(m_cr)) cairo_close_path(m_cr);
}
bool CGContext::isPathEmpty() const {
    cairo_path_t* p = cairo_copy_path(m_cr);
    bool empty = p->num_data == 0;
    cairo_path_destroy(p);
    return empty;
}

void CGContext::setSource(const Ref<UIColor>& c) {
    if (c && c->patternImage() && c->patternImage()->surface()) {
        const UIImage* img = c->patternImage().get();
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(img->surface());
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, img->scale(), img->scale());
        cairo_pattern_set_matrix(pat, &m);
        cairo_set_source(m_cr, pat);
        cairo_pattern_destroy(pat);
        return;
    }
    if (!c) {
        cairo_set_source_rgba(m_cr, 0, 0, 0, 0);
        return;
    }
    cairo_set_source_rgba(m_cr, c->red(), c->green(), c->blue(), c->alpha() * m_state.alpha);
}

void CGContext::applyFillSource() { setSource(m_state.fill); }

// Paints once in a group; with a shadow, the group's shape is first painted in the shadow
// colour at the shadow offset. A pattern source cannot take the state alpha, so the group is
// painted with it.
namespace {
bool gDamagePass = false;
double gDamageMargin = -1, gDamageFurthest = 0;
bool gDamageExceeded = false;
} // namespace

void CGContextBeginDamagePass(double margin) {
    gDamagePass = true;
    gDamageMargin = margin;
    gDamageFurthest = 0;
    gDamageExceeded = false;
}
bool CGContextEndDamagePass(double* furthest) {
    gDamagePass = false;
    if (furthest) *furthest = gDamageFurthest;
    return gDamageExceeded;
}

void CGContext::drawShadowed(const std::function<void()>& paint, bool) {
    bool hasShadow = m_state.shadow.color && m_state.shadow.color->alpha() > 0;
    if (!hasShadow) {
        paint();
        return;
    }
    if (gDamagePass) {
        // How far (in device pixels, either axis) the shadow's copies lie from the shape.
        const auto& sh = m_state.shadow;
        const double spread = sh.blur > 0.5 ? sh.blur * 0.25 : 0;
        double reach = 0;
        for (double k : {-spread, spread}) {
            double dx = sh.offset.width + k, dy = sh.offset.height + k;
            cairo_user_to_device_distance(m_cr, &dx, &dy);
            reach = std::max({reach, std::abs(dx), std::abs(dy)});
        }
        reach = std::ceil(reach) + 1;
        gDamageFurthest = std::max(gDamageFurthest, reach);
        if (gDamageMargin < 0 || reach > gDamageMargin) gDamageExceeded = true;
    }
    cairo_path_t* path = cairo_copy_path(m_cr);
    cairo_push_group(m_cr);
    cairo_new_path(m_cr);
    cairo_append_path(m_cr, path);
    paint();
    cairo_pattern_t* shape = cairo_pop_group(m_cr);
    cairo_path_destroy(path);
    const auto& s = m_state.shadow;
    cairo_save(m_cr);
    // A soft edge for a blurred shadow: a few offset copies, each at a part of the strength
    // (the shape as a mask under a weaker colour, which is the copy painted at that part).
    const int steps = s.blur > 0.5 ? 3 : 1;
    cairo_set_source_rgba(m_cr, s.color->red(), s.color->green(), s.color->blue(),
                          s.color->alpha() * m_state.alpha / steps);
    for (int i = 0; i < steps; ++i) {
        const double spread = steps == 1 ? 0 : s.blur * 0.25 * (i - 1);
        cairo_save(m_cr);
        cairo_translate(m_cr, s.offset.width + spread, s.offset.height + spread);
        cairo_mask(m_cr, shape);
        cairo_restore(m_cr);
    }
    cairo_restore(m_cr);
    cairo_set_source(m_cr, shape);
    cairo_paint(m_cr);
    cairo_pattern_destroy(shape);
    cairo_new_path(m_cr);
}

void CairoPushWholeGroup(cairo_t* cr) {
    // cairo sizes a group to the clip's extents, and glyphs drawn into a group that starts
    // elsewhere come out differently. The group covers the whole target instead, clipped
    // within to the clip's box on whole device pixels; the clip itself holds when the group
    // is painted.
    cairo_save(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_reset_clip(cr);
    cairo_push_group(cr);
    cairo_new_path(cr);
    x0 = std::floor(x0), y0 = std::floor(y0), x1 = std::ceil(x1), y1 = std::ceil(y1);
    cairo_rectangle(cr, x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
}

void CairoPopWholeGroupWithAlpha(cairo_t* cr, double alpha) {
    // The group's pattern is placed for the matrix it was pushed under (the identity).
    cairo_pattern_t* group = cairo_pop_group(cr);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source(cr, group);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_pattern_destroy(group);
}

namespace {
// What shapes a stroke, from one context to another.
void copyStrokeStyle(cairo_t* from, cairo_t* to) {
    cairo_set_line_width(to, cairo_get_line_width(from));
    cairo_set_line_cap(to, cairo_get_line_cap(from));
    cairo_set_line_join(to, cairo_get_line_join(from));
    cairo_set_miter_limit(to, cairo_get_miter_limit(from));
    if (const int n = cairo_get_dash_count(from); n > 0) {
        std::vector<double> dashes(std::size_t(n), 0.0);
        double offset = 0;
        cairo_get_dash(from, dashes.data(), &offset);
        cairo_set_dash(to, dashes.data(), n, offset);
    }
}

// How far a stroke reaches past its path (user units): half the pen, more at mitred or
// square ends.
double penReach(cairo_t* cr) {
    const double joins = cairo_get_line_join(cr) == CAIRO_LINE_JOIN_MITER ? std::max(1.0, cairo_get_miter_limit(cr)) : 1.0;
    return cairo_get_line_width(cr) / 2 * std::max(joins, std::sqrt(2.0));
}

// The device box of a user-space box.
void deviceBox(cairo_t* cr, double& x1, double& y1, double& x2, double& y2) {
    double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
    for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
    x1 = *std::min_element(xs, xs + 4), x2 = *std::max_element(xs, xs + 4);
    y1 = *std::min_element(ys, ys + 4), y2 = *std::max_element(ys, ys + 4);
}

// The device box of the picture a context draws into at last (groups pushed on it lie within).
bool targetBox(cairo_t* cr, double& x1, double& y1, double& x2, double& y2) {
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    double sx = 1, sy = 1, ox = 0, oy = 0;
    cairo_surface_get_device_scale(target, &sx, &sy);
    if (sx != 1 || sy != 1) return false;
    cairo_surface_get_device_offset(target, &ox, &oy);
    x1 = -ox, y1 = -oy;
    x2 = x1 + cairo_image_surface_get_width(target), y2 = y1 + cairo_image_surface_get_height(target);
    return true;
}

// Whether every edge of the path runs along a device axis (a fill also along the edges that
// close its parts): cairo draws such a path as boxes, whose pixels no clip changes.
bool rectilinear(cairo_t* cr, const cairo_path_t* path, bool stroke) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0) return false;
    if (stroke && (cairo_get_line_join(cr) != CAIRO_LINE_JOIN_MITER || cairo_get_miter_limit(cr) < std::sqrt(2.0) ||
                   cairo_get_line_cap(cr) == CAIRO_LINE_CAP_ROUND))
        return false;
    double sx = 0, sy = 0, cx = 0, cy = 0;
    auto along = [](double ax, double ay, double bx, double by) { return ax == bx || ay == by; };
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            if (!stroke && !along(cx, cy, sx, sy)) return false;
            sx = cx = d[1].point.x, sy = cy = d[1].point.y;
            break;
        case CAIRO_PATH_LINE_TO:
            if (!along(cx, cy, d[1].point.x, d[1].point.y)) return false;
            cx = d[1].point.x, cy = d[1].point.y;
            break;
        case CAIRO_PATH_CURVE_TO:
            return false;
        case CAIRO_PATH_CLOSE_PATH:
            if (!along(cx, cy, sx, sy)) return false;
            cx = sx, cy = sy;
            break;
        }
    }
    return stroke || along(cx, cy, sx, sy);
}

// The mask of a filled or stroked path, kept between paths up to this size.
constexpr std::size_t kKeptPathMaskBytes = 2u << 20;

// cairo limits a path's outline to the clip before it scan-converts it, and rows of pixels
// where an edge then starts or ends are sampled differently: a clip moves the antialiasing of
// pixels well inside it by a few levels (and drawing straight onto the picture rounds a level
// apart from painting through a mask). So a path is rasterised into a mask over all of it the
// picture holds, whatever the clip, and painted through the clip. Paths along the axes are
// drawn as boxes, which no clip changes.
void rasteriseUnclipped(cairo_t* cr, bool stroke) {
    auto direct = [&] { stroke ? cairo_stroke(cr) : cairo_fill(cr); };
    const cairo_operator_t op = cairo_get_operator(cr);
    if (op != CAIRO_OPERATOR_OVER && op < CAIRO_OPERATOR_MULTIPLY) return direct(); // unbounded or clearing
    double x1, y1, x2, y2, tx1, ty1, tx2, ty2, cx1, cy1, cx2, cy2;
    if (!targetBox(cr, tx1, ty1, tx2, ty2)) return direct();
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    if (stroke) {
        const double pen = penReach(cr);
        x1 -= pen, y1 -= pen, x2 += pen, y2 += pen;
    }
    deviceBox(cr, x1, y1, x2, y2);
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    deviceBox(cr, cx1, cy1, cx2, cy2);
    const int bx1 = int(std::floor(std::max(x1 - 1, tx1))), by1 = int(std::floor(std::max(y1 - 1, ty1)));
    const int bx2 = int(std::ceil(std::min(x2 + 1, tx2))), by2 = int(std::ceil(std::min(y2 + 1, ty2)));
    if (bx2 <= bx1 || by2 <= by1 || cx2 <= bx1 || cx1 >= bx2 || cy2 <= by1 || cy1 >= by2) {
        cairo_new_path(cr); // nothing of it can show
        return;
    }
    cairo_path_t* path = cairo_copy_path(cr);
    const int bw = bx2 - bx1, bh = by2 - by1;
    if (rectilinear(cr, path, stroke) || double(bw) * double(bh) > 16e6) {
        cairo_path_destroy(path);
        return direct();
    }
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, bw);
    const std::size_t bytes = std::size_t(stride) * std::size_t(bh);
    static thread_local std::vector<unsigned char> kept;
    std::vector<unsigned char> own;
    std::vector<unsigned char>& data = bytes <= kKeptPathMaskBytes ? kept : own;
    if (data.size() < bytes) data.resize(bytes);
    std::memset(data.data(), 0, bytes);
    cairo_surface_t* mask = cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_A8, bw, bh, stride);
    cairo_t* mc = cairo_create(mask);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    m.x0 -= bx1, m.y0 -= by1;
    cairo_set_matrix(mc, &m);
    cairo_set_antialias(mc, cairo_get_antialias(cr));
    cairo_set_tolerance(mc, cairo_get_tolerance(cr));
    cairo_set_fill_rule(mc, cairo_get_fill_rule(cr));
    copyStrokeStyle(cr, mc);
    cairo_append_path(mc, path);
    cairo_path_destroy(path);
    stroke ? cairo_stroke(mc) : cairo_fill(mc);
    cairo_destroy(mc);
    cairo_surface_flush(mask);
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask, bx1, by1);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}
} // namespace

void CairoFillUnclipped(cairo_t* cr) { rasteriseUnclipped(cr, false); }
void CairoStrokeUnclipped(cairo_t* cr) { rasteriseUnclipped(cr, true); }

// The current path filled or stroked by `draw` (which keeps the source it finds) in a colour,
// its shadow first. The shadow of a plain colour is the path itself drawn at each copy's offset
// in the shadow colour (weakened by the colour's alpha, as masking with the shape would): the
// same pixels as the group and its masks, without an intermediate surface per copy. A pattern
// colour goes through the group.
void CGContext::drawPath(const Ref<UIColor>& color, const std::function<void()>& draw) {
    const bool hasShadow = m_state.shadow.color && m_state.shadow.color->alpha() > 0;
    if (!hasShadow || (color && color->patternImage() && color->patternImage()->surface())) {
        drawShadowed([&] {
            setSource(color);
            draw();
        }, false);
        cairo_new_path(m_cr);
        return;
    }
    cairo_path_t* path = cairo_copy_path(m_cr);
    const auto& s = m_state.shadow;
    const double shapeAlpha = color ? color->alpha() * m_state.alpha : 0;
    if (shapeAlpha > 0) {
        const int steps = s.blur > 0.5 ? 3 : 1;
        cairo_save(m_cr);
        cairo_set_source_rgba(m_cr, s.color->red(), s.color->green(), s.color->blue(),
                              s.color->alpha() * m_state.alpha / steps * shapeAlpha);
        for (int i = 0; i < steps; ++i) {
            const double spread = steps == 1 ? 0 : s.blur * 0.25 * (i - 1);
            cairo_save(m_cr);
            cairo_translate(m_cr, s.offset.width + spread, s.offset.height + spread);
            // A soft shadow's copies are faint (a third of the shadow's alpha each) and overlap:
            // coarser antialiasing, about half the cost, shifts their edge pixels by a few
            // levels (up to 17 of 255 seen).
            if (steps > 1) cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_FAST);
            cairo_new_path(m_cr);
            cairo_append_path(m_cr, path);
            draw();
            cairo_restore(m_cr);
        }
        cairo_restore(m_cr);
    }
    cairo_new_path(m_cr);
    cairo_append_path(m_cr, path);
    cairo_path_destroy(path);
    setSource(color);
    draw();
    cairo_new_path(m_cr);
}

void CGContext::fillPath() {
    drawPath(m_state.fill, [&] {
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
        CairoFillUnclipped(m_cr);
    });
}
void CGContext::eoFillPath() {
    drawPath(m_state.fill, [&] {
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
        CairoFillUnclipped(m_cr);
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    });
}
void CGContext::strokePath() {
    drawPath(m_state.stroke, [&] { CairoStrokeUnclipped(m_cr); });
}
namespace {
// The coverage masks of strokeThinPath, kept between strokes (a chart's line is drawn again
// with each new list): fresh buffers of this size cost more in page faults than the
// rasterising. Only up to kKeptMaskBytes is kept; a larger stroke gets buffers of its own.
constexpr std::size_t kKeptMaskBytes = 1u << 20;
std::vector<unsigned char>& keptMaskBytes() {
    static thread_local std::vector<unsigned char> bytes;
    return bytes;
}

// A coverage mask of the path as `cr` would stroke it, over the device box (x, y, w, h),
// rasterised with the path moved by (fx, fy) device pixels, into cleared `data`.
cairo_surface_t* strokeCoverage(cairo_t* cr, const cairo_path_t* path, unsigned char* data, int x, int y, int w,
                                int h, double fx, double fy, cairo_antialias_t antialias) {
    cairo_surface_t* mask =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_A8, w, h, cairo_format_stride_for_width(CAIRO_FORMAT_A8, w));
    cairo_t* mc = cairo_create(mask);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    m.x0 += fx - x;
    m.y0 += fy - y;
    cairo_set_matrix(mc, &m);
    copyStrokeStyle(cr, mc);
    cairo_set_tolerance(mc, cairo_get_tolerance(cr));
    cairo_set_antialias(mc, antialias);
    cairo_append_path(mc, path);
    cairo_stroke(mc);
    cairo_destroy(mc);
    cairo_surface_flush(mask);
    return mask;
}
// The parts of a mask that hold any coverage: for each band of kBandWidth columns, the rows
// from its first covered pixel to its last. A thin line covers a small part of its box, and
// painting through the whole mask would go over every pixel of the box.
struct MaskBand {
    int x, y, w, h;
};
constexpr int kBandWidth = 32;
std::vector<MaskBand> coveredBands(const unsigned char* data, int stride, int w, int h) {
    const int count = (w + kBandWidth - 1) / kBandWidth;
    std::vector<int> top(std::size_t(count), -1), bottom(std::size_t(count), -1);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = data + std::size_t(y) * std::size_t(stride);
        for (int b = 0; b < count; ++b) {
            const int x0 = b * kBandWidth, x1 = std::min(w, x0 + kBandWidth);
            // Eight pixels at a time where the band has them.
            uint64_t any = 0;
            int x = x0;
            for (; x + 8 <= x1; x += 8) {
                uint64_t word;
                std::memcpy(&word, row + x, 8);
                any |= word;
            }
            for (; x < x1; ++x) any |= row[x];
            if (!any) continue;
            if (top[std::size_t(b)] < 0) top[std::size_t(b)] = y;
            bottom[std::size_t(b)] = y + 1;
        }
    }
    std::vector<MaskBand> bands;
    for (int b = 0; b < count; ++b) {
        if (top[std::size_t(b)] < 0) continue;
        const int x0 = b * kBandWidth, x1 = std::min(w, x0 + kBandWidth);
        const int t = top[std::size_t(b)], bt = bottom[std::size_t(b)];
        // A band as tall as its neighbour and touching it is one box with it.
        if (!bands.empty() && bands.back().x + bands.back().w == x0 && bands.back().y == t && bands.back().h == bt - t)
            bands.back().w += x1 - x0;
        else
            bands.push_back({x0, t, x1 - x0, bt - t});
    }
    return bands;
}

// The source painted through the mask placed at (x, y) device pixels, only where it covers.
void paintThroughMask(cairo_t* cr, cairo_surface_t* mask, const std::vector<MaskBand>& bands, int x, int y) {
    if (bands.empty()) return;
    cairo_save(cr);
    cairo_new_path(cr);
    for (const MaskBand& b : bands) cairo_rectangle(cr, x + b.x, y + b.y, b.w, b.h);
    cairo_clip(cr);
    cairo_mask_surface(cr, mask, x, y);
    cairo_restore(cr);
}
} // namespace

void CGContext::strokeThinPath() {
    const auto& s = m_state.shadow;
    const Ref<UIColor>& color = m_state.stroke;
    cairo_matrix_t ctm;
    cairo_get_matrix(m_cr, &ctm);
    const cairo_surface_type_t target = cairo_surface_get_type(cairo_get_group_target(m_cr));
    const bool plain = color && !(color->patternImage() && color->patternImage()->surface());
    const double shapeAlpha = plain ? color->alpha() * m_state.alpha : 0;
    if (!plain || shapeAlpha <= 0 || !s.color || s.color->alpha() <= 0 || s.blur <= 0.5 || ctm.xy != 0 ||
        ctm.yx != 0 || cairo_get_operator(m_cr) != CAIRO_OPERATOR_OVER || target != CAIRO_SURFACE_TYPE_IMAGE) {
        strokePath();
        return;
    }
    // The shadow's three copies as drawPath draws them: each a whole-pixel move of a mask
    // rasterised at the copy's sub-pixel part, antialiased as coarsely as there.
    struct Copy {
        int nx, ny;
        double fx, fy;
    };
    Copy copies[3];
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 3; ++i) {
        const double spread = s.blur * 0.25 * (i - 1);
        double dx = s.offset.width + spread, dy = s.offset.height + spread;
        cairo_user_to_device_distance(m_cr, &dx, &dy);
        // Parts within a 512th of a pixel of a whole one count as whole (cairo keeps 256ths).
        const double nx = std::floor(dx + 1.0 / 512), ny = std::floor(dy + 1.0 / 512);
        copies[i] = {int(nx), int(ny), std::max(0.0, dx - nx), std::max(0.0, dy - ny)};
        minX = std::min(minX, copies[i].nx), maxX = std::max(maxX, copies[i].nx);
        minY = std::min(minY, copies[i].ny), maxY = std::max(maxY, copies[i].ny);
    }
    // The masks cover the path's box widened by the pen (cairo_stroke_extents would stroke
    // it once more) and a pixel for the sub-pixel moves, as far as the line or any of its
    // copies can land within the picture: not the clip, which would change the antialiasing
    // at the masks' edges.
    double x1, y1, x2, y2, tx1, ty1, tx2, ty2;
    if (!targetBox(m_cr, tx1, ty1, tx2, ty2)) {
        strokePath();
        return;
    }
    cairo_path_extents(m_cr, &x1, &y1, &x2, &y2);
    const double pen = penReach(m_cr);
    x1 -= pen, y1 -= pen, x2 += pen, y2 += pen;
    deviceBox(m_cr, x1, y1, x2, y2);
    const double bx1 = std::max(x1 - 1, tx1 - maxX - 1), by1 = std::max(y1 - 1, ty1 - maxY - 1);
    const double bx2 = std::min(x2 + 2, tx2 - minX + 1), by2 = std::min(y2 + 2, ty2 - minY + 1);
    if (!(bx2 > bx1 && by2 > by1)) {
        cairo_new_path(m_cr);
        return;
    }
    if ((bx2 - bx1) * (by2 - by1) > 16e6) { // beyond any screen: the plain stroke
        strokePath();
        return;
    }
    const int bx = int(std::floor(bx1)), by = int(std::floor(by1));
    const int bw = int(std::ceil(bx2)) - bx, bh = int(std::ceil(by2)) - by;

    // One mask for the line and one per distinct sub-pixel part of the copies (the line's
    // own mask would serve the copies on whole pixels, but antialiased more finely than
    // drawPath's copies, which shifts their pixels by up to a tenth).
    double parts[4][2] = {{0, 0}};
    int nparts = 1;
    int partOf[3];
    for (int i = 0; i < 3; ++i) {
        int k = 1;
        while (k < nparts && !(std::abs(parts[k][0] - copies[i].fx) < 1.0 / 512 &&
                               std::abs(parts[k][1] - copies[i].fy) < 1.0 / 512))
            ++k;
        if (k == nparts) parts[nparts][0] = copies[i].fx, parts[nparts][1] = copies[i].fy, ++nparts;
        partOf[i] = k;
    }
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, bw);
    const std::size_t maskBytes = std::size_t(stride) * std::size_t(bh);
    const std::size_t needed = maskBytes * std::size_t(nparts);
    std::vector<unsigned char> own;
    std::vector<unsigned char>& bytes = needed <= kKeptMaskBytes ? keptMaskBytes() : own;
    if (bytes.size() < needed) bytes.resize(needed);
    std::memset(bytes.data(), 0, needed);

    cairo_path_t* path = cairo_copy_path(m_cr);
    cairo_surface_t* masks[4];
    std::vector<MaskBand> bands[4];
    for (int k = 0; k < nparts; ++k) {
        unsigned char* data = bytes.data() + maskBytes * std::size_t(k);
        masks[k] = strokeCoverage(m_cr, path, data, bx, by, bw, bh, parts[k][0], parts[k][1],
                                  k == 0 ? cairo_get_antialias(m_cr) : CAIRO_ANTIALIAS_FAST);
        bands[k] = coveredBands(data, stride, bw, bh);
    }
    cairo_path_destroy(path);
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_set_source_rgba(m_cr, s.color->red(), s.color->green(), s.color->blue(),
                          s.color->alpha() * m_state.alpha / 3 * shapeAlpha);
    for (int i = 0; i < 3; ++i)
        paintThroughMask(m_cr, masks[partOf[i]], bands[partOf[i]], bx + copies[i].nx, by + copies[i].ny);
    setSource(color);
    paintThroughMask(m_cr, masks[0], bands[0], bx, by);
    cairo_restore(m_cr);
    for (int k = 0; k < nparts; ++k) cairo_surface_destroy(masks[k]);
    cairo_new_path(m_cr);
}

void CGContext::fillRect(CGRect r) {
    cairo_new_path(m_cr);
    addRect(r);
    fillPath();
}
void CGContext::strokeRect(CGRect r) {
    cairo_new_path(m_cr);
    addRect(r);
    strokePath();
}
void CGContext::strokeRectWithWidth(CGRect r, CGFloat w) {
    cairo_save(m_cr);
    setLineWidth(w);
    strokeRect(r);
    cairo_restore(m_cr);
}
void CGContext::fillEllipseInRect(CGRect r) {
    cairo_new_path(m_cr);
    addEllipseInRect(r);
    fillPath();
}
void CGContext::strokeEllipseInRect(CGRect r) {
    cairo_new_path(m_cr);
    addEllipseInRect(r);
    strokePath();
}
void CGContext::strokeLineSegments(const std::vector<CGPoint>& pts) {
    cairo_new_path(m_cr);
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
        cairo_move_to(m_cr, pts[i].x, pts[i].y);
        cairo_line_to(m_cr, pts[i + 1].x, pts[i + 1].y);
    }
    strokePath();
}
void CGContext::clearRect(CGRect r) {
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    addRect(r);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void CGContext::clipToRect(CGRect r) {
    cairo_new_path(m_cr);
    addRect(r);
    cairo_clip(m_cr);
}
void CGContext::clipToRectOnWholePixels(CGRect r) {
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    if (m.xy != 0 || m.yx != 0) return clipToRect(r);
    double x1 = r.origin.x, y1 = r.origin.y, x2 = x1 + r.size.width, y2 = y1 + r.size.height;
    deviceBox(m_cr, x1, y1, x2, y2);
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_new_path(m_cr);
    // Within a 256th of a pixel of a whole one counts as whole (cairo keeps 256ths).
    const double e = 1.0 / 256;
    const double l = std::floor(x1 + e), t = std::floor(y1 + e);
    cairo_rectangle(m_cr, l, t, std::max(0.0, std::ceil(x2 - e) - l), std::max(0.0, std::ceil(y2 - e) - t));
    cairo_restore(m_cr);
    cairo_clip(m_cr);
}
void CGContext::clip() { cairo_clip(m_cr); }
CGRect CGContext::getClipBoundingBox() const {
    double x0, y0, x1, y1;
    cairo_clip_extents(m_cr, &x0, &y0, &x1, &y1);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

static void addStops(cairo_pattern_t* pat, const std::vector<Ref<UIColor>>& colors,
                     const std::vector<CGFloat>& locations, CGFloat alpha) {
    for (size_t i = 0; i < colors.size(); ++i) {
        CGFloat at = i < locations.size() ? locations[i] : (colors.size() > 1 ? double(i) / (colors.size() - 1) : 0);
        const auto& c = colors[i];
        if (!c) continue;
        cairo_pattern_add_color_stop_rgba(pat, at, c->red(), c->green(), c->blue(), c->alpha() * alpha);
    }
}

void CGContext::drawLinearGradient(const std::vector<Ref<UIColor>>& colors, const std::vector<CGFloat>& locations,
                                   CGPoint start, CGPoint end) {
    if (colors.empty()) return;
    cairo_pattern_t* pat = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    addStops(pat, colors, locations, m_state.alpha);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_set_source(m_cr, pat);
    cairo_paint(m_cr);
    cairo_pattern_destroy(pat);
}

void CGContext::drawRadialGradient(const std::vector<Ref<UIColor>>& colors, const std::vector<CGFloat>& locations,
                                   CGPoint c0, CGFloat r0, CGPoint c1, CGFloat r1) {
    if (colors.empty()) return;
    cairo_pattern_t* pat = cairo_pattern_create_radial(c0.x, c0.y, r0, c1.x, c1.y, r1);
    addStops(pat, colors, locations, m_state.alpha);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_set_source(m_cr, pat);
    cairo_paint(m_cr);
    cairo_pattern_destroy(pat);
}

// Sets up cr to paint the source rectangle (pixels) of s into the destination rectangle d
// (points): s scaled onto it, clipped to d unless told not to.
static void setUpPart(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double sw, double sh, CGRect d,
                      bool clip = true) {
    if (clip) {
        cairo_rectangle(cr, d.origin.x, d.origin.y, d.size.width, d.size.height);
        cairo_clip(cr);
    }
    cairo_translate(cr, d.origin.x, d.origin.y);
    cairo_scale(cr, d.size.width / sw, d.size.height / sh);
    cairo_set_source_surface(cr, s, -sx, -sy);
    cairo_pattern_t* pat = cairo_get_source(cr);
    // Drawn pixel for pixel (a whole-pixel offset at the picture's own size) nothing is
    // sampled past its edges, so the edge padding, which keeps pixman off its plain copy
    // paths, is not needed.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool exact = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == std::floor(m.x0) &&
                       m.y0 == std::floor(m.y0) && sx == std::floor(sx) && sy == std::floor(sy);
    cairo_pattern_set_extend(pat, exact ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
}

namespace {

// Pictures drawn at another size than their own keep the resampled pixels for the size and
// the device-pixel phase they were drawn at, so that drawing them again is a plain copy.
// A picture's kept copies go with it (they hang on its surface); all share a byte budget,
// the least recently drawn giving theirs up first.
struct Resampled {
    struct Key {
        double sx, sy, sw, sh; // the part of the picture, in its pixels
        CGRect d;              // where it goes, in points
        double xx, yy;         // the device scale
        double phaseX, phaseY; // where the point (0, 0) falls within a device pixel
        bool operator==(const Key& o) const {
            return sx == o.sx && sy == o.sy && sw == o.sw && sh == o.sh && d.origin.x == o.d.origin.x &&
                   d.origin.y == o.d.origin.y && d.size.width == o.d.size.width &&
                   d.size.height == o.d.size.height && xx == o.xx && yy == o.yy && phaseX == o.phaseX &&
                   phaseY == o.phaseY;
        }
    };
    cairo_surface_t* source = nullptr; // not referenced: the entry goes when it does
    Key key{};
    cairo_surface_t* pixels = nullptr;
    bool seen = false;                 // drawn once so far
    unsigned long frame = 0;           // the last frame it was drawn in
    int x = 0, y = 0;                  // their device offset from the whole part of the origin
    std::size_t bytes = 0;
};

struct ResampledCache {
    std::list<Resampled> lru; // the most recently drawn first
    std::size_t bytes = 0;
    std::size_t budget = 1u << 20;
    // Pictures may go on any thread (taking their entries with them).
    std::recursive_mutex mutex;
    // The entries of each picture, hung on its surface.
    struct Hook {
        std::vector<std::list<Resampled>::iterator> entries;
    };
    static constexpr std::size_t kPerPicture = 6;

    // Never destroyed: pictures still alive at exit take their entries out of it.
    static ResampledCache& shared() {
        static auto* c = new ResampledCache;
        return *c;
    }
    static const cairo_user_data_key_t* hookKey() {
        static const cairo_user_data_key_t k{};
        return &k;
    }
    static void hookGone(void* data) {
        auto* hook = static_cast<Hook*>(data);
        auto& c = shared();
        std::lock_guard<std::recursive_mutex> lock(c.mutex);
        for (auto it : hook->entries) c.erase(it);
        delete hook;
    }
    void erase(std::list<Resampled>::iterator it) {
        if (it->pixels) cairo_surface_destroy(it->pixels);
        bytes -= it->bytes;
        lru.erase(it);
    }
    Hook* hookOf(cairo_surface_t* s, bool make) {
        auto* hook = static_cast<Hook*>(cairo_surface_get_user_data(s, hookKey()));
        if (!hook && make) {
            hook = new Hook;
            if (cairo_surface_set_user_data(s, hookKey(), hook, hookGone) != CAIRO_STATUS_SUCCESS) {
                delete hook;
                return nullptr;
            }
        }
        return hook;
    }
    // The entry of s for key, made (empty) if there is none.
    Resampled* find(cairo_surface_t* s, const Resampled::Key& key) {
        Hook* hook = hookOf(s, true);
        if (!hook) return nullptr;
        for (auto it : hook->entries)
            if (it->key == key) {
                lru.splice(lru.begin(), lru, it);
                return &*it;
            }
        if (hook->entries.size() >= kPerPicture) {
            erase(hook->entries.front());
            hook->entries.erase(hook->entries.begin());
        }
        lru.push_front(Resampled{s, key});
        hook->entries.push_back(lru.begin());
        return &lru.front();
    }
    void drop(std::list<Resampled>::iterator it) {
        if (Hook* hook = hookOf(it->source, false))
            hook->entries.erase(std::remove(hook->entries.begin(), hook->entries.end(), it), hook->entries.end());
        erase(it);
    }
    void trim(const Resampled* keep) {
        while (bytes > budget && !lru.empty() && &lru.back() != keep) drop(std::prev(lru.end()));
    }
};

} // namespace

std::size_t CGContextResampledBudget() { return ResampledCache::shared().budget; }
void CGContextSetResampledBudget(std::size_t bytes) {
    auto& c = ResampledCache::shared();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    c.budget = bytes;
    c.trim(nullptr);
    if (bytes == 0)
        while (!c.lru.empty()) c.drop(c.lru.begin());
}
static bool gKeptPixelsBypassed = false;
void CGContextSetKeptPixelsBypassed(bool bypassed) { gKeptPixelsBypassed = bypassed; }
bool CGContextKeptPixelsBypassed() { return gKeptPixelsBypassed; }
static unsigned long gKeptPixelsFrame = 0;
unsigned long CGContextKeptPixelsFrame() { return gKeptPixelsFrame; }
void CGContextKeptPixelsBeginFrame() { ++gKeptPixelsFrame; }
static unsigned long gWholeFrames[2] = {0, 0}; // the last whole frame, and the one before
void CGContextKeptPixelsWholeFrameDrawn() {
    if (gWholeFrames[0] == gKeptPixelsFrame) return;
    gWholeFrames[1] = gWholeFrames[0];
    gWholeFrames[0] = gKeptPixelsFrame;
}
unsigned long CGContextKeptPixelsSecondLastWholeFrame() { return gWholeFrames[1]; }
void CGContextDropResampledNotDrawnSince(unsigned long since) {
    auto& c = ResampledCache::shared();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    for (auto it = c.lru.begin(); it != c.lru.end();) {
        auto next = std::next(it);
        if (it->frame < since) c.drop(it);
        it = next;
    }
}

std::size_t CGContextResampledBytes() {
    auto& c = ResampledCache::shared();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    return c.bytes;
}

// Beyond this a scaled picture is resampled straight onto the destination.
constexpr std::size_t kMaxResampledBytes = std::size_t(64) << 20;

// Paints the source rectangle (pixels) of the image into the destination rectangle (points).
static void paintPart(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double sw, double sh, CGRect d,
                      double alpha, bool mayKeep) {
    if (sw <= 0 || sh <= 0 || d.size.width <= 0 || d.size.height <= 0) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // A part far thinner than a pixel shows nothing; scaled onto it, the picture would ask
    // pixman for an image beyond any memory and leave the context in an error state, in
    // which nothing more of the frame is drawn (the middle of a stretched picture whose caps
    // take all the room comes out a rounding error wide).
    if (std::hypot(m.xx, m.yx) * d.size.width < 1e-3 || std::hypot(m.xy, m.yy) * d.size.height < 1e-3) return;
    auto& cache = ResampledCache::shared();
    // A picture scaled onto a bitmap, axis-aligned and drawn over what is there, is resampled
    // over all of its rectangle and then copied through the clip: pixman steps through the
    // source from the first pixel it draws, so resampled under a clip its pixels would move
    // by a few levels with where the clip begins. The resampled pixels are kept.
    const double w = m.xx * d.size.width, h = m.yy * d.size.height;
    const bool scaled = std::abs(w - sw) > 1e-9 || std::abs(h - sh) > 1e-9;
    if (scaled && m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0 && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER &&
        cairo_surface_get_type(cairo_get_group_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
        const double dx = m.xx * d.origin.x + m.x0, dy = m.yy * d.origin.y + m.y0;
        const double baseX = std::floor(m.x0), baseY = std::floor(m.y0);
        const double ix0 = std::floor(dx), iy0 = std::floor(dy), ix1 = std::ceil(dx + w), iy1 = std::ceil(dy + h);
        const std::size_t bytes = std::size_t((ix1 - ix0) * (iy1 - iy0)) * 4;
        // Unclipped (the edges padded out to whole pixels): the destination's clip is applied
        // when the pixels are drawn, once, as when drawn directly.
        auto resample = [&] {
            cairo_surface_t* px = PixelBuffersCreateSurface(CAIRO_FORMAT_ARGB32, int(ix1 - ix0), int(iy1 - iy0));
            cairo_t* pc = cairo_create(px);
            cairo_matrix_t pm = m;
            pm.x0 -= ix0;
            pm.y0 -= iy0;
            cairo_set_matrix(pc, &pm);
            setUpPart(pc, s, sx, sy, sw, sh, d, false);
            cairo_paint(pc);
            cairo_destroy(pc);
            return px;
        };
        auto paint = [&](cairo_surface_t* px, double x, double y) {
            cairo_save(cr);
            cairo_rectangle(cr, d.origin.x, d.origin.y, d.size.width, d.size.height);
            cairo_clip(cr);
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, px, x, y);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint_with_alpha(cr, alpha);
            cairo_restore(cr);
        };
        if (mayKeep && cache.budget > 0 && !gKeptPixelsBypassed) {
            Resampled::Key key{sx, sy, sw, sh, d, m.xx, m.yy, m.x0 - baseX, m.y0 - baseY};
            std::lock_guard<std::recursive_mutex> lock(cache.mutex);
            Resampled* e = bytes <= cache.budget / 4 ? cache.find(s, key) : nullptr;
            if (e) e->frame = gKeptPixelsFrame;
            // Drawn a first time at this size and phase: resampled for this drawing only;
            // drawn again: kept.
            if (e && !e->pixels && !e->seen) {
                e->seen = true;
                e = nullptr;
            } else if (e && !e->pixels) {
                e->pixels = resample();
                e->x = int(ix0 - baseX);
                e->y = int(iy0 - baseY);
                e->bytes = bytes;
                cache.bytes += bytes;
                cache.trim(e);
            }
            if (e && e->pixels) {
                paint(e->pixels, baseX + e->x, baseY + e->y);
                return;
            }
        }
        if (bytes <= kMaxResampledBytes) {
            cairo_surface_t* px = resample();
            paint(px, ix0, iy0);
            cairo_surface_destroy(px);
            return;
        }
    }
    cairo_save(cr);
    setUpPart(cr, s, sx, sy, sw, sh, d);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

void CGContext::drawImage(CGRect rect, const UIImage* image, CGFloat alpha) {
    if (!image || !image->surface()) return;
    rect = CGRectStandardize(rect);
    double a = alpha * m_state.alpha;
    cairo_surface_t* s = image->surface();
    double pw = image->pixelWidth(), ph = image->pixelHeight(), sc = image->scale();
    // Resampled pixels are kept for the frames to come; an image context is drawn once, and
    // the picture made from it keeps what it drew.
    const bool mayKeep = !m_surface;
    drawShadowed([&] {
        if (!image->isStretchable()) {
            paintPart(m_cr, s, 0, 0, pw, ph, rect, a, mayKeep);
            return;
        }
        // Nine parts: caps keep their size in points, the middle stretches.
        UIEdgeInsets c = image->capInsets();
        double L = c.left, T = c.top, R = c.right, B = c.bottom; // points
        double W = rect.size.width, H = rect.size.height;
        // Caps wider than the room share it and leave the middle no width at all.
        if (L + R > W) { double k = W / (L + R); L *= k; R = W - L; }
        if (T + B > H) { double k = H / (T + B); T *= k; B = H - T; }
        double xs[4] = {0, c.left * sc, pw - c.right * sc, pw};
        double ys[4] = {0, c.top * sc, ph - c.bottom * sc, ph};
        double xd[4] = {rect.origin.x, rect.origin.x + L, rect.origin.x + W - R, rect.origin.x + W};
        double yd[4] = {rect.origin.y, rect.origin.y + T, rect.origin.y + H - B, rect.origin.y + H};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                paintPart(m_cr, s, xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j],
                          CGRectMake(xd[i], yd[j], xd[i + 1] - xd[i], yd[j + 1] - yd[j]), a, mayKeep);
    }, false);
}

void CGContext::drawTiledImage(CGRect rect, const UIImage* image) {
    if (!image || !image->surface()) return;
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    addRect(rect);
    cairo_clip(m_cr);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(image->surface());
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, image->scale(), image->scale());
    cairo_matrix_translate(&m, -rect.origin.x, -rect.origin.y);
    cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(m_cr, pat);
    cairo_paint_with_alpha(m_cr, m_state.alpha);
    cairo_pattern_destroy(pat);
    cairo_restore(m_cr);
}

CGContext* UIGraphicsGetCurrentContext() {
    auto& s = contextStack();
    return s.empty() ? nullptr : s.back();
}
void UIGraphicsPushContext(CGContext* ctx) { contextStack().push_back(ctx); }
void UIGraphicsPopContext() {
    auto& s = contextStack();
    if (!s.empty()) s.pop_back();
}
std::size_t UIGraphicsContextDepth() { return contextStack().size(); }
void UIGraphicsRestoreContextDepth(std::size_t depth) {
    auto& s = contextStack();
    while (s.size() > depth) {
        CGContext* top = s.back();
        auto& images = imageContexts();
        // An image context left open is ended with it.
        if (!images.empty() && images.back() == top) UIGraphicsEndImageContext();
        else s.pop_back();
    }
}
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
    auto* ctx = new CGContext(size, scale > 0 ? scale : QuartzDefaultScale(), opaque);
    imageContexts().push_back(ctx);
    UIGraphicsPushContext(ctx);
}
void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }
Ref<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    auto& s = imageContexts();
    if (s.empty()) return nullptr;
    CGContext* ctx = s.back();
    cairo_surface_t* src = ctx->surface();
    cairo_surface_flush(src);
    int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
    cairo_surface_t* copy = PixelBuffersCreateSurface(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return make<UIImage>(copy, ctx->scale());
}
Ref<UIImage> UIGraphicsEndImageContextTakingImage() {
    auto& s = imageContexts();
    if (s.empty()) return nullptr;
    CGContext* ctx = s.back();
    cairo_surface_t* pixels = ctx->surface();
    cairo_surface_flush(pixels);
    cairo_surface_reference(pixels);
    const CGFloat scale = ctx->scale();
    UIGraphicsEndImageContext();
    return make<UIImage>(pixels, scale);
}
void UIGraphicsEndImageContext() {
    auto& s = imageContexts();
    if (s.empty()) return;
    CGContext* ctx = s.back();
    s.pop_back();
    auto& cs = contextStack();
    for (auto it = cs.rbegin(); it != cs.rend(); ++it)
        if (*it == ctx) {
            cs.erase(std::next(it).base());
            break;
        }
    delete ctx;
}
