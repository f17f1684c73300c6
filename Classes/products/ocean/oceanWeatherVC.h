#pragma once
// Sea-area and fishing-ground forecasts ("海洋天气") as labelled pins on a map; edition 200 has
// two tabs, "海域预报" and "渔场预报", edition 201 the sea areas only.
#include "BaseViewController.h"
#include "CustomToolbar.h"
#include "ZYNetworkHelper.h"
#include "oceanWeatherModel.h"

class oceanWeatherView;

class oceanWeatherVC : public BaseViewController, public CustomToolbarDelegate, public ZYNetworkHelperDelegate {
public:
    oceanWeatherVC() = default;
    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;

    // The edition code, sent as the request header "plug".
    int plugin() const { return _plugin; }
    void setPlugin(int v) { _plugin = v; }

    void getWeatherData();
    void refresh();
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void didSelectCustomToolbarItem_withSelectIndex(CustomToolbar* bar, int index) override;
    // 0 the sea areas, 1 the fishing grounds; other values do nothing.
    void drawMapWithWeather(int which);

    const std::vector<Ref<oceanWeatherModel>>& seas() const { return _seasArr; }
    const std::vector<Ref<oceanWeatherModel>>& fishing() const { return _fishingArr; }
    const Ref<CustomToolbar>& toolBar() const { return m_toolBar; }
    const Ref<oceanWeatherView>& mapView() const { return _oceanWeatherView; }
    std::string description() const override { return "<oceanWeatherVC>"; }

private:
    Json envelope() const;
    void send(bool useCache);

    int _plugin = 0;
    Ref<CustomToolbar> m_toolBar;
    std::vector<Ref<oceanWeatherModel>> _seasArr, _fishingArr;
    Ref<oceanWeatherView> _oceanWeatherView;
};
