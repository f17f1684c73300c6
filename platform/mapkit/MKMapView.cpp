#include "MKMapView.h"

#include "CGContext.h"
#include "KeptPixels.h"
#include "MKCalloutView.h"
#include "MKTileCache.h"
#include "UIButton.h"
#include "UIGestureRecognizer.h"
#include "UILabel.h"
#include "UIStringDrawing.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kEarthCircumference = 2 * M_PI * kMKEarthRadius;
// Annotation views are kept this far outside the view, so markers slide in whole.
constexpr CGFloat kAnnotationMargin = 64;
// The closest zoom: about 25 km across the view (the basemap's finest detail shows little more).
constexpr double kClosestMetresAcross = 25000;
constexpr double kAnimationSeconds = 0.3;
constexpr double kStepSeconds = 1.0 / 60;
// A pan glides on when the finger lifts faster than this (points per second) and slows as a
// scroll view does (its speed falls to 0.998 of itself every millisecond).
constexpr double kGlideFrom = 60, kGlideStop = 8, kGlideDecay = 0.998;
// While the map moves, missing basemap tiles are drawn within this share of a frame.
constexpr double kTileBudgetSeconds = 0.004;
// Moves set without animation this close together are one series of moves.
constexpr double kFollowSeconds = 0.1;

double wrap01(double x) {
    x = std::fmod(x, 1.0);
    return x < 0 ? x + 1 : x;
}

// The blue dot of the user's position.
class MKUserLocationView : public MKAnnotationView {
public:
    using MKAnnotationView::MKAnnotationView;
    void drawRect(CGRect) override {
        CGContext* ctx = UIGraphicsGetCurrentContext();
        ctx->setRGBFillColor(0.2, 0.5, 1.0, 0.2);
        ctx->fillEllipseInRect(CGRectMake(0, 0, 22, 22));
        ctx->setRGBFillColor(1, 1, 1, 1);
        ctx->fillEllipseInRect(CGRectMake(5, 5, 12, 12));
        ctx->setRGBFillColor(0.1, 0.45, 0.95, 1);
        ctx->fillEllipseInRect(CGRectMake(7, 7, 8, 8));
    }
};
} // namespace

MKMapView::MKMapView(CGRect frame) : UIView(frame) {
    setClipsToBounds(true);
    setMultipleTouchEnabled(true);
    m_userLocation = make<MKUserLocation>();
    m_annotationLayer = make<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    m_annotationLayer->setOpaque(false);
    m_annotationLayer->setBackgroundColor(UIColor::clearColor());
    m_annotationLayer->setUserInteractionEnabled(true);
    // The recogniser is the view's own, so it may reach the view directly.
    m_pan = make<UIPanGestureRecognizer>();
    m_pan->addAction([this](UIGestureRecognizer* g) { handlePan(static_cast<UIPanGestureRecognizer*>(g)); });
    m_pan->setCancelsTouchesInView(true);
    addGestureRecognizer(m_pan);
    // A new map shows the western Pacific off China.
    m_pendingRegion = {{25, 120}, {30, 30}};
    m_centre = MKMapPointForCoordinate({25, 120});
    m_scale = std::max<CGFloat>(1, frame.size.width) / (30.0 / 360);
    if (frame.size.width > 0 && frame.size.height > 0) {
        m_haveSize = true;
        applyRegion(m_pendingRegion);
    }
}

namespace {
// Map views on a window: while none shows, the tile cache keeps no pixels.
int gMapsShown = 0;
} // namespace

void MKMapView::willMoveToWindow(UIWindow* w) {
    UIView::willMoveToWindow(w);
    if (bool(w) == m_onWindow) return;
    m_onWindow = bool(w);
    gMapsShown += m_onWindow ? 1 : -1;
    if (gMapsShown == 0) MKTileCache::shared().clear();
}

MKMapView::~MKMapView() {
    if (m_onWindow) --gMapsShown; // a window that goes with its map
    if (m_stepTimer) RunLoop::main().cancel(m_stepTimer);
    if (m_redrawTimer) RunLoop::main().cancel(m_redrawTimer);
    if (m_locationManager) {
        m_locationManager->stopUpdatingLocation();
        m_locationManager->setDelegate(nullptr);
    }
}

// ---- geometry

double MKMapView::minimumZoomScale() const {
    CGSize s = bounds().size;
    return std::max<CGFloat>(1, std::min(s.width, s.height));
}

double MKMapView::maximumZoomScale() const {
    // The closest zoom, across the view's width at the equator.
    return std::max<CGFloat>(1, bounds().size.width) * kEarthCircumference / kClosestMetresAcross;
}

