// The map view: projection, regions, gestures, annotations with callouts, overlays and the
// basemap's three types.
#include "MKMapView.h"
#include "MKTileCache.h"
#include "UIGestureRecognizer.h"
#include "ScreenTest.h"
#include "SimScreen.h"
#include "UIButton.h"
#include "UIImage.h"

#include <cairo.h>
#include <cmath>

namespace {

bool rectInside(CGRect outer, CGRect r) {
    return r.origin.x >= outer.origin.x - 1e-6 && r.origin.y >= outer.origin.y - 1e-6 &&
           r.origin.x + r.size.width <= outer.origin.x + outer.size.width + 1e-6 &&
           r.origin.y + r.size.height <= outer.origin.y + outer.size.height + 1e-6;
}

class MapTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        map = make<MKMapView>(CGRectMake(0, 0, 320, 480));
        window->addSubview(map);
    }
    void TearDown() override {
        map.reset();
        ScreenTest::TearDown();
    }
    RGBA8 pixel(int x, int y) {
        map->layoutIfNeeded();
        auto img = UIViewCaptureImage(map.get(), 1);
        return img->pixelAt(x, y);
    }
    static bool near(RGBA8 c, unsigned rgb, int tol = 30) {
        return std::abs(c.r - int((rgb >> 16) & 255)) <= tol && std::abs(c.g - int((rgb >> 8) & 255)) <= tol &&
               std::abs(c.b - int(rgb & 255)) <= tol;
    }
    static bool same(RGBA8 a, RGBA8 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
    CGPoint pointOf(double lat, double lon) { return map->convertCoordinate_toPointToView({lat, lon}, map.get()); }
    Ref<MKMapView> map;
};

// Records what the map tells its delegate and hands out the views a test asks for.
class Recorder : public NSObject, public MKMapViewDelegate {
public:
    Ref<MKAnnotationView> mapView_viewForAnnotation(MKMapView* m, const Ref<MKAnnotation>& a) override {
        ++asked;
        if (std::dynamic_pointer_cast<MKUserLocation>(a) || !custom) return nullptr;
        auto v = m->dequeueReusableAnnotationViewWithIdentifier(a->title());
        if (v) {
            ++reused;
            v->setAnnotation(a);
        } else {
            v = make<MKAnnotationView>(a, a->title());
            v->setBounds(CGRectMake(0, 0, 20, 20));
            v->setCanShowCallout(true);
            auto b = UIButton::buttonWithType(UIButtonTypeDetailDisclosure);
            b->setFrame(CGRectMake(0, 0, 29, 31));
            v->setRightCalloutAccessoryView(b);
        }
        return v;
    }
    Ref<MKOverlayView> mapView_viewForOverlay(MKMapView*, const Ref<MKOverlay>& o) override {
        ++overlaysAsked;
        if (auto l = std::dynamic_pointer_cast<MKPolyline>(o)) {
            auto v = make<MKPolylineView>(l);
            v->setStrokeColor(lineColour);
            v->setLineWidth(4);
            v->setLineDashPattern(dash);
            v->setLineCap(kCGLineCapButt);
            return v;
        }
        if (auto c = std::dynamic_pointer_cast<MKCircle>(o)) {
            auto v = make<MKCircleView>(c);
            v->setFillColor(circleColour);
            return v;
        }
        return nullptr;
    }
    void mapView_didSelectAnnotationView(MKMapView*, MKAnnotationView* v) override { log.push_back("select " + v->annotation()->title()); }
    void mapView_didDeselectAnnotationView(MKMapView*, MKAnnotationView* v) override { log.push_back("deselect " + v->annotation()->title()); }
    void mapView_regionWillChangeAnimated(MKMapView*, bool) override { ++willChange; }
    void mapView_regionDidChangeAnimated(MKMapView*, bool) override { ++didChange; }

    bool custom = true;
    int asked = 0, reused = 0, overlaysAsked = 0, willChange = 0, didChange = 0;
    std::vector<std::string> log;
    Ref<UIColor> lineColour = UIColor::redColor(), circleColour = UIColor::blueColor();
    std::vector<CGFloat> dash;
};

Ref<MKPointAnnotation> point(double lat, double lon, const std::string& title, const std::string& sub = "") {
    auto a = make<MKPointAnnotation>();
    a->setCoordinate({lat, lon});
    a->setTitle(title);
    a->setSubtitle(sub);
    return a;
}

