#pragma once
// The air-quality requests: the city air index's values ("airIndex" builds on cityValues),
// the ranking of the pm25city cities by an index ("airRank") and the detail of a city or one
// of its monitoring stations with the AQI of the last 24 hours ("airInfo"). Everything is a
// function of the place, the day and the hour, so the three agree with each other.
#include "Json.h"
#include "PlaceDirectory.h"

#include <optional>
#include <string>
#include <vector>

struct ReplyContext;
struct ReplyResult;

namespace AirReplies {

const std::vector<std::string>& names();
// Nothing for a name of another file.
std::optional<ReplyResult> build(const std::string& name, const Json& body, const ReplyContext& ctx,
                                 const PlaceDirectory& places);

// The values of a city at a moment: area, aqi, quality, pm2_5, pm10, co, no2, so2, o3, o3_8h,
// impact, health_advice and updateTime (the hour), all texts.
Json cityValues(const PlaceRecord& city, double now);

// A monitoring station of a city: its code ("<city index>A<n>") and name.
struct Station {
    std::string code, name;
};
std::vector<Station> stationsOf(const PlaceDirectory& places, const PlaceRecord& city);

} // namespace AirReplies
