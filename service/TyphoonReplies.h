#pragma once
// The payloads of the map products: typhoon list and tracks ("tf_list", "tf_points"), sea-area
// and fishing-ground forecasts ("hy") and the province's wind stations ("fk"). Deterministic
// from the day (China time) and the request.
#include "Json.h"
#include "PlaceDirectory.h"

#include <optional>
#include <string>
#include <vector>

struct ReplyContext;
struct ReplyResult;

namespace TyphoonReplies {
const std::vector<std::string>& names();
// Nothing for a name of another file.
std::optional<ReplyResult> build(const std::string& name, const Json& body, const ReplyContext& ctx,
                                 const PlaceDirectory& places);
// A sea area's day as the special marine report words it ("多云转小雨，东北风5-6级，浪高
// 1.5-2.5米"), the same as its "hy" entry; "" for an unknown area.
std::string seaForecast(const std::string& area, long dayNumber);
} // namespace TyphoonReplies
