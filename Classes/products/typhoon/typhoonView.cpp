/*
 * Turns the record given to setMapModel() into map annotations and overlays, and replays its track
 * on a timer. Drawing code records a kind for an overlay and puts a tag and a code on a marker;
 * the map then calls back for views, and those callbacks choose the look from the kind and the
 * code. build() has to run first because it creates the map. showMapRoute() stores the first track
 * point, which didPlayMap() later uses as its starting centre. m_tagCenter selects the point list
 * that centerMap() frames, and currentPlayPoint is the next track index during playback.
 */
#include "typhoonView.h"

#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "NSString.h"
#include "ScreenHelpers.h"
#include "ShareFun.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "WildcardGestureRecognizer.h"
#include "tfDetailView.h"
#include "tf_detailViewController.h"

#include <cmath>
#include <cstdio>

namespace {
// Latitude comes first, with six decimals, as in "22.500000,125.300000";
// makePolylineWithLocations() splits the text again and depends on this order.
std::string positionText(double lat, double lon) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f,%f", lat, lon);
    return buf;
}
// wd is the latitude and jd the longitude, both kept as text in the record and converted here.
CLLocationCoordinate2D positionOf(const Ref<typhoonDetailModel>& p) { return {doubleValue(p->wd()), doubleValue(p->jd())}; }
// Forecast markers have tags 100 apart; later entries of a list get none.
constexpr long kMarkersPerForecastList = 100;
} // namespace

// ---- tables

typhoonView::OverlayStyle typhoonView::styleOf(OverlayKind kind) {
    // The braces give colour, dashed and circle in that order. Forecast and warning lines are
    // dashed, the track is solid, and the circle flag sends mapView_viewForOverlay() to its circle
    // branch.
    switch (kind) {
    case ForecastFirst: return {UIColor::redColor(), true, false};
    case ForecastSecond: return {UIColor::blackColor(), true, false};
    case ForecastThird: return {UIColor::blueColor(), true, false};
    case TrackLine: return {UIColor::redColor(), false, false};
    case WarningFirst: return {UIColor::greenColor(), true, false};
    case WarningSecond: return {UIColor::blueColor(), true, false};
    case Circle10: return {UIColor::greenColor(), false, true};
    case Circle7: return {UIColor::yellowColor(), false, true};
    }
    // Reached just for a value outside the enum; it gets the look of the track line.
    return {UIColor::redColor(), false, false};
}

// One number carries two meanings: small values are the wind force of a track point, while larger
// ones are forecast hours plus 0, 100 or 200 for the list. A 48-hour point of the second list
// arrives as 148 and gives "48h_black.png".
std::string typhoonView::markerImageName(int fl) {
    // -2 marks the last track point and must be tested before the force ranges, or "fl < 8" would
    // make it green.
    if (fl == -2) return "yellow.png";
    if (fl < 8) return "green.png";
    if (fl <= 9) return "blue.png";
    if (fl <= 11) return "yellow.png";
    if (fl <= 13) return "darkYellow.png";
    if (fl <= 15) return "cyan.png";
    if (fl <= 23) return "red.png";
    for (int h : {24, 48, 72, 96}) {
        if (fl == h) return std::to_string(h) + "h_red.png";
        if (fl == h + 100) return std::to_string(h) + "h_black.png";
        if (fl == h + 200) return std::to_string(h) + "h_blue.png";
    }
    // Hours without an icon, such as 36 or 136, end here, and the marker view is then given no
    // image.
    return "";
}

// Inverse of the tags set in drawForecasts() and trackMark(). Tag 205 gives kind 2, index 5. Track
// tags start at 400 and have no upper limit, so 523 must give kind 4, index 123, not kind 5, index
// 23.
void typhoonView::pointOfTag(int t, int& kind, int& index) {
    kind = t < 500 ? t / 100 : 4;
    index = t < 400 ? t % 100 : t - 400;
}