void MKMapView::fitScaleAndCentre(MKMapPoint& c, double& scale) const {
    CGSize s = bounds().size;
    scale = std::clamp(scale, minimumZoomScale(), maximumZoomScale());
    c.x = wrap01(c.x);
    double halfH = s.height / 2 / scale;
    if (halfH >= 0.5) c.y = 0.5;
    else c.y = std::clamp(c.y, halfH, 1 - halfH);
}

MKCoordinateRegion MKMapView::regionThatFits(const MKCoordinateRegion& r) const {
    CGSize s = bounds().size;
    if (s.width <= 0 || s.height <= 0) return r;
    CLLocationCoordinate2D ctr = r.center;
    ctr.latitude = std::clamp(ctr.latitude, -kMKMaxLatitude, kMKMaxLatitude);
    MKMapPoint c = MKMapPointForCoordinate(ctr);
    double dLat = std::fabs(r.span.latitudeDelta), dLon = std::fabs(r.span.longitudeDelta);
    double spanX = std::min(dLon, 360.0) / 360;
    double top = MKMapPointForCoordinate({ctr.latitude + dLat / 2, ctr.longitude}).y;
    double bottom = MKMapPointForCoordinate({ctr.latitude - dLat / 2, ctr.longitude}).y;
    double spanY = bottom - top;
    double scale = maximumZoomScale();
    if (spanX > 0) scale = std::min(scale, s.width / spanX);
    if (spanY > 0) scale = std::min(scale, s.height / spanY);
    fitScaleAndCentre(c, scale);
    double halfW = s.width / 2 / scale, halfH = s.height / 2 / scale;
    CLLocationCoordinate2D centre = MKCoordinateForMapPoint(c);
    double latTop = MKCoordinateForMapPoint({c.x, c.y - halfH}).latitude;
    double latBottom = MKCoordinateForMapPoint({c.x, c.y + halfH}).latitude;
    return {centre, {latTop - latBottom, 2 * halfW * 360}};
}

MKCoordinateRegion MKMapView::region() const {
    CGSize s = bounds().size;
    if (!m_haveSize) return m_pendingRegion;
    bool toward = m_moving == Moving::Animation;
    MKMapPoint c = toward ? MKMapPoint{wrap01(m_toCentre.x), m_toCentre.y} : m_centre;
    double scale = toward ? m_toScale : m_scale;
    double halfW = s.width / 2 / scale, halfH = s.height / 2 / scale;
    double latTop = MKCoordinateForMapPoint({c.x, c.y - halfH}).latitude;
    double latBottom = MKCoordinateForMapPoint({c.x, c.y + halfH}).latitude;
    return {MKCoordinateForMapPoint(c), {latTop - latBottom, 2 * halfW * 360}};
}

CLLocationCoordinate2D MKMapView::centerCoordinate() const { return region().center; }

MKMapRect MKMapView::visibleMapRect() const {
    CGSize s = bounds().size;
    bool toward = m_moving == Moving::Animation;
    MKMapPoint c = toward ? MKMapPoint{wrap01(m_toCentre.x), m_toCentre.y} : m_centre;
    double scale = toward ? m_toScale : m_scale;
    double w = s.width / scale, h = s.height / scale;
    return {{c.x - w / 2, c.y - h / 2}, w, h};
}

void MKMapView::fittedRegion(const MKCoordinateRegion& r, MKMapPoint& c, double& scale) const {
    MKCoordinateRegion fit = regionThatFits(r);
    c = MKMapPointForCoordinate(fit.center);
    scale = bounds().size.width / (fit.span.longitudeDelta / 360);
    fitScaleAndCentre(c, scale);
}

void MKMapView::applyRegion(const MKCoordinateRegion& r) { fittedRegion(r, m_centre, m_scale); }

void MKMapView::setRegion_animated(const MKCoordinateRegion& r, bool animated) {
    if (!std::isfinite(r.center.latitude) || !std::isfinite(r.center.longitude) || !std::isfinite(r.span.latitudeDelta) ||
        !std::isfinite(r.span.longitudeDelta))
        return;
    if (!m_haveSize) {
        m_pendingRegion = r;
        return;
    }
    MKMapPoint c;
    double scale;
    fittedRegion(r, c, scale);
    moveTo(c, scale, animated);
}

void MKMapView::setCenterCoordinate_animated(CLLocationCoordinate2D c, bool animated) {
    if (!std::isfinite(c.latitude) || !std::isfinite(c.longitude)) return;
    if (!m_haveSize) {
        m_pendingRegion.center = c;
        return;
    }
    // Same zoom (where an animation goes, if one runs), new centre.
    MKMapPoint p = MKMapPointForCoordinate(c);
    double scale = zoomScale();
    fitScaleAndCentre(p, scale);
    moveTo(p, scale, animated);
}