TEST(MKGeometryTest, ProjectionRoundTripsAndEndsAtTheMercatorLimit) {
    for (auto c : {CLLocationCoordinate2D{0, 0}, {25, 120}, {-33.9, 151.2}, {84.9, -179.99}, {-60, 179.999999}}) {
        auto back = MKCoordinateForMapPoint(MKMapPointForCoordinate(c));
        EXPECT_NEAR(back.latitude, c.latitude, 1e-6);
        EXPECT_NEAR(back.longitude, c.longitude, 1e-6);
    }
    EXPECT_NEAR(MKCoordinateForMapPoint({0.5, 0}).latitude, 85.0511, 1e-4);
    EXPECT_NEAR(MKCoordinateForMapPoint({0.5, 1}).latitude, -85.0511, 1e-4);
    EXPECT_NEAR(MKMapPointForCoordinate({89.9, 0}).y, 0, 1e-12); // beyond the limit: the edge
    EXPECT_NEAR(MKMapPointForCoordinate({0, 0}).y, 0.5, 1e-12);
}

TEST_F(MapTest, NewMapShowsTheWesternPacificAndRegionsCentreWhereAsked) {
    auto r = map->region();
    EXPECT_NEAR(r.center.latitude, 25, 1e-6);
    EXPECT_NEAR(r.center.longitude, 120, 1e-6);
    EXPECT_NEAR(r.span.longitudeDelta, 30, 1e-6); // the narrow side fits the span
    EXPECT_GT(r.span.latitudeDelta, 30);

    for (auto c : {CLLocationCoordinate2D{26.07, 119.3}, {-40, -70}, {60, 10}}) {
        map->setRegion_animated({c, {2, 2}}, true);
        advance(0.5);
        EXPECT_NEAR(map->centerCoordinate().latitude, c.latitude, 1e-6);
        EXPECT_NEAR(map->centerCoordinate().longitude, c.longitude, 1e-6);
        CGPoint p = pointOf(c.latitude, c.longitude);
        EXPECT_NEAR(p.x, 160, 1e-6);
        EXPECT_NEAR(p.y, 240, 1e-6);
        auto back = map->convertPoint_toCoordinateFromView({37, 411}, map.get());
        CGPoint again = pointOf(back.latitude, back.longitude);
        EXPECT_NEAR(again.x, 37, 1e-6);
        EXPECT_NEAR(again.y, 411, 1e-6);
    }
}

TEST_F(MapTest, RegionsFitTheAspectWithinTheZoomLimits) {
    struct Case {
        MKCoordinateRegion asked;
        double lonDelta, minLatDelta;
    } cases[] = {
        {{{0, 0}, {10, 10}}, 10, 10},        // width limits a tall view
        {{{0, 0}, {40, 2}}, 40 * 320.0 / 480 * 0.99, 40}, // a tall span: the height limits
        {{{0, 0}, {170, 360}}, 360, 0},      // the whole world, no more
    };
    for (auto& c : cases) {
        map->setRegion_animated(c.asked, false);
        auto r = map->region();
        EXPECT_GE(r.span.longitudeDelta, c.lonDelta * 0.99);
        EXPECT_GE(r.span.latitudeDelta, c.minLatDelta * 0.999);
        auto fit = map->regionThatFits(c.asked);
        EXPECT_NEAR(fit.span.longitudeDelta, r.span.longitudeDelta, 1e-9);
    }
    map->setRegion_animated({{0, 0}, {1e-7, 1e-7}}, false);
    double metresAcross = map->region().span.longitudeDelta / 360 * 2 * M_PI * kMKEarthRadius;
    EXPECT_NEAR(metresAcross, 25000, 1); // the closest zoom: what the basemap can show
    map->zoomAtPoint({160, 240}, 1e-6);
    EXPECT_DOUBLE_EQ(map->zoomScale(), map->minimumZoomScale());
    EXPECT_LE(map->region().span.longitudeDelta, 360 * 480.0 / 320 + 1e-9);
}

TEST_F(MapTest, TheMapWrapsAcross180Degrees) {
    map->setRegion_animated({{0, 180}, {20, 20}}, false);
    CGPoint east = pointOf(0, 179), west = pointOf(0, -179);
    EXPECT_NEAR(east.x, 160 - 320 / 20.0, 0.01);
    EXPECT_NEAR(west.x, 160 + 320 / 20.0, 0.01);
    drag({200, 240}, {40, 240});
    EXPECT_NEAR(map->centerCoordinate().longitude, -170, 0.01); // 160 points east at 16 points a degree
}

