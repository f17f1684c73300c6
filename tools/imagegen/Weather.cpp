// Weather icons ("w00.png", night "n00.png", the week view's "week_w00.png") and the weather
// backgrounds ("w0.jpg" ...).
//
// Icons are composed from a few pieces (sun, moon, cloud, drops, flakes, bolt, hail, fog bars,
// dust) on a 100-unit square, so every code of the national weather-code list gets a picture
// in the same style. Backgrounds are skies with the same weather.
#include "WeatherArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace imagegen {

namespace {

// What a weather code shows.
struct IconPlan {
    // With NoSky, a night icon still gets a small moon and stars from drawIconPlan, while a day
    // icon gets no sky body.
    enum Sky { NoSky, Sun, Hazy } sky = NoSky;
    enum Cloud { NoCloud, Light, Grey, Dark, Dust, DarkDust } cloud = NoCloud;
    // Takes effect where a cloud is set without the Sun sky; the sunny layouts place a single
    // cloud and do not look at it.
    bool backCloud = false;
    // rain and snow are numbers of marks to draw, and non-zero also counts as "has precipitation"
    // when drawIconPlan chooses where the sky body and the cloud go.
    int rain = 0;
    int snow = 0;
    bool sleet = false;
    bool thunder = false;
    bool hail = false;
    bool fog = false;
    bool freeze = false;
    int dust = 0; // 1 floating, 2 blowing, 3 storm, 4 severe storm
};

// Only the fields that differ from the IconPlan defaults are set. A code outside 0 to 31 keeps the
// defaults, which gives an empty picture by day and a small moon with two stars at night.
IconPlan planFor(int code) {
    IconPlan p;
    switch (code) {
    case 0: p.sky = IconPlan::Sun; break;                                   // clear
    case 1: p.sky = IconPlan::Sun; p.cloud = IconPlan::Light; break;        // partly cloudy
    case 2: p.cloud = IconPlan::Grey; p.backCloud = true; break;            // overcast
    case 3: p.sky = IconPlan::Sun; p.cloud = IconPlan::Light; p.rain = 3; break; // shower
    case 4: p.cloud = IconPlan::Dark; p.thunder = true; p.rain = 2; break;  // thundershower
    case 5: p.cloud = IconPlan::Dark; p.thunder = true; p.hail = true; break; // with hail
    case 6: p.cloud = IconPlan::Grey; p.sleet = true; break;                // sleet
    case 7: p.cloud = IconPlan::Grey; p.rain = 2; break;                    // light rain
    case 8: case 21: p.cloud = IconPlan::Grey; p.rain = 3; break;           // moderate rain
    case 9: case 22: p.cloud = IconPlan::Dark; p.rain = 4; break;           // heavy rain
    // From five drops on, precipitationSpots splits the drops into two rows, so codes 10, 11 and
    // 12 differ by 5, 6 and 7 drops under the same pair of clouds.
    case 10: case 23: p.cloud = IconPlan::Dark; p.backCloud = true; p.rain = 5; break;
    case 11: case 24: p.cloud = IconPlan::Dark; p.backCloud = true; p.rain = 6; break;
    case 12: case 25: p.cloud = IconPlan::Dark; p.backCloud = true; p.rain = 7; break;
    case 13: p.sky = IconPlan::Sun; p.cloud = IconPlan::Light; p.snow = 2; break; // snow shower
    case 14: p.cloud = IconPlan::Light; p.snow = 2; break;                  // light snow
    case 15: case 26: p.cloud = IconPlan::Light; p.snow = 3; break;
    case 16: case 27: p.cloud = IconPlan::Grey; p.snow = 4; break;
    case 17: case 28: p.cloud = IconPlan::Grey; p.backCloud = true; p.snow = 6; break;
    case 18: p.cloud = IconPlan::Light; p.fog = true; break;                // fog
    case 19: p.cloud = IconPlan::Grey; p.rain = 2; p.freeze = true; break;  // freezing rain
    case 20: p.cloud = IconPlan::Dust; p.dust = 3; break;                   // sandstorm
    case 29: p.sky = IconPlan::Hazy; p.dust = 1; break;                     // floating dust
    case 30: p.dust = 2; break;                                             // blowing sand
    case 31: p.cloud = IconPlan::DarkDust; p.backCloud = true; p.dust = 4; break; // severe
    default: break;
    }
    return p;
}

// Builds the outline without painting it, so drawCloud can use it for both the shadow and the
// body. The shape reaches from cy - 0.37 w (top of the middle circle) to cy + 0.20 w (the flat
// base); drawCloud's gradient uses these same limits, so change them together. Each
// cairo_new_sub_path keeps cairo from drawing a line from the previous piece to the start of the
// next circle.
void cloudPath(cairo_t* cr, double cx, double cy, double w) {
    cairo_new_path(cr);
    roundedRect(cr, cx - 0.45 * w, cy - 0.02 * w, 0.9 * w, 0.22 * w, 0.11 * w);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx - 0.26 * w, cy + 0.02 * w, 0.18 * w, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx - 0.02 * w, cy - 0.10 * w, 0.27 * w, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx + 0.25 * w, cy + 0.01 * w, 0.19 * w, 0, 2 * M_PI);
}

// Works in local coordinates, with the tip at -s and the round end at 0.28 s + 0.42 s = 0.7 s,
// then turns the drop by 0.26 radians (about 15 degrees) so that the tip leans to the right. The
// save and restore pair keeps this turn away from the marks drawn later.
void drawDrop(cairo_t* cr, double x, double y, double s) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, 0.26);
    cairo_new_path(cr);
    cairo_move_to(cr, 0, -s);
    cairo_curve_to(cr, 0.15 * s, -0.55 * s, 0.42 * s, -0.1 * s, 0.42 * s, 0.28 * s);
    cairo_arc(cr, 0, 0.28 * s, 0.42 * s, 0, M_PI);
    cairo_curve_to(cr, -0.42 * s, -0.1 * s, -0.15 * s, -0.55 * s, 0, -s);
    cairo_close_path(cr);
    cairo_set_line_width(cr, 0.16 * s);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, hex(0x1565C0));
    // The outline goes down first and keeps the path; the fill then covers its inner half, leaving
    // a rim of about 0.08 s.
    cairo_stroke_preserve(cr);
    fillVertical(cr, -s, 0.7 * s, hex(0x81D4FA), hex(0x29A3F0));
    cairo_restore(cr);
}

