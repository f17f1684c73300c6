#pragma once
// The rain and temperature statistics of 福建: the four tabs' tables of an area ("yqwd"), a
// county's rain table and chart ("yltj_station"), the rainfall comparison ("jsl"), the rain
// sum between two hours ("rainSum") and the rain distribution maps ("ylfb_img").
// Deterministic by area and date, from the synthetic weather of the places.
#include "PlaceDirectory.h"
#include "ReplyTypes.h"

#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace StatsReplies {

const std::vector<std::string>& names();
// Nothing when the name is not one of these requests.
std::optional<ReplyResult> build(const std::string& name, const Json& body, const ReplyContext& ctx,
                                 const PlaceDirectory& places, const std::string& filesDir);

// The counties of an area as "citys" lists them: the other places of its prefecture, each
// followed by ";".
std::string countiesOf(const PlaceDirectory& places, const PlaceRecord& area);

// The wind observation stations of a province: its counties (the places with a parent city
// other than themselves), in list order; all its cities when it lists no county. The wind map ("fk") and the strongest winds of the
// statistics read the same stations.
std::vector<const PlaceRecord*> windStationsOf(const PlaceDirectory& places, const std::string& province);

// The band of the rain maps' legend an amount falls in: 0 none (below 0.1 mm), 1 from 0.1,
// 2 from 10, 3 from 25, 4 from 50, 5 from 100 mm. A map of band k shows areas of the bands
// up to k ("/img/ylfb/map_<k>.jpg", "/img/yqwd/rain_<k>.jpg").
int rainClass(double mm);
// The most rain of any place of a province's prefectures (the places the tables of "yqwd"
// list) in each of the periods of `hours` hours before `end`.
std::vector<double> provinceRainMax(const PlaceDirectory& places, const std::string& province, double end,
                                    const std::vector<int>& hours);

// The band of the temperature maps' legend a temperature falls in: 0 below 5 ℃, 1 from 5,
// 2 from 15, 3 from 25, 4 from 35.
int temperatureClass(double celsius);
enum class DayTemperature { High, Low, Mean };
// The coolest and the warmest of a day's temperature of the province's prefectures (the
// places the temperature tables of "yqwd" rank), in whole degrees.
std::pair<int, int> provinceTemperatureRange(const PlaceDirectory& places, const std::string& province, long dayNumber,
                                             DayTemperature which);
// The temperature map of those extremes ("/img/yqwd/temp_<lo>_<hi>.jpg").
std::string temperatureMap(std::pair<int, int> range);

} // namespace StatsReplies
