#include "AirQualityBand.h"

#include "NSString.h"

#include <algorithm>

namespace AirQualityBand {

namespace {

struct Band {
    int r, g, b;
    const char* name;
};
constexpr Band kTable[kBands] = {
    {101, 240, 2, "优"},      {255, 255, 28, "良"},    {253, 164, 10, "轻度污染"},
    {239, 8, 2, "中度污染"}, {162, 0, 91, "重度污染"}, {139, 0, 0, "严重污染"},
};

// Which segment of the scale (0 to 5) a clamped value lies in, its start and its span; the
// edges between segments are taken as the start of the upper one (50 lies at the top of
// band 0, which is the start of band 1: the two agree there).
struct Segment {
    int index;
    float start, span;
};
Segment segmentOf(int v) {
    if (v < 50) return {0, 0, 50};
    if (v < 100) return {1, 50, 50};
    if (v < 150) return {2, 100, 50};
    if (v < 200) return {3, 150, 50};
    if (v < 300) return {4, 200, 100};
    return {5, 300, 200};
}

int clampScale(int v) { return std::clamp(v, 0, 500); }

} // namespace

int bandOfValue(int v) {
    if (v >= 301) return 5;
    if (v >= 201) return 4;
    if (v >= 151) return 3;
    if (v >= 101) return 2;
    if (v >= 51) return 1;
    return 0;
}

int bandOf(const std::string& aqi) { return bandOfValue(intValue(aqi)); }

Ref<UIColor> colorOf(int band) {
    const Band& b = kTable[band >= 0 && band < kBands ? band : 0];
    return UIColor::colorWithRed_green_blue_alpha(b.r / 255.0, b.g / 255.0, b.b / 255.0, 1);
}

std::string nameOf(int band) { return kTable[band >= 0 && band < kBands ? band : 0].name; }

float markerCenterX(int aqi, float L) {
    const int v = clampScale(aqi);
    const Segment s = segmentOf(v);
    return 53.0f + float(s.index) * L + L * (float(v) - s.start) / s.span;
}

float chartHeight(int aqi, float H) {
    const int v = clampScale(aqi);
    const Segment s = segmentOf(v);
    return float(s.index) * 2 * H + 2 * H * (float(v) - s.start) / s.span;
}

} // namespace AirQualityBand