// All six arms and their branches form one path, which is stroked twice: wide in blue, then narrow
// in white. That leaves a blue edge of (0.36 - 0.17) / 2, about 0.1 s, on both sides. Stroking arm
// by arm would lay the blue of later arms across the white of earlier ones at the centre.
void drawFlake(cairo_t* cr, double x, double y, double s) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_new_path(cr);
    for (int i = 0; i < 6; ++i) {
        double a = i * M_PI / 3 + M_PI / 2;
        double dx = std::cos(a), dy = std::sin(a);
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, dx * s, dy * s);
        // two small branches on each arm
        double bx = dx * 0.55 * s, by = dy * 0.55 * s;
        for (double side : {-1.0, 1.0}) {
            double b = a + side * 0.75;
            cairo_move_to(cr, bx, by);
            cairo_line_to(cr, bx + std::cos(b) * 0.32 * s, by + std::sin(b) * 0.32 * s);
        }
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 0.36 * s);
    setColour(cr, hex(0x5C9FE0));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 0.17 * s);
    setColour(cr, hex(0xFFFFFF));
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawBolt(cairo_t* cr, double x, double y, double s) {
    // Corner points around the bolt's centre in units of s, with y from -1 to 1. With s = 15 at
    // (50, 80), as drawIconPlan calls it, the bolt reaches from y = 65 to y = 95.
    static const double pts[][2] = {{0.12, -1.0}, {-0.42, 0.12}, {-0.02, 0.12}, {-0.18, 1.0},
                                    {0.46, -0.24}, {0.06, -0.24}, {0.38, -1.0}};
    cairo_new_path(cr);
    for (size_t i = 0; i < sizeof pts / sizeof pts[0]; ++i) {
        double px = x + pts[i][0] * s, py = y + pts[i][1] * s;
        if (i == 0) cairo_move_to(cr, px, py);
        else cairo_line_to(cr, px, py);
    }
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 0.12 * s);
    setColour(cr, hex(0xE65100));
    cairo_stroke_preserve(cr);
    fillVertical(cr, y - s, y + s, hex(0xFFF176), hex(0xFFA000));
}

void drawHail(cairo_t* cr, double x, double y, double r) {
    cairo_new_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_set_line_width(cr, r * 0.35);
    setColour(cr, hex(0x3D8FD8));
    cairo_stroke_preserve(cr);
    setColour(cr, hex(0xEAF6FF));
    cairo_fill(cr);
    // The fill just above has cleared the path, so this highlight starts a new one without
    // cairo_new_path.
    cairo_arc(cr, x - r * 0.3, y - r * 0.3, r * 0.3, 0, 2 * M_PI);
    setColour(cr, hex(0xFFFFFF));
    cairo_fill(cr);
}

void drawBar(cairo_t* cr, double x0, double x1, double y, double width, Colour fill, Colour edge) {
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x1, y);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width + 1.6);
    setColour(cr, edge);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, width);
    setColour(cr, fill);
    cairo_stroke(cr);
}

// A wind line ending in a curl.
void drawSwoosh(cairo_t* cr, double x0, double y, double len, double width, Colour c) {
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y);
    cairo_curve_to(cr, x0 + len * 0.4, y - 3, x0 + len * 0.75, y + 3, x0 + len, y);
    double r = std::max(3.0, len * 0.12);
    // The arc's centre lies r above the end of the curve, so its start angle of 90 degrees is
    // exactly that end point and no joining line appears. From there it runs through the right
    // side and over the top to the left, a sweep of 1.4 pi or 252 degrees.
    cairo_arc_negative(cr, x0 + len, y - r, r, M_PI / 2, -M_PI * 0.9);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width + 1.8);
    setColour(cr, hex(0x7A5527, 0.9));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, width);
    setColour(cr, c);
    cairo_stroke(cr);
}

// Both control points of a side lie on the same spot, 0.15 s from the centre on each axis, which
// pulls the sides inwards and leaves four thin points.
void drawStar(cairo_t* cr, double x, double y, double s, Colour c) {
    cairo_new_path(cr);
    cairo_move_to(cr, x, y - s);
    cairo_curve_to(cr, x + s * 0.15, y - s * 0.15, x + s * 0.15, y - s * 0.15, x + s, y);
    cairo_curve_to(cr, x + s * 0.15, y + s * 0.15, x + s * 0.15, y + s * 0.15, x, y + s);
    cairo_curve_to(cr, x - s * 0.15, y + s * 0.15, x - s * 0.15, y + s * 0.15, x - s, y);
    cairo_curve_to(cr, x - s * 0.15, y - s * 0.15, x - s * 0.15, y - s * 0.15, x, y - s);
    cairo_close_path(cr);
    setColour(cr, c);
    cairo_fill(cr);
}

struct CloudColours {
    Colour top, bottom, outline;
};

// The dust kinds have one set of colours for day and night. The white at the end is for NoCloud,
// which drawIconPlan does not ask for.
CloudColours cloudColours(IconPlan::Cloud kind, bool night) {
    switch (kind) {
    case IconPlan::Light:
        return night ? CloudColours{hex(0xE6ECF7), hex(0xB4C1D8), hex(0x7F8DA8)}
                     : CloudColours{hex(0xFFFFFF), hex(0xDCE6F0), hex(0x8FA6BD)};
    case IconPlan::Grey:
        return night ? CloudColours{hex(0xB9C3D3), hex(0x8592A8), hex(0x5A6679)}
                     : CloudColours{hex(0xD3D9E0), hex(0xA2ACB8), hex(0x6B7785)};
    case IconPlan::Dark:
        return night ? CloudColours{hex(0x8B94A8), hex(0x59627A), hex(0x3B4256)}
                     : CloudColours{hex(0x9CA5B0), hex(0x646E7A), hex(0x424A55)};
    case IconPlan::Dust:
        return {hex(0xE2C08A), hex(0xB48A4E), hex(0x8A6535)};
    case IconPlan::DarkDust:
        return {hex(0xC29A60), hex(0x8A6232), hex(0x5E4020)};
    case IconPlan::NoCloud: break;
    }
    return {hex(0xFFFFFF), hex(0xFFFFFF), hex(0xFFFFFF)};
}

// Positions for n drops or flakes under a cloud, one or two rows.
std::vector<std::pair<double, double>> precipitationSpots(int n, int perRow) {
    std::vector<std::pair<double, double>> spots;
    if (n <= perRow) {
        for (int i = 0; i < n; ++i) {
            // Spreads a single row from 30 to 70 and drops every second mark by 5: three marks
            // land at (30, 78), (50, 83) and (70, 78). One mark is handled apart, since n - 1
            // would then be a zero divisor.
            double x = n == 1 ? 50 : 30 + 40.0 * i / (n - 1);
            spots.push_back({x, i % 2 ? 83 : 78});
        }
        return spots;
    }
    // Two staggered rows, the lower one half a step to the right of the upper one.
    int top = (n + 1) / 2, bottom = n / 2;
    double left = n % 2 ? 25 : 24;
    double step = n % 2 ? 50.0 / (top - 1) : 52.0 / (top - 0.5);
    for (int i = 0; i < top; ++i) spots.push_back({left + step * i, 72});
    for (int i = 0; i < bottom; ++i) spots.push_back({left + step * (i + 0.5), 89});
    return spots;
}

