// The AQI bands: the band of an AQI text with its colour, and where a value lies on the
// detail screen's strip and on the 24-hour chart.
#include "AirQualityBand.h"
#include "PMView.h"

#include <gtest/gtest.h>

namespace {

struct Rgb {
    int r, g, b;
};
// The array index is the band number, from 0 to 5, so the order must match bandOf.
const Rgb kColours[] = {{101, 240, 2}, {255, 255, 28}, {253, 164, 10}, {239, 8, 2}, {162, 0, 91}, {139, 0, 0}};

TEST(AirQualityBand, BandAndColourOfAnAqiText) {
    struct Case {
        const char* text;
        int band;
    };
    // Each band includes its upper limit: 50 is still band 0 and 51 starts band 1. Only a number
    // at the start of the text counts, after an optional space or sign, so " 120" gives band 2
    // while "abc12" reads as 0.
    const Case cases[] = {{"50", 0},  {"51", 1},  {"100", 1}, {"101", 2}, {"150", 2},  {"151", 3},   {"200", 3},
                          {"201", 4}, {"300", 4}, {"301", 5}, {"500", 5}, {"650", 5},  {"-3", 0},    {"0", 0},
                          {"", 0},    {"--", 0},  {"75.6", 1}, {" 120", 2}, {"+60", 1}, {"abc12", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AirQualityBand::bandOf(c.text), c.band);
        const auto colour = AirQualityBand::colorForAqi(c.text);
        const Rgb& want = kColours[c.band];
        EXPECT_NEAR(colour->red(), want.r / 255.0, 1e-9);
        EXPECT_NEAR(colour->green(), want.g / 255.0, 1e-9);
        EXPECT_NEAR(colour->blue(), want.b / 255.0, 1e-9);
        EXPECT_EQ(colour->alpha(), 1);
    }
    EXPECT_EQ(AirQualityBand::nameOf(0), "优");
    EXPECT_EQ(AirQualityBand::nameOf(5), "严重污染");
}

TEST(AirQualityBand, MarkerCentreAndChartHeightOnTheScale) {
    struct Marker {
        int aqi;
        float x;
    };
    // "--" reads 0; a negative value counts as 0.
    for (const Marker& m : {Marker{0, 53}, Marker{50, 93}, Marker{75, 113}, Marker{100, 133}, Marker{150, 173},
                            Marker{200, 213}, Marker{250, 233}, Marker{300, 253}, Marker{500, 293}, Marker{700, 293},
                            Marker{-20, 53}})
        EXPECT_FLOAT_EQ(AirQualityBand::markerCenterX(m.aqi), m.x) << m.aqi;
    // Between the scale points the value moves evenly within its band.
    EXPECT_FLOAT_EQ(AirQualityBand::markerCenterX(1), 53.8f);
    EXPECT_FLOAT_EQ(AirQualityBand::markerCenterX(301), 253.2f);

    struct Height {
        int aqi;
        float y;
    };
    // Height falls by 0.6 points a unit up to 200, so 49 gives 205 - 29.4 = 175.6; then by 0.3 up
    // to 300 and 0.15 up to 500. Values outside 0 to 500 stay at the ends, 205 and 25.
    for (const Height& h : {Height{0, 205}, Height{75, 160}, Height{250, 70}, Height{500, 25}, Height{600, 25},
                            Height{-5, 205}, Height{50, 175}, Height{100, 145}, Height{150, 115}, Height{200, 85},
                            Height{300, 55}, Height{49, 175.6f}})
        EXPECT_FLOAT_EQ(PMView::pointY(h.aqi), h.y) << h.aqi;
    EXPECT_FLOAT_EQ(PMView::pointX(0), 31);
    // The 24 hours make 23 steps of 12 points: 31 + 23 × 12 = 307.
    EXPECT_FLOAT_EQ(PMView::pointX(23), 307);
}

} // namespace