void MKMapView::moveTo(MKMapPoint c, double scale, bool animated) {
    if (animated && !m_panning) {
        animateTo(c, scale);
        return;
    }
    // A move that follows the last within a moment is one of a series (the owner moves the
    // map frame by frame): the markers are drawn as while panning until the series rests.
    const double now = RunLoop::main().now();
    if (now - m_lastSetMove < kFollowSeconds) m_followUntil = now + kFollowSeconds;
    m_lastSetMove = now;
    // A change under way ends here: its will-change stands for this one too.
    if (m_moving != Moving::Still) {
        RunLoop::main().cancel(m_stepTimer);
        m_stepTimer = 0;
        m_moving = Moving::Still;
    } else if (auto d = delegate()) {
        d->mapView_regionWillChangeAnimated(this, animated);
    }
    setCentreAndScale(c, scale, false);
    if (auto d = delegate()) d->mapView_regionDidChangeAnimated(this, animated);
}

// ---- movement

void MKMapView::animateTo(MKMapPoint c, double scale) {
    bool moving = m_moving != Moving::Still;
    m_moving = Moving::Animation;
    m_fromCentre = m_centre;
    m_fromScale = m_scale;
    double dx = c.x - m_centre.x;
    m_toCentre = {m_centre.x + dx - std::round(dx), c.y}; // the short way round the world
    m_toScale = scale;
    m_moveStart = RunLoop::main().now();
    if (!moving)
        if (auto d = delegate()) d->mapView_regionWillChangeAnimated(this, true);
    scheduleStep();
}

void MKMapView::stopMoving() {
    if (m_moving == Moving::Still) return;
    bool animated = m_moving == Moving::Animation;
    if (m_stepTimer) RunLoop::main().cancel(m_stepTimer);
    m_stepTimer = 0;
    m_moving = Moving::Still;
    setNeedsDisplay();
    if (auto d = delegate()) d->mapView_regionDidChangeAnimated(this, animated);
}

void MKMapView::scheduleStep() {
    if (m_stepTimer) return;
    Weak<MKMapView> weak = selfWeak<MKMapView>();
    m_stepTimer = RunLoop::main().schedule(kStepSeconds, [weak] {
        if (auto self = weak.lock()) {
            self->m_stepTimer = 0;
            self->step();
        }
    });
}

void MKMapView::step() {
    double now = RunLoop::main().now();
    if (m_moving == Moving::Animation) {
        double t = std::clamp((now - m_moveStart) / kAnimationSeconds, 0.0, 1.0);
        if (t >= 1) {
            m_moving = Moving::Still;
            setCentreAndScale(m_toCentre, m_toScale, false);
            if (auto d = delegate()) d->mapView_regionDidChangeAnimated(this, true);
            return;
        }
        double e = t * t * (3 - 2 * t); // eased in and out
        double scale = std::exp(std::log(m_fromScale) + (std::log(m_toScale) - std::log(m_fromScale)) * e);
        setCentreAndScale({m_fromCentre.x + (m_toCentre.x - m_fromCentre.x) * e,
                           m_fromCentre.y + (m_toCentre.y - m_fromCentre.y) * e},
                          scale, false);
        scheduleStep();
    } else if (m_moving == Moving::Deceleration) {
        double dt = std::max(0.0, now - m_lastStep);
        m_lastStep = now;
        // The distance the decaying speed covers over dt.
        double k = -std::log(kGlideDecay) * 1000, decay = std::exp(-k * dt), moved = (1 - decay) / k;
        MKMapPoint want{m_centre.x - m_velocity.x * moved / m_scale, m_centre.y - m_velocity.y * moved / m_scale};
        setCentreAndScale(want, m_scale, false);
        if (std::fabs(m_centre.y - want.y) > 1e-12) m_velocity.y = 0; // at the world's top or bottom
        m_velocity = {CGFloat(m_velocity.x * decay), CGFloat(m_velocity.y * decay)};
        if (std::hypot(m_velocity.x, m_velocity.y) < kGlideStop || !m_scrollEnabled) {
            m_moving = Moving::Still;
            setNeedsDisplay();
            if (auto d = delegate()) d->mapView_regionDidChangeAnimated(this, false);
            return;
        }
        scheduleStep();
    }
}

bool MKMapView::isMoving() const { return isInteracting() || RunLoop::main().now() < m_followUntil; }

bool MKMapView::isInteracting() const {
    return m_panning || m_moving != Moving::Still || RunLoop::main().now() < m_interactUntil;
}

void MKMapView::setCentreAndScale(MKMapPoint c, double scale, bool tell) {
    fitScaleAndCentre(c, scale);
    m_centre = c;
    m_scale = scale;
    updateAnnotationViews();
    setNeedsDisplay();
    (void)tell;
}

