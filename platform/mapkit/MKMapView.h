#pragma once
// A map in Web Mercator: the packaged basemap in one of three types, overlays drawn in the
// order they were added, and annotation views on top with their callouts.
//
// A drag pans (the map follows the finger point for point, and glides on with deceleration
// when the finger lifts moving), a pinch (desktop: the wheel; headless: "pinch X Y SCALE") or a
// double tap zooms in about the finger, a two-finger tap zooms out, from the whole world to
// about 25 km across (the basemap shows nothing finer). A tap on an annotation view selects it,
// a tap elsewhere on the map deselects; a callout that would be cut by the map's top opens
// below its marker.
//
// The basemap comes from the shared tile cache (MKTileCache); place names, overlays and the
// annotation views are drawn over it whenever the map moves or its content changes (a still
// map draws nothing again; a marker that changes is drawn again where it was and is).
#include "CLLocationManager.h"
#include "MKAnnotation.h"
#include "MKBasemap.h"
#include "MKOverlay.h"
#include "MKPlaceLabels.h"
#include "RunLoop.h"
#include "UIApplication.h"

#include <map>
#include <vector>

class UIPanGestureRecognizer;
class MKCalloutView;

class MKMapViewDelegate {
public:
    virtual ~MKMapViewDelegate() = default;
    // None: the standard pin (the user's position: its blue dot).
    virtual Ref<MKAnnotationView> mapView_viewForAnnotation(MKMapView*, const Ref<MKAnnotation>&) { return nullptr; }
    // None: the overlay is not drawn.
    virtual Ref<MKOverlayView> mapView_viewForOverlay(MKMapView*, const Ref<MKOverlay>&) { return nullptr; }
    virtual void mapView_didSelectAnnotationView(MKMapView*, MKAnnotationView*) {}
    virtual void mapView_didDeselectAnnotationView(MKMapView*, MKAnnotationView*) {}
    virtual void mapView_regionWillChangeAnimated(MKMapView*, bool) {}
    virtual void mapView_regionDidChangeAnimated(MKMapView*, bool) {}
    virtual void mapView_didUpdateUserLocation(MKMapView*, MKUserLocation*) {}
    virtual void mapView_didFailToLocateUserWithError(MKMapView*, const NSError&) {}
};

class MKMapView : public UIView, public UIPinchReceiver, public CLLocationManagerDelegate {
public:
    explicit MKMapView(CGRect frame);
    MKMapView() : MKMapView(CGRectZero) {}
    ~MKMapView() override;

    Ref<MKMapViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<MKMapViewDelegate>& d) { m_delegate = d; }

    MKMapType mapType() const { return m_type; }
    void setMapType(MKMapType t);

    // The region shown; a region set is fitted to the view's aspect (it shows at least the span
    // asked for, within the zoom limits). Animated changes take 0.3 s, eased, with one
    // will-change before and one did-change after; while one runs, region(), centerCoordinate(),
    // visibleMapRect() and zoomScale() give where it goes (the drawing and the point
    // conversions follow what is on show).
    MKCoordinateRegion region() const;
    void setRegion_animated(const MKCoordinateRegion& r, bool animated);
    MKCoordinateRegion regionThatFits(const MKCoordinateRegion& r) const;
    CLLocationCoordinate2D centerCoordinate() const;
    void setCenterCoordinate_animated(CLLocationCoordinate2D c, bool animated);
    MKMapRect visibleMapRect() const;
    // Points per map unit (the world's width in points) and its limits for this view.
    double zoomScale() const { return m_moving == Moving::Animation ? m_toScale : m_scale; }
    double minimumZoomScale() const;
    double maximumZoomScale() const;
    // Zooms by `factor` keeping the coordinate under `point` (map view coordinates) in place.
    void zoomAtPoint(CGPoint point, double factor);
    // Whether an animated change or a pan's deceleration is under way.
    bool isAnimating() const { return m_moving != Moving::Still; }
    // Whether the map is panned, zoomed or animated right now, or moved by its owner frame
    // after frame (a centre or region set again soon after the last one): frames drawn
    // meanwhile may take shortcuts (markers on whole pixels, tiles scaled) that the frame
    // drawn at rest does not.
    bool isMoving() const;

    // The place names the current view shows, in view points (drawn under the overlays).
    std::vector<MKPlaceLabels::Placed> placedLabels() const;

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool e) { m_scrollEnabled = e; }
    bool isZoomEnabled() const { return m_zoomEnabled; }
    void setZoomEnabled(bool e) { m_zoomEnabled = e; }

    CGPoint convertCoordinate_toPointToView(CLLocationCoordinate2D c, const UIView* view) const;
    CLLocationCoordinate2D convertPoint_toCoordinateFromView(CGPoint p, const UIView* view) const;

    // The user's position from the location manager, shown as an annotation while on.
    bool showsUserLocation() const { return m_showsUser; }
    void setShowsUserLocation(bool s);
    const Ref<MKUserLocation>& userLocation() const { return m_userLocation; }
    bool isUserLocationVisible() const;

    // Annotations
    void addAnnotation(const Ref<MKAnnotation>& a);
    void addAnnotations(const std::vector<Ref<MKAnnotation>>& list);
    void removeAnnotation(const Ref<MKAnnotation>& a);
    void removeAnnotations(const std::vector<Ref<MKAnnotation>>& list);
    const std::vector<Ref<MKAnnotation>>& annotations() const { return m_annotations; }
    // The view on show for an annotation (none while it is off screen or not yet laid out).
    Ref<MKAnnotationView> viewForAnnotation(const Ref<MKAnnotation>& a) const;
    Ref<MKAnnotationView> dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);
    void selectAnnotation_animated(const Ref<MKAnnotation>& a, bool animated);
    void deselectAnnotation_animated(const Ref<MKAnnotation>& a, bool animated);
    std::vector<Ref<MKAnnotation>> selectedAnnotations() const;
    // The callout on show (none when nothing is selected or the selection shows none).
    Ref<UIView> calloutView() const;

    // Overlays, drawn in this order
    void addOverlay(const Ref<MKOverlay>& o);
    void addOverlays(const std::vector<Ref<MKOverlay>>& list);
    void removeOverlay(const Ref<MKOverlay>& o);
    void removeOverlays(const std::vector<Ref<MKOverlay>>& list);
    const std::vector<Ref<MKOverlay>>& overlays() const { return m_overlays; }
    // The view the delegate gave for an overlay (asked for on first need).
    Ref<MKOverlayView> viewForOverlay(const Ref<MKOverlay>& o);

    void drawRect(CGRect rect) override;
    void layoutSubviews() override;
    // The last map to leave the screen takes the kept tiles with it (drawn again when a map
    // shows again).
    void willMoveToWindow(UIWindow* w) override;
    void setFrame(CGRect f) override;
    void setBounds(CGRect b) override;
    // A finger down stops a glide where it is.
    void touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) override;
    void touchesMoved_withEvent(const NSSet_UITouch&, UIEvent*) override {}
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) override {}
    void receivePinch(CGPoint pointInView, CGFloat scale) override;
    void locationManager_didUpdateToLocation_fromLocation(CLLocationManager*, const Ref<CLLocation>& newLocation,
                                                          const Ref<CLLocation>& oldLocation) override;
    void locationManager_didFailWithError(CLLocationManager*, const NSError& error) override;
    std::string description() const override { return "<MKMapView>"; }

    // The annotation views' own taps.
    void annotationViewTapped(MKAnnotationView* v);

    // Where a map point lands in this view (the copy of the world nearest the centre).
    CGPoint pointForMapPoint(MKMapPoint p) const;
    MKMapPoint mapPointForPoint(CGPoint p) const;

