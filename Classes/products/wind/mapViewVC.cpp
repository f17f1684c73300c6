/*
 * Fetches the wind stations, draws them as marks on a map and opens a five-row table for the one
 * the user picks. The reply's list is kept whole in _array, and showRoute gives each mark its
 * index in that list. That index travels as a tag from the mark to the callout button and on to
 * the detail screen, which receives the list and the index together. So _array and the marks have
 * to change together: a new list is followed at once by a rebuild of the marks.
 */
#include "mapViewVC.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "MapReplyText.h"
#include "NSString.h"
#include "ProgressOverlay.h"
#include "RequestEnvelope.h"
#include "ScreenHelpers.h"
#include "ShareFun.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

namespace {
constexpr int kWindFlag = 1;
} // namespace

void mapViewVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = selfRef<mapViewVC>();
    setLBtn_image_imageSel_target_action("", "返回.png", "", self, [](mapViewVC* s) { s->backAction(); });
    setTitle("全省风况");
    // The map fills the content height, and the button and legend are placed up from its lower
    // edge, so they follow the screen's height.
    const CGFloat H = heightOfContentWithOutMenu();
    m_mapView = make<MKMapView>(CGRectMake(0, 0, 320, H));
    m_mapView->setShowsUserLocation(false);
    m_mapView->setDelegate(self);
    view()->addSubview(m_mapView);
    auto change = UIButton::buttonWithType(UIButtonTypeCustom);
    change->setFrame(CGRectMake(260, H - 35, 50, 34));
    change->setBackgroundImage_forState(UIImage::imageNamed("bg_btn2.png"), UIControlStateNormal);
    change->setImage_forState(UIImage::imageNamed("btn_mapchange_a.png"), UIControlStateNormal);
    change->setImage_forState(UIImage::imageNamed("btn_mapchange_b.png"), UIControlStateHighlighted);
    change->addTarget_action_forControlEvents(self, &mapViewVC::didChangeMap, UIControlEventTouchUpInside);
    view()->addSubview(change);
    // The legend ends where the map-type button begins: 151 + 109 = 260.
    auto legend = make<UIImageView>(CGRectMake(151, H - 34, 109, 33));
    legend->setBackgroundColor(UIColor::clearColor());
    legend->setImage(UIImage::imageNamed("decs_wind.png"));
    view()->addSubview(legend);
    getData();
}

void mapViewVC::getData() {
    const Json env = RequestEnvelope::plugged("fk", "200");
    // The overlay goes up before the request; both the reply and the failure handler take it down
    // again.
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, env,
                                                                                                      selfRef<mapViewVC>(), kWindFlag);
}

void mapViewVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    // Hidden before the flag is looked at, so a reply with another flag cannot leave the overlay
    // standing.
    ProgressOverlay::hideHUDForView_animated(view(), false);
    if (flag != kWindFlag) return;
    // Without a payload or a station list the user gets a message, and the stations already held
    // and drawn stay as they were.
    const Json* payload = mapReplyPayload(&data, "fk");
    const Json* list = payload ? mapReplyList(*payload, "stations") : nullptr;
    if (!list) {
        ShareFun::showError("暂无数据");
        return;
    }
    // Stored first, because showRoute reads the stations from here.
    _array = *list;
    showRoute();
}

void mapViewVC::didFailed(int) {
    ProgressOverlay::hideHUDForView_animated(view(), false);
    FailureAlert::showShared();
}

// Rebuilds marks and positions from nothing, so a second call does not double them.
void mapViewVC::showRoute() {
    routes.clear();
    m_mapView->removeAnnotations(m_mapView->annotations());
    // Limits the marks, not the list: of 75 stations 60 are drawn while _array keeps 75; of 12,
    // all 12 are drawn.
    const size_t n = std::min(_array.size(), kMaxStations);
    for (size_t i = 0; i < n; ++i) {
        const Json& s = _array[i];
        auto place = make<Place>();
        place->setName(mapReplyText(s, "area_name"));
        // For example, windpower "5.2", winddirection "东北" and windscale "3" give "风速5.2米/秒
        // 东北风3级".
        place->setDescription("风速" + mapReplyText(s, "windpower") + "米/秒 " + mapReplyText(s, "winddirection") + "风" +
                              mapReplyText(s, "windscale") + "级");
        place->setLatitude(doubleValue(mapReplyText(s, "latitude")));
        place->setLongitude(doubleValue(mapReplyText(s, "longitude")));
        auto mark = PlaceMark::initWithPlace(place);
        // The station's index in _array; the detail screen finds its record by it.
        mark->setMTag(int(i));
        // The force as a number, which picks the pin's colour later.
        mark->setFl(intValue(mapReplyText(s, "windscale")));
        m_mapView->addAnnotation(mark);
        // Every shown station, so that the map fits them all.
        routes.push_back(mark->coordinate());
    }
    centerMap();
}

