#pragma once
// The typhoon map: warning lines, three forecast lists with their markers and dashed lines,
// the track with its markers, the current position with a turning typhoon icon and two wind
// circles; playback point by point, the user's position, the legend and the map type.
#include "CLLocationManager.h"
#include "MKMapView.h"
#include "PlaceMark.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "NSTimer.h"
#include "typhoonYearModel.h"

#include <map>

class typhoonViewDelegate {
public:
    virtual ~typhoonViewDelegate() = default;
    virtual void playMapOver() {}
    virtual void showBottom() {}
    virtual void choiceMapMode(int mode) {}
};

class WildcardGestureRecognizer;

class typhoonView : public UIView, public MKMapViewDelegate, public CLLocationManagerDelegate {
public:
    // What an overlay is, for its style.
    enum OverlayKind { ForecastFirst, ForecastSecond, ForecastThird, TrackLine, WarningFirst, WarningSecond, Circle10, Circle7 };
    struct OverlayStyle {
        Ref<UIColor> colour;
        bool dashed;
        bool circle;
    };
    static OverlayStyle styleOf(OverlayKind kind);
    // The marker image of a code ("" for none).
    static std::string markerImageName(int fl);
    // The point a callout button's tag names: kind 1–3 the forecast lists, 4 the track.
    static void pointOfTag(int tag, int& kind, int& index);
    // The fitting factor of a screen mode (pixels; none when it cannot be asked).
    static double fitFactor(std::optional<CGSize> screenMode);

    explicit typhoonView(CGRect frame);
    static Ref<typhoonView> initWithFrame(CGRect frame);
    ~typhoonView() override;

    Ref<typhoonViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<typhoonViewDelegate>& d) { m_delegate = d; }

    void setMapModel(const Ref<typhoonYearModel>& record);
    void showMapRoute();
    void drawCordon();
    Ref<MKPolyline> makePolylineWithLocations(const std::vector<std::string>& texts);
    void centerMap();
    void startTime();
    void renderView();
    void btn(UIButton* button);

    void didPlayMap();
    void addAnn();
    void didStopMap();
    void didFindSelf();
    void didImageExplain();
    void dropLegendPictureWhenClosed();
    bool ifLegendDisplay();
    void changeMapMode(int mode);
    void didChangeMap();
    void stopTyphoonTimer();
    void stopPlayTimer();

    Ref<MKAnnotationView> mapView_viewForAnnotation(MKMapView*, const Ref<MKAnnotation>&) override;
    Ref<MKOverlayView> mapView_viewForOverlay(MKMapView*, const Ref<MKOverlay>&) override;
    void mapView_didSelectAnnotationView(MKMapView*, MKAnnotationView*) override;
    void mapView_didDeselectAnnotationView(MKMapView*, MKAnnotationView*) override;
    void locationManager_didUpdateToLocation_fromLocation(CLLocationManager*, const Ref<CLLocation>& newLocation,
                                                          const Ref<CLLocation>& oldLocation) override;
    void locationManager_didFailWithError(CLLocationManager*, const NSError& error) override;

    // Whether the location-failure alert was shown in this process (tests reset it).
    static bool& locationAlertShown();

    // State, read by the screen and by tests.
    Ref<MKMapView> mapView;
    Ref<MKCircle> circle_10, circle_7;
    std::vector<CLLocationCoordinate2D> routesCentre, routes;
    std::vector<std::string> m_locations;
    std::vector<Ref<MKPolyline>> m_dottedLineArray;
    std::vector<CLLocationCoordinate2D> m_firstPointArr;
    int m_tagCenter = 1, m_tagLocation = 0, currentPlayPoint = 0;
    Ref<UIView> m_viewLegend;
    Ref<UIImageView> m_legendPicture; // holds its picture only while the legend is open
    std::string strLat, strLng;
    Ref<UIImageView> typhoonImageView;
    Ref<NSTimer> typhoonPlayTimer, showTimer;
    int m_i = 0;
    Ref<typhoonYearModel> m_tfModel;
    bool canTouch = true;
    int touchInt = 0;
    Ref<CLLocationManager> _locationManager;
    Ref<WildcardGestureRecognizer> m_touchWatcher;
    MKMapType mapType() const { return mapView->mapType(); }

    std::string description() const override { return "<typhoonView>"; }

private:
    void build();
    void addOverlayOfKind(const Ref<MKOverlay>& o, OverlayKind kind);
    void removeEverything();
    void drawForecasts(bool addToRoutes);
    Ref<PlaceMark> trackMark(long i, const std::string& title);
    void addCircles(const Ref<typhoonDetailModel>& p);
    Ref<UIButton> detailButton(int tag);

    Weak<typhoonViewDelegate> m_delegate;
    std::map<const MKOverlay*, OverlayKind> m_kinds;
};
