#pragma once
// The six AQI bands shared by the air-quality screens: their colours and names, the rule that
// gives an AQI text its band, and the positions of a value on the band scale of the detail
// screen's marker and of the 24-hour chart (each band one length, 0 to 500).
#include "UIColor.h"

#include <string>

namespace AirQualityBand {

constexpr int kBands = 6;

// The AQI text read as an integer (leading blanks, sign and digits; else 0), then 51–100 → 1,
// 101–150 → 2, 151–200 → 3, 201–300 → 4, 301 and above → 5, anything else → 0.
int bandOf(const std::string& aqi);
int bandOfValue(int aqi);
// The band's opaque colour and name ("优" … "严重污染"); band 0 for an index out of range.
Ref<UIColor> colorOf(int band);
std::string nameOf(int band);
// The colour of an AQI text's band.
inline Ref<UIColor> colorForAqi(const std::string& aqi) { return colorOf(bandOf(aqi)); }

// The detail screen's marker: the centre x for an AQI on the strip starting at x 53 with
// bands of the given length. A negative value counts as 0, one above 500 as 500.
float markerCenterX(int aqi, float bandLength = 40);
// The chart's height above its base for an AQI, with half a band of `halfBand` points.
float chartHeight(int aqi, float halfBand = 15);

} // namespace AirQualityBand
