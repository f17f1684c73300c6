#pragma once
// The rain and temperature statistics of 福建: the four tabs' tables of an area ("yqwd"), a
// county's rain table and chart ("yltj_station"), the rainfall comparison ("jsl"), the rain
// sum between two hours ("rainSum") and the rain distribution maps ("ylfb_img").
// Deterministic by area and date, from the synthetic weather of the places.
#include "PlaceDirectory.h"
#include "ReplyTypes.h"

#include <optional>

namespace StatsReplies {

const std::vector<std::string>& names();
// Nothing when the name is not one of these requests.
std::optional<ReplyResult> build(const std::string& name, const Json& body, const ReplyContext& ctx,
                                 const PlaceDirectory& places, const std::string& filesDir);

// The counties of an area as "citys" lists them: the other places of its prefecture, each
// followed by ";".
std::string countiesOf(const PlaceDirectory& places, const PlaceRecord& area);

} // namespace StatsReplies
