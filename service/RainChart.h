#pragma once
// A county's hourly rain chart, drawn from the weather state when it is asked for: the 24 hourly
// amounts up to an hour as bars, their running total as a line. Its file-server path names
// the place and the hour, so the same path always gives the same picture.
#include "PlaceDirectory.h"

#include <optional>
#include <string>
#include <vector>

namespace RainChart {

// "/img/yltj/chart/<place name as hex>/<hours since 1970>.png": the chart of the 24 hours
// that end at `hourEnd` (a whole hour).
std::string pathFor(const std::string& placeName, double hourEnd);

struct Asked {
    std::string placeName;
    double hourEnd = 0;
};
// The place and hour of a path relative to the file server ("img/yltj/chart/…"); nothing for
// any other path.
std::optional<Asked> parse(const std::string& relativePath);

// The 24 amounts (mm, oldest first) of the hours that end at `hourEnd`, as the tables add them.
std::vector<double> hourlyRain(const PlaceRecord& place, double hourEnd);

// The chart's PNG bytes (840 × 420 pixels); empty when it could not be drawn.
std::string png(const std::vector<double>& hourly, double hourEnd);

} // namespace RainChart