double typhoonView::fitFactor(std::optional<CGSize> mode) {
    return mode && mode->width == 640 && mode->height == 1136 ? 1.6 : 1.2;
}

// Returned by reference so that callers can set the flag as well as read it; the static makes it
// common to every typhoonView.
bool& typhoonView::locationAlertShown() {
    static bool shown = false;
    return shown;
}

// ---- construction

typhoonView::typhoonView(CGRect frame) : UIView(frame) {}

// The set-up is kept out of the constructor because build() needs a Ref to the view itself, and
// that exists only after make() has returned.
Ref<typhoonView> typhoonView::initWithFrame(CGRect frame) {
    auto v = make<typhoonView>(frame);
    v->build();
    return v;
}

void typhoonView::build() {
    auto self = selfRef<typhoonView>();
    tfDetailView::shareTfDetailView()->setIfHidden(false);
    mapView = make<MKMapView>(CGRectMake(0, 0, frame().size.width, frame().size.height));
    mapView->setShowsUserLocation(false);
    mapView->setDelegate(self);
    addSubview(mapView);
    m_tagLocation = 0;
    m_tagCenter = 1;

    // The legend waits above the visible area.
    double H = screenHeight();
    // Placed by its own height and more above the top edge: with a screen height of 568 it starts
    // at -588 and is 504 high, so it ends at -84. A negative y is what the legend methods read as
    // closed.
    m_viewLegend = make<UIView>(CGRectMake(0, -20 - H, 320, H - 64));
    m_viewLegend->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(216 / 255.0, 241 / 255.0, 1.0, 0.9));
    // The legend's picture is loaded when the legend opens and let go when it has closed.
    m_legendPicture = make<UIImageView>(CGRectMake(30, -20, 261, H - 44));
    m_legendPicture->setBackgroundColor(UIColor::clearColor());
    m_viewLegend->addSubview(m_legendPicture);
    // Added after the picture, so it lies on top and a tap on the open legend reaches
    // didImageExplain(), which closes it.
    auto close = make<UIButton>(CGRectMake(0, 0, 320, H - 40));
    close->addTarget_action_forControlEvents(self, &typhoonView::didImageExplain, UIControlEventTouchUpInside);
    m_viewLegend->addSubview(close);
    addSubview(m_viewLegend);

    _locationManager = make<CLLocationManager>();
    _locationManager->setDelegate(self);
    _locationManager->setDistanceFilter(1000);
    _locationManager->setDesiredAccuracy(kCLLocationAccuracyBest);
    _locationManager->startUpdatingLocation();

    auto center = NSNotificationCenter::defaultCenter();
    // The callbacks hold the view weakly, so a registered observer does not keep it alive; lock()
    // fails once the view is gone.
    Weak<typhoonView> weak = self;
    center->addObserver(self, "stopTyphoonTimer", [weak](const NSNotification&) {
        if (auto v = weak.lock()) v->stopTyphoonTimer();
    });
    center->addObserver(self, "stopPlayTimer", [weak](const NSNotification&) {
        if (auto v = weak.lock()) v->stopPlayTimer();
    });

    m_touchWatcher = make<WildcardGestureRecognizer>();
    // A touch after the first playback step clears canTouch, and addAnn() then stops recentring,
    // so the map stays where the user moved it while playback goes on.
    m_touchWatcher->setTouchesBeganCallback([weak](const NSSet_UITouch&, UIEvent*) {
        if (auto v = weak.lock(); v && v->currentPlayPoint > 0) v->canTouch = false;
    });
    mapView->addGestureRecognizer(m_touchWatcher);
}