// A fixed seed repeats the same scatter on each run. The three values are drawn in the order they
// are declared, so reordering them changes the picture. One grain in three, starting with the
// first, gets the lighter colour.
void drawDustDots(cairo_t* cr, int count, double y0, double y1, uint64_t seed) {
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        double x = rng.uniform(14, 86), y = rng.uniform(y0, y1), r = rng.uniform(1.6, 3.2);
        cairo_new_path(cr);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        setColour(cr, i % 3 ? hex(0xB8894A) : hex(0xD9B377));
        cairo_fill(cr);
    }
}

// Paints from back to front in the 100-unit square that drawWeatherIcon sets up: sky body, clouds,
// precipitation, ice, fog, dust. Later parts cover earlier ones, so the order matters. The code
// itself serves only as the seed for the sandstorm grains; everything else follows from the plan.
void drawIconPlan(cairo_t* cr, const IconPlan& p, bool night, int code) {
    const bool precip = p.rain || p.snow || p.sleet || p.hail || p.thunder;
    const bool cloud = p.cloud != IconPlan::NoCloud;

    // Sky body: sun or moon, large when alone, small behind a cloud.
    if (p.sky == IconPlan::Sun) {
        // The sizes leave room for the sun's rays, which end at 1.7 r plus half their width.
        // Alone, r = 24 gives 43.2 around (50, 50). Over precipitation, r = 15 gives 27 around
        // (33, 27), which just meets the top edge.
        double cx = cloud ? (precip ? 33 : 36) : 50, cy = cloud ? (precip ? 27 : 36) : 50;
        double r = cloud ? (precip ? 15 : 18) : 24;
        if (night) drawMoon(cr, cx, cy, r * 1.1);
        else drawSun(cr, cx, cy, r);
    } else if (p.sky == IconPlan::Hazy) {
        if (night) drawMoon(cr, 50, 40, 22);
        else drawSun(cr, 50, 40, 22, false);
    } else if (night) {
        // Night without a sun position: a small moon peeking out with a star or two.
        double mx = cloud ? 27 : 30, my = cloud ? 20 : 24;
        drawMoon(cr, mx, my, cloud ? 13 : 15);
        drawStar(cr, 78, 14, 4.5, hex(0xFFF3B0));
        // The second star would lie on the right shoulder of the back cloud, which is painted
        // later and would cover much of it.
        if (!cloud || !p.backCloud) drawStar(cr, 86, 30, 3, hex(0xFFF3B0));
    }

    if (cloud) {
        CloudColours c = cloudColours(p.cloud, night);
        // The back cloud is tinted so that it stands out from the front one: dark clouds go a
        // little towards black, the lighter ones towards a blue-grey. The outline is shared.
        CloudColours back = p.cloud == IconPlan::Dark || p.cloud == IconPlan::DarkDust
                                ? CloudColours{mix(c.top, hex(0x000000), 0.15), mix(c.bottom, hex(0x000000), 0.15), c.outline}
                                : CloudColours{mix(c.top, hex(0x6B7785), 0.25), mix(c.bottom, hex(0x6B7785), 0.25), c.outline};
        // Beside the sun the cloud moves down and to the right, so that the sun's upper left part
        // stays in view.
        if (p.sky == IconPlan::Sun) {
            if (precip) drawCloud(cr, 54, 48, 70, c.top, c.bottom, c.outline);
            else drawCloud(cr, 56, 62, 68, c.top, c.bottom, c.outline);
        } else if (precip || p.fog || p.dust) {
            // The back cloud must come first, as the front one overlaps it. The front cloud's base
            // is at 46 + 0.2 * 76, about 61, which leaves the lower part free for drops, flakes,
            // fog or wind lines. Without any of these, the branch below sets the cloud lower, with
            // its base near 76.
            if (p.backCloud) drawCloud(cr, 67, 30, 46, back.top, back.bottom, back.outline);
            drawCloud(cr, 48, 46, 76, c.top, c.bottom, c.outline);
        } else {
            if (p.backCloud) drawCloud(cr, 64, 40, 52, back.top, back.bottom, back.outline);
            drawCloud(cr, 46, 60, 78, c.top, c.bottom, c.outline);
        }
    }

    // The first matching kind wins, so a thunder plan uses the fixed places here, with either hail
    // or two drops beside the bolt, and does not go on to the counted rows.
    if (p.thunder) {
        drawBolt(cr, 50, 80, 15);
        if (p.hail) {
            drawHail(cr, 28, 77, 4);
            drawHail(cr, 70, 75, 4);
            drawHail(cr, 76, 91, 3.6);
            drawHail(cr, 32, 93, 3.6);
        } else {
            drawDrop(cr, 29, 80, 8);
            drawDrop(cr, 72, 78, 8);
        }
    } else if (p.sleet) {
        drawDrop(cr, 28, 76, 8);
        drawFlake(cr, 44, 87, 7);
        drawDrop(cr, 60, 76, 8);
        drawFlake(cr, 76, 87, 7);
    } else if (p.rain) {
        auto spots = precipitationSpots(p.rain, 4);
        // Marks are made smaller once they need two rows, since the rows are just 17 units apart.
        // The limits 4 here and 3 for snow must match the perRow values passed above them.
        double s = p.rain > 4 ? 7 : 8.5;
        // Freezing rain is raised by 6 to stay above the ice line: the lower drops move from 83 to
        // 77 and end near 83, while the ice and its outline start at about 84.
        for (auto [x, y] : spots) drawDrop(cr, x, p.freeze ? y - 6 : y, s);
    } else if (p.snow) {
        auto spots = precipitationSpots(p.snow, 3);
        double s = p.snow > 3 ? 6.5 : 7.5;
        for (auto [x, y] : spots) drawFlake(cr, x, y, s);
    }

    if (p.freeze) {
        // An iced ground line with icicles below it.
        cairo_new_path(cr);
        roundedRect(cr, 20, 85, 60, 5.5, 2.75);
        setColour(cr, hex(0x3D8FD8));
        cairo_set_line_width(cr, 1.6);
        cairo_stroke_preserve(cr);
        setColour(cr, hex(0xD6F1FF));
        cairo_fill(cr);
        // The lengths alternate between 9 and 6, starting at y = 90, just inside the ice line. The
        // longest tip is at 99 and the round join keeps its outline at 99.6; a mitred corner would
        // cross the edge of the square.
        for (int i = 0; i < 6; ++i) {
            double x = 25 + i * 10, len = i % 2 ? 6 : 9;
            cairo_new_path(cr);
            cairo_move_to(cr, x - 2.6, 90);
            cairo_line_to(cr, x + 2.6, 90);
            cairo_line_to(cr, x, 90 + len);
            cairo_close_path(cr);
            setColour(cr, hex(0x3D8FD8));
            cairo_set_line_width(cr, 1.2);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke_preserve(cr);
            setColour(cr, hex(0xD6F1FF));
            cairo_fill(cr);
        }
    }

    if (p.fog) {
        Colour fill = night ? hex(0xC3CCDA) : hex(0xE3E8EC);
        Colour edge = night ? hex(0x6E7B92) : hex(0x8796A3);
        drawBar(cr, 20, 80, 70, 5.5, fill, edge);
        drawBar(cr, 12, 66, 80, 5.5, fill, edge);
        drawBar(cr, 30, 88, 90, 5.5, fill, edge);
    }

    switch (p.dust) {
    case 1: // floating dust: hazy bands over a dim sun
        drawBar(cr, 16, 84, 58, 6, hex(0xE8D2A8, 0.85), hex(0xB48A4E, 0.8));
        drawBar(cr, 24, 78, 70, 6, hex(0xE8D2A8, 0.85), hex(0xB48A4E, 0.8));
        // The grain seeds 29 and 30 are the codes of these icons, as in the storm case, so their
        // scatters differ.
        drawDustDots(cr, 14, 78, 95, 29);
        break;
    case 2: // blowing sand: wind lines carrying grains
        drawSwoosh(cr, 12, 36, 60, 5, hex(0xE2C08A));
        drawSwoosh(cr, 20, 54, 64, 5, hex(0xE2C08A));
        drawSwoosh(cr, 10, 72, 50, 5, hex(0xE2C08A));
        drawDustDots(cr, 14, 80, 95, 30);
        break;
    case 3:
    case 4: // sandstorm: dust cloud, wind lines and grains
        drawSwoosh(cr, 16, 74, p.dust == 4 ? 60 : 52, 4.5, hex(0xE2C08A));
        drawSwoosh(cr, 30, 86, p.dust == 4 ? 52 : 42, 4.5, hex(0xE2C08A));
        // Codes 20 and 31 both come here, and seeding with the code gives them different scatters
        // besides the different number of grains.
        drawDustDots(cr, p.dust == 4 ? 18 : 11, 70, 96, static_cast<uint64_t>(code));
        break;
    default: break;
    }
}