void MKMapView::redrawIn(double seconds) {
    if (m_redrawTimer) return;
    Weak<MKMapView> weak = selfWeak<MKMapView>();
    m_redrawTimer = RunLoop::main().schedule(seconds, [weak] {
        if (auto self = weak.lock()) {
            self->m_redrawTimer = 0;
            self->setNeedsDisplay();
        }
    });
}

void MKMapView::regionWillChange() {
    if (auto d = delegate()) d->mapView_regionWillChangeAnimated(this, false);
}
void MKMapView::regionDidChange() {
    if (auto d = delegate()) d->mapView_regionDidChangeAnimated(this, false);
}

void MKMapView::zoomAtPoint(CGPoint p, double factor) {
    if (!m_haveSize || !(factor > 0) || !std::isfinite(factor)) return;
    stopMoving();
    MKMapPoint under = mapPointForPoint(p);
    double scale = std::clamp(m_scale * factor, minimumZoomScale(), maximumZoomScale());
    CGSize s = bounds().size;
    MKMapPoint c{under.x - (p.x - s.width / 2) / scale, under.y - (p.y - s.height / 2) / scale};
    // A pinch comes as many small zooms: the basemap fills in within frames until it rests.
    m_interactUntil = RunLoop::main().now() + 0.25;
    redrawIn(0.26);
    regionWillChange();
    setCentreAndScale(c, scale, true);
    regionDidChange();
}

CGPoint MKMapView::pointForMapPoint(MKMapPoint p) const {
    CGSize s = bounds().size;
    double dx = p.x - m_centre.x;
    dx -= std::round(dx); // the copy of the world nearest the centre
    return {CGFloat(s.width / 2 + dx * m_scale), CGFloat(s.height / 2 + (p.y - m_centre.y) * m_scale)};
}

MKMapPoint MKMapView::mapPointForPoint(CGPoint p) const {
    CGSize s = bounds().size;
    return {m_centre.x + (p.x - s.width / 2) / m_scale, m_centre.y + (p.y - s.height / 2) / m_scale};
}

CGPoint MKMapView::convertCoordinate_toPointToView(CLLocationCoordinate2D c, const UIView* view) const {
    CGPoint p = pointForMapPoint(MKMapPointForCoordinate(c));
    return view && view != this ? convertPoint_toView(p, view) : p;
}

CLLocationCoordinate2D MKMapView::convertPoint_toCoordinateFromView(CGPoint p, const UIView* view) const {
    CGPoint mine = view && view != this ? convertPoint_fromView(p, view) : p;
    return MKCoordinateForMapPoint(mapPointForPoint(mine));
}

void MKMapView::setFrame(CGRect f) {
    UIView::setFrame(f);
    setBounds(bounds());
}

void MKMapView::setBounds(CGRect b) {
    UIView::setBounds(b);
    if (m_annotationLayer) m_annotationLayer->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
    bool have = b.size.width > 0 && b.size.height > 0;
    if (have && !m_haveSize) {
        m_haveSize = true;
        applyRegion(m_pendingRegion);
    } else if (have) {
        fitScaleAndCentre(m_centre, m_scale);
    }
    m_haveSize = have;
    setNeedsLayout();
}

void MKMapView::setMapType(MKMapType t) {
    if (t != MKMapTypeStandard && t != MKMapTypeSatellite && t != MKMapTypeHybrid) return;
    m_type = t;
    setNeedsDisplay();
}

// ---- gestures

void MKMapView::handlePan(UIPanGestureRecognizer* g) {
    if (!m_scrollEnabled) return;
    switch (g->state()) {
    case UIGestureRecognizerStateBegan:
        stopMoving();
        m_panning = true;
        m_panStartCentre = m_centre;
        regionWillChange();
        [[fallthrough]];
    case UIGestureRecognizerStateChanged: {
        CGPoint t = g->translationInView(this);
        setCentreAndScale({m_panStartCentre.x - t.x / m_scale, m_panStartCentre.y - t.y / m_scale}, m_scale, false);
        break;
    }
    case UIGestureRecognizerStateEnded: {
        m_panning = false;
        CGPoint v = g->velocityInView(this);
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::hypot(v.x, v.y) > kGlideFrom) {
            m_moving = Moving::Deceleration;
            m_velocity = v;
            m_lastStep = RunLoop::main().now();
            scheduleStep();
            break;
        }
        setNeedsDisplay();
        regionDidChange();
        break;
    }
    case UIGestureRecognizerStateCancelled:
        m_panning = false;
        setNeedsDisplay();
        regionDidChange();
        break;
    default: break;
    }
}