TEST_F(MapTest, ADragMovesTheMapWithTheFingerAndAWatcherDoesNotBlockIt) {
    auto rec = make<Recorder>();
    map->setDelegate(rec);
    map->setRegion_animated({{25, 120}, {10, 10}}, false);
    // A recogniser that only watches the touches, as screens attach to see the user touch.
    struct Watcher : UIGestureRecognizer {
        int began = 0;
        void touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) override { ++began; }
    };
    auto watcher = make<Watcher>();
    map->addGestureRecognizer(watcher);
    auto under = map->convertPoint_toCoordinateFromView({100, 300}, map.get());
    int will = rec->willChange, did = rec->didChange;
    drag({100, 300}, {180, 200});
    CGPoint now = pointOf(under.latitude, under.longitude);
    EXPECT_NEAR(now.x, 180, 0.01);
    EXPECT_NEAR(now.y, 200, 0.01);
    EXPECT_EQ(watcher->began, 1);
    EXPECT_EQ(rec->willChange, will + 1);
    // Lifted moving, the map glides on the same way and tells the change once it rests.
    EXPECT_TRUE(map->isAnimating());
    advance(4);
    EXPECT_FALSE(map->isAnimating());
    now = pointOf(under.latitude, under.longitude);
    EXPECT_GT(now.x, 200);
    EXPECT_LT(now.y, 180);
    EXPECT_EQ(rec->willChange, will + 1);
    EXPECT_EQ(rec->didChange, did + 1);
}

TEST_F(MapTest, PinchAndDoubleTapZoomAboutTheFinger) {
    map->setRegion_animated({{25, 120}, {10, 10}}, false);
    auto app = UIApplication::sharedApplication();
    auto under = map->convertPoint_toCoordinateFromView({60, 100}, map.get());
    double scale = map->zoomScale();
    ASSERT_TRUE(app->sendPinch({60, 100}, 3));
    EXPECT_NEAR(map->zoomScale(), scale * 3, 1e-6);
    CGPoint p = pointOf(under.latitude, under.longitude);
    EXPECT_NEAR(p.x, 60, 1e-6);
    EXPECT_NEAR(p.y, 100, 1e-6);
    ASSERT_TRUE(app->sendPinch({60, 100}, 1 / 3.0));
    EXPECT_NEAR(map->zoomScale(), scale, 1e-6);

    under = map->convertPoint_toCoordinateFromView({250, 400}, map.get());
    tap({250, 400});
    advance(0.1);
    tap({250, 400});
    EXPECT_NEAR(map->zoomScale(), scale * 2, 1e-6);
    p = pointOf(under.latitude, under.longitude);
    EXPECT_NEAR(p.x, 250, 1e-6);
    EXPECT_NEAR(p.y, 400, 1e-6);

    // Nothing that zooms lies outside the map.
    map->setFrame(CGRectMake(0, 0, 320, 200));
    EXPECT_FALSE(app->sendPinch({100, 300}, 2));
}

TEST_F(MapTest, AnnotationViewsAreReusedByIdentifierAndPlacedOnTheirPoint) {
    auto rec = make<Recorder>();
    map->setDelegate(rec);
    map->setRegion_animated({{25, 120}, {10, 10}}, false);
    auto a = point(25, 120, "北京预报"), b = point(26, 121, "北京预报");
    map->addAnnotation(a);
    map->layoutIfNeeded();
    auto va = map->viewForAnnotation(a);
    ASSERT_TRUE(va);
    EXPECT_EQ(va->center().x, 160);
    EXPECT_EQ(va->center().y, 240);
    map->removeAnnotation(a);
    map->addAnnotation(b);
    map->layoutIfNeeded();
    EXPECT_EQ(map->viewForAnnotation(b), va); // the same view, given the new annotation
    EXPECT_EQ(va->annotation(), b);
    EXPECT_EQ(rec->reused, 1);

    // Without a view of the delegate's the standard pin stands on the point.
    rec->custom = false;
    auto c = point(24, 119, "pin");
    map->addAnnotation(c);
    map->layoutIfNeeded();
    auto pin = std::dynamic_pointer_cast<MKPinAnnotationView>(map->viewForAnnotation(c));
    ASSERT_TRUE(pin);
    CGPoint p = pointOf(24, 119);
    EXPECT_NEAR(CGRectGetMaxY(pin->frame()), p.y, 1e-6);

    // Off screen: no view; back on screen: one.
    map->setRegion_animated({{-40, -60}, {5, 5}}, false);
    EXPECT_FALSE(map->viewForAnnotation(b));
    map->setCenterCoordinate_animated({26, 121}, false);
    EXPECT_TRUE(map->viewForAnnotation(b));
}