// Undoes what build() and the timers registered elsewhere. The tests for null matter because
// timers may not have been started and build() may not have run.
typhoonView::~typhoonView() {
    NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const NSObject*>(this));
    if (typhoonPlayTimer) typhoonPlayTimer->invalidate();
    if (showTimer) showTimer->invalidate();
    if (_locationManager) {
        _locationManager->stopUpdatingLocation();
        _locationManager->setDelegate(nullptr);
    }
    if (m_touchWatcher) m_touchWatcher->setTouchesBeganCallback(nullptr);
}

// A null record is ignored and the previous one stays. Nothing is redrawn here; showMapRoute() or
// a playback call does that.
void typhoonView::setMapModel(const Ref<typhoonYearModel>& record) {
    if (record) m_tfModel = record;
}

// ---- drawing

void typhoonView::addOverlayOfKind(const Ref<MKOverlay>& o, OverlayKind kind) {
    // The kind has to be stored before the overlay is added, because the map may ask for its view
    // at once and mapView_viewForOverlay() returns null for an overlay it cannot find here.
    m_kinds[o.get()] = kind;
    mapView->addOverlay(o);
}

void typhoonView::removeEverything() {
    mapView->removeAnnotations(mapView->annotations());
    mapView->removeOverlays(mapView->overlays());
    // The keys are raw pointers that do not keep the overlays alive, so they must go together with
    // the overlays; a later overlay could otherwise share an address with an old entry.
    m_kinds.clear();
}

void typhoonView::drawCordon() {
    const CLLocationCoordinate2D first[] = {{34, 132}, {22, 132}, {15, 125}, {15, 110}};
    const CLLocationCoordinate2D second[] = {{34, 127}, {22, 127}, {15, 110}};
    addOverlayOfKind(MKPolyline::polylineWithCoordinates_count(first, 4), WarningFirst);
    addOverlayOfKind(MKPolyline::polylineWithCoordinates_count(second, 3), WarningSecond);
}

// Builds the line in the order of the texts. A text without a comma gets longitude 0, and an empty
// list gives a line without points.
Ref<MKPolyline> typhoonView::makePolylineWithLocations(const std::vector<std::string>& texts) {
    std::vector<CLLocationCoordinate2D> coords;
    for (auto& t : texts) {
        auto parts = componentsSeparatedByString(t, ",");
        coords.push_back({doubleValue(parts[0]), parts.size() > 1 ? doubleValue(parts[1]) : 0.0});
    }
    auto line = make<MKPolyline>(coords);
    return line;
}

// Draws the three forecast lists in the same way, differing by name, tag base, code offset and
// line kind. addToRoutes is true just for the first drawing; the redraws after playback pass false
// so that routes does not collect the same points again.
void typhoonView::drawForecasts(bool addToRoutes) {
    if (!m_tfModel) return;
    struct List {
        const typhoonPointList* points;
        const char* name;
        int tagBase, flOffset;
        OverlayKind kind;
    } lists[] = {{&m_tfModel->dotted_points(), "北京预报", 100, 0, ForecastFirst},
                 {&m_tfModel->dotted_1_points(), "东京预报", 200, 100, ForecastSecond},
                 {&m_tfModel->dotted_2_points(), "福州预报", 300, 200, ForecastThird}};
    for (auto& l : lists) {
        std::vector<std::string> work;
        for (size_t i = 0; i < l.points->size(); ++i) {
            const auto& p = (*l.points)[i];
            auto c = positionOf(p);
            int tip = intValue(p->tip());
            // A point whose tip is not a positive number gets no marker but still belongs to the
            // line. The index limit keeps tags inside their hundred: index 100 of the first list
            // would get tag 200, the first tag of the second list.
            if (tip > 0 && long(i) < kMarkersPerForecastList) {
                auto place = make<Place>();
                place->setName(l.name);
                place->setDescription(p->tip() + "预报 东经:" + p->jd() + "° 北纬:" + p->wd() + "°");
                place->setLatitude(c.latitude);
                place->setLongitude(c.longitude);
                auto mark = PlaceMark::initWithPlace(place);
                // Index 3 of the second list with tip 48 gets tag 203 for btn() and code 148 for
                // markerImageName().
                mark->setMTag(l.tagBase + int(i));
                mark->setFl(tip + l.flOffset);
                mapView->addAnnotation(mark);
            }
            if (addToRoutes) routes.push_back(c);
            work.push_back(positionText(c.latitude, c.longitude));
        }
        auto line = makePolylineWithLocations(work);
        m_dottedLineArray.push_back(line);
        addOverlayOfKind(line, l.kind);
    }
}