void MKMapView::touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) {
    if (m_moving == Moving::Deceleration) stopMoving();
}

void MKMapView::receivePinch(CGPoint p, CGFloat scale) {
    if (m_zoomEnabled) zoomAtPoint(p, scale);
}

void MKMapView::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    if (touches.empty()) return;
    // Zooms about a point, animated, the point staying under the finger.
    auto zoomTo = [this](CGPoint p, double factor) {
        MKMapPoint under = mapPointForPoint(p);
        double scale = std::clamp(zoomScale() * factor, minimumZoomScale(), maximumZoomScale());
        CGSize s = bounds().size;
        MKMapPoint c{under.x - (p.x - s.width / 2) / scale, under.y - (p.y - s.height / 2) / scale};
        fitScaleAndCentre(c, scale);
        animateTo(c, scale);
    };
    // Two fingers lifted together without moving: zoom out about their middle.
    const NSSet_UITouch& all = event && event->allTouches().size() > touches.size() ? event->allTouches() : touches;
    if (all.size() == 2) {
        bool still = true;
        CGPoint mid{0, 0};
        for (auto& t : all) {
            CGPoint a = t->locationInView(this);
            CGPoint from = convertPoint_fromView(t->m_start, nullptr);
            if (t->phase() != UITouchPhaseEnded || std::hypot(a.x - from.x, a.y - from.y) > 10) still = false;
            mid = {mid.x + a.x / 2, mid.y + a.y / 2};
        }
        if (still && m_zoomEnabled && m_haveSize) zoomTo(mid, 0.5);
        return;
    }
    auto& t = *touches.begin();
    if (t->tapCount() == 2 && m_zoomEnabled) {
        if (m_haveSize) zoomTo(t->locationInView(this), 2);
        return;
    }
    if (m_selected) deselectAnnotation_animated(m_selected, true);
}

// ---- annotations

void MKMapView::addAnnotation(const Ref<MKAnnotation>& a) {
    if (!a || std::find(m_annotations.begin(), m_annotations.end(), a) != m_annotations.end()) return;
    m_annotations.push_back(a);
    ++m_annotationEdits;
    setNeedsLayout();
}

void MKMapView::addAnnotations(const std::vector<Ref<MKAnnotation>>& list) {
    for (auto& a : list) addAnnotation(a);
}

void MKMapView::removeAnnotation(const Ref<MKAnnotation>& a) {
    auto it = std::find(m_annotations.begin(), m_annotations.end(), a);
    if (it == m_annotations.end()) return;
    if (m_selected == a) deselectAnnotation_animated(a, false);
    auto keep = *it; // the argument may refer into the list
    m_annotations.erase(it);
    ++m_annotationEdits;
    if (auto v = m_views.find(keep.get()); v != m_views.end()) {
        auto view = v->second;
        m_views.erase(v);
        recycle(view);
    }
    setNeedsLayout();
}

void MKMapView::removeAnnotations(const std::vector<Ref<MKAnnotation>>& list) {
    for (auto& a : std::vector<Ref<MKAnnotation>>(list)) removeAnnotation(a);
}

Ref<MKAnnotationView> MKMapView::viewForAnnotation(const Ref<MKAnnotation>& a) const {
    auto it = m_views.find(a.get());
    return it == m_views.end() ? nullptr : it->second;
}

Ref<MKAnnotationView> MKMapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& id) {
    auto it = m_reuse.find(id);
    if (it == m_reuse.end() || it->second.empty()) return nullptr;
    auto v = it->second.back();
    it->second.pop_back();
    v->prepareForReuse();
    return v;
}

void MKMapView::recycle(const Ref<MKAnnotationView>& v) {
    v->removeFromSuperview();
    v->setSelected(false);
    v->setMapViewInternal(nullptr);
    v->setAnnotation(nullptr);
    if (!v->reuseIdentifier().empty()) {
        auto& q = m_reuse[v->reuseIdentifier()];
        if (q.size() < 64) q.push_back(v);
    }
}

Ref<MKAnnotationView> MKMapView::makeViewFor(const Ref<MKAnnotation>& a) {
    Ref<MKAnnotationView> v;
    if (auto d = delegate()) v = d->mapView_viewForAnnotation(this, a);
    if (!v) {
        if (std::dynamic_pointer_cast<MKUserLocation>(a)) {
            v = make<MKUserLocationView>(a, "");
            v->setBounds(CGRectMake(0, 0, 22, 22));
        } else {
            v = make<MKPinAnnotationView>(a, "");
            v->setCanShowCallout(true);
        }
    }
    if (v->annotation() != a) v->setAnnotation(a);
    return v;
}

