/*
 * Draws forecast records as pins on a map and opens the details of a tapped one. setData stores
 * the records, and drawWeaOnMap turns them into annotations tagged with the record's index. When
 * the map asks for a pin's view, mapView_viewForAnnotation passes that tag to drawPinView, which
 * looks the record up again. The index is thus the link between pin, record and detail page, so
 * setData has to be followed by drawWeaOnMap, or the old pins would point into the new list.
 */
#include "oceanWeatherView.h"

#include "CGContext.h"
#include "Globals.h"
#include "NSString.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "oceanDetailVC.h"

oceanWeatherView::oceanWeatherView(CGRect frame) : UIView(frame) {}

Ref<oceanWeatherView> oceanWeatherView::initWithFrame(CGRect frame) {
    auto v = make<oceanWeatherView>(frame);
    // build hands out a Ref to this view, which a constructor cannot do because no Ref owns the
    // object yet; hence the second step after make.
    v->build();
    return v;
}

void oceanWeatherView::build() {
    mapView = make<MKMapView>(CGRectMake(0, 0, frame().size.width, frame().size.height));
    mapView->setDelegate(selfRef<oceanWeatherView>());
    addSubview(mapView);
}

void oceanWeatherView::setData(const std::optional<std::vector<Ref<oceanWeatherModel>>>& list) {
    if (list) _weaDataArr = *list;
}

void oceanWeatherView::drawWeaOnMap() {
    // The old centre and pins go first, so drawing again replaces the pins instead of adding to
    // them. An empty list therefore clears the map.
    routesCentre.clear();
    mapView->removeAnnotations(mapView->annotations());
    for (size_t i = 0; i < _weaDataArr.size(); ++i) {
        const auto& r = _weaDataArr[i];
        auto place = make<Place>();
        place->setName(r->area);
        place->setDescription(r->wd);
        // The reply's "longitude" holds the latitude and its "latitude" the longitude.
        place->setLatitude(doubleValue(r->lon));
        place->setLongitude(doubleValue(r->lat));
        auto mark = PlaceMark::initWithPlace(place);
        mark->setMTag(int(i));
        mapView->addAnnotation(mark);
        if (i + 1 == _weaDataArr.size()) routesCentre.push_back(mark->coordinate());
    }
    centerMap();
}

void oceanWeatherView::centerMap() {
    // With nothing to centre on the map keeps its region.
    if (routesCentre.empty()) return;
    // The start values are the opposite ends of the valid ranges, so the first coordinate replaces
    // all four. For a single point at 26, 119 both extremes are equal and the centre is (26 + 26)
    // / 2 = 26 and (119 + 119) / 2 = 119. The span is fixed at 5 degrees and does not grow with
    // the points.
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (auto& c : routesCentre) {
        minLat = std::min(minLat, c.latitude), maxLat = std::max(maxLat, c.latitude);
        minLon = std::min(minLon, c.longitude), maxLon = std::max(maxLon, c.longitude);
    }
    mapView->setRegion_animated({{(minLat + maxLat) / 2, (minLon + maxLon) / 2}, {5, 5}}, true);
}

Ref<UIView> oceanWeatherView::drawPinView(long index) {
    // An index outside the list gives an empty view of the smallest pin width, 14 * 0 + 55.
    if (index < 0 || size_t(index) >= _weaDataArr.size()) return make<UIView>(CGRectMake(0, 0, 55, 62));
    const auto& r = _weaDataArr[size_t(index)];
    // The longer text sets the width, at 14 points a UTF-16 unit plus 55 for the icon and margins:
    // a name of 4 units over a weather text of 2 gives 14 * 4 + 55 = 111. Counting UTF-8 bytes
    // would make Chinese text three times too wide.
    const long areaChars = long(utf16Length(r->area)), wdChars = long(utf16Length(r->wd));
    const long m = wdChars < areaChars ? areaChars : wdChars;
    auto pin = make<UIView>(CGRectMake(0, 0, 14 * m + 55, 62));
    pin->setBackgroundColor(UIColor::clearColor());
    auto icon = make<UIImageView>(CGRectMake(5, 2, 40, 40));
    std::string iconName = imageNameInTable(gWeatherIconTable, r->wd_ico);
    if (!iconName.empty()) icon->setImage(UIImage::imageNamed(iconName));
    pin->addSubview(icon);
    auto label = [&](CGRect f, const std::string& text) {
        auto l = ViewFactory::clearLabel(f, text, UIFont::boldSystemFontOfSize(12), UIColor::whiteColor());
        pin->addSubview(l);
    };
    label(CGRectMake(50, 0, 14 * m, 22), r->area);
    label(CGRectMake(50, 22, 14 * m, 20), r->wd);
    return pin;
}

// Stretches the named picture to size in an offscreen context at the screen's scale. If the
// picture is not found nothing is drawn and the result stays transparent. The begin and end calls
// must stay paired, with the image taken between them.
Ref<UIImage> oceanWeatherView::drawImageView_andImage(CGSize size, const std::string& imageName) {
    auto image = UIImage::imageNamed(imageName);
    UIGraphicsBeginImageContextWithOptions(size, false, UIScreen::mainScreen()->scale());
    if (auto* ctx = UIGraphicsGetCurrentContext(); ctx && image) ctx->drawImage(CGRectMake(0, 0, size.width, size.height), image.get());
    auto out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return out;
}

void oceanWeatherView::reDraw() {
    // m_ann is set by a pin tap, so before the first tap there is nothing to redraw. Removing and
    // adding the annotation makes the map treat it as new.
    if (!m_ann) return;
    auto a = m_ann;
    mapView->removeAnnotation(a);
    mapView->addAnnotation(a);
}

Ref<MKAnnotationView> oceanWeatherView::mapView_viewForAnnotation(MKMapView* map, const Ref<MKAnnotation>& a) {
    auto mark = std::dynamic_pointer_cast<PlaceMark>(a);
    if (!mark) return nullptr;
    auto v = map->dequeueReusableAnnotationViewWithIdentifier("MKAnnotationView");
    if (v) v->setAnnotation(a);
    else v = make<MKAnnotationView>(a, "MKAnnotationView");
    v->setCanShowCallout(false);
    v->setTag(mark->mTag());
    // A reused view drops the pin it showed before.
    for (auto& old : std::vector<Ref<UIView>>(v->subviews())) old->removeFromSuperview();
    auto content = drawPinView(mark->mTag());
    // The background takes its width from the content built just before, so both cover the same
    // area.
    v->setImage(drawImageView_andImage(CGSizeMake(content->frame().size.width, 62), "periphery_bg_0.png"));
    v->addSubview(content);
    return v;
}

void oceanWeatherView::mapView_didSelectAnnotationView(MKMapView*, MKAnnotationView* v) {
    if (!v) return;
    v->setImage(drawImageView_andImage(CGSizeMake(v->frame().size.width, 62), "periphery_bg_0.png"));
    m_tag = v->tag();
    m_ann = v->annotation();
    // The owner is held weakly and may be gone by now; the tap is then recorded in m_tag and m_ann
    // but opens no page.
    auto owner = m_class.lock();
    if (!owner || !owner->navigationController()) return;
    auto details = make<oceanDetailVC>();
    details->setData_withNum(_weaDataArr, m_tag);
    owner->navigationController()->pushViewController_animated(details, UIDevice::currentDevice()->systemVersionNumber() < 7);
    // The pin shows no callout, so it need not stay selected: back from the details, a tap on
    // the same pin opens them again.
    if (auto a = v->annotation()) mapView->deselectAnnotation_animated(a, false);
}