// The caller must pass an index inside ful_points() and have a record set; neither is checked
// here.
Ref<PlaceMark> typhoonView::trackMark(long i, const std::string& title) {
    const auto& points = m_tfModel->ful_points();
    const auto& p = points[size_t(i)];
    auto c = positionOf(p);
    auto place = make<Place>();
    place->setName(title);
    place->setDescription("中心风力:" + p->fl() + " 中心风速:" + p->fs_max() + " 中心气压:" + p->qy());
    place->setLatitude(c.latitude);
    place->setLongitude(c.longitude);
    auto mark = PlaceMark::initWithPlace(place);
    mark->setMTag(400 + int(i));
    // The last point gets -2 in place of its wind force, which gives it the yellow image and the
    // turning icon in mapView_viewForAnnotation().
    mark->setFl(size_t(i) + 1 == points.size() ? -2 : intValue(p->fl()));
    return mark;
}

void typhoonView::addCircles(const Ref<typhoonDetailModel>& p) {
    auto c = positionOf(p);
    // The record's radius is multiplied by 1000 because MKCircle takes metres: "300" becomes
    // 300000. Both circles are kept in members so that addAnn() can remove them at its next step.
    circle_10 = MKCircle::circleWithCenterCoordinate_radius(c, doubleValue(p->fl_10()) * 1000);
    circle_7 = MKCircle::circleWithCenterCoordinate_radius(c, doubleValue(p->fl_7()) * 1000);
    addOverlayOfKind(circle_10, Circle10);
    addOverlayOfKind(circle_7, Circle7);
}

void typhoonView::showMapRoute() {
    // Creates the icon view before any marker is added; otherwise the last marker's view could be
    // made while there is no icon to attach.
    startTime();
    routes.clear();
    drawCordon();
    if (!m_tfModel) {
        centerMap();
        return;
    }
    drawForecasts(true);
    std::vector<std::string> work;
    const auto& track = m_tfModel->ful_points();
    for (size_t i = 0; i < track.size(); ++i) {
        const auto& p = track[i];
        mapView->addAnnotation(trackMark(long(i), "时间:" + typhoonTimeText(p->time())));
        auto c = positionOf(p);
        routes.push_back(c);
        work.push_back(positionText(c.latitude, c.longitude));
        // Kept for didPlayMap(), which centres on the start of the track.
        if (i == 0) m_firstPointArr = {c};
        if (i + 1 == track.size()) {
            auto panel = tfDetailView::shareTfDetailView();
            panel->showData_withNum(m_tfModel, long(i));
            // Inserted below the legend so that an open legend covers the panel.
            insertSubview_belowSubview(panel, m_viewLegend);
            routesCentre.push_back(c);
            addCircles(p);
        }
    }
    addOverlayOfKind(makePolylineWithLocations(work), TrackLine);
    centerMap();
}

