#pragma once
// The ocean screen's map: one pin per record (weather icon, name and weather text over a
// stretched background), centred on the last record; a pin tap opens its details.
#include "MKMapView.h"
#include "PlaceMark.h"
#include "oceanWeatherModel.h"

class UIViewController;

class oceanWeatherView : public UIView, public MKMapViewDelegate {
public:
    explicit oceanWeatherView(CGRect frame);
    static Ref<oceanWeatherView> initWithFrame(CGRect frame);

    // The screen that pushes the detail page (held weakly).
    void setSuperClass(const Ref<UIViewController>& owner) { m_class = owner; }
    // None is ignored.
    void setData(const std::optional<std::vector<Ref<oceanWeatherModel>>>& list);
    void drawWeaOnMap();
    void centerMap();
    Ref<UIView> drawPinView(long index);
    static Ref<UIImage> drawImageView_andImage(CGSize size, const std::string& imageName);
    void reDraw();

    Ref<MKAnnotationView> mapView_viewForAnnotation(MKMapView*, const Ref<MKAnnotation>&) override;
    void mapView_didSelectAnnotationView(MKMapView*, MKAnnotationView*) override;

    Ref<MKMapView> mapView;
    std::vector<Ref<oceanWeatherModel>> _weaDataArr;
    std::vector<CLLocationCoordinate2D> routesCentre;
    int m_tag = 0;
    Ref<MKAnnotation> m_ann;

    std::string description() const override { return "<oceanWeatherView>"; }

private:
    void build();
    Weak<UIViewController> m_class;
};