// ---- Backgrounds ----

struct SkyPlan {
    Colour top, bottom;
    enum Body { NoBody, Sun, PaleSun } body = NoBody;
    int clouds = 0;
    Colour cloudColour{1, 1, 1, 0.9};
    // Unlike in IconPlan, rain and snow count the streaks and flakes spread over the whole
    // picture, so they run into the hundreds.
    int rain = 0;
    int snow = 0;
    double snowSize = 3;
    bool lightning = false;
    bool fog = false;
    bool icicles = false;
    int dust = 0; // particles
    bool sandBands = false;
    // An alpha of zero means that the ridge is left out; drawSkyPlan tests the alpha, not the
    // colour.
    Colour farHills{0, 0, 0, 0}, nearHills{0, 0, 0, 0};
    bool snowGround = false;
};

// Fills everything from a wavy ridge down to the bottom edge. The two sine weights add up to 1, so
// the ridge stays within base - amp and base + amp: a base of 0.80 h with an amp of 0.05 h keeps
// it between 0.75 h and 0.85 h. The phase shifts both waves by different amounts, which gives each
// ridge its own shape.
void hills(cairo_t* cr, double w, double h, double base, double amp, double phase, Colour c) {
    cairo_new_path(cr);
    cairo_move_to(cr, 0, h);
    for (double x = 0; x <= w + 0.5; x += 4) {
        double y = base - amp * (0.6 * std::sin(x / w * 5.2 + phase) + 0.4 * std::sin(x / w * 11.3 + phase * 2.1));
        cairo_line_to(cr, x, y);
    }
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    setColour(cr, c);
    cairo_fill(cr);
}

void rainStreaks(cairo_t* cr, Rng& rng, double w, double h, int count, double len) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < count; ++i) {
        // Streaks start up to 40 to the left and 20 above the picture because they slant to the
        // right as they fall; otherwise the left and top edges would look thinner. A len of 24
        // gives lengths from 14.4 to 33.6.
        double x = rng.uniform(-40, w + 20), y = rng.uniform(-20, h), l = rng.uniform(len * 0.6, len * 1.4);
        cairo_new_path(cr);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + l * 0.22, y + l);
        cairo_set_line_width(cr, rng.uniform(0.6, 1.3));
        setColour(cr, hex(0xDDEBF7, rng.uniform(0.18, 0.45)));
        cairo_stroke(cr);
    }
}

void snowFlakes(cairo_t* cr, Rng& rng, double w, double h, int count, double size) {
    for (int i = 0; i < count; ++i) {
        double x = rng.uniform(0, w), y = rng.uniform(0, h), r = rng.uniform(size * 0.35, size);
        // The radial pattern fades to nothing at the flake's rim, giving a soft blob instead of a
        // hard disc. cairo_set_source takes its own reference, so the pattern can be destroyed
        // right after the fill.
        cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
        double a = rng.uniform(0.55, 0.95);
        addStop(p, 0, hex(0xFFFFFF, a));
        addStop(p, 0.6, hex(0xFFFFFF, a * 0.8));
        addStop(p, 1, hex(0xFFFFFF, 0));
        cairo_new_path(cr);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
}

// Walks down in random steps of 10 to 22, at most 14 to either side, until it passes yEnd, which
// it may overshoot by less than one step. depth limits the recursion: from 2, the bolt forks and
// its forks fork, and those last ones have none. The width shrinks with each level, from 2.2 to
// 1.21 to about 0.67.
void lightningBolt(cairo_t* cr, Rng& rng, double x, double y, double yEnd, double width, int depth) {
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    double cx = x, cy = y;
    std::vector<std::pair<double, double>> forks;
    while (cy < yEnd) {
        cx += rng.uniform(-14, 14);
        cy += rng.uniform(10, 22);
        cairo_line_to(cr, cx, cy);
        // Forks are only noted here and drawn after the trunk is stroked, because the context
        // holds one path and the nested call would clear it. At depth 0 the test stops before
        // taking a random number.
        if (depth > 0 && rng.uniform(0, 1) < 0.18) forks.push_back({cx, cy});
    }
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // A wide, faint violet stroke makes the glow, and the narrow white one on top of it the core.
    cairo_set_line_width(cr, width * 4);
    setColour(cr, hex(0xB39DDB, 0.25));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, width);
    setColour(cr, hex(0xFFFFFF, 0.95));
    cairo_stroke(cr);
    // A fork covers 45 percent of the height left below it. One noted at or past yEnd gets an end
    // that is not below its start, so its loop does not run and nothing is drawn.
    for (auto [fx, fy] : forks)
        lightningBolt(cr, rng, fx, fy, fy + (yEnd - fy) * 0.45, width * 0.55, depth - 1);
}