private:
    void applyRegion(const MKCoordinateRegion& r);
    void fittedRegion(const MKCoordinateRegion& r, MKMapPoint& c, double& scale) const;
    // Moves to a centre and scale at once, or animated unless a finger is panning.
    void moveTo(MKMapPoint c, double scale, bool animated);
    void animateTo(MKMapPoint c, double scale);
    void stopMoving();
    void scheduleStep();
    void step();
    bool isInteracting() const;
    void fitScaleAndCentre(MKMapPoint& c, double& scale) const;
    void setCentreAndScale(MKMapPoint c, double scale, bool tell);
    void regionWillChange();
    // Draws the map again in `seconds` (unless a redraw is due already).
    void redrawIn(double seconds);
    void regionDidChange();
    void handlePan(UIPanGestureRecognizer* g);
    void updateAnnotationViews();
    Ref<MKAnnotationView> makeViewFor(const Ref<MKAnnotation>& a);
    void recycle(const Ref<MKAnnotationView>& v);
    void showCallout(const Ref<MKAnnotationView>& v);
    void hideCallout();
    void placeCallout();

    Weak<MKMapViewDelegate> m_delegate;
    MKMapType m_type = MKMapTypeStandard;
    MKMapPoint m_centre;
    double m_scale = 1;
    bool m_haveSize = false;
    MKCoordinateRegion m_pendingRegion;
    bool m_scrollEnabled = true, m_zoomEnabled = true;
    bool m_showsUser = false;
    Ref<MKUserLocation> m_userLocation;
    Ref<CLLocationManager> m_locationManager;

    std::vector<Ref<MKAnnotation>> m_annotations;
    unsigned long m_annotationEdits = 0; // additions and removals so far
    std::map<const MKAnnotation*, Ref<MKAnnotationView>> m_views;
    std::map<std::string, std::vector<Ref<MKAnnotationView>>> m_reuse;
    Ref<MKAnnotation> m_selected;
    Ref<MKCalloutView> m_callout;
    Ref<UIView> m_annotationLayer;

    std::vector<Ref<MKOverlay>> m_overlays;
    std::map<const MKOverlay*, Ref<MKOverlayView>> m_overlayViews;

    Ref<UIPanGestureRecognizer> m_pan;
    MKMapPoint m_panStartCentre;
    bool m_panning = false;

    // An animated change or a deceleration, stepped by a run-loop timer about 60 times a second.
    enum class Moving { Still, Animation, Deceleration };
    Moving m_moving = Moving::Still;
    MKMapPoint m_fromCentre, m_toCentre;
    double m_fromScale = 1, m_toScale = 1, m_moveStart = 0, m_lastStep = 0;
    CGPoint m_velocity{0, 0};
    RunLoop::TimerId m_stepTimer = 0;
    // Until then the basemap draws in a frame's budget (filling in over later frames).
    double m_interactUntil = 0;
    // Moves set without animation: when the last one came, and until when they count as the
    // map moving (the next came soon after it).
    double m_lastSetMove = -1e300, m_followUntil = 0;
    // The scale of the last frame drawn: a frame at another one is a step of a zoom.
    double m_drawnScale = 0;
    // The scale a zoom under way started from (0: none under way).
    double m_zoomFromScale = 0;
    // The screen's frame whose first drawing decided how the map draws in it, and what it decided.
    unsigned long m_decidedFrame = 0;
    bool m_frameMoving = false;
    bool m_frameZooming = false;
    bool m_onWindow = false;
    RunLoop::TimerId m_redrawTimer = 0;
};
