// Pictures with a scene or text: the launch picture, logo, guide pages, the tab backgrounds and
// the file server's start, index and travel pictures.
#include "WeatherArt.h"

#include <cmath>
#include <cstdio>

namespace imagegen {

namespace {

// Paints whole scenes by layering, from the sky forward to the foreground, and registers a closure
// for each picture under its file name. Small helpers supply the gradients, glows, discs, ridges
// and sea that the scenes combine; later layers hide the lower edges of earlier ones, so the order
// of calls is part of the picture. Scenes with scattered details pass one random generator through
// their steps, so adding or removing a draw changes what follows it. A pattern handed to the
// full-picture fill is destroyed there and must not be used again by the caller.
void fillAll(cairo_t* cr, double w, double h, cairo_pattern_t* p) {
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// The outer stop keeps the colour and drops its alpha to zero. Past radius r that last stop
// carries on, so although the whole picture is filled, pixels beyond the glow stay as they were.
void glow(cairo_t* cr, double w, double h, double x, double y, double r, Colour c) {
    cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
    addStop(p, 0, c);
    addStop(p, 1, Colour{c.r, c.g, c.b, 0});
    fillAll(cr, w, h, p);
}

void disc(cairo_t* cr, double x, double y, double r, Colour c) {
    // An arc added to a path with a current point is joined to it by a straight line, so any
    // leftover path has to be dropped first.
    cairo_new_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    setColour(cr, c);
    cairo_fill(cr);
}

// A ridge line across the picture, filled down to the bottom.
void ridge(cairo_t* cr, Rng& rng, double w, double h, double base, double amp, double roughness,
           Colour c) {
    cairo_new_path(cr);
    cairo_move_to(cr, 0, h);
    // Two random phases per ridge shift the slow and the fast wave, so repeated calls with one
    // generator give different outlines.
    double ph1 = rng.uniform(0, 6), ph2 = rng.uniform(0, 6);
    // The extra half pixel lets the last of the 80 steps reach the right edge even when repeated
    // addition overshoots w slightly.
    for (double x = 0; x <= w + 0.5; x += w / 80) {
        // The slow wave lifts the line by 0.1 to 1.0 of amp, and the fast one adds up to roughness
        // times amp in sharp-footed bumps. With base 0.55h, amp 0.25h and roughness 0.5 the line
        // stays between 0.525h and 0.175h. A bigger y is lower, hence the subtractions.
        double y = base - amp * (0.55 + 0.45 * std::sin(x / w * 4.0 + ph1)) -
                   amp * roughness * std::fabs(std::sin(x / w * 17.0 + ph2));
        cairo_line_to(cr, x, y);
    }
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    setColour(cr, c);
    cairo_fill(cr);
}

// Sea from y down with islands on the horizon and the sun's reflection.
void seaWithIslands(cairo_t* cr, Rng& rng, double w, double h, double y, Colour sea0, Colour sea1,
                    Colour island, double sunX) {
    verticalGradient(cr, 0, y, w, h - y, sea0, sea1);
    // Streaks of light below the sun, widening and fading towards the viewer. The last one, i =
    // 27, has a width factor of 2.35 and an alpha of 0.095, so the alpha stays positive; more
    // streaks would need a gentler fade.
    for (int i = 0; i < 28; ++i) {
        double ry = y + 4 + i * (h - y) / 28.0, rw = w * rng.uniform(0.04, 0.16) * (1 + i * 0.05);
        cairo_rectangle(cr, sunX - rw / 2 + rng.uniform(-6, 6), ry, rw, 1.2 + i * 0.05);
        setColour(cr, hex(0xFFE7B0, 0.5 - i * 0.015));
        cairo_fill(cr);
    }
    // Each row holds the centre and half width as fractions of the picture's width, then a height
    // as a fraction of its height. The last island runs to 1.03w and is cut off by the edge.
    const double isl[][3] = {{0.12, 0.16, 0.035}, {0.3, 0.09, 0.02}, {0.72, 0.22, 0.05}, {0.93, 0.1, 0.025}};
    for (auto& is : isl) {
        double cx = is[0] * w, hw = is[1] * w, ih = is[2] * h;
        cairo_new_path(cr);
        cairo_move_to(cr, cx - hw, y + 1);
        // The curve does not reach its control points: an island rises to about four fifths of ih.
        // Its base lies one pixel below the horizon, so no sky shows between land and sea.
        cairo_curve_to(cr, cx - hw * 0.5, y - ih, cx + hw * 0.3, y - ih * 1.1, cx + hw, y + 1);
        cairo_close_path(cr);
        setColour(cr, island);
        cairo_fill(cr);
    }
}

// Centres the name over the full width, with an optional line under it. An empty sub leaves that
// line out. At size 56 the name's box is 78.4 high, and the line below starts right there with
// text of about 18.
void brandTitle(cairo_t* cr, double w, double y, double size, const std::string& sub) {
    TextStyle t;
    t.size = size;
    t.bold = true;
    t.shadow = true;
    drawText(cr, "晴屿", 0, y, w, size * 1.4, t);
    if (!sub.empty()) {
        TextStyle s;
        s.size = size * 0.32;
        s.shadow = true;
        s.colour = hex(0xFFFFFF, 0.92);
        drawText(cr, sub, 0, y + size * 1.4, w, size * 0.6, s);
    }
}

// The evening flag changes colours only; the layout is the same for both moods. Seed and flag are
// separate, so two pictures of one mood can still have different clouds.
void sunriseIslands(cairo_t* cr, double w, double h, const std::string& seed, bool evening) {
    Rng rng(seed);
    // The gradient ends at the horizon, 0.62h. Below it the last colour simply continues until the
    // sea covers it.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h * 0.62);
    addStop(p, 0, evening ? hex(0x2B3A78) : hex(0x3C7FD0));
    addStop(p, 0.6, evening ? hex(0xC86A72) : hex(0x9CCBF0));
    addStop(p, 1, evening ? hex(0xF7B267) : hex(0xFCE3B4));
    fillAll(cr, w, h, p);
    // The sun's x is also passed to the sea, which keeps the reflection under it. The sea is
    // painted later and so hides any part of the disc that reaches below the horizon.
    double sunX = w * 0.62, sunY = h * 0.56;
    glow(cr, w, h, sunX, sunY, w * 0.7, hex(0xFFE9B8, 0.7));
    disc(cr, sunX, sunY, w * 0.075, hex(0xFFF6DA));
    for (int i = 0; i < 4; ++i)
        drawSoftCloud(cr, rng, rng.uniform(0, w), rng.uniform(h * 0.34, h * 0.48), w * rng.uniform(0.5, 0.9),
                      evening ? hex(0xF2A48C, 0.45) : hex(0xFFFFFF, 0.7));
    seaWithIslands(cr, rng, w, h, h * 0.62, evening ? hex(0x8C5F78) : hex(0x5D9FD6),
                   evening ? hex(0x23284A) : hex(0x1B4F8A), evening ? hex(0x2B2340) : hex(0x2C5D7C), sunX);
}

// ---- Travel pictures: eight landscapes ----

void travelMountains(cairo_t* cr, double w, double h, Rng& rng) {
    verticalGradient(cr, 0, 0, w, h, hex(0xF7C98B), hex(0xFCE9C8));
    glow(cr, w, h, w * 0.3, h * 0.35, w * 0.5, hex(0xFFF3D0, 0.8));
    disc(cr, w * 0.3, h * 0.35, 16, hex(0xFFF8E5));
    // Three ridges from far to near, each with a lower base and a darker colour. As a ridge is
    // filled to the bottom, each one covers the foot of the one behind it.
    ridge(cr, rng, w, h, h * 0.55, h * 0.25, 0.5, hex(0x9C8FA8));
    ridge(cr, rng, w, h, h * 0.7, h * 0.22, 0.6, hex(0x6C6785));
    ridge(cr, rng, w, h, h * 0.85, h * 0.18, 0.8, hex(0x3D3F5C));
    // Trees stand at random gaps of 14 to 30 pixels, drawn anew after each tree, so their number
    // varies with the width and the seed. The lower bound must stay above zero or the loop could
    // stall.
    for (double x = 10; x < w; x += rng.uniform(14, 30)) {
        double y = h * 0.86 + rng.uniform(-6, 10), s = rng.uniform(10, 20);
        cairo_new_path(cr);
        cairo_move_to(cr, x, y - s * 1.6);
        cairo_line_to(cr, x + s * 0.5, y);
        cairo_line_to(cr, x - s * 0.5, y);
        cairo_close_path(cr);
        setColour(cr, hex(0x22283A));
        cairo_fill(cr);
    }
}

// Lake scene whose waterline is at 0.6h: the sky and hills end there, and the pagoda stands on it.
// The tower is sized in pixels, 65 high over five floors, and does not grow with the picture.
void travelPagodaLake(cairo_t* cr, double w, double h, Rng& rng) {
    verticalGradient(cr, 0, 0, w, h * 0.6, hex(0x8EC5E8), hex(0xDDEFF7));
    ridge(cr, rng, w, h, h * 0.6, h * 0.12, 0.2, hex(0x7FA9A0));
    verticalGradient(cr, 0, h * 0.6, w, h * 0.4, hex(0x9CCBD8), hex(0x4E8FA8));
    // pagoda and its reflection
    for (int mirror = 0; mirror < 2; ++mirror) {
        cairo_save(cr);
        if (mirror) {
            // Together with the flip below this maps y to 1.2h - y. The waterline stays in place,
            // and a point 13 pixels above it lands 13 pixels below. The surrounding save and
            // restore keep the flip from reaching the ripples.
            cairo_translate(cr, 0, 2 * h * 0.6);
            cairo_scale(cr, 1, -1);
        }
        Colour c = mirror ? hex(0x3C6E7E, 0.45) : hex(0x7A2E24);
        double x = w * 0.7, base = h * 0.6;
        for (int f = 0; f < 5; ++f) {
            // Floors narrow by 5 pixels each: 34, 29, 24, 19 and 14.
            double fw = 34 - f * 5, fh = 13;
            double y = base - (f + 1) * fh;
            // The wall starts one pixel above the eaves' lower edge. The roof is drawn afterwards
            // and covers the overlap, so no seam shows between them.
            cairo_rectangle(cr, x - fw / 2 + 4, y + 3, fw - 8, fh - 3);
            setColour(cr, c);
            cairo_fill(cr);
            cairo_new_path(cr);
            cairo_move_to(cr, x - fw / 2 - 5, y + 4);
            cairo_line_to(cr, x + fw / 2 + 5, y + 4);
            cairo_line_to(cr, x + fw / 2 - 3, y);
            cairo_line_to(cr, x - fw / 2 + 3, y);
            cairo_close_path(cr);
            // The reflection uses one tint for walls and roofs, while the real tower has darker
            // roofs.
            setColour(cr, mirror ? c : hex(0x3B2A25));
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
    // Ripples come last so that they cross the reflection too. They start at 0.62h, just under the
    // waterline.
    for (int i = 0; i < 30; ++i) {
        double y = h * 0.62 + rng.uniform(0, h * 0.36), x = rng.uniform(0, w);
        cairo_rectangle(cr, x, y, rng.uniform(10, 40), 1);
        setColour(cr, hex(0xFFFFFF, 0.35));
        cairo_fill(cr);
    }
}

void travelBeach(cairo_t* cr, double w, double h, Rng& rng) {
    verticalGradient(cr, 0, 0, w, h * 0.5, hex(0x2F8FE0), hex(0xA8DBF7));
    drawSoftCloud(cr, rng, w * 0.3, h * 0.2, w * 0.5, hex(0xFFFFFF, 0.8));
    // The sea reaches down to 0.75h although the sand begins higher. The sand's curved edge dips
    // to about 0.74h at its lowest, so no bare strip is left between them.
    verticalGradient(cr, 0, h * 0.5, w, h * 0.25, hex(0x1FA3C2), hex(0x5FD3D6));
    cairo_new_path(cr);
    cairo_move_to(cr, 0, h * 0.72);
    cairo_curve_to(cr, w * 0.3, h * 0.66, w * 0.7, h * 0.8, w, h * 0.7);
    cairo_line_to(cr, w, h);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    setColour(cr, hex(0xF3DDAE));
    cairo_fill(cr);
    // a palm
    cairo_new_path(cr);
    cairo_move_to(cr, w * 0.18, h * 0.95);
    // The trunk ends at 0.3w, 0.36h, which is the point the fronds grow from. Moving one means
    // moving the other.
    cairo_curve_to(cr, w * 0.2, h * 0.7, w * 0.24, h * 0.5, w * 0.3, h * 0.36);
    cairo_set_line_width(cr, 6);
    setColour(cr, hex(0x6D4C33));
    cairo_stroke(cr);
    for (int i = 0; i < 6; ++i) {
        // Six fronds spread by 64.8 degrees each, from -171 to 153. The first control point is
        // raised by 10 pixels and the tip lowered by 18, so a frond arches up and then droops
        // whatever its direction.
        double a = -M_PI * 0.95 + i * M_PI * 0.36;
        double x0 = w * 0.3, y0 = h * 0.36;
        cairo_new_path(cr);
        cairo_move_to(cr, x0, y0);
        cairo_curve_to(cr, x0 + std::cos(a) * 30, y0 + std::sin(a) * 30 - 10, x0 + std::cos(a) * 50,
                       y0 + std::sin(a) * 50, x0 + std::cos(a) * 60, y0 + std::sin(a) * 60 + 18);
        cairo_set_line_width(cr, 7);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, hex(0x2E7D32));
        cairo_stroke(cr);
    }
}

// The fall is stacked from back to front: rock between 0.28w and 0.72w, water over its middle,
// spray at the foot, then the pool, which covers spray that falls below 0.85h.
void travelWaterfall(cairo_t* cr, double w, double h, Rng& rng) {
    verticalGradient(cr, 0, 0, w, h, hex(0x9FD0B0), hex(0x3E7A55));
    cairo_rectangle(cr, w * 0.28, 0, w * 0.44, h);
    setColour(cr, hex(0x4C5B4F));
    cairo_fill(cr);
    // Runs across the fall and not down it, so the water is brightest along its middle and thinner
    // at both sides.
    cairo_pattern_t* p = cairo_pattern_create_linear(w * 0.4, 0, w * 0.6, 0);
    addStop(p, 0, hex(0xE3F4FF, 0.6));
    addStop(p, 0.5, hex(0xFFFFFF, 0.95));
    addStop(p, 1, hex(0xE3F4FF, 0.6));
    cairo_rectangle(cr, w * 0.4, 0, w * 0.2, h * 0.8);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    for (int i = 0; i < 40; ++i) disc(cr, w * 0.5 + rng.uniform(-50, 50), h * 0.8 + rng.uniform(-10, 14), rng.uniform(4, 12), hex(0xFFFFFF, 0.5));
    verticalGradient(cr, 0, h * 0.85, w, h * 0.15, hex(0x6FB7C9), hex(0x3C8AA0));
    // Twelve leafy discs per side, with centres within 0.3w of the edge. They reach past the
    // rock's sides at 0.28w and 0.72w and so break up its straight edges. The parity of i
    // alternates two greens.
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 12; ++i) {
            double x = side ? w - rng.uniform(0, w * 0.3) : rng.uniform(0, w * 0.3);
            disc(cr, x, rng.uniform(0, h * 0.9), rng.uniform(14, 30), hex(i % 2 ? 0x2E6B3F : 0x3F8A50, 0.9));
        }
}

void travelDesert(cairo_t* cr, double w, double h, Rng& rng) {
    verticalGradient(cr, 0, 0, w, h * 0.55, hex(0x4A90D9), hex(0xF3D9A6));
    disc(cr, w * 0.8, h * 0.2, 14, hex(0xFFF6DA));
    // Dunes start at 0.6h, 0.73h and 0.86h and darken towards the viewer. The mix factor is 0, 0.5
    // and 1, and the division by 2.0 keeps it from being cut to a whole number.
    for (int i = 0; i < 3; ++i) {
        double base = h * (0.6 + i * 0.13);
        cairo_new_path(cr);
        cairo_move_to(cr, 0, h);
        cairo_line_to(cr, 0, base);
        // The point where the two curves meet slides between 0.6w and 0.8w, which varies the crest
        // from dune to dune.
        cairo_curve_to(cr, w * 0.3, base - h * 0.12, w * 0.5, base + h * 0.02, w * (0.7 + rng.uniform(-0.1, 0.1)), base - h * 0.06);
        cairo_curve_to(cr, w * 0.85, base - h * 0.1, w * 0.95, base, w, base + 4);
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        setColour(cr, mix(hex(0xE9B86A), hex(0xB7772F), i / 2.0));
        cairo_fill(cr);
    }
    // camels
    for (int c = 0; c < 3; ++c) {
        // Camels stand 22 pixels apart, each 2 pixels higher than the last, so the line appears to
        // climb. Their size is fixed in pixels.
        double x = w * 0.25 + c * 22, y = h * 0.56 - c * 2;
        cairo_new_path(cr);
        cairo_move_to(cr, x, y);
        cairo_curve_to(cr, x + 4, y - 10, x + 8, y - 10, x + 10, y - 5);
        cairo_curve_to(cr, x + 12, y - 11, x + 16, y - 11, x + 18, y - 4);
        cairo_line_to(cr, x + 22, y - 9);
        cairo_line_to(cr, x + 23, y - 6);
        cairo_line_to(cr, x + 19, y + 1);
        cairo_close_path(cr);
        setColour(cr, hex(0x5A3A1E));
        cairo_fill(cr);
        // The legs need no colour call because filling the body leaves the source colour set.
        cairo_rectangle(cr, x + 2, y, 1.5, 8);
        cairo_rectangle(cr, x + 16, y, 1.5, 8);
        cairo_fill(cr);
    }
}

void travelTerraces(cairo_t* cr, double w, double h, Rng& rng) {
    verticalGradient(cr, 0, 0, w, h * 0.3, hex(0xBFE3F2), hex(0xEAF6F0));
    // Twelve steps, 0.07h apart, from 0.22h to 0.99h. Each is filled down to the bottom and then
    // overpainted by the next, so only a band of it stays visible. The divisor 11.0 takes the last
    // step to the full dark green.
    for (int i = 0; i < 12; ++i) {
        double base = h * 0.22 + i * h * 0.07;
        cairo_new_path(cr);
        cairo_move_to(cr, 0, h);
        cairo_line_to(cr, 0, base + 10);
        cairo_curve_to(cr, w * 0.3, base - 12 + rng.uniform(-4, 4), w * 0.6, base + 16, w, base - 4);
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        setColour(cr, mix(hex(0xA5D66F), hex(0x3F8E3A), i / 11.0));
        // Keeps the outline for the pale rim stroked on it below.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.5);
        setColour(cr, hex(0xE9F7C8, 0.8));
        cairo_stroke(cr);
    }
}

void travelSnowPeak(cairo_t* cr, double w, double h, Rng& rng) {
    verticalGradient(cr, 0, 0, w, h * 0.6, hex(0x1E5FA8), hex(0xA9D2F0));
    cairo_new_path(cr);
    cairo_move_to(cr, w * 0.1, h * 0.62);
    cairo_line_to(cr, w * 0.5, h * 0.12);
    cairo_line_to(cr, w * 0.9, h * 0.62);
    cairo_close_path(cr);
    setColour(cr, hex(0x6F7F95));
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, w * 0.5, h * 0.12);
    // The snow's outer corners lie exactly on the mountain's sides: a side falls 0.5h over 0.4w,
    // so 0.12w from the peak it is 0.15h lower, at 0.27h. Changing the mountain's shape means
    // recomputing these points. The points in between form the ragged lower edge.
    cairo_line_to(cr, w * 0.62, h * 0.27);
    cairo_line_to(cr, w * 0.56, h * 0.25);
    cairo_line_to(cr, w * 0.5, h * 0.31);
    cairo_line_to(cr, w * 0.44, h * 0.26);
    cairo_line_to(cr, w * 0.38, h * 0.27);
    cairo_close_path(cr);
    setColour(cr, hex(0xFFFFFF));
    cairo_fill(cr);
    ridge(cr, rng, w, h, h * 0.66, h * 0.06, 0.3, hex(0x3F6B4E));
    // Painted after the wooded ridge, because the ridge is filled to the bottom and would
    // otherwise hide the lake.
    verticalGradient(cr, 0, h * 0.66, w, h * 0.34, hex(0x5FA9C8), hex(0x1F5F80));
    for (int i = 0; i < 24; ++i) {
        cairo_rectangle(cr, rng.uniform(0, w), h * 0.68 + rng.uniform(0, h * 0.3), rng.uniform(10, 30), 1);
        setColour(cr, hex(0xFFFFFF, 0.3));
        cairo_fill(cr);
    }
}

void travelKarst(cairo_t* cr, double w, double h, Rng& rng) {
    verticalGradient(cr, 0, 0, w, h * 0.7, hex(0xD7E7E4), hex(0xF4F1E6));
    // Three rows of peaks from far to near, getting darker, lower based and less tall.
    for (int layer = 0; layer < 3; ++layer) {
        Colour c = mix(hex(0xA9C4B8), hex(0x2F5D47), layer / 2.0);
        // Starts left of the picture and ends 20 pixels beyond the right edge, so peaks are cut by
        // both borders instead of stopping short of them.
        for (double x = rng.uniform(-20, 0); x < w + 20; x += rng.uniform(30, 55)) {
            double ph = rng.uniform(h * 0.25, h * 0.45) * (1 - layer * 0.15), bw = rng.uniform(22, 36);
            double base = h * (0.62 + layer * 0.06);
            cairo_new_path(cr);
            cairo_move_to(cr, x - bw, base);
            // With both control points at base - ph, the top of the curve reaches three quarters
            // of ph.
            cairo_curve_to(cr, x - bw * 0.6, base - ph, x + bw * 0.6, base - ph, x + bw, base);
            cairo_close_path(cr);
            setColour(cr, c);
            cairo_fill(cr);
        }
    }
    // The water begins at 0.72h, above the front row's base at 0.74h, and so covers the flat feet
    // of those peaks.
    verticalGradient(cr, 0, h * 0.72, w, h * 0.28, hex(0x9DC7C0), hex(0x4F8D84));
    cairo_new_path(cr);
    cairo_move_to(cr, w * 0.42, h * 0.84);
    cairo_line_to(cr, w * 0.58, h * 0.84);
    cairo_line_to(cr, w * 0.55, h * 0.87);
    cairo_line_to(cr, w * 0.45, h * 0.87);
    cairo_close_path(cr);
    setColour(cr, hex(0x3B2A1E));
    cairo_fill(cr);
}

using Landscape = void (*)(cairo_t*, double, double, Rng&);
// The position here decides the file number: entry 0 becomes travel picture 1. The registering
// loop counts to 8, so the table and that loop have to change together.
const Landscape kTravel[8] = {travelMountains, travelPagodaLake, travelBeach,    travelWaterfall,
                              travelDesert,    travelTerraces,   travelSnowPeak, travelKarst};

// Page must be 0, 1 or 2, as it indexes the tables below without a check. All pages share the
// background, brand, title and subtitle; the picture in the middle depends on the page, and page 2
// adds a button.
void guidePage(cairo_t* cr, double w, double h, int page) {
    static const uint32_t tops[3] = {0x1767C9, 0x2F4FA8, 0x1D6F8C};
    static const uint32_t bottoms[3] = {0x7FC3F2, 0x8DA6E6, 0x7ED1C8};
    static const char* titles[3] = {"实时天气", "六天预报", "语音播报 · 预警提醒"};
    static const char* subs[3] = {"当前城市的天气、温度、湿度与PM2.5，一眼看清",
                                  "六天与逐6小时预报，出行更从容",
                                  "定时为你播报天气，预警信息及时送达"};
    // The page number is part of the seed, so the clouds differ from page to page.
    Rng rng(std::string("step") + std::to_string(page));
    verticalGradient(cr, 0, 0, w, h, hex(tops[page]), hex(bottoms[page]));
    for (int i = 0; i < 3; ++i)
        drawSoftCloud(cr, rng, rng.uniform(0, w), rng.uniform(h * 0.8, h * 1.0), w * 0.8, hex(0xFFFFFF, 0.25));
    TextStyle brand;
    brand.size = 18;
    brand.bold = true;
    brand.colour = hex(0xFFFFFF, 0.85);
    drawText(cr, "晴屿", 0, 40, w, 30, brand);

    // Height the illustrations are arranged around. It is a share of the picture, while their
    // sizes are in pixels.
    double cy = h * 0.33;
    if (page == 0) {
        drawWeatherIcon(cr, 1, false, w / 2 - 90, cy - 90, 180);
    } else if (page == 1) {
        const int codes[3] = {0, 7, 14};
        const char* days[3] = {"今天", "明天", "后天"};
        for (int i = 0; i < 3; ++i) {
            // Cards are 84 wide at a pitch of 96, which leaves gaps of 12. The last one ends at 22
            // + 192 + 84 = 298, so the row is centred when the picture is 320 wide.
            double x = 22 + i * 96, y = cy - 70;
            roundedRect(cr, x, y, 84, 140, 12);
            setColour(cr, hex(0xFFFFFF, 0.2));
            cairo_fill(cr);
            drawWeatherIcon(cr, codes[i], false, x + 7, y + 28, 70);
            TextStyle d;
            d.size = 15;
            drawText(cr, days[i], x, y + 4, 84, 24, d);
            // The style is reused for the temperatures, in a smaller size than the day's name.
            d.size = 13;
            drawText(cr, i == 0 ? "26°~18°" : i == 1 ? "21°~15°" : "3°~-2°", x, y + 104, 84, 24, d);
        }
    } else {
        drawWeatherIcon(cr, 4, false, w / 2 - 100, cy - 85, 160);
        // a speaker badge
        double bx = w / 2 + 62, by = cy + 36;
        disc(cr, bx, by, 30, hex(0xFFFFFF, 0.95));
        cairo_save(cr);
        // The speaker is laid out on a grid of 24 units and scaled by 4/3 to 32 pixels. Moving
        // back by 16 puts the grid's middle, 12, on the badge's centre. The line width is scaled
        // as well, so 2 comes out as about 2.7 pixels.
        cairo_translate(cr, bx - 16, by - 16);
        cairo_scale(cr, 32.0 / 24, 32.0 / 24);
        setColour(cr, hex(0x2A7FD4));
        cairo_move_to(cr, 3, 9);
        cairo_line_to(cr, 7, 9);
        cairo_line_to(cr, 12, 4.5);
        cairo_line_to(cr, 12, 19.5);
        cairo_line_to(cr, 7, 15);
        cairo_line_to(cr, 3, 15);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        // Two sound waves share the grid's middle as their centre and open to the right, about 52
        // degrees to either side. The first stroke clears the path, so the arcs are not joined by
        // a line.
        cairo_arc(cr, 12, 12, 4.5, -0.9, 0.9);
        cairo_stroke(cr);
        cairo_arc(cr, 12, 12, 8.5, -0.9, 0.9);
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    TextStyle title;
    title.size = 28;
    title.bold = true;
    title.shadow = true;
    drawText(cr, titles[page], 0, h * 0.56, w, 44, title);
    TextStyle sub;
    sub.size = 15;
    sub.shadow = true;
    sub.colour = hex(0xFFFFFF, 0.92);
    // The box starts 50 pixels below the title's top. The title's box is 44 high, which leaves a
    // gap of 6.
    drawText(cr, subs[page], 30, h * 0.56 + 50, w - 60, 46, sub);

    if (page == 2) {
        double bw = 160, bh = 42, bx = (w - bw) / 2, by = h - 130;
        // A radius of half the height gives the button fully round ends. It is placed from the
        // bottom edge, from h - 130 to h - 88.
        roundedRect(cr, bx, by, bw, bh, bh / 2);
        setColour(cr, hex(0xFFFFFF));
        cairo_fill(cr);
        TextStyle b;
        b.size = 17;
        b.bold = true;
        b.colour = hex(0x1D6F8C);
        drawText(cr, "立即体验", bx, by, bw, bh, b);
    }
}

} // namespace

// Adds to the table it is given, and draws nothing itself. The loops below capture their values by
// copy, since the closures outlive the loop variables.
void addSceneDrawers(DrawerTable& t) {
    t["Default-568h@2x.png"] = [](cairo_t* cr, double w, double h) {
        Rng rng("launch");
        verticalGradient(cr, 0, 0, w, h, hex(0x1767C9), hex(0x9CD3F7));
        glow(cr, w, h, w * 0.5, h * 0.28, w * 0.9, hex(0xFFF6D5, 0.35));
        for (int i = 0; i < 5; ++i)
            drawSoftCloud(cr, rng, rng.uniform(0, w), rng.uniform(h * 0.55, h * 0.9), w * 0.8, hex(0xFFFFFF, 0.45));
        TextStyle s;
        s.size = 13;
        s.colour = hex(0xFFFFFF, 0.85);
        drawText(cr, "晴屿天气", 0, h - 44, w, 20, s);
    };
    t["logo.png"] = [](cairo_t* cr, double w, double h) {
        // The icon takes a square with sides equal to the height, and the name gets what remains
        // after a gap of 6. The picture must therefore be wider than h + 6: at 200 by 60 the text
        // box starts at 66 and is 134 wide.
        drawWeatherIcon(cr, 1, false, 0, 0, h);
        TextStyle s;
        s.size = h * 0.55;
        s.bold = true;
        s.shadow = true;
        s.shadowColour = hex(0x000000, 0.5);
        s.align = Align::Left;
        drawText(cr, "晴屿", h + 6, 0, w - h - 6, h, s);
    };
    for (int page = 0; page < 3; ++page) {
        char name[16];
        std::snprintf(name, sizeof name, "step0%d.jpg", page + 1);
        // File names count from 1 while the page number counts from 0, so step01 shows page 0.
        t[name] = [page](cairo_t* cr, double w, double h) { guidePage(cr, w, h, page); };
    }

    // Backgrounds of the bottom menu's other tabs and of the timed-broadcast dialog.
    t["bg_weather.jpg"] = [](cairo_t* cr, double w, double h) {
        verticalGradient(cr, 0, 0, w, h, hex(0x0D2748), hex(0x1F5C99));
        cairo_set_line_width(cr, 0.8);
        setColour(cr, hex(0xFFFFFF, 0.08));
        // All grid lines go into one path that is stroked once. Stroking them one by one would
        // blend the translucent white twice where they cross and leave brighter dots.
        for (double x = 0; x <= w; x += 32) {
            cairo_move_to(cr, x, 0);
            cairo_line_to(cr, x, h);
        }
        for (double y = 0; y <= h; y += 32) {
            cairo_move_to(cr, 0, y);
            cairo_line_to(cr, w, y);
        }
        cairo_stroke(cr);
        // Rings 40 pixels apart about a point in the upper right, stopping before the radius
        // reaches the width. They keep the thin line width set for the grid.
        for (double r = 40; r < w; r += 40) {
            cairo_new_path(cr);
            cairo_arc(cr, w * 0.7, h * 0.3, r, 0, 2 * M_PI);
            setColour(cr, hex(0x5AC8FA, 0.12));
            cairo_stroke(cr);
        }
    };
    t["bg_apply.jpg"] = [](cairo_t* cr, double w, double h) {
        Rng rng("bg_apply");
        verticalGradient(cr, 0, 0, w, h, hex(0x0E4554), hex(0x2A8C8C));
        for (int i = 0; i < 22; ++i)
            disc(cr, rng.uniform(0, w), rng.uniform(0, h), rng.uniform(10, 60), hex(0xFFFFFF, rng.uniform(0.03, 0.08)));
    };
    t["bg_more.jpg"] = [](cairo_t* cr, double w, double h) {
        verticalGradient(cr, 0, 0, w, h, hex(0x222F3D), hex(0x4A5D70));
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0xFFFFFF, 0.05));
        // Lines rise at 45 degrees from the bottom edge. The start at -h is needed because a line
        // moves right by h on its way up; starting at 0 would leave the upper left triangle bare.
        for (double x = -h; x < w; x += 14) {
            cairo_move_to(cr, x, h);
            cairo_line_to(cr, x + h, 0);
        }
        cairo_stroke(cr);
    };
    t["对话框背景.png"] = [](cairo_t* cr, double w, double h) {
        verticalGradient(cr, 0, 0, w, h, hex(0x1C4A86), hex(0x3D7CC2));
    };