// Darkens a weather background where the screens over it write their light texts (the home
// page's temperature, update time, weather and date lines, the calendar's days: from below the
// navigation bar down to the bottom menu, on 4-inch and, squeezed, on 3.5-inch screens): as
// much as the brightest part of that band needs for white and light grey texts to read, less
// towards the bottom. Light skies (snow, fog, dust) get more, dark ones next to none.
void darkenUnderTexts(cairo_t* cr, double w, double h, Colour shade) {
    cairo_surface_t* target = cairo_get_target(cr);
    // The pixels are read straight from memory, so pending drawing must be written out first. This
    // needs an image surface: for another kind cairo reports a size of 0, the band stays empty and
    // the picture is left as it is.
    cairo_surface_flush(target);
    const int pw = cairo_image_surface_get_width(target), ph = cairo_image_surface_get_height(target);
    const int stride = cairo_image_surface_get_stride(target);
    const unsigned char* data = cairo_image_surface_get_data(target);
    // Pixels per drawing unit, taken from the width and used for both directions, so the surface
    // must have the same scale in both.
    const double px = pw / w;
    // Undoes the sRGB curve, since the luminance weights hold for linear light and not for stored
    // channel values.
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto luminance = [&](double r, double g, double b) { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); };
    struct Sample {
        double lum;
        Colour c;
    };
    std::vector<Sample> band;
    // Takes every second pixel both ways, a quarter of the band. For a 320 x 568 picture at two
    // pixels per unit these are rows 120 to 959 and columns 0 to 479. The band ends at 75 percent
    // of the width, left of the sun's centre at 78 percent.
    for (int y = int(60 * h / 568 * px); y < std::min(ph, int(480 * h / 568 * px)); y += 2)
        for (int x = 0; x < std::min(pw, int(w * 0.75 * px)); x += 2) {
            // Reads 32-bit pixels with red in bits 16 to 23, as in cairo's ARGB32 and RGB24.
            // ARGB32 holds premultiplied colours, so the values are the true ones only where the
            // picture is opaque.
            const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride))[x];
            const Colour c{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, 1};
            band.push_back({luminance(c.r, c.g, c.b), c});
        }
    if (band.empty()) return;
    // The sample with 92 percent of the band before it stands for the bright part, so a few very
    // bright spots such as a lightning core do not decide the shade. nth_element puts it in place
    // without a full sort. The index is below the size for any band that is not empty.
    const auto bright = band.begin() + long(band.size() * 92 / 100);
    std::nth_element(band.begin(), bright, band.end(), [](const Sample& a, const Sample& b) { return a.lum < b.lum; });
    // A luminance of 0.15 gives white 7:1 and the update time's grey 0.9 above 4:1. The shade
    // keeps the sky's own hue.
    constexpr double kTarget = 0.15;
    double a = 0;
    // Tries shares of the shade in steps of 0.01 until the bright sample is dark enough, and gives
    // up at about 0.8 so that some of the sky remains. If the sample already passes at the first
    // try, a stays 0 and nothing is painted.
    for (; a < 0.8; a += 0.01) {
        const Colour c = mix(bright->c, shade, a);
        if (luminance(c.r, c.g, c.b) <= kTarget) break;
    }
    if (a <= 0) return;
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    // The shade covers the full height, so the measured band leaves no visible border. It is even
    // down to 85 percent and then eases to 60 percent of its strength, for example from 0.5 to
    // 0.3.
    addStop(p, 0, Colour{shade.r, shade.g, shade.b, a});
    addStop(p, 0.85, Colour{shade.r, shade.g, shade.b, a});
    addStop(p, 1, Colour{shade.r, shade.g, shade.b, a * 0.6});
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// Layers the scene from the sky forward to what is nearest the viewer. One generator runs through
// all the parts, so an extra random number, or a change in the number of clouds, shifts everything
// random after it in that picture.
void drawSkyPlan(cairo_t* cr, const SkyPlan& s, double w, double h, const std::string& seed) {
    Rng rng(seed);
    verticalGradient(cr, 0, 0, w, h, s.top, s.bottom);

    if (s.body != SkyPlan::NoBody) {
        // The glow reaches six radii, 180 units for the full sun, and has no visible edge because
        // it ends at zero alpha. The pale sun is smaller and partly transparent, so the sky colour
        // shows through.
        double sx = w * 0.78, sy = h * 0.16, r = s.body == SkyPlan::Sun ? 30 : 26;
        cairo_pattern_t* glow = cairo_pattern_create_radial(sx, sy, r * 0.5, sx, sy, r * 6);
        addStop(glow, 0, hex(0xFFF6D5, s.body == SkyPlan::Sun ? 0.75 : 0.45));
        addStop(glow, 1, hex(0xFFF6D5, 0));
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_set_source(cr, glow);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
        cairo_new_path(cr);
        cairo_arc(cr, sx, sy, r, 0, 2 * M_PI);
        setColour(cr, s.body == SkyPlan::Sun ? hex(0xFFF8E1) : hex(0xFFF3D6, 0.75));
        cairo_fill(cr);
    }

    for (int i = 0; i < s.clouds; ++i) {
        double cx = rng.uniform(-40, w + 40), cy = rng.uniform(h * 0.04, h * 0.5);
        double cw = rng.uniform(w * 0.45, w * 0.9);
        drawSoftCloud(cr, rng, cx, cy, cw, s.cloudColour);
    }

    // Drawn over the clouds and ending near 0.62 h, above the far ridge, whose crest reaches no
    // higher than 0.75 h.
    if (s.lightning) lightningBolt(cr, rng, w * 0.62, h * 0.18, h * 0.62, 2.2, 2);

    if (s.farHills.a > 0) hills(cr, w, h, h * 0.80, h * 0.05, 1.3, s.farHills);
    if (s.nearHills.a > 0) hills(cr, w, h, h * 0.88, h * 0.04, 4.1, s.nearHills);
    if (s.snowGround) {
        hills(cr, w, h, h * 0.92, h * 0.02, 2.6, hex(0xF4F8FB));
    }

    if (s.fog) {
        // Pines fading into the mist, then soft bands of fog over them.
        for (int layer = 0; layer < 2; ++layer) {
            // The second layer stands lower, with taller and stronger trees, so it reads as the
            // nearer one.
            double base = h * (0.82 + layer * 0.08);
            Colour c = hex(layer ? 0x6F7B84 : 0x8E989F, layer ? 0.55 : 0.35);
            for (double x = rng.uniform(-10, 10); x < w + 20; x += rng.uniform(18, 34)) {
                double th = rng.uniform(40, 90) * (layer ? 1.2 : 0.8), tw = th * 0.42;
                cairo_new_path(cr);
                cairo_move_to(cr, x, base - th);
                cairo_line_to(cr, x + tw / 2, base);
                cairo_line_to(cr, x - tw / 2, base);
                cairo_close_path(cr);
                setColour(cr, c);
                cairo_fill(cr);
            }
            // The ground starts exactly where the triangles end. Both are translucent, so an
            // overlap would show as a darker strip.
            cairo_rectangle(cr, 0, base, w, h - base);
            setColour(cr, c);
            cairo_fill(cr);
        }
        // The bands start from about 0.25 h to 0.97 h, each moved by up to 10. They are clear at
        // both edges and densest in the middle, so they blend into each other without lines.
        for (int i = 0; i < 9; ++i) {
            double y = h * (0.25 + 0.09 * i) + rng.uniform(-10, 10), bh = rng.uniform(40, 90);
            cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + bh);
            addStop(p, 0, hex(0xF2F4F6, 0));
            addStop(p, 0.5, hex(0xF2F4F6, rng.uniform(0.35, 0.6)));
            addStop(p, 1, hex(0xF2F4F6, 0));
            cairo_rectangle(cr, 0, y, w, bh);
            cairo_set_source(cr, p);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
        }
    }

    if (s.sandBands) {
        for (int i = 0; i < 14; ++i) {
            double y0 = rng.uniform(h * 0.1, h * 0.95), amp = rng.uniform(8, 26), ph = rng.uniform(0, 6);
            cairo_new_path(cr);
            for (double x = -10; x <= w + 10; x += 6) {
                double y = y0 + amp * std::sin(x / w * 6 + ph);
                // True for the first point alone, where x is -10; the next one is at -4. The bands
                // begin and end outside the picture, which hides the ends of the strokes.
                if (x < -9) cairo_move_to(cr, x, y);
                else cairo_line_to(cr, x, y);
            }
            cairo_set_line_width(cr, rng.uniform(8, 30));
            setColour(cr, hex(i % 2 ? 0xE8C08A : 0x8C5A28, rng.uniform(0.12, 0.28)));
            cairo_stroke(cr);
        }
    }

    // More than 400 streaks also means longer ones, so the heavy rain background with 720 gets 34
    // and the others get 24. Rain and snow may both be set, as for sleet.
    if (s.rain) rainStreaks(cr, rng, w, h, s.rain, s.rain > 400 ? 34 : 24);
    if (s.snow) snowFlakes(cr, rng, w, h, s.snow, s.snowSize);

    for (int i = 0; i < s.dust; ++i) {
        double x = rng.uniform(0, w), y = rng.uniform(0, h), r = rng.uniform(0.5, 1.8);
        cairo_new_path(cr);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        setColour(cr, hex(i % 2 ? 0xF3DDB3 : 0x9C6B35, rng.uniform(0.3, 0.7)));
        cairo_fill(cr);
    }

    if (s.icicles) {
        // Triangles hang from the top edge at uneven distances, each with its own pattern so that
        // the fade ends at its own tip. The strip drawn after the loop covers their upper ends and
        // joins them.
        for (double x = 0; x < w; x += rng.uniform(6, 14)) {
            double len = rng.uniform(8, 46);
            cairo_new_path(cr);
            cairo_move_to(cr, x - 3, 0);
            cairo_line_to(cr, x + 3, 0);
            cairo_line_to(cr, x, len);
            cairo_close_path(cr);
            cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, len);
            addStop(p, 0, hex(0xF1FAFF, 0.95));
            addStop(p, 1, hex(0xB3E5FC, 0.6));
            cairo_set_source(cr, p);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
        }
        cairo_rectangle(cr, 0, 0, w, 4);
        setColour(cr, hex(0xF1FAFF, 0.95));
        cairo_fill(cr);
    }
}

