/*
 * Keeps geometry apart from appearance: a shape is fixed when constructed, while a view holds one
 * shape plus the style that setters may change. All views share draw(), and a subclass supplies
 * the outline through addPath() and may turn filling off through fills(). Screen positions are
 * stored in neither, since the caller passes a fresh MKOverlayDrawing with each draw.
 */
#pragma once
// Overlays (lines, polygons, circles in metres) and the views that draw them. The map draws
// overlay views itself, in the order the overlays were added, over the basemap and under the
// annotations.
#include "CGContext.h"
#include "MKAnnotation.h"

#include <functional>
#include <vector>

class MKOverlay : public MKAnnotation {
public:
    virtual MKMapRect boundingMapRect() const = 0;
};

class MKMultiPoint : public MKOverlay {
public:
    explicit MKMultiPoint(std::vector<CLLocationCoordinate2D> coords);
    const std::vector<CLLocationCoordinate2D>& coordinates() const { return m_coords; }
    // Entry i is the projection of coordinates()[i]; both lists are filled in the constructor and
    // have no setter, so they stay in step.
    const std::vector<MKMapPoint>& points() const { return m_points; }
    size_t pointCount() const { return m_points.size(); }
    CLLocationCoordinate2D coordinate() const override;
    MKMapRect boundingMapRect() const override { return m_bounds; }

private:
    std::vector<CLLocationCoordinate2D> m_coords;
    std::vector<MKMapPoint> m_points;
    MKMapRect m_bounds;
};

class MKPolyline : public MKMultiPoint {
public:
    using MKMultiPoint::MKMultiPoint;
    // The array is copied, so the caller may free it afterwards; coords must hold at least count
    // entries.
    static Ref<MKPolyline> polylineWithCoordinates_count(const CLLocationCoordinate2D* coords, size_t count) {
        return make<MKPolyline>(std::vector<CLLocationCoordinate2D>(coords, coords + count));
    }
};

class MKPolygon : public MKMultiPoint {
public:
    using MKMultiPoint::MKMultiPoint;
    // The ring need not repeat its first point, since MKPolygonView closes the path once there are
    // three points or more.
    static Ref<MKPolygon> polygonWithCoordinates_count(const CLLocationCoordinate2D* coords, size_t count) {
        return make<MKPolygon>(std::vector<CLLocationCoordinate2D>(coords, coords + count));
    }
};

class MKCircle : public MKOverlay {
public:
    MKCircle(CLLocationCoordinate2D centre, CLLocationDistance radius);
    static Ref<MKCircle> circleWithCenterCoordinate_radius(CLLocationCoordinate2D c, CLLocationDistance r) {
        return make<MKCircle>(c, r);
    }
    CLLocationCoordinate2D coordinate() const override { return m_centre; }
    CLLocationDistance radius() const { return m_radius; }
    MKMapRect boundingMapRect() const override;

private:
    CLLocationCoordinate2D m_centre;
    CLLocationDistance m_radius;
};

// Where map points land in the map view's own coordinates, and how many points a map unit is.
struct MKOverlayDrawing {
    std::function<CGPoint(MKMapPoint)> toView;
    // Has to agree with toView: a circle places its centre with toView but sizes its radius with
    // this factor, so a mismatch would draw it at the wrong size.
    double pointsPerMapUnit = 1;
};

// Draws one overlay: stroke and fill colours, line width and dash pattern in points.
class MKOverlayView : public NSObject {
public:
    explicit MKOverlayView(const Ref<MKOverlay>& overlay) : m_overlay(overlay) {}
    Ref<MKOverlay> overlay() const { return m_overlay; }

    Ref<UIColor> strokeColor() const { return m_stroke; }
    void setStrokeColor(const Ref<UIColor>& c) { m_stroke = c; }
    Ref<UIColor> fillColor() const { return m_fill; }
    void setFillColor(const Ref<UIColor>& c) { m_fill = c; }
    CGFloat lineWidth() const { return m_width; }
    void setLineWidth(CGFloat w) { m_width = w; }
    const std::vector<CGFloat>& lineDashPattern() const { return m_dash; }
    void setLineDashPattern(const std::vector<CGFloat>& d) { m_dash = d; }
    CGFloat lineDashPhase() const { return m_dashPhase; }
    void setLineDashPhase(CGFloat p) { m_dashPhase = p; }
    CGLineCap lineCap() const { return m_cap; }
    void setLineCap(CGLineCap c) { m_cap = c; }
    CGLineJoin lineJoin() const { return m_join; }
    void setLineJoin(CGLineJoin j) { m_join = j; }
    CGFloat alpha() const { return m_alpha; }
    void setAlpha(CGFloat a) { m_alpha = a; }

    // Draws into ctx (the map view's coordinates).
    void draw(CGContext* ctx, const MKOverlayDrawing& d) const;

protected:
    // The overlay's path in the map view's coordinates.
    virtual void addPath(CGContext* ctx, const MKOverlayDrawing& d) const = 0;
    // Returning false makes draw() ignore the fill colour. Lines do so because a fill would join
    // their two ends and paint the area between.
    virtual bool fills() const { return true; }

private:
    Ref<MKOverlay> m_overlay;
    // Either may be null, which turns off that half of the drawing.
    Ref<UIColor> m_stroke, m_fill;
    // At width 0 no outline is drawn even if a stroke colour is set, so a caller must set both.
    CGFloat m_width = 0, m_dashPhase = 0, m_alpha = 1;
    std::vector<CGFloat> m_dash;
    CGLineCap m_cap = kCGLineCapRound;
    CGLineJoin m_join = kCGLineJoinRound;
};

class MKPolylineView : public MKOverlayView {
public:
    explicit MKPolylineView(const Ref<MKPolyline>& line) : MKOverlayView(line) {}
    // The cast has no runtime check; it holds because the constructor takes only an MKPolyline and
    // the overlay is never replaced.
    Ref<MKPolyline> polyline() const { return std::static_pointer_cast<MKPolyline>(overlay()); }

protected:
    void addPath(CGContext* ctx, const MKOverlayDrawing& d) const override;
    bool fills() const override { return false; }
};

class MKPolygonView : public MKOverlayView {
public:
    explicit MKPolygonView(const Ref<MKPolygon>& polygon) : MKOverlayView(polygon) {}
    Ref<MKPolygon> polygon() const { return std::static_pointer_cast<MKPolygon>(overlay()); }

protected:
    void addPath(CGContext* ctx, const MKOverlayDrawing& d) const override;
};

class MKCircleView : public MKOverlayView {
public:
    explicit MKCircleView(const Ref<MKCircle>& circle) : MKOverlayView(circle) {}
    // Null if the view was made without a circle; draw() returns before addPath() in that case, so
    // addPath() uses the result untested.
    Ref<MKCircle> circle() const { return std::static_pointer_cast<MKCircle>(overlay()); }

protected:
    void addPath(CGContext* ctx, const MKOverlayDrawing& d) const override;
};
