// Warning signal icons "<type>_<level>.png": a badge in the level's colour (blue, yellow,
// orange, red) with a white picture of the warning type and its name and level below.
#include "WeatherArt.h"

#include <cmath>
#include <cstdio>

namespace imagegen {

namespace {

// Only appends a segment to the current path; nothing shows until the caller strokes. The move
// starts a fresh subpath, so consecutive calls stay separate segments and one stroke can draw them
// all.
void line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
}

// The width is in the units of the matrix in force when the stroke happens, so inside a glyph it
// scales with the 24-unit grid. The settings stay on the context until changed, so a glyph with
// two line weights must stroke the first before calling this again.
void strokeWidth(cairo_t* cr, double w) {
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// Glyphs on a 24-unit grid, drawn with the current source.
void gTyphoon(cairo_t* cr) {
    // The typhoon mark: a ring with two arms curling away from it.
    strokeWidth(cr, 2.6);
    cairo_arc(cr, 12, 12, 3.6, 0, 2 * M_PI);
    cairo_stroke(cr);
    // The second arm is the first turned by half a circle about the ring's centre: they start at
    // (8.4, 12) and (15.6, 12), on the ring itself.
    for (int arm = 0; arm < 2; ++arm) {
        cairo_save(cr);
        cairo_translate(cr, 12, 12);
        cairo_rotate(cr, arm * M_PI);
        cairo_move_to(cr, -3.6, 0);
        cairo_curve_to(cr, -4.5, -6, 1, -10, 7.5, -9.5);
        // Points are transformed as they are added and the path is not part of the saved state, so
        // the rotated arm survives this restore and can be stroked afterwards.
        cairo_restore(cr);
        cairo_stroke(cr);
    }
}
void gRainstorm(cairo_t* cr) {
    cairo_arc(cr, 8, 9, 4, 0, 2 * M_PI);
    // Without a new subpath, cairo_arc would join the previous circle to the start of the next
    // with a straight line. The circles and the base all wind the same way, so under the default
    // winding rule their overlaps stay filled and merge into one cloud.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 13, 6.5, 5, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 17.5, 9.5, 3.5, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_rectangle(cr, 5, 9, 15, 4);
    cairo_fill(cr);
    strokeWidth(cr, 1.8);
    for (int i = 0; i < 4; ++i) line(cr, 7 + i * 3.6, 15.5, 5.5 + i * 3.6, 21.5);
    cairo_stroke(cr);
}
// Appends to the path without stroking, so the caller sets the width and strokes. Six arms stand
// 60 degrees apart, the first pointing straight down because y grows downwards. Each carries two
// barbs at 0.7 radians either side, starting at 0.6 r: with r = 9.5 they begin 5.7 from the centre
// and are 2.85 long.
void flake(cairo_t* cr, double cx, double cy, double r) {
    for (int i = 0; i < 6; ++i) {
        double a = i * M_PI / 3 + M_PI / 2;
        line(cr, cx, cy, cx + std::cos(a) * r, cy + std::sin(a) * r);
        double bx = cx + std::cos(a) * r * 0.6, by = cy + std::sin(a) * r * 0.6;
        for (double side : {-0.7, 0.7})
            line(cr, bx, by, bx + std::cos(a + side) * r * 0.3, by + std::sin(a + side) * r * 0.3);
    }
}
void gBlizzard(cairo_t* cr) {
    strokeWidth(cr, 1.8);
    flake(cr, 12, 12, 9.5);
    cairo_stroke(cr);
}
// x is the tube's centre line and fill the height of the column above y = 15. It strokes and fills
// its own parts, so the path must be empty on entry and is empty again on return.
void thermometer(cairo_t* cr, double x, double fill) {
    strokeWidth(cr, 1.6);
    cairo_move_to(cr, x - 2.2, 15);
    cairo_line_to(cr, x - 2.2, 4.5);
    cairo_arc(cr, x, 4.5, 2.2, M_PI, 2 * M_PI);
    cairo_line_to(cr, x + 2.2, 15);
    cairo_stroke(cr);
    cairo_arc(cr, x, 18, 3.6, 0, 2 * M_PI);
    cairo_fill(cr);
    // The extra unit of height runs the column down to y = 16, inside the bulb, so no gap shows. A
    // fill of 3 puts its top at y = 12, a fill of 9 at y = 6.
    cairo_rectangle(cr, x - 0.9, 15 - fill, 1.8, fill + 1);
    cairo_fill(cr);
}
void gColdWave(cairo_t* cr) {
    thermometer(cr, 7, 3);
    strokeWidth(cr, 1.6);
    flake(cr, 17, 8, 5);
    line(cr, 17, 15, 17, 21.5);
    line(cr, 14.5, 19, 17, 21.5);
    line(cr, 19.5, 19, 17, 21.5);
    cairo_stroke(cr);
}
void gGale(cairo_t* cr) {
    strokeWidth(cr, 2);
    cairo_move_to(cr, 3, 8);
    cairo_line_to(cr, 15, 8);
    cairo_arc(cr, 15, 5.5, 2.5, M_PI / 2, -M_PI / 2 - 0.6 + 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 3, 13);
    cairo_line_to(cr, 18, 13);
    cairo_arc_negative(cr, 18, 16, 3, -M_PI / 2, M_PI / 2 + 0.6);
    cairo_stroke(cr);
    line(cr, 5, 18, 12, 18);
    cairo_stroke(cr);
}
void gSandstorm(cairo_t* cr) {
    strokeWidth(cr, 1.8);
    cairo_move_to(cr, 3, 7);
    cairo_curve_to(cr, 8, 4, 14, 10, 19, 7);
    cairo_move_to(cr, 5, 12);
    cairo_curve_to(cr, 10, 9, 15, 15, 21, 12);
    cairo_stroke(cr);
    for (int i = 0; i < 7; ++i) {
        // The remainder cycles the dots through three heights, 17, 18.8 and 20.6, which scatters
        // the grains instead of lining them up.
        cairo_arc(cr, 4 + i * 2.7, 17 + (i % 3) * 1.8, 0.95, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}
void gHeat(cairo_t* cr) {
    thermometer(cr, 7, 9);
    cairo_arc(cr, 17, 9, 3, 0, 2 * M_PI);
    cairo_fill(cr);
    strokeWidth(cr, 1.4);
    for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        // Rays run from 4.5 to 6.5 units from the centre, leaving a gap around the disc of radius
        // 3.
        line(cr, 17 + std::cos(a) * 4.5, 9 + std::sin(a) * 4.5, 17 + std::cos(a) * 6.5, 9 + std::sin(a) * 6.5);
    }
    cairo_stroke(cr);
}
void gDrought(cairo_t* cr) {
    cairo_arc(cr, 12, 7, 4, 0, 2 * M_PI);
    cairo_fill(cr);
    strokeWidth(cr, 1.5);
    line(cr, 2.5, 14, 21.5, 14);
    // cracks in the ground
    cairo_move_to(cr, 6, 14);
    cairo_line_to(cr, 7.5, 17);
    cairo_line_to(cr, 5.5, 21);
    cairo_move_to(cr, 12, 14);
    cairo_line_to(cr, 11, 18);
    cairo_line_to(cr, 13, 21);
    cairo_move_to(cr, 18, 14);
    cairo_line_to(cr, 16.5, 17.5);
    cairo_line_to(cr, 18.5, 21);
    cairo_stroke(cr);
}
void gLightning(cairo_t* cr) {
    cairo_move_to(cr, 13.5, 2);
    cairo_line_to(cr, 5.5, 13.5);
    cairo_line_to(cr, 11, 13.5);
    cairo_line_to(cr, 9, 22);
    cairo_line_to(cr, 18.5, 9.5);
    cairo_line_to(cr, 12.8, 9.5);
    cairo_line_to(cr, 16, 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void gHail(cairo_t* cr) {
    cairo_arc(cr, 8, 8, 3.6, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 13, 5.5, 4.5, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 17.5, 8.5, 3.2, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_rectangle(cr, 5, 8, 15, 3.6);
    cairo_fill(cr);
    strokeWidth(cr, 1.5);
    // The first element names the pair type, which lets the plain braces after it convert to the
    // same type.
    for (auto [x, y] : {std::pair{7.0, 16.0}, {12.5, 15.0}, {18.0, 16.5}, {9.5, 20.5}, {15.5, 20.5}}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, 1.8, 0, 2 * M_PI);
    }
    cairo_stroke(cr);
}
void gFrost(cairo_t* cr) {
    strokeWidth(cr, 1.6);
    flake(cr, 12, 9, 7);
    line(cr, 3, 20, 21, 20);
    cairo_stroke(cr);
    for (int i = 0; i < 5; ++i) {
        cairo_move_to(cr, 4.5 + i * 3.8, 20);
        cairo_line_to(cr, 5.8 + i * 3.8, 17.8);
        cairo_line_to(cr, 7.1 + i * 3.8, 20);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}
void gFog(cairo_t* cr) {
    strokeWidth(cr, 2.2);
    line(cr, 4, 6, 20, 6);
    line(cr, 2.5, 10.5, 17, 10.5);
    line(cr, 6, 15, 21.5, 15);
    line(cr, 3.5, 19.5, 18, 19.5);
    cairo_stroke(cr);
}
void gHaze(cairo_t* cr) {
    strokeWidth(cr, 1.6);
    cairo_arc(cr, 12, 10, 6, M_PI, 2 * M_PI);
    cairo_stroke(cr);
    strokeWidth(cr, 2);
    line(cr, 3, 13, 21, 13);
    line(cr, 5, 17, 19, 17);
    line(cr, 7, 21, 17, 21);
    cairo_stroke(cr);
}
void gRoadIcing(cairo_t* cr) {
    strokeWidth(cr, 1.6);
    // a road narrowing to the horizon, with a flake above
    line(cr, 4, 22, 9.5, 12);
    line(cr, 20, 22, 14.5, 12);
    line(cr, 12, 13.5, 12, 15.5);
    line(cr, 12, 18, 12, 21);
    flake(cr, 12, 6, 4.5);
    cairo_stroke(cr);
}

// A glyph function draws within the 24-unit grid and must leave the source colour alone, since the
// ink is set before it is called. The id becomes the start of the file name.
struct WarningType {
    const char* id;
    const char* name;
    void (*glyph)(cairo_t*);
};

const WarningType kTypes[] = {
    {"01", "台风", gTyphoon},   {"02", "暴雨", gRainstorm}, {"03", "暴雪", gBlizzard},
    {"04", "寒潮", gColdWave},  {"05", "大风", gGale},      {"06", "沙尘暴", gSandstorm},
    {"07", "高温", gHeat},      {"08", "干旱", gDrought},   {"09", "雷电", gLightning},
    {"10", "冰雹", gHail},      {"11", "霜冻", gFrost},     {"12", "大雾", gFog},
    {"13", "霾", gHaze},        {"14", "道路结冰", gRoadIcing},
};

// top and bottom are the RGB ends of the badge's vertical gradient. darkText picks the ink for
// both the picture and the label.
struct Level {
    char letter;
    const char* name;
    uint32_t top, bottom;
    bool darkText; // yellow needs dark ink
};

const Level kLevels[] = {
    {'B', "蓝色", 0x42A5F5, 0x1565C0, false},
    {'Y', "黄色", 0xFFEE58, 0xF9C80E, true},
    {'O', "橙色", 0xFFA726, 0xEF6C00, false},
    {'R', "红色", 0xEF5350, 0xC62828, false},
};

void drawWarning(cairo_t* cr, double w, double h, const WarningType& type, const Level& level) {
    Colour ink = level.darkText ? hex(0x5D4300) : hex(0xFFFFFF);
    roundedRect(cr, 1, 1, w - 2, h - 2, std::min(w, h) * 0.16);
    fillVertical(cr, 0, h, hex(level.top), hex(level.bottom));
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, std::min(w, h) * 0.15);
    cairo_set_line_width(cr, 1.5);
    setColour(cr, hex(0xFFFFFF, 0.85));
    cairo_stroke(cr);

    // The picture takes the band from 0.06 h to 0.62 h, just above the label box at 0.64 h. With h
    // = 100 it is 56 units square, so a 1.8 stroke comes out 4.2 wide.
    double g = h * 0.56;
    // Pushing a group also saves the drawing state and popping restores it, so the glyph's scale,
    // offset and line settings do not reach the label.
    cairo_push_group(cr);
    cairo_translate(cr, (w - g) / 2, h * 0.06);
    cairo_scale(cr, g / 24, g / 24);
    setColour(cr, ink);
    type.glyph(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);

    TextStyle t;
    t.size = h * 0.2;
    t.bold = true;
    t.colour = ink;
    std::string label = std::string(type.name) + level.name;
    // size() counts bytes, and these characters take three each in UTF-8. A two-character type
    // plus its level makes 12 and keeps the larger size; types 06 and 14 make 15 and 18 and get
    // the smaller one.
    if (label.size() > 12) t.size = h * 0.16; // the four-character types
    drawText(cr, label, 0, h * 0.64, w, h * 0.3, t);
}

} // namespace

void addWarningDrawers(DrawerTable& table) {
    for (const WarningType& type : kTypes)
        for (const Level& level : kLevels) {
            char name[16];
            // "01_B.png" needs 9 bytes with its terminator. An id longer than 9 characters would
            // be cut short here without an error.
            std::snprintf(name, sizeof name, "%s_%c.png", type.id, level.letter);
            // The drawer runs later and holds references into kTypes and kLevels, which last for
            // the whole program. Looping over local copies instead would leave it with dangling
            // references.
            table[name] = [&type, &level](cairo_t* cr, double w, double h) { drawWarning(cr, w, h, type, level); };
        }
}

} // namespace imagegen