// With m_tagCenter 1 the map centres on routesCentre with a fixed span of 10 degrees; otherwise it
// fits the box around routes. Latitudes 15 to 25 and longitudes 120 to 140 with factor 1.2 give
// centre 20, 130 and a span of 12 by 24 degrees.
void typhoonView::centerMap() {
    const auto& points = m_tagCenter == 1 ? routesCentre : routes;
    // With nothing to centre on the map keeps its region.
    if (points.empty()) return;
    // The limits start reversed so that the first point replaces both ends.
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (auto& c : points) {
        minLat = std::min(minLat, c.latitude), maxLat = std::max(maxLat, c.latitude);
        minLon = std::min(minLon, c.longitude), maxLon = std::max(maxLon, c.longitude);
    }
    MKCoordinateSpan span{10, 10};
    if (m_tagCenter != 1) {
        auto mode = UIScreen::mainScreen()->currentMode();
        double k = fitFactor(mode ? std::optional<CGSize>(mode->size()) : std::nullopt);
        span = {(maxLat - minLat) * k, (maxLon - minLon) * k};
    }
    mapView->setRegion_animated({{(minLat + maxLat) / 2, (minLon + maxLon) / 2}, span}, true);
}

// ---- the turning icon

void typhoonView::startTime() {
    // A second call while the timer runs changes nothing, so there is one timer and one icon at a
    // time.
    if (typhoonPlayTimer) return;
    m_i = 1;
    typhoonImageView = make<UIImageView>(CGRectMake(-9, -9, 30, 30));
    typhoonImageView->setImage(UIImage::imageNamed("Taiphoon.png"));
    typhoonImageView->setBackgroundColor(UIColor::clearColor());
    typhoonPlayTimer = NSTimer::scheduledTimerWithTimeInterval_target(
        1.0, selfRef<typhoonView>(), [](typhoonView* v, NSTimer*) { v->renderView(); }, true);
}

void typhoonView::renderView() {
    if (!typhoonImageView) return;
    // m_i runs 1, 2, 3, 0 and gives angles of -90, -180, -270 and 0 degrees. The animation lasts
    // one second, the same as the timer's interval, so one quarter turn follows the other without
    // a pause.
    double angle = -(m_i % 4) * M_PI / 2;
    UIView::beginAnimations_context("rotate", nullptr);
    UIView::setAnimationDuration(1.0);
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    UIView::setAnimationRepeatCount(1);
    typhoonImageView->setTransform(CGAffineTransformMakeRotation(angle));
    UIView::commitAnimations();
    m_i = m_i == 3 ? 0 : m_i + 1;
}

void typhoonView::stopTyphoonTimer() {
    if (typhoonPlayTimer) typhoonPlayTimer->invalidate();
    // Cleared because startTime() takes a non-null pointer to mean that the timer is running.
    typhoonPlayTimer = nullptr;
}

// Stops the steps but leaves currentPlayPoint as it is; callers that end playback reset it
// themselves.
void typhoonView::stopPlayTimer() {
    if (showTimer) showTimer->invalidate();
    showTimer = nullptr;
}

// ---- markers and callouts

Ref<UIButton> typhoonView::detailButton(int tag) {
    auto b = UIButton::buttonWithType(UIButtonTypeDetailDisclosure);
    b->setTag(tag);
    b->addTarget_action_forControlEvents(selfRef<typhoonView>(), &typhoonView::btn, UIControlEventTouchUpInside);
    return b;
}

Ref<MKAnnotationView> typhoonView::mapView_viewForAnnotation(MKMapView* map, const Ref<MKAnnotation>& a) {
    auto mark = std::dynamic_pointer_cast<PlaceMark>(a);
    // Annotations that are not PlaceMarks are left to the map's default view.
    if (!mark) return nullptr;
    auto v = map->dequeueReusableAnnotationViewWithIdentifier(mark->title());
    if (v) v->setAnnotation(a);
    else {
        v = make<MKAnnotationView>(a, mark->title());
        v->setTag(mark->mTag());
    }
    if (mark->fl() == -1) return nullptr; // the user's position: the standard pin
    // A reused view drops the icon of the point it showed before.
    if (typhoonImageView && typhoonImageView->superview().get() == v.get() && mark->fl() != -2)
        typhoonImageView->removeFromSuperview();
    std::string image = markerImageName(mark->fl());
    v->setImage(image.empty() ? nullptr : UIImage::imageNamed(image));
    // A view has one superview, so adding the icon here also takes it off the marker that carried
    // it before.
    if (mark->fl() == -2 && typhoonImageView) v->addSubview(typhoonImageView);
    v->setCanShowCallout(true);
    v->setRightCalloutAccessoryView(detailButton(mark->mTag()));
    return v;
}