void MKMapView::updateAnnotationViews() {
    if (!m_haveSize) return;
    if (!m_annotationLayer->superview()) addSubview(m_annotationLayer);
    CGRect keep = CGRectInset(bounds(), -kAnnotationMargin, -kAnnotationMargin);
    bool changed = false;
    // Views of annotations that left the view go back to the reuse queue.
    for (auto it = m_views.begin(); it != m_views.end();) {
        auto a = it->second->annotation();
        bool visible = a && CGRectContainsPoint(keep, pointForMapPoint(MKMapPointForCoordinate(a->coordinate())));
        if (!visible && a != m_selected) {
            auto v = it->second;
            it = m_views.erase(it);
            recycle(v);
            changed = true;
        } else {
            ++it;
        }
    }
    // In add order, so later annotations lie above earlier ones (the user's dot above them all).
    std::vector<UIView*> order;
    order.reserve(m_views.size());
    UIView* dot = nullptr;
    const unsigned long edits = m_annotationEdits;
    for (auto& a : std::vector<Ref<MKAnnotation>>(m_annotations)) {
        // A delegate asked for a view may have taken annotations out meanwhile.
        if (m_annotationEdits != edits && std::find(m_annotations.begin(), m_annotations.end(), a) == m_annotations.end())
            continue;
        CGPoint p = pointForMapPoint(MKMapPointForCoordinate(a->coordinate()));
        auto it = m_views.find(a.get());
        if (it == m_views.end()) {
            if (!CGRectContainsPoint(keep, p)) continue;
            auto v = makeViewFor(a);
            v->setMapViewInternal(this);
            it = m_views.emplace(a.get(), v).first;
        }
        auto& v = it->second;
        CGPoint off = v->centerOffset();
        const CGPoint centre{p.x + off.x, p.y + off.y};
        const CGPoint was = v->center();
        if (centre.x != was.x || centre.y != was.y) {
            v->setCenter(centre);
            changed = true;
        }
        if (v->superview() != m_annotationLayer) {
            m_annotationLayer->addSubview(v);
            changed = true;
        }
        if (a == m_userLocation) dot = v.get();
        else order.push_back(v.get());
    }
    if (dot) order.push_back(dot);
    // Brought into that order only where it differs (each move damages the view moved).
    const auto& subviews = m_annotationLayer->subviews();
    bool ordered = subviews.size() == order.size();
    for (std::size_t i = 0; ordered && i < order.size(); ++i) ordered = subviews[i].get() == order[i];
    if (!ordered) {
        for (UIView* v : order) m_annotationLayer->bringSubviewToFront(v->selfRef<UIView>());
        changed = true;
    }
    placeCallout();
    // The place names keep clear of the markers: they are placed again.
    if (changed) setNeedsDisplay();
}

void MKMapView::layoutSubviews() { updateAnnotationViews(); }

void MKMapView::annotationViewTapped(MKAnnotationView* v) {
    auto a = v->annotation();
    if (!a) return;
    if (m_selected == a) return;
    selectAnnotation_animated(a, true);
}

void MKMapView::selectAnnotation_animated(const Ref<MKAnnotation>& a, bool animated) {
    if (!a || std::find(m_annotations.begin(), m_annotations.end(), a) == m_annotations.end()) return;
    if (m_selected == a) return;
    if (m_selected) deselectAnnotation_animated(m_selected, animated);
    updateAnnotationViews();
    auto v = viewForAnnotation(a);
    if (!v) {
        v = makeViewFor(a);
        v->setMapViewInternal(this);
        m_views.emplace(a.get(), v);
        updateAnnotationViews();
    }
    m_selected = a;
    v->setSelected(true);
    if (v->canShowCallout() && !a->title().empty()) showCallout(v);
    if (auto d = delegate()) d->mapView_didSelectAnnotationView(this, v.get());
}

void MKMapView::deselectAnnotation_animated(const Ref<MKAnnotation>& annotation, bool) {
    if (!annotation || m_selected != annotation) return;
    auto a = m_selected; // the argument may be m_selected itself
    m_selected = nullptr;
    hideCallout();
    auto v = viewForAnnotation(a);
    if (v) v->setSelected(false);
    if (v)
        if (auto d = delegate()) d->mapView_didDeselectAnnotationView(this, v.get());
    setNeedsLayout();
}

std::vector<Ref<MKAnnotation>> MKMapView::selectedAnnotations() const {
    if (m_selected) return {m_selected};
    return {};
}

Ref<UIView> MKMapView::calloutView() const { return m_callout && m_callout->superview() ? m_callout : nullptr; }

void MKMapView::showCallout(const Ref<MKAnnotationView>& v) {
    if (!m_callout) m_callout = make<MKCalloutView>();
    m_callout->configure(v.get(), std::max<CGFloat>(80, bounds().size.width - 16));
    addSubview(m_callout);
    placeCallout();
    setNeedsDisplay(); // the place names keep clear of the callout
}