TEST_F(MapTest, TapsSelectWithACalloutAndElsewhereDeselect) {
    auto rec = make<Recorder>();
    map->setDelegate(rec);
    map->setRegion_animated({{25, 120}, {10, 10}}, false);
    auto a = point(25, 120, "台风", "中心风力:12");
    map->addAnnotation(a);
    map->layoutIfNeeded();
    tap({160, 240});
    ASSERT_EQ(rec->log, std::vector<std::string>{"select 台风"});
    auto callout = map->calloutView();
    ASSERT_TRUE(callout);
    EXPECT_EQ(callout->visibleText(), "台风");
    EXPECT_LT(CGRectGetMaxY(callout->frame()), 240);
    // The accessory sits in the callout and takes its own taps.
    auto button = std::dynamic_pointer_cast<UIButton>(map->viewForAnnotation(a)->rightCalloutAccessoryView());
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isDescendantOfView(callout.get()));
    int pressed = 0;
    button->addTarget_action_forControlEvents(map, [&pressed](MKMapView*) { ++pressed; }, UIControlEventTouchUpInside);
    CGPoint bp = button->convertPointToScreen({10, 10});
    tap(bp);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(map->selectedAnnotations().size(), 1u); // a tap in the callout keeps the selection

    tap({40, 440});
    EXPECT_EQ(rec->log, (std::vector<std::string>{"select 台风", "deselect 台风"}));
    EXPECT_FALSE(map->calloutView());
    EXPECT_TRUE(map->selectedAnnotations().empty());
}

TEST_F(MapTest, OverlaysDrawInAddOrderWithTheirColourAndDashes) {
    auto rec = make<Recorder>();
    map->setDelegate(rec);
    map->setRegion_animated({{20, 140}, {10, 10}}, false); // open sea
    // A horizontal dashed line across the middle: 10 points drawn, 10 left out.
    rec->dash = {10, 10};
    CLLocationCoordinate2D ends[] = {map->convertPoint_toCoordinateFromView({20, 240}, map.get()),
                                     map->convertPoint_toCoordinateFromView({300, 240}, map.get())};
    auto line = MKPolyline::polylineWithCoordinates_count(ends, 2);
    map->addOverlay(line);
    EXPECT_TRUE(near(pixel(25, 240), 0xFF0000));   // first dash
    EXPECT_FALSE(near(pixel(35, 240), 0xFF0000));  // the gap: sea
    EXPECT_TRUE(near(pixel(45, 240), 0xFF0000));   // second dash
    // A circle of 100 km added later covers the line where they cross.
    auto centre = map->convertPoint_toCoordinateFromView({160, 240}, map.get());
    auto circle = MKCircle::circleWithCenterCoordinate_radius(centre, 100000);
    map->addOverlay(circle);
    EXPECT_TRUE(near(pixel(160, 240), 0x0000FF));
    EXPECT_TRUE(near(pixel(25, 240), 0xFF0000));
    double r = 100000 * MKMapPointsPerMeterAtLatitude(centre.latitude) * map->zoomScale();
    EXPECT_TRUE(near(pixel(160, int(240 - r + 2)), 0x0000FF));
    EXPECT_FALSE(near(pixel(160, int(240 - r - 2)), 0x0000FF));
    // Removed first and added again, the line lies above the circle.
    map->removeOverlay(line);
    map->addOverlay(line);
    EXPECT_TRUE(near(pixel(165, 240), 0xFF0000) || near(pixel(175, 240), 0xFF0000));
    EXPECT_EQ(map->overlays().back(), line);
}