    // File server pictures.
    t["img/start.jpg"] = [](cairo_t* cr, double w, double h) {
        // The evening version of the island scene; the first index picture uses the daytime one
        // with another seed.
        sunriseIslands(cr, w, h, "start", true);
        brandTitle(cr, w, h * 0.2, 56, "好天气，从这里开始");
    };
    for (int i = 1; i <= 3; ++i) {
        std::string name = "img/index_" + std::to_string(i) + ".jpg";
        t[name] = [i](cairo_t* cr, double w, double h) {
            static const char* subs[3] = {"晴空万里 · 出行无忧", "风雨无阻 · 预警先知", "星夜安宁 · 明日可期"};
            if (i == 1) {
                sunriseIslands(cr, w, h, "index1", false);
            } else if (i == 2) {
                Rng rng("index2");
                verticalGradient(cr, 0, 0, w, h, hex(0x37475A), hex(0x8796A6));
                for (int k = 0; k < 8; ++k)
                    drawSoftCloud(cr, rng, rng.uniform(0, w), rng.uniform(0, h * 0.5), w, hex(0x5E6C7C, 0.8));
                // The hills go in before the rain, so the drops fall in front of them.
                ridge(cr, rng, w, h, h * 0.86, h * 0.08, 0.2, hex(0x2C3744));
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                // Rain slants right by 0.22 of a drop's length, so a drop of 20 shifts 4.4 pixels.
                // Starting up to 30 pixels left of the picture keeps the left edge from thinning
                // out. Drops are stroked singly because each has its own alpha.
                for (int k = 0; k < 420; ++k) {
                    double x = rng.uniform(-30, w), y = rng.uniform(0, h), l = rng.uniform(14, 32);
                    cairo_move_to(cr, x, y);
                    cairo_line_to(cr, x + l * 0.22, y + l);
                    cairo_set_line_width(cr, 0.9);
                    setColour(cr, hex(0xDDEBF7, rng.uniform(0.2, 0.45)));
                    cairo_stroke(cr);
                }
            } else {
                Rng rng("index3");
                verticalGradient(cr, 0, 0, w, h, hex(0x050B1C), hex(0x1C3A66));
                // Stars stay above 0.7h. The ridge below can rise no higher than 0.85h - 0.13h =
                // 0.72h, so it does not cut into the star field.
                for (int k = 0; k < 160; ++k)
                    disc(cr, rng.uniform(0, w), rng.uniform(0, h * 0.7), rng.uniform(0.4, 1.4), hex(0xFFFFFF, rng.uniform(0.4, 0.95)));
                drawMoon(cr, w * 0.75, h * 0.14, 26);
                ridge(cr, rng, w, h, h * 0.85, h * 0.1, 0.3, hex(0x0C1628));
            }
            // Drawn after whichever scene was chosen, at the height and size used on the start
            // picture, so the name stays in one place across the four.
            brandTitle(cr, w, h * 0.2, 56, subs[i - 1]);
        };
    }
    for (int i = 1; i <= 8; ++i) {
        std::string name = "img/travel/" + std::to_string(i) + ".jpg";
        Landscape draw = kTravel[i - 1];
        // The file name doubles as the seed, which gives each landscape its own sequence; renaming
        // a picture would change its random details. The painter is a plain function pointer and
        // is captured by copy along with the name.
        t[name] = [draw, name](cairo_t* cr, double w, double h) {
            Rng rng(name);
            draw(cr, w, h, rng);
        };
    }
}

} // namespace imagegen