// These numbers are not the icon codes of planFor, although some agree. Number 16 mixes rain and
// snow here but is plain snow there; 20 is a pale sun in dust here and a sandstorm there; 21 is
// the sandstorm here and rain there. A number taken from one list must not be passed to the other
// unchecked.
SkyPlan backgroundPlan(int n) {
    SkyPlan s;
    switch (n) {
    case 0: // clear
        s.top = hex(0x1767C9); s.bottom = hex(0x8CCBF5); s.body = SkyPlan::Sun; s.clouds = 2;
        s.cloudColour = hex(0xFFFFFF, 0.6);
        s.farHills = hex(0x6FA9DC); s.nearHills = hex(0x4C88C2);
        break;
    case 1: // cloudy
        s.top = hex(0x3576C0); s.bottom = hex(0xA9CCEA); s.body = SkyPlan::Sun; s.clouds = 7;
        s.farHills = hex(0x7EA9CE); s.nearHills = hex(0x5A8AB5);
        break;
    case 2: // overcast
        s.top = hex(0x66717E); s.bottom = hex(0xB4BCC5); s.clouds = 12; s.cloudColour = hex(0xD5DAE0, 0.85);
        s.farHills = hex(0x8C959F); s.nearHills = hex(0x6F7882);
        break;
    case 4: // thunder
        s.top = hex(0x221F36); s.bottom = hex(0x57546C); s.clouds = 10; s.cloudColour = hex(0x5C5873, 0.9);
        s.lightning = true; s.rain = 260; s.farHills = hex(0x3A3850); s.nearHills = hex(0x2A2940);
        break;
    case 7: // rain
        s.top = hex(0x3A4857); s.bottom = hex(0x7B8A98); s.clouds = 10; s.cloudColour = hex(0x8D99A6, 0.85);
        s.rain = 320; s.farHills = hex(0x56636F); s.nearHills = hex(0x414D59);
        break;
    case 9: // heavy rain
        s.top = hex(0x232C36); s.bottom = hex(0x56626E); s.clouds = 12; s.cloudColour = hex(0x5F6A76, 0.9);
        s.rain = 720; s.farHills = hex(0x3C4651); s.nearHills = hex(0x2C353F);
        break;
    case 14: // light snow
        // In both snow skies the near hills are lighter than the far ones, the reverse of the
        // clear and rainy skies, and the almost white ground comes in front of them.
        s.top = hex(0x8CA0B5); s.bottom = hex(0xDCE5EE); s.clouds = 8; s.cloudColour = hex(0xE8EDF2, 0.8);
        s.snow = 150; s.snowSize = 3.2; s.farHills = hex(0xC9D5E0); s.nearHills = hex(0xE3EAF0); s.snowGround = true;
        break;
    case 15: // heavy snow
        s.top = hex(0x76869A); s.bottom = hex(0xCCD5DE); s.clouds = 10; s.cloudColour = hex(0xDDE3EA, 0.85);
        s.snow = 480; s.snowSize = 4.8; s.farHills = hex(0xC2CEDA); s.nearHills = hex(0xE0E7EE); s.snowGround = true;
        break;
    case 16: // sleet
        s.top = hex(0x5A6A7A); s.bottom = hex(0xA3B0BD); s.clouds = 10; s.cloudColour = hex(0xA9B4BF, 0.85);
        s.rain = 200; s.snow = 110; s.snowSize = 3; s.farHills = hex(0x7C8996); s.nearHills = hex(0x9AA7B3);
        break;
    case 18: // fog
        s.top = hex(0xA5AEB6); s.bottom = hex(0xD8DDE1); s.clouds = 4; s.cloudColour = hex(0xE9ECEF, 0.6);
        // No hill colours are set, so both ridges are left out and the pines of the fog layers
        // form the ground.
        s.fog = true;
        break;
    case 19: // freezing rain
        s.top = hex(0x465F74); s.bottom = hex(0x9DB5C6); s.clouds = 9; s.cloudColour = hex(0x9AAFC0, 0.8);
        s.rain = 300; s.icicles = true; s.farHills = hex(0x7D96A9); s.nearHills = hex(0xC9DCE8);
        break;
    case 20: // floating dust
        s.top = hex(0xB39C78); s.bottom = hex(0xE2D2B2); s.body = SkyPlan::PaleSun; s.clouds = 5;
        s.cloudColour = hex(0xE9DCC2, 0.55); s.dust = 900; s.farHills = hex(0xC4AE88); s.nearHills = hex(0xA88F68);
        break;
    case 21: // sandstorm
        s.top = hex(0x7E4F22); s.bottom = hex(0xC9985C); s.clouds = 6; s.cloudColour = hex(0xB07C45, 0.7);
        s.sandBands = true; s.dust = 1800; s.nearHills = hex(0x6E4520);
        break;
    default: break;
    }
    return s;
}

