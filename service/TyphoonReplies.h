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
} // namespace TyphoonReplies