TEST_F(MapTest, TheThreeTypesDifferAtSeaAndLand) {
    map->setRegion_animated({{30, 125}, {30, 30}}, false);
    CGPoint sea = pointOf(20, 135), land = pointOf(34, 110);
    std::vector<RGBA8> seas, lands;
    for (auto t : {MKMapTypeStandard, MKMapTypeSatellite, MKMapTypeHybrid}) {
        map->setMapType(t);
        seas.push_back(pixel(int(sea.x), int(sea.y)));
        lands.push_back(pixel(int(land.x), int(land.y)));
    }
    EXPECT_TRUE(near(seas[0], 0xB5D0E6, 8));                        // pale blue sea
    EXPECT_TRUE(lands[0].r > 220 && lands[0].g > 220);                   // light land
    EXPECT_TRUE(near(seas[1], 0x0B2545, 8));                        // deep blue sea
    EXPECT_TRUE(lands[1].r < 140 && lands[1].g < 140 && lands[1].b < lands[1].g); // dark green-brown
    EXPECT_FALSE(same(seas[0], seas[1]));
    EXPECT_FALSE(same(lands[0], lands[1]));

    // Hybrid is satellite with lines: away from them the two match, on a coastline they differ.
    EXPECT_TRUE(same(seas[1], seas[2]));
    EXPECT_TRUE(same(lands[1], lands[2]));
    map->setRegion_animated({{40, 123}, {4, 4}}, false); // the Liaodong coast
    map->setMapType(MKMapTypeSatellite);
    auto sat = UIViewCaptureImage(map.get(), 1);
    map->setMapType(MKMapTypeHybrid);
    auto hyb = UIViewCaptureImage(map.get(), 1);
    int differ = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 320; x += 2) differ += !same(sat->pixelAt(x, y), hyb->pixelAt(x, y));
    EXPECT_GT(differ, 100);
    map->setMapType(MKMapType(7)); // not a type: kept
    EXPECT_EQ(map->mapType(), MKMapTypeHybrid);
}

TEST_F(MapTest, TheUsersPositionComesFromTheLocationManager) {
    CLLocationManager::resetForTests();
    CLLocationManager::setDevicePosition({26.0745, 119.2965});
    map->setShowsUserLocation(true);
    advance(1);
    ASSERT_TRUE(map->userLocation()->location());
    EXPECT_NEAR(map->userLocation()->coordinate().latitude, 26.0745, 1e-9);
    EXPECT_EQ(map->annotations().size(), 1u);
    map->setShowsUserLocation(false);
    EXPECT_TRUE(map->annotations().empty());
    CLLocationManager::resetForTests();
}

TEST_F(MapTest, AnimatedChangesEaseToTheRegionWithOneWillAndOneDid) {
    auto rec = make<Recorder>();
    map->setDelegate(rec);
    map->setRegion_animated({{25, 120}, {10, 10}}, false);
    rec->willChange = rec->didChange = 0;
    const CLLocationCoordinate2D target{18, 110};
    map->setRegion_animated({target, {4, 4}}, true);
    // At once: the will-change, and the region reports where it goes.
    EXPECT_EQ(rec->willChange, 1);
    EXPECT_EQ(rec->didChange, 0);
    EXPECT_NEAR(map->region().center.latitude, 18, 1e-6);
    EXPECT_TRUE(map->isAnimating());
    // Part-way the target is on its way to the middle, not there yet.
    advance(0.15);
    CGPoint mid = pointOf(target.latitude, target.longitude);
    EXPECT_GT(std::hypot(mid.x - 160, mid.y - 240), 5);
    // A second change while the first runs goes on from there: still one will and one did.
    map->setCenterCoordinate_animated({20, 112}, true);
    advance(0.2);
    EXPECT_EQ(rec->didChange, 0);
    advance(0.3);
    EXPECT_FALSE(map->isAnimating());
    EXPECT_EQ(rec->willChange, 1);
    EXPECT_EQ(rec->didChange, 1);
    CGPoint end = pointOf(20, 112);
    EXPECT_NEAR(end.x, 160, 1e-6);
    EXPECT_NEAR(end.y, 240, 1e-6);
    EXPECT_NEAR(map->region().span.longitudeDelta, 4, 1e-6);
    // Not animated: at once, will and did together.
    map->setRegion_animated({{30, 100}, {8, 8}}, false);
    EXPECT_EQ(rec->willChange, 2);
    EXPECT_EQ(rec->didChange, 2);
    EXPECT_NEAR(pointOf(30, 100).x, 160, 1e-6);
}