// Sets towers side by side from just outside the left edge, with gaps of at most 3. The step at
// the end of the loop is at least 18, so it always finishes. base sets the height of the roofs and
// where the windows stop, while the walls go on to the bottom edge.
void cityscape(cairo_t* cr, Rng& rng, double w, double h, double base, Colour body, Colour lit,
               double litShare) {
    for (double x = -4; x < w; ) {
        double bw = rng.uniform(18, 42), bh = rng.uniform(h * 0.1, h * 0.32);
        cairo_rectangle(cr, x, base - bh, bw, h - base + bh);
        setColour(cr, body);
        cairo_fill(cr);
        // Windows of 3 x 4 sit on a grid of 7 x 8 and keep off the walls: a tower 30 wide gets
        // columns at 4, 11 and 18. litShare is the chance of a single window being lit, and an
        // unlit one is not drawn.
        for (double wy = base - bh + 6; wy < base - 4; wy += 8)
            for (double wx = x + 4; wx < x + bw - 5; wx += 7)
                if (rng.uniform(0, 1) < litShare) {
                    cairo_rectangle(cr, wx, wy, 3, 4);
                    setColour(cr, lit);
                    cairo_fill(cr);
                }
        x += bw + rng.uniform(0, 3);
    }
}

} // namespace

// The rays run from 1.32 r to 1.7 r and are drawn before the disc. The flag also chooses the
// colours: without rays the disc is dull and slightly transparent, as drawIconPlan wants it for
// the hazy sky.
void drawSun(cairo_t* cr, double cx, double cy, double r, bool rays) {
    if (rays) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, r * 0.2);
        setColour(cr, hex(0xFFB300));
        for (int i = 0; i < 8; ++i) {
            double a = i * M_PI / 4;
            cairo_new_path(cr);
            cairo_move_to(cr, cx + std::cos(a) * r * 1.32, cy + std::sin(a) * r * 1.32);
            cairo_line_to(cr, cx + std::cos(a) * r * 1.7, cy + std::sin(a) * r * 1.7);
            cairo_stroke(cr);
        }
    }
    // The gradient starts from a small circle up and to the left of the centre, which makes the
    // disc look like a lit ball.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, r * 0.1, cx, cy, r);
    addStop(p, 0, rays ? hex(0xFFF176) : hex(0xFFE9B0, 0.9));
    addStop(p, 1, rays ? hex(0xFFA000) : hex(0xE8A85A, 0.9));
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_line_width(cr, r * 0.08);
    setColour(cr, rays ? hex(0xF57C00) : hex(0xB07A3A, 0.8));
    cairo_stroke_preserve(cr);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void drawMoon(cairo_t* cr, double cx, double cy, double r) {
    // A crescent: the disc minus an offset disc, outlined for dark and light grounds alike.
    cairo_push_group(cr);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColour(cr, hex(0xC9A227));
    cairo_fill(cr);
    // The slightly smaller disc leaves a darker rim of 0.09 r along the outer edge of the
    // crescent.
    cairo_arc(cr, cx, cy, r - r * 0.09, 0, 2 * M_PI);
    cairo_pattern_t* p = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
    addStop(p, 0, hex(0xFFF8C4));
    addStop(p, 1, hex(0xF5D25A));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // This operator erases what the next shape covers, and the black counts only through its
    // alpha. It works inside the group; drawn directly, it would also cut a hole in the sky
    // already painted behind the moon.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_arc(cr, cx + r * 0.5, cy - r * 0.34, r * 0.86, 0, 2 * M_PI);
    setColour(cr, hex(0x000000));
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

void drawCloud(cairo_t* cr, double cx, double cy, double w, Colour top, Colour bottom,
               Colour outline) {
    cairo_save(cr);
    // The shift applies to the shadow alone; the restore below puts the cloud itself back at its
    // own place.
    cairo_translate(cr, 0, 0.03 * w);
    cloudPath(cr, cx, cy, w);
    setColour(cr, hex(0x000000, 0.14));
    cairo_fill(cr);
    cairo_restore(cr);
    cloudPath(cr, cx, cy, w);
    cairo_set_line_width(cr, 0.055 * w);
    setColour(cr, outline);
    cairo_stroke_preserve(cr);
    fillVertical(cr, cy - 0.37 * w, cy + 0.2 * w, top, bottom);
}

// Lines up nine puffs across w, larger towards the middle. Before the random changes the middle
// one (t = 0.5) has a radius of 0.28 w, the first (t about 0.06) about 0.18 w. Their translucent
// colours add up where they overlap, so the cloud is denser than the alpha passed in.
void drawSoftCloud(cairo_t* cr, Rng& rng, double cx, double cy, double w, Colour colour) {
    int puffs = 9;
    for (int i = 0; i < puffs; ++i) {
        double t = (i + 0.5) / puffs;
        double x = cx + (t - 0.5) * w + rng.uniform(-w * 0.05, w * 0.05);
        double r = w * (0.16 + 0.12 * std::sin(t * M_PI)) * rng.uniform(0.85, 1.15);
        double y = cy - r * 0.3 + rng.uniform(-w * 0.03, w * 0.03);
        cairo_pattern_t* p = cairo_pattern_create_radial(x, y - r * 0.2, 0, x, y, r);
        addStop(p, 0, colour);
        addStop(p, 0.55, Colour{colour.r, colour.g, colour.b, colour.a * 0.7});
        addStop(p, 1, Colour{colour.r, colour.g, colour.b, 0});
        cairo_new_path(cr);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
}

// Maps the 100-unit square to size at (x, y), so line widths scale along with the shapes: at size
// 64 the lone sun's radius of 24 becomes about 15.4.
void drawWeatherIcon(cairo_t* cr, int code, bool night, double x, double y, double size) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, size / 100, size / 100);
    drawIconPlan(cr, planFor(code), night, code);
    cairo_restore(cr);
}