void MKMapView::hideCallout() {
    if (!m_callout || !m_callout->superview()) return;
    m_callout->removeFromSuperview();
    setNeedsDisplay();
}

void MKMapView::placeCallout() {
    if (!m_callout || !m_callout->superview()) return;
    auto v = m_callout->annotationView();
    if (!v || !v->superview()) return;
    CGRect f = v->frame();
    CGSize s = m_callout->bounds().size;
    CGFloat tipX = CGRectGetMidX(f) + v->calloutOffset().x;
    CGFloat tipY = f.origin.y + v->calloutOffset().y;
    CGFloat x = std::clamp<CGFloat>(tipX - s.width / 2, 4, std::max<CGFloat>(4, bounds().size.width - 4 - s.width));
    // Above the marker, unless the map's top would cut it and there is more room below: then
    // it opens under the marker, pointing up at it.
    CGFloat y = tipY - s.height;
    CGFloat belowY = CGRectGetMaxY(f), roomBelow = bounds().size.height - belowY;
    bool below = y < 0 && (roomBelow >= s.height || roomBelow > tipY);
    m_callout->setBelow(below);
    if (below) y = belowY;
    m_callout->setFrame(CGRectMake(x, y, s.width, s.height));
    m_callout->setArrowX(tipX - x);
    bringSubviewToFront(m_callout);
}

// ---- overlays

void MKMapView::addOverlay(const Ref<MKOverlay>& o) {
    if (!o || std::find(m_overlays.begin(), m_overlays.end(), o) != m_overlays.end()) return;
    m_overlays.push_back(o);
    setNeedsDisplay();
}

void MKMapView::addOverlays(const std::vector<Ref<MKOverlay>>& list) {
    for (auto& o : list) addOverlay(o);
}

void MKMapView::removeOverlay(const Ref<MKOverlay>& o) {
    auto it = std::find(m_overlays.begin(), m_overlays.end(), o);
    if (it == m_overlays.end()) return;
    m_overlayViews.erase(o.get());
    m_overlays.erase(it);
    setNeedsDisplay();
}

void MKMapView::removeOverlays(const std::vector<Ref<MKOverlay>>& list) {
    for (auto& o : std::vector<Ref<MKOverlay>>(list)) removeOverlay(o);
}

Ref<MKOverlayView> MKMapView::viewForOverlay(const Ref<MKOverlay>& o) {
    if (std::find(m_overlays.begin(), m_overlays.end(), o) == m_overlays.end()) return nullptr;
    auto it = m_overlayViews.find(o.get());
    if (it != m_overlayViews.end()) return it->second;
    Ref<MKOverlayView> v;
    if (auto d = delegate()) v = d->mapView_viewForOverlay(this, o);
    // Only a view that draws this overlay is kept; none is asked again next time.
    if (v && v->overlay() == o) m_overlayViews.emplace(o.get(), v);
    else v = nullptr;
    return v;
}

// ---- drawing

std::vector<MKPlaceLabels::Placed> MKMapView::placedLabels() const {
    std::vector<CGRect> taken;
    for (auto& [a, v] : m_views)
        if (v->superview() && !v->isHidden()) taken.push_back(v->frame());
    if (auto c = calloutView()) taken.push_back(c->frame());
    return MKPlaceLabels::place(MKBasemap::shared(), bounds().size, m_scale,
                                [this](MKMapPoint p) { return pointForMapPoint(p); }, taken);
}