Ref<MKOverlayView> typhoonView::mapView_viewForOverlay(MKMapView*, const Ref<MKOverlay>& o) {
    auto it = m_kinds.find(o.get());
    if (it == m_kinds.end()) return nullptr;
    OverlayStyle s = styleOf(it->second);
    if (s.circle) {
        auto c = std::dynamic_pointer_cast<MKCircle>(o);
        if (!c) return nullptr;
        auto v = make<MKCircleView>(c);
        v->setFillColor(s.colour->colorWithAlphaComponent(0.2));
        v->setStrokeColor(s.colour->colorWithAlphaComponent(0.2));
        v->setLineWidth(3);
        return v;
    }
    auto l = std::dynamic_pointer_cast<MKPolyline>(o);
    if (!l) return nullptr;
    auto v = make<MKPolylineView>(l);
    v->setStrokeColor(s.colour);
    v->setFillColor(UIColor::clearColor());
    v->setLineWidth(2);
    if (s.dashed) v->setLineDashPattern({10});
    return v;
}

// Opens the details of the point named by the button's tag. The user's own marker has tag 0, which
// gives kind 0 and is turned away.
void typhoonView::btn(UIButton* button) {
    int kind = 0, index = 0;
    pointOfTag(button->tag(), kind, index);
    if (!m_tfModel || kind < 1 || kind > 4 || index < 0) return;
    const typhoonPointList& list = kind == 1   ? m_tfModel->dotted_points()
                                   : kind == 2 ? m_tfModel->dotted_1_points()
                                   : kind == 3 ? m_tfModel->dotted_2_points()
                                               : m_tfModel->ful_points();
    // The tag dates from when the marker was drawn, and the record may since have been replaced by
    // one with a shorter list.
    if (size_t(index) >= list.size()) return;
    tf_detailViewController::pushDetails(m_tfModel, index, kind);
}

void typhoonView::mapView_didSelectAnnotationView(MKMapView*, MKAnnotationView* v) {
    NSLog("1view%d", v->tag());
    // Remembered so that the matching deselection can bring the panel back. During playback the
    // panel stays visible, as it shows the current step.
    touchInt = v->tag();
    if (currentPlayPoint == 0) tfDetailView::shareTfDetailView()->setIfHidden(true);
}

void typhoonView::mapView_didDeselectAnnotationView(MKMapView*, MKAnnotationView* v) {
    NSLog("2view%d", v->tag());
    // If another marker has been selected in the meantime, touchInt already holds that tag and the
    // panel stays hidden.
    if (v->tag() == touchInt) tfDetailView::shareTfDetailView()->setIfHidden(false);
}

// ---- playback

void typhoonView::didPlayMap() {
    if (!m_tfModel || m_tfModel->ful_points().empty()) return; // nothing to play
    tfDetailView::shareTfDetailView()->setIfHidden(false);
    // removeEverything() also takes the user's marker, so the count restarts and didFindSelf() can
    // add it again.
    m_tagLocation = 0;
    canTouch = true;
    m_locations.clear();
    removeEverything();
    drawCordon();
    // The old circles have left the map.
    circle_10 = circle_7 = nullptr;
    m_dottedLineArray.clear();
    routesCentre = m_firstPointArr;
    centerMap();
    // A replay may already be running; without this its timer would go on next to the new one and
    // the steps would come twice as fast.
    stopPlayTimer();
    showTimer = NSTimer::scheduledTimerWithTimeInterval_target(
        0.5, selfRef<typhoonView>(), [](typhoonView* v, NSTimer*) { v->addAnn(); }, true);
    currentPlayPoint = 0;
}