std::optional<MKCoordinateRegion> mapViewVC::regionFitting(const std::vector<CLLocationCoordinate2D>& points) {
    if (points.empty()) return std::nullopt;
    // The bounds start inverted, at the opposite ends of the valid ranges, so the first point
    // replaces all four.
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (auto& c : points) {
        minLat = std::min(minLat, c.latitude), maxLat = std::max(maxLat, c.latitude);
        minLon = std::min(minLon, c.longitude), maxLon = std::max(maxLon, c.longitude);
    }
    // Latitudes 23 to 28 and longitudes 117 to 120 give the centre 25.5, 118.5. The spans are 1.2
    // × 5 = 6 and, since 1.2 × 3 = 3.6 is too small, 5. The lower limit also keeps a single
    // station from giving a span of zero.
    return MKCoordinateRegion{{(minLat + maxLat) / 2, (minLon + maxLon) / 2},
                              {std::max(5.0, 1.2 * (maxLat - minLat)), std::max(5.0, 1.2 * (maxLon - minLon))}};
}

void mapViewVC::centerMap() {
    // With no station the map keeps its region.
    if (auto r = regionFitting(routes)) m_mapView->setRegion_animated(*r, true);
}

Ref<MKAnnotationView> mapViewVC::mapView_viewForAnnotation(MKMapView* map, const Ref<MKAnnotation>& a) {
    auto mark = std::dynamic_pointer_cast<PlaceMark>(a);
    // An annotation that is not one of our marks gets no view from here; by MapKit's convention
    // null leaves it to the map.
    if (!mark) return nullptr;
    // Views are pooled under the mark's title. A reused one still carries its former mark, so
    // annotation, picture and button are set again below.
    auto v = map->dequeueReusableAnnotationViewWithIdentifier(mark->title());
    if (v) v->setAnnotation(a);
    else v = make<MKAnnotationView>(a, mark->title());
    v->setImage(UIImage::imageNamed(mark->fl() > 6 ? "pin-location-red.png" : "pin-location-blue.png"));
    v->setCanShowCallout(true);
    auto detail = UIButton::buttonWithType(UIButtonTypeDetailDisclosure);
    // Carries the station's index on to btn.
    detail->setTag(mark->mTag());
    detail->addTarget_action_forControlEvents(selfRef<mapViewVC>(), &mapViewVC::btn, UIControlEventTouchUpInside);
    v->setRightCalloutAccessoryView(detail);
    return v;
}

void mapViewVC::btn(UIButton* button) {
    if (!button) return;
    auto* nav = HomeScreen::navigationController();
    if (!nav) return;
    auto details = make<mapDetailVC>();
    // Handed over before the push, so the rows have their station when the table first asks for
    // them.
    details->setData_withNum(_array, button->tag());
    // The slide is left out when systemVersion7() holds.
    nav->pushViewController_animated(details, !systemVersion7());
}

void mapViewVC::didChangeMap() {
    // Hybrid goes to standard; whatever else is set goes to hybrid.
    m_mapView->setMapType(m_mapView->mapType() == MKMapTypeHybrid ? MKMapTypeStandard : MKMapTypeHybrid);
}

void mapViewVC::backAction() {
    // Cancelled before the pop, so that a late reply is not meant for a screen on its way out.
    ZYNetworkHelper::shareZYNetworkHelper()->cancelRequestsForDelegate(this);
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- details

void mapDetailVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = selfRef<mapDetailVC>();
    setLBtn_image_imageSel_target_action("", "返回.png", "", self, [](mapDetailVC* s) { s->backAction(); });
    setTitle("详细信息");
    m_tableView = ViewFactory::clearTable(CGRectMake(0, 0, 320, 435), self, UITableViewStyleGrouped);
    view()->addSubview(m_tableView);
}

std::pair<std::string, std::string> mapDetailVC::rowTexts(long row) const {
    // A list that is no array, or an index outside it, gives blank texts; the table still shows
    // its five rows.
    if (!m_array.is_array() || m_num < 0 || size_t(m_num) >= m_array.size()) return {"", ""};
    const Json& s = m_array[size_t(m_num)];
    switch (row) {
    case 0: return {"站点名称：", mapReplyText(s, "area_name")};
    case 1: return {"日期/时间：", mapReplyText(s, "time")};
    case 2: return {"风速：", mapReplyText(s, "windpower") + "(米/秒)"};
    case 3: return {"风向：", mapReplyText(s, "winddirection") + "风"};
    case 4: return {"风力：", mapReplyText(s, "windscale") + "级"};
    }
    return {"", ""};
}

Ref<UITableViewCell> mapDetailVC::tableView_cellForRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) {
    // Two labels are added on each call, so this relies on getting a cell without earlier ones;
    // otherwise the texts would pile up.
    auto cell = ViewFactory::freshClearCell(table, indexPath);
    auto [caption, value] = rowTexts(indexPath.row());
    auto left = ViewFactory::clearLabel(CGRectMake(0, 0, 130, 35), caption, UIFont::boldSystemFontOfSize(15),
                                        UIColor::whiteColor(), NSTextAlignmentRight);
    auto right = ViewFactory::clearLabel(CGRectMake(130, 0, 200, 35), value, UIFont::fontWithName_size("Helvetica", 15),
                                         UIColor::whiteColor());
    cell->contentView()->addSubview(left);
    cell->contentView()->addSubview(right);
    return cell;
}