void MKMapView::drawRect(CGRect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    CGSize s = bounds().size;
    // A frame of the screen may draw the map more than once (in each damaged rectangle, and
    // again whole for the damage check): what it shows is decided by the first drawing of the
    // frame, and only a drawing that draws all of the map adds tiles, so that every drawing of
    // a frame, and of a frame that does not damage the map, shows the same tiles.
    const bool inFrame = UIScreenDrawingFrame();
    const unsigned long frame = CGContextKeptPixelsFrame();
    const bool firstInFrame = !inFrame || frame != m_decidedFrame;
    bool moving = m_frameMoving, zooming = m_frameZooming;
    double zoomFromScale = m_zoomFromScale;
    if (firstInFrame) {
        moving = isInteracting();
        // While a zoom is under way the kept tiles are drawn scaled (the next level's are drawn
        // once the scale holds for a frame): rendering the rings of every tile anew at each
        // level the zoom passes would take more than a frame's time.
        zooming = moving && m_scale != m_drawnScale;
        // The zoom a zoom under way started from, whose tiles it scales until it rests.
        if (!zooming) zoomFromScale = 0;
        else if (zoomFromScale == 0) zoomFromScale = m_drawnScale;
        if (inFrame) {
            m_decidedFrame = frame;
            m_frameMoving = moving;
            m_frameZooming = zooming;
            m_zoomFromScale = zoomFromScale;
            m_drawnScale = m_scale;
        }
    }
    const bool addsTiles = firstInFrame && UIViewRedrawnWholeThisFrame(this);
    // At rest every tile the view shows is drawn now (no time budget, no fills from other
    // zooms): the tiles it does not show go first (unless another map on the screen may show
    // them), so that those a move left behind are not held beside the new ones.
    if (addsTiles && !moving && gMapsShown <= 1) MKTileCache::shared().keepOnlyViewOf(s, m_centre, m_scale, ctx->scale());
    const double budget = !addsTiles ? 0 : moving ? kTileBudgetSeconds : -1;
    const bool complete = MKTileCache::shared().draw(ctx, s, m_centre, m_scale, m_type, budget, zooming, zoomFromScale);
    // Tiles left for later, or a zoom's step drawn from the tiles it started from (the next
    // frame, at the same scale, draws the zoom's own): the next frame draws the map again. A
    // frame drawn while the map moves is drawn again once it rests.
    if (!complete || zooming) setNeedsDisplay();
    else if (moving) redrawIn(std::max(kStepSeconds, m_interactUntil - RunLoop::main().now() + 0.001));
    // Markers drawn on whole pixels for a series of moves are drawn where they stand once it rests.
    if (!moving && isMoving()) redrawIn(std::max(kStepSeconds, m_followUntil - RunLoop::main().now() + 0.001));
    MKPlaceLabels::draw(ctx, placedLabels(), m_type);
    MKMapRect visible{{m_centre.x - s.width / 2 / m_scale, m_centre.y - s.height / 2 / m_scale}, s.width / m_scale,
                      s.height / m_scale};
    MKOverlayDrawing d;
    d.pointsPerMapUnit = m_scale;
    for (auto& o : std::vector<Ref<MKOverlay>>(m_overlays)) {
        auto v = viewForOverlay(o);
        if (!v) continue;
        MKMapRect b = o->boundingMapRect();
        // The copy of the overlay nearest the centre is the one drawn (see pointForMapPoint).
        double dx = (b.origin.x + b.width / 2) - m_centre.x;
        double shift = std::round(dx);
        MKMapRect shifted{{b.origin.x - shift, b.origin.y}, b.width, b.height};
        double pad = 20 / m_scale; // line widths and round caps reach past the bounds
        MKMapRect padded{{shifted.origin.x - pad, shifted.origin.y - pad}, shifted.width + 2 * pad, shifted.height + 2 * pad};
        if (!MKMapRectIntersectsRect(padded, visible)) continue;
        double ox = s.width / 2 - (m_centre.x + shift) * m_scale, oy = s.height / 2 - m_centre.y * m_scale;
        double scale = m_scale;
        d.toView = [ox, oy, scale](MKMapPoint p) { return CGPoint{CGFloat(ox + p.x * scale), CGFloat(oy + p.y * scale)}; };
        v->draw(ctx, d);
    }
}

// ---- the user's position

void MKMapView::setShowsUserLocation(bool show) {
    if (show == m_showsUser) return;
    m_showsUser = show;
    if (show) {
        if (!m_locationManager) m_locationManager = make<CLLocationManager>();
        m_locationManager->setDelegate(selfRef<MKMapView>());
        m_userLocation->setUpdating(true);
        m_locationManager->startUpdatingLocation();
    } else {
        if (m_locationManager) m_locationManager->stopUpdatingLocation();
        m_userLocation->setUpdating(false);
        removeAnnotation(m_userLocation);
    }
}

bool MKMapView::isUserLocationVisible() const {
    if (!m_showsUser || !m_userLocation->location()) return false;
    return CGRectContainsPoint(bounds(), pointForMapPoint(MKMapPointForCoordinate(m_userLocation->coordinate())));
}

void MKMapView::locationManager_didUpdateToLocation_fromLocation(CLLocationManager*, const Ref<CLLocation>& loc,
                                                                 const Ref<CLLocation>&) {
    if (!m_showsUser || !loc) return;
    bool first = !m_userLocation->location();
    m_userLocation->setLocation(loc);
    if (first) addAnnotation(m_userLocation);
    setNeedsLayout();
    if (auto d = delegate()) d->mapView_didUpdateUserLocation(this, m_userLocation.get());
}

void MKMapView::locationManager_didFailWithError(CLLocationManager*, const NSError& error) {
    if (auto d = delegate()) d->mapView_didFailToLocateUserWithError(this, error);
}