TEST_F(MapTest, AFlingDeceleratesAndStopsWithinTheWorld) {
    auto rec = make<Recorder>();
    map->setDelegate(rec);
    map->setRegion_animated({{75, 120}, {20, 20}}, false); // near the world's top
    rec->willChange = rec->didChange = 0;
    // A fast flick down throws the map towards the pole, past the edge if nothing held it.
    drag({160, 100}, {160, 400}, 0.1, true, 4);
    EXPECT_TRUE(map->isAnimating());
    EXPECT_EQ(rec->didChange, 0);
    advance(5);
    EXPECT_FALSE(map->isAnimating());
    EXPECT_EQ(rec->willChange, 1);
    EXPECT_EQ(rec->didChange, 1);
    MKMapRect r = map->visibleMapRect();
    EXPECT_GE(r.origin.y, -1e-9);
    EXPECT_LE(r.origin.y + r.height, 1 + 1e-9);
    EXPECT_NEAR(r.origin.y, 0, 1e-9) << "the glide ran up to the top edge";
    // A new touch stops a glide where it is.
    map->setRegion_animated({{20, 120}, {20, 20}}, false);
    drag({160, 200}, {40, 200}, 0.1, true, 4);
    ASSERT_TRUE(map->isAnimating());
    advance(0.1);
    tap({160, 240});
    EXPECT_FALSE(map->isAnimating());
}

TEST_F(MapTest, ATwoFingerTapZoomsOut) {
    map->setRegion_animated({{25, 120}, {4, 4}}, false);
    double scale = map->zoomScale();
    auto event = make<UIEvent>();
    NSSet_UITouch touches;
    for (CGPoint p : {CGPoint{140, 240}, CGPoint{180, 240}}) {
        auto t = make<UITouch>();
        t->m_phase = UITouchPhaseEnded;
        t->m_start = t->m_location = t->m_previous = map->convertPoint_toView(p, nullptr);
        t->m_view = map;
        touches.insert(t);
    }
    event->m_touches = touches;
    map->touchesEnded_withEvent(touches, event.get());
    advance(0.5);
    EXPECT_NEAR(map->zoomScale(), scale / 2, 1e-6);
    EXPECT_NEAR(map->centerCoordinate().longitude, 120, 1e-6); // about the fingers' middle
}

TEST_F(MapTest, ACalloutNearTheTopOpensBelowItsMarkerWhole) {
    auto rec = make<Recorder>();
    map->setDelegate(rec);
    map->setRegion_animated({{25, 120}, {10, 10}}, false);
    struct Case {
        CGFloat y;
        bool below;
    } cases[] = {{12, true}, {50, true}, {240, false}, {470, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.y);
        auto a = make<MKPointAnnotation>();
        a->setCoordinate(map->convertPoint_toCoordinateFromView({200, c.y}, map.get()));
        a->setTitle("闽中海区");
        a->setSubtitle("多云转阵雨 东风5-6级");
        map->addAnnotation(a);
        map->layoutIfNeeded();
        map->selectAnnotation_animated(a, false);
        auto callout = map->calloutView();
        ASSERT_TRUE(callout);
        CGRect f = callout->frame(), marker = map->viewForAnnotation(a)->frame();
        EXPECT_GE(f.origin.y, 0);
        EXPECT_LE(CGRectGetMaxY(f), 480);
        EXPECT_EQ(f.origin.y >= CGRectGetMaxY(marker) - 1e-6, c.below);
        // The detail button lies whole inside the map and takes its tap.
        auto button = callout->subviews().back();
        CGRect b = button->convertRect_toView(button->bounds(), map.get());
        EXPECT_TRUE(rectInside(map->bounds(), b));
        EXPECT_EQ(map->hitTest_withEvent({CGRectGetMidX(b), CGRectGetMidY(b)}, nullptr).get(), button.get());
        map->removeAnnotation(a);
    }
}

// A marker that counts its drawings.
class CountedMarker : public MKAnnotationView {
public:
    using MKAnnotationView::MKAnnotationView;
    void drawRect(CGRect r) override {
        ++draws;
        MKAnnotationView::drawRect(r);
    }
    int draws = 0;
};

class CountedMarkers : public NSObject, public MKMapViewDelegate {
public:
    Ref<MKAnnotationView> mapView_viewForAnnotation(MKMapView*, const Ref<MKAnnotation>& a) override {
        auto v = make<CountedMarker>(a, "");
        v->setImage(image);
        made.push_back(v);
        return v;
    }
    Ref<UIImage> image = dot(UIColor::redColor());
    std::vector<Ref<CountedMarker>> made;
    static Ref<UIImage> dot(const Ref<UIColor>& c) {
        UIGraphicsBeginImageContextWithOptions({12, 12}, false, 1);
        UIGraphicsGetCurrentContext()->setFillColorWithColor(c);
        UIGraphicsGetCurrentContext()->fillEllipseInRect(CGRectMake(0, 0, 12, 12));
        auto img = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return img;
    }
};