void addWeatherDrawers(DrawerTable& table) {
    char name[16];
    for (int code = 0; code <= 31; ++code) {
        std::snprintf(name, sizeof name, "w%02d.png", code);
        // The code is captured by value, because the drawer runs after this loop has ended.
        table[name] = [code](cairo_t* cr, double w, double h) {
            drawWeatherIcon(cr, code, false, 0, 0, std::min(w, h));
        };
        std::snprintf(name, sizeof name, "n%02d.png", code);
        table[name] = [code](cairo_t* cr, double w, double h) {
            drawWeatherIcon(cr, code, true, 0, 0, std::min(w, h));
        };
        // The six-hour rows name their icon "w" and the code, "n00" for a window in the night.
        std::snprintf(name, sizeof name, "wn%02d.png", code);
        table[name] = [code](cairo_t* cr, double w, double h) {
            drawWeatherIcon(cr, code, true, 0, 0, std::min(w, h));
        };
    }
    // The week view shows a 180-point day icon through a 100 x 63 window at (60, 90) of it; its
    // own art holds the whole glyph in that window, with a clear margin around it.
    for (int code = 0; code <= 31; ++code) {
        std::snprintf(name, sizeof name, "week_w%02d.png", code);
        table[name] = [code](cairo_t* cr, double w, double h) {
            // On a 180-point picture the icon is 58 wide and centred on (110, 121.5), the middle
            // of the window. It covers 92.5 to 150.5 in height, inside the window's 90 to 153 with
            // 2.5 to spare above and below.
            const double size = std::min(w, h) * 58 / 180;
            drawWeatherIcon(cr, code, false, w * 110 / 180 - size / 2, h * 121.5 / 180 - size / 2, size);
        };
    }
    // Each number here needs its own case in backgroundPlan. The names have no leading zero,
    // unlike those of the icons.
    for (int n : {0, 1, 2, 4, 7, 9, 14, 15, 16, 18, 19, 20, 21}) {
        std::snprintf(name, sizeof name, "w%d.jpg", n);
        // A copy is needed, since the name buffer is overwritten on the next pass while the drawer
        // still needs its seed. Seeding by file name gives each background its own arrangement.
        std::string seed = name;
        table[name] = [n, seed](cairo_t* cr, double w, double h) {
            const SkyPlan plan = backgroundPlan(n);
            drawSkyPlan(cr, plan, w, h, seed);
            // Must come last, as it measures the finished picture. The shade is the top colour of
            // the sky taken most of the way to black, so it keeps the tint.
            darkenUnderTexts(cr, w, h, mix(plan.top, hex(0x000000), 0.75));
        };
    }

    // Place screens: a city at dusk, and the same city at night for city management.
    table["chengshibg.jpg"] = [](cairo_t* cr, double w, double h) {
        Rng rng("chengshibg");
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
        // The lists on it are light grey and white: the sky stays dark behind them, the glow
        // low behind the towers.
        addStop(p, 0, hex(0x1B1F40));
        addStop(p, 0.55, hex(0x46304F));
        addStop(p, 0.85, hex(0x9C5848));
        addStop(p, 1, hex(0xD08A55));
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        drawSoftCloud(cr, rng, w * 0.3, h * 0.42, w * 0.8, hex(0xB87A8A, 0.18));
        drawSoftCloud(cr, rng, w * 0.8, h * 0.55, w * 0.7, hex(0xC08A70, 0.18));
        // The farther row is lighter and has fewer lit windows, and the nearer, darker one is
        // drawn over it. Both take from the same generator in turn, so their skylines differ.
        cityscape(cr, rng, w, h, h * 0.9, hex(0x3A2E4F), hex(0xFFD98A, 0.7), 0.12);
        cityscape(cr, rng, w, h, h * 0.97, hex(0x1E1A30), hex(0xFFE3A3, 0.85), 0.2);
    };
    table["城市管理背景.jpg"] = [](cairo_t* cr, double w, double h) {
        // A seed of its own, so the towers fall differently from those of the dusk picture.
        Rng rng("citymanage");
        verticalGradient(cr, 0, 0, w, h, hex(0x061024), hex(0x1D3A63));
        // The stars come before the moon and the towers, so whatever stands in front covers them.
        for (int i = 0; i < 90; ++i) {
            double x = rng.uniform(0, w), y = rng.uniform(0, h * 0.6), r = rng.uniform(0.4, 1.3);
            cairo_new_path(cr);
            cairo_arc(cr, x, y, r, 0, 2 * M_PI);
            setColour(cr, hex(0xFFFFFF, rng.uniform(0.4, 0.9)));
            cairo_fill(cr);
        }
        // The moon low enough to stay clear of the texts below the screens' bars (the share
        // composer's counter, the grid's first row).
        drawMoon(cr, w * 0.62, h * 0.52, 22);
        // The tallest roof this row can have is at 0.88 h - 0.32 h = 0.56 h. At a height of 568
        // that is about 318, just below the moon's lower edge at about 317, so the towers do not
        // cut into it.
        cityscape(cr, rng, w, h, h * 0.88, hex(0x16243D), hex(0xFFD98A, 0.6), 0.15);
        cityscape(cr, rng, w, h, h * 0.96, hex(0x0B1426), hex(0xFFE3A3, 0.85), 0.25);
    };
}

} // namespace imagegen
