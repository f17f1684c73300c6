#pragma once
// The province's wind stations on a map ("全省风况"): one marker per station (at most 60), red
// above force 6, blue otherwise; a callout's detail button opens the station's table.
#include "BaseViewController.h"
#include "MKMapView.h"
#include "PlaceMark.h"
#include "UITableView.h"
#include "ZYNetworkHelper.h"

class mapViewVC : public BaseViewController, public MKMapViewDelegate, public ZYNetworkHelperDelegate {
public:
    static constexpr size_t kMaxStations = 60;

    mapViewVC() = default;
    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;

    void getData();
    void showRoute();
    void centerMap();
    void didChangeMap();
    void btn(UIButton* button);
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    Ref<MKAnnotationView> mapView_viewForAnnotation(MKMapView*, const Ref<MKAnnotation>&) override;

    // The region that shows every position: the box's centre, each span the larger of 5° and
    // 1.2 × the box; none for no positions.
    static std::optional<MKCoordinateRegion> regionFitting(const std::vector<CLLocationCoordinate2D>& points);

    const Ref<MKMapView>& mapView() const { return m_mapView; }
    const Json& stations() const { return _array; }
    std::string description() const override { return "<mapViewVC>"; }

private:
    Ref<MKMapView> m_mapView;
    Json _array = Json::array();
    std::vector<CLLocationCoordinate2D> routes;
};

// One station's five rows.
class mapDetailVC : public BaseViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    mapDetailVC() = default;
    void setData_withNum(const Json& stations, int index) {
        m_array = stations;
        m_num = index;
    }
    void viewDidLoad() override;
    long numberOfSectionsInTableView(UITableView*) override { return 1; }
    long tableView_numberOfRowsInSection(UITableView*, long) override { return 5; }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 40; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) override;

    std::pair<std::string, std::string> rowTexts(long row) const;
    const Ref<UITableView>& tableView() const { return m_tableView; }
    std::string description() const override { return "<mapDetailVC>"; }

private:
    Ref<UITableView> m_tableView;
    Json m_array = Json::array();
    int m_num = 0;
};