TEST_F(MapTest, AStillMapDrawsItsMarkersOnceAndAChangedMarkerOnlyWhereItIs) {
    auto markers = make<CountedMarkers>();
    map->setDelegate(markers);
    map->setRegion_animated({{25, 120}, {10, 10}}, false);
    for (int i = 0; i < 20; ++i) map->addAnnotation(point(21 + (i % 5) * 2, 116 + (i / 5) * 2.5, "站点"));
    for (int i = 0; i < 3; ++i) SimScreen::render(1);
    ASSERT_EQ(markers->made.size(), 20u);
    auto draws = [&] {
        std::vector<int> d;
        for (auto& m : markers->made) d.push_back(m->draws);
        return d;
    };
    const auto first = draws();
    for (int d : first) EXPECT_GE(d, 1);
    // Nothing changes: frames draw none of them again.
    for (int i = 0; i < 5; ++i) {
        advance(1.0 / 60);
        RunLoop::main().runUntilIdle();
        SimScreen::render(1);
    }
    EXPECT_EQ(draws(), first);
    // One marker changes: it is drawn again, the others (none near it) are not.
    markers->made[7]->setImage(CountedMarkers::dot(UIColor::blueColor()));
    SimScreen::render(1);
    auto after = draws();
    EXPECT_EQ(after[7], first[7] + 1);
    after[7] = first[7];
    EXPECT_EQ(after, first);
    // A pan moves them all: each one still on the map is drawn again.
    map->setCenterCoordinate_animated({25, 121}, false);
    SimScreen::render(1);
    for (std::size_t i = 0; i < markers->made.size(); ++i) {
        if (!markers->made[i]->superview()) continue;
        EXPECT_GT(markers->made[i]->draws, first[i]) << i;
    }
}

// A map moving to places whose tiles are not drawn yet draws a few within each frame's time
// and fills the rest from other zooms, while a small view over it changes in every frame:
// every frame drawn from its damage is the frame drawn whole (the map adds tiles only when it
// is drawn all again, and only once a frame; the tiles still to come make the next frame
// draw it again).
TEST_F(MapTest, AMapFillingInItsTilesDrawsEachFrameAsAWholeFrame) {
    struct Checking {
        Checking() { SimScreen::setDamageChecking(true); }
        ~Checking() { SimScreen::setDamageChecking(false); }
    } checking;
    MKTileCache::shared().clear();
    map->setFrame(CGRectMake(0, 40, 320, 200));
    auto blinking = make<UIView>(CGRectMake(150, 130, 20, 20));
    window->addSubview(blinking);
    map->setRegion_animated({{25, 120}, {10, 10}}, false);
    const int failures = SimScreen::damageCheckFailures();
    const uint64_t drawnBefore = MKTileCache::shared().tilesDrawn();
    auto frames = [&](double seconds, int perSecond = 60) {
        for (int i = 0; i < int(seconds * perSecond); ++i) {
            blinking->setBackgroundColor(i % 2 ? UIColor::redColor() : UIColor::blueColor());
            advance(1.0 / perSecond);
            RunLoop::main().runUntilIdle();
            SimScreen::render(2);
        }
    };
    frames(0.5);
    // A jump, a pan still under way when its tiles are wanted, and animated zooms in, the
    // second drawn at twice the pace of its steps (a step drawn from the tiles the zoom started
    // from is followed by a frame at the same scale, which draws the zoom's own).
    map->setCenterCoordinate_animated({18, 110}, false);
    frames(0.5);
    map->setCenterCoordinate_animated({19, 111}, false);
    frames(0.5);
    map->setRegion_animated({{20, 113}, {2, 2}}, true);
    frames(1);
    map->setRegion_animated({{20.5, 113.5}, {1, 1}}, true);
    frames(1, 120);
    // A pan to another latitude at the same span: a zoom by a little, within one zoom's tiles.
    map->setRegion_animated({{21.5, 113.2}, {1, 1}}, true);
    frames(1, 120);
    EXPECT_GT(MKTileCache::shared().tilesDrawn(), drawnBefore + 10);
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures);
}

} // namespace

namespace {

// Plain picture markers: a square of red, 10 points at scale 2.
class SquareMarkers : public NSObject, public MKMapViewDelegate {
public:
    Ref<MKAnnotationView> mapView_viewForAnnotation(MKMapView*, const Ref<MKAnnotation>& a) override {
        auto v = make<MKAnnotationView>(a, "");
        v->setImage(image);
        return v;
    }
    Ref<UIImage> image = [] {
        UIGraphicsBeginImageContextWithOptions({10, 10}, true, 2);
        UIGraphicsGetCurrentContext()->setRGBFillColor(1, 0, 0, 1);
        UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 10, 10));
        auto img = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return img;
    }();
};

