/*
 * Turns overlay shapes into Cairo paths and paints them. The shapes project their coordinates to
 * map points; when a view is drawn, draw() has its addPath() build an outline through the
 * drawing's toView, then fills and strokes that outline. The path is built before any colour is
 * set because an empty one ends the drawing early.
 */
#include "MKOverlay.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

MKMultiPoint::MKMultiPoint(std::vector<CLLocationCoordinate2D> coords) : m_coords(std::move(coords)) {
    m_points.reserve(m_coords.size());
    for (auto& c : m_coords) m_points.push_back(MKMapPointForCoordinate(c));
    if (m_points.empty()) return;
    double x0 = m_points[0].x, x1 = x0, y0 = m_points[0].y, y1 = y0;
    for (auto& p : m_points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    m_bounds = {{x0, y0}, x1 - x0, y1 - y0};
}

// The middle of the bounding box, not the mean of the vertices: x values 0.2, 0.2 and 0.6 give
// 0.4.
CLLocationCoordinate2D MKMultiPoint::coordinate() const {
    if (m_points.empty()) return {};
    return MKCoordinateForMapPoint({m_bounds.origin.x + m_bounds.width / 2, m_bounds.origin.y + m_bounds.height / 2});
}

// A negative, NaN or infinite radius becomes 0, for which MKCircleView adds no path.
MKCircle::MKCircle(CLLocationCoordinate2D centre, CLLocationDistance radius)
    : m_centre(centre), m_radius(std::max(0.0, std::isfinite(radius) ? radius : 0.0)) {}

MKMapRect MKCircle::boundingMapRect() const {
    MKMapPoint c = MKMapPointForCoordinate(m_centre);
    double r = m_radius * MKMapPointsPerMeterAtLatitude(m_centre.latitude);
    return {{c.x - r, c.y - r}, 2 * r, 2 * r};
}

void MKOverlayView::draw(CGContext* ctx, const MKOverlayDrawing& d) const {
    if (!m_overlay) return;
    ctx->saveGState();
    ctx->setAlpha(m_alpha);
    ctx->beginPath();
    addPath(ctx, d);
    if (ctx->isPathEmpty()) {
        ctx->restoreGState();
        return;
    }
    cairo_t* cr = ctx->cairo();
    if (fills() && m_fill) {
        ctx->setFillColorWithColor(m_fill);
        // Filling uses up the current path, so a copy is put back for the stroke that follows.
        cairo_path_t* path = cairo_copy_path(cr);
        ctx->fillPath();
        cairo_append_path(cr, path);
        cairo_path_destroy(path);
    }
    if (m_stroke && m_width > 0) {
        ctx->setStrokeColorWithColor(m_stroke);
        ctx->setLineWidth(m_width);
        ctx->setLineCap(m_cap);
        ctx->setLineJoin(m_join);
        ctx->setLineDash(m_dashPhase, m_dash);
        ctx->strokePath();
    }
    // Cairo does not keep the path in its saved state, so without this an unstroked outline would
    // carry over into the next drawing.
    ctx->beginPath();
    ctx->restoreGState();
}

static void addPoints(CGContext* ctx, const MKOverlayDrawing& d, const std::vector<MKMapPoint>& pts, bool close) {
    bool first = true;
    CGPoint last{};
    for (size_t i = 0; i < pts.size(); ++i) {
        CGPoint p = d.toView(pts[i]);
        if (first) {
            ctx->moveToPoint(p.x, p.y);
            first = false;
            last = p;
            continue;
        }
        // Points closer than a quarter point to the last drawn add nothing visible.
        if (i + 1 < pts.size() && std::fabs(p.x - last.x) < 0.25 && std::fabs(p.y - last.y) < 0.25) continue;
        ctx->addLineToPoint(p.x, p.y);
        // Distance is measured from the last drawn point, so tiny steps add up: with x at 0, 0.1,
        // 0.2 and 0.3, two points are skipped and 0.3 is drawn.
        last = p;
    }
    if (pts.size() == 1) ctx->addLineToPoint(last.x, last.y); // a one-point line is a dot under a round cap
    if (close && pts.size() > 2) ctx->closePath();
}

void MKPolylineView::addPath(CGContext* ctx, const MKOverlayDrawing& d) const {
    addPoints(ctx, d, polyline()->points(), false);
}

void MKPolygonView::addPath(CGContext* ctx, const MKOverlayDrawing& d) const {
    addPoints(ctx, d, polygon()->points(), true);
}

void MKCircleView::addPath(CGContext* ctx, const MKOverlayDrawing& d) const {
    auto c = circle();
    CGPoint p = d.toView(MKMapPointForCoordinate(c->coordinate()));
    // Metres become map units at the centre's latitude, then points: 1000 × 0.000025 × 4000 gives
    // a radius of 100.
    double r = c->radius() * MKMapPointsPerMeterAtLatitude(c->coordinate().latitude) * d.pointsPerMapUnit;
    if (r <= 0) return;
    ctx->addEllipseInRect(CGRectMake(p.x - r, p.y - r, 2 * r, 2 * r));
}