// One playback step every half second. For 20 points the last is drawn after 10 seconds, and the
// tick at 10.5 seconds finds index 20, ends playback, tells the delegate and puts the forecasts
// back.
void typhoonView::addAnn() {
    if (!m_tfModel) return;
    const auto& track = m_tfModel->ful_points();
    long n = long(track.size());
    long i = currentPlayPoint;
    if (i >= n) {
        stopPlayTimer();
        currentPlayPoint = 0;
        if (auto d = delegate()) d->playMapOver();
        drawForecasts(false);
        return;
    }
    const auto& p = track[size_t(i)];
    tfDetailView::shareTfDetailView()->showData_withNum(m_tfModel, i);
    // The first step has no circles of an earlier step to remove.
    if (i > 0) {
        if (circle_10) mapView->removeOverlay(circle_10);
        if (circle_7) mapView->removeOverlay(circle_7);
    }
    addCircles(p);
    mapView->addAnnotation(trackMark(i, "时间:" + typhoonTimeText(p->time(), "%1-%2 %3:00:00")));
    auto c = positionOf(p);
    routesCentre = {c};
    m_tagCenter = 1;
    if (canTouch) centerMap();
    m_locations.push_back(positionText(c.latitude, c.longitude));
    // Two positions are kept, so a step adds just the segment from the previous point to this one;
    // earlier segments stay on the map and together form the track.
    if (m_locations.size() > 2) m_locations.erase(m_locations.begin());
    addOverlayOfKind(makePolylineWithLocations(m_locations), TrackLine);
    // Nonzero from the first step on, which the touch callback and
    // mapView_didSelectAnnotationView() read as playback in progress.
    currentPlayPoint = int(i + 1);
}

// Ends playback and rebuilds the full picture at once, centred on the last track point. routes is
// left alone, since showMapRoute() has already filled it.
void typhoonView::didStopMap() {
    stopPlayTimer();
    currentPlayPoint = 0;
    m_tagLocation = 0;
    removeEverything();
    drawCordon();
    m_dottedLineArray.clear();
    routesCentre.clear();
    m_tagCenter = 1;
    if (!m_tfModel) return;
    drawForecasts(false);
    std::vector<std::string> work;
    const auto& track = m_tfModel->ful_points();
    for (size_t i = 0; i < track.size(); ++i) {
        const auto& p = track[i];
        bool last = i + 1 == track.size();
        mapView->addAnnotation(trackMark(long(i), last ? "当前位置" : "时间:" + typhoonTimeText(p->time())));
        auto c = positionOf(p);
        work.push_back(positionText(c.latitude, c.longitude));
        if (last) {
            tfDetailView::shareTfDetailView()->showData_withNum(m_tfModel, long(i));
            routesCentre = {c};
            addCircles(p);
        }
    }
    addOverlayOfKind(makePolylineWithLocations(work), TrackLine);
    centerMap();
}

// ---- the user's position

void typhoonView::didFindSelf() {
    // Empty until the location manager has delivered a position, so this also covers a fix that is
    // still awaited.
    if (strLat.empty()) {
        ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("", "获取您的位置信息失败，请在设置中打开定位服务！", "确定", "");
        return;
    }
    // Makes centerMap() fit routes, which now includes the user's position. Clearing canTouch
    // keeps a running playback from moving the map back to the typhoon.
    m_tagCenter = 0;
    m_tagLocation += 1;
    canTouch = false;
    // Later calls just fit the map again, so the marker is not added twice.
    if (m_tagLocation == 1) {
        CLLocationCoordinate2D c{doubleValue(strLat), doubleValue(strLng)};
        routes.push_back(c);
        auto place = make<Place>();
        place->setName("我的位置");
        place->setLatitude(c.latitude);
        place->setLongitude(c.longitude);
        auto mark = PlaceMark::initWithPlace(place);
        mark->setFl(-1);
        mark->setMTag(0);
        mapView->addAnnotation(mark);
    }
    centerMap();
}