// A marker whose left edge lies 0.4 device pixels into a pixel column: at rest the column is
// part red; while the map is moved frame after frame the marker sits on whole pixels, and
// once the moves rest it is drawn where it stands again.
TEST_F(MapTest, MarkersOfAMapMovedFrameAfterFrameSitOnWholePixelsUntilItRests) {
    auto markers = make<SquareMarkers>();
    map->setDelegate(markers);
    const CLLocationCoordinate2D centre{25, 120};
    map->setCenterCoordinate_animated(centre, false);
    EXPECT_FALSE(map->isMoving()) << "one move is a jump";
    const CGPoint p = pointOf(25, 120);
    auto a = point(0, 0, "站点");
    a->setCoordinate(map->convertPoint_toCoordinateFromView({std::floor(p.x) + 5.2, std::floor(p.y) + 5.2}, map.get()));
    map->addAnnotation(a);
    map->layoutIfNeeded();
    auto v = map->viewForAnnotation(a);
    ASSERT_TRUE(v);
    const CGRect f = v->frame();
    const int column = int(std::floor(f.origin.x * 2)), row = int(std::floor(f.origin.y * 2)) + 10;
    ASSERT_NEAR(f.origin.x * 2 - column, 0.4, 0.01);
    auto red = [&] {
        map->layoutIfNeeded();
        const RGBA8 c = UIViewCaptureImage(map.get(), 2)->pixelAt(column, row);
        return c.r == 255 && c.g == 0 && c.b == 0;
    };
    EXPECT_FALSE(red()) << "at rest the column is partly covered";
    map->setCenterCoordinate_animated(centre, false); // soon after the first: a series
    EXPECT_TRUE(map->isMoving());
    EXPECT_TRUE(red()) << "while moving the marker starts on the whole pixel";
    advance(0.2);
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(map->isMoving());
    EXPECT_FALSE(red());
}

// While the map moves, plain picture markers are laid onto the frame's pixels directly: the
// frame equals one drawn through cairo (into a recording replayed onto pixels, which takes
// cairo's own path), for translucent pictures over the map and over one another.
TEST_F(MapTest, MarkersLaidOntoTheFramesPixelsWhileMovingMatchCairosDrawing) {
    auto markers = make<SquareMarkers>();
    UIGraphicsBeginImageContextWithOptions({12, 12}, false, 2);
    UIGraphicsGetCurrentContext()->setRGBFillColor(0.1, 0.8, 0.2, 0.7);
    UIGraphicsGetCurrentContext()->fillEllipseInRect(CGRectMake(0.5, 0.5, 11, 11));
    markers->image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    map->setDelegate(markers);
    const CLLocationCoordinate2D centre{25, 120};
    map->setCenterCoordinate_animated(centre, false);
    for (int i = 0; i < 40; ++i) map->addAnnotation(point(24 + 0.05 * i, 119.2 + 0.04 * i * (i % 3), "站点"));
    map->setCenterCoordinate_animated({25.01, 120.01}, false);
    ASSERT_TRUE(map->isMoving());
    map->layoutIfNeeded();
    const auto direct = UIViewCaptureImage(map.get(), 2);
    const CGSize size = map->bounds().size;
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    cairo_scale(cr, 2, 2);
    {
        CGContext ctx(cr, 2);
        map->drawHierarchy(&ctx);
    }
    cairo_destroy(cr);
    UIGraphicsBeginImageContextWithOptions(size, false, 2);
    cairo_t* out = UIGraphicsGetCurrentContext()->cairo();
    cairo_save(out);
    cairo_identity_matrix(out);
    cairo_set_source_surface(out, recording, 0, 0);
    cairo_paint(out);
    cairo_restore(out);
    const auto throughCairo = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    cairo_surface_destroy(recording);
    int differing = 0, marked = 0;
    for (int y = 0; y < direct->pixelHeight(); ++y)
        for (int x = 0; x < direct->pixelWidth(); ++x) {
            const RGBA8 a = direct->pixelAt(x, y), b = throughCairo->pixelAt(x, y);
            differing += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
            marked += a.g > 150 && a.r < 80 && a.b < 100;
        }
    EXPECT_GT(marked, 1000) << "the markers are drawn";
    EXPECT_EQ(differing, 0);
}

} // namespace