void typhoonView::locationManager_didUpdateToLocation_fromLocation(CLLocationManager* m, const Ref<CLLocation>& loc,
                                                                   const Ref<CLLocation>&) {
    // One position is enough, so updates end here.
    m->stopUpdatingLocation();
    if (!loc || !strLat.empty()) return; // only the first fix is used
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", loc->coordinate().latitude);
    strLat = buf;
    std::snprintf(buf, sizeof buf, "%.4f", loc->coordinate().longitude);
    strLng = buf;
}

void typhoonView::locationManager_didFailWithError(CLLocationManager* m, const NSError&) {
    m->stopUpdatingLocation();
    // The flag limits this alert to once per process; the one in didFindSelf() answers a tap and
    // is shown regardless.
    if (locationAlertShown()) return;
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("", "获取您的位置信息失败，请在设置中打开定位服务！", "确定", "");
    locationAlertShown() = true;
}

// ---- legend and map type

void typhoonView::didImageExplain() {
    double H = screenHeight();
    UIView::beginAnimations_context("legend", nullptr);
    UIView::setAnimationDuration(0.3);
    UIView::setAnimationDelegate(selfRef<typhoonView>());
    // Registered for opening too; the callback tests the position when the move has ended, so an
    // opened legend keeps its picture.
    dropLegendPictureWhenClosed();
    if (m_viewLegend->frame().origin.y < 0) {
        m_legendPicture->setImage(UIImage::imageNamed("imageExplain.png"));
        m_viewLegend->setFrame(CGRectMake(0, 0, 320, H - 64));
    } else {
        if (auto d = delegate()) d->showBottom();
        m_viewLegend->setFrame(CGRectMake(0, systemVersion7() ? -20 - H : -H, 320, H - 64));
    }
    UIView::commitAnimations();
}

// Closes an open legend and returns true; returns false if it was closed already, so the caller
// can tell whether anything was done.
bool typhoonView::ifLegendDisplay() {
    if (m_viewLegend->frame().origin.y < 0) return false;
    double H = screenHeight();
    if (auto d = delegate()) d->showBottom();
    // Set outside the animation block to fix the position from which the move starts.
    m_viewLegend->setFrame(CGRectMake(0, 0, 320, H - 64));
    UIView::beginAnimations_context("legend", nullptr);
    UIView::setAnimationDuration(0.3);
    dropLegendPictureWhenClosed();
    m_viewLegend->setFrame(CGRectMake(0, -20 - H, 320, H - 64));
    UIView::commitAnimations();
    return true;
}

// In an animation block: once the legend's move has ended with the legend closed, its picture goes.
void typhoonView::dropLegendPictureWhenClosed() {
    Weak<typhoonView> weak = selfRef<typhoonView>();
    UIView::setAnimationDidStopSelector([weak](const std::string&, bool, void*) {
        auto self = weak.lock();
        if (self && self->m_viewLegend->frame().origin.y < 0) self->m_legendPicture->setImage(nullptr);
    });
}

// Applies a mode without telling the delegate, unlike didChangeMap(). The numbers are the same in
// both: 1 standard, 2 hybrid; others change nothing.
void typhoonView::changeMapMode(int mode) {
    if (mode == 2) mapView->setMapType(MKMapTypeHybrid);
    else if (mode == 1) mapView->setMapType(MKMapTypeStandard);
}

void typhoonView::didChangeMap() {
    int mode;
    if (mapView->mapType() == MKMapTypeHybrid) {
        mapView->setMapType(MKMapTypeStandard);
        mode = 1;
    } else {
        mapView->setMapType(MKMapTypeHybrid);
        mode = 2;
    }
    if (auto d = delegate()) d->choiceMapMode(mode);
}
