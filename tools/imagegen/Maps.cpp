// The map products' pictures: typhoon markers by wind force and forecast list, the turning
// typhoon glyph, the legend that explains them, the toolbar's locate glyph, the ocean pins'
// bubble and detail icons, the wind stations' pins, map-type button and legend.
#include "Canvas.h"

#include <cmath>
#include <string>

namespace imagegen {

namespace {

// The fill keeps the path so that the rim can follow the same circle. The rim is centred on the
// edge, so the painted radius is r plus half of ringWidth, and callers must leave room for it.
void disc(cairo_t* cr, double x, double y, double r, Colour fill, Colour ring, double ringWidth) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, ringWidth);
    setColour(cr, ring);
    cairo_stroke(cr);
}

// A track marker: a filled dot with a white rim.
Drawer dot(uint32_t colour) {
    // The radius allows for the rim: in a 12-point picture it is 4.8, and the 1.2 rim reaches 5.4
    // of the available 6. The colour is captured by value because the drawer runs after this
    // function has returned.
    return [colour](cairo_t* cr, double w, double h) {
        disc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1.2, hex(colour), hex(0xFFFFFF), 1.2);
    };
}

// A forecast marker: a white dot ringed in the list's colour.
Drawer ring(uint32_t colour) {
    // The 2.2 ring reaches 1.1 beyond the radius, which leaves half a point free at the picture's
    // edge.
    return [colour](cairo_t* cr, double w, double h) {
        disc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1.6, hex(0xFFFFFF), hex(colour), 2.2);
    };
}

// The typhoon glyph: two curved arms round an eye.
void typhoonGlyph(cairo_t* cr, double cx, double cy, double r, Colour c) {
    setColour(cr, c);
    cairo_set_line_width(cr, r * 0.28);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The second arm is the first turned by half a circle. An arm starts 0.3 r beyond the centre
    // on the opposite side, where the eye's ring (radius 0.32 r) covers its end, and then sweeps
    // 135 degrees, so the arms seem to grow out of the eye.
    for (int k = 0; k < 2; ++k) {
        const double a = k * M_PI;
        // Clears any leftover point, which would otherwise be joined to the arm by a straight
        // line.
        cairo_new_path(cr);
        cairo_arc(cr, cx + std::cos(a) * r * 0.35, cy + std::sin(a) * r * 0.35, r * 0.65, a + M_PI, a + M_PI * 1.75);
        cairo_stroke(cr);
    }
    cairo_arc(cr, cx, cy, r * 0.32, 0, 2 * M_PI);
    cairo_set_line_width(cr, r * 0.2);
    cairo_stroke(cr);
}

// The head's radius comes from the width alone and the tip from the height: at width 20 the radius
// is 8.4 and the head's centre lies 9.4 down, one point clear of the top. The tip is at the bottom
// centre, one point above the edge.
void pin(cairo_t* cr, double w, double h, Colour c) {
    const double r = w * 0.42, cx = w / 2, cy = r + 1;
    cairo_move_to(cr, cx, h - 1);
    cairo_line_to(cr, cx - r * 0.75, cy + r * 0.6);
    // Angles grow clockwise on screen because y points down. The arc runs from the lower left over
    // the top to the lower right, leaving the bottom open; closing the path then draws the right
    // flank back to the tip.
    cairo_arc(cr, cx, cy, r, M_PI * 0.78, M_PI * 0.22 + 2 * M_PI);
    cairo_close_path(cr);
    setColour(cr, c);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    setColour(cr, hex(0x000000, 0.35));
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, r * 0.38, 0, 2 * M_PI);
    setColour(cr, hex(0xFFFFFF, 0.9));
    cairo_fill(cr);
}

void dashedLine(cairo_t* cr, double x0, double y, double x1, Colour c, double width) {
    // A single length is used for both dash and gap, so a line from 22 to 52 has dashes at 22 to
    // 28, 34 to 40 and 46 to 52.
    const double dash[] = {6};
    cairo_set_dash(cr, dash, 1, 0);
    cairo_set_line_width(cr, width);
    setColour(cr, c);
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x1, y);
    cairo_stroke(cr);
    // The dash pattern stays on the context, so without this reset the rims of discs drawn later
    // would be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);
}

} // namespace

// This only fills the table; the painting happens when a stored drawer is called. The wind-force
// and forecast colours appear again in the legend below, so a change to a marker has to be made in
// both places.
void addMapDrawers(DrawerTable& t) {
    // Track markers by wind force.
    t["green.png"] = dot(0x2EAD3A);
    t["blue.png"] = dot(0x1E6FE0);
    t["yellow.png"] = dot(0xF2D600);
    t["darkYellow.png"] = dot(0xE09A00);
    // The picture is magenta whatever its key says, the same colour the legend gives to 14–15级.
    t["cyan.png"] = dot(0xD04AC8);
    t["red.png"] = dot(0xE02020);
    // Forecast markers by lead time, coloured by list.
    for (int hours : {24, 48, 72, 96}) {
        // Lead time affects only the key, such as 24h_red.png; markers of the same list look the
        // same for all four times.
        const std::string h = std::to_string(hours);
        t[h + "h_red.png"] = ring(0xE02020);
        t[h + "h_black.png"] = ring(0x202020);
        t[h + "h_blue.png"] = ring(0x1E50E0);
    }
    t["Taiphoon.png"] = [](cairo_t* cr, double w, double h) { typhoonGlyph(cr, w / 2, h / 2, std::min(w, h) * 0.45, hex(0xE02020)); };
    t["whereMe.png"] = [](cairo_t* cr, double w, double h) {
        cairo_move_to(cr, w * 0.15, h * 0.48);
        cairo_line_to(cr, w * 0.85, h * 0.15);
        cairo_line_to(cr, w * 0.52, h * 0.85);
        // This fourth point lies inside the triangle of the other three and cuts the notch that
        // makes an arrowhead pointing to the upper right.
        cairo_line_to(cr, w * 0.46, h * 0.54);
        cairo_close_path(cr);
        setColour(cr, hex(0xFFFFFF));
        cairo_fill(cr);
    };
    // The legend: what each marker, line and circle means.
    t["imageExplain.png"] = [](cairo_t* cr, double w, double h) {
        TextStyle title;
        title.size = 17;
        title.bold = true;
        title.colour = hex(0x1A2A3A);
        TextStyle row;
        row.size = 14;
        row.colour = hex(0x1A2A3A);
        row.align = Align::Left;
        const double step = 24; // rows
        // y is a running cursor, so a row inserted anywhere pushes down what follows. Positions do
        // not scale with h: the closing hint starts at 490 and its box ends at 512, so the picture
        // needs at least that height.
        double y = 30;
        drawText(cr, "图例", 0, y, w, 26, title);
        y += 30;
        drawText(cr, "台风中心风力", 0, y, w, 22, title);
        y += step;
        struct Level {
            uint32_t colour;
            const char* text;
        } levels[] = {{0x2EAD3A, "热带低压（7级及以下）"}, {0x1E6FE0, "热带风暴（8–9级）"},   {0xF2D600, "强热带风暴（10–11级）"},
                      {0xE09A00, "台风（12–13级）"},       {0xD04AC8, "强台风（14–15级）"}, {0xE02020, "超强台风（16级及以上）"}};
        for (auto& l : levels) {
            // Half of the 22-point text box puts the marker level with the middle of its caption.
            disc(cr, 40, y + 11, 6, hex(l.colour), hex(0xFFFFFF), 1.2);
            drawText(cr, l.text, 60, y, w - 70, 22, row);
            y += step;
        }
        y += 6;
        drawText(cr, "预报路径", 0, y, w, 22, title);
        y += step;
        struct Forecast {
            uint32_t colour;
            const char* text;
        } forecasts[] = {{0xE02020, "北京预报"}, {0x202020, "东京预报"}, {0x1E50E0, "福州预报"}};
        for (auto& f : forecasts) {
            dashedLine(cr, 22, y + 11, 52, hex(f.colour), 2);
            // Drawn after the line, at the midpoint of 22 and 52, so the white centre hides the
            // dashes behind it.
            disc(cr, 37, y + 11, 5, hex(0xFFFFFF), hex(f.colour), 2);
            drawText(cr, f.text, 60, y, w - 70, 22, row);
            y += step;
        }
        y += 6;
        drawText(cr, "警戒线与风圈", 0, y, w, 22, title);
        y += step;
        dashedLine(cr, 22, y + 11, 52, hex(0x20B020), 2);
        drawText(cr, "24小时警戒线", 60, y, w - 70, 22, row);
        y += step;
        dashedLine(cr, 22, y + 11, 52, hex(0x1E50E0), 2);
        drawText(cr, "48小时警戒线", 60, y, w - 70, 22, row);
        y += step;
        disc(cr, 37, y + 11, 9, hex(0x20B020, 0.3), hex(0x20B020, 0.5), 2);
        drawText(cr, "十级风圈", 60, y, w - 70, 22, row);
        y += step;
        disc(cr, 37, y + 11, 9, hex(0xF2D600, 0.3), hex(0xF2D600, 0.6), 2);
        drawText(cr, "七级风圈", 60, y, w - 70, 22, row);
        y += step;
        typhoonGlyph(cr, 37, y + 11, 10, hex(0xE02020));
        drawText(cr, "台风当前位置", 60, y, w - 70, 22, row);
        y += 10 + step;
        TextStyle hint = row;
        hint.align = Align::Centre;
        hint.colour = hex(0x4A5A6A);
        drawText(cr, "点击任意处关闭", 0, y, w, 22, hint);
    };
    // The ocean pins' bubble, stretched to each pin's width.
    t["periphery_bg_0.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 1, w - 2, h - 14, 8);
        setColour(cr, hex(0x0B3A66, 0.82));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0xFFFFFF, 0.6));
        cairo_stroke(cr);
        // The body's lower edge is at h - 13, and the tail starts half a point higher, on the
        // outline's upper side. This leaves no gap and paints over the outline where the two meet.
        // The tail is a fixed 14 points wide and stays centred at any width.
        cairo_move_to(cr, w / 2 - 7, h - 13.5);
        cairo_line_to(cr, w / 2, h - 2);
        cairo_line_to(cr, w / 2 + 7, h - 13.5);
        cairo_close_path(cr);
        setColour(cr, hex(0x0B3A66, 0.82));
        cairo_fill(cr);
    };
    t["seaweather_wind.png"] = [](cairo_t* cr, double w, double h) {
        cairo_set_line_width(cr, 2.4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, hex(0xFFFFFF));
        for (int i = 0; i < 3; ++i) {
            // Lines at 0.3, 0.5 and 0.7 of the height; the middle one reaches 0.87 of the width,
            // the outer two 0.67.
            const double y = h * (0.3 + 0.2 * i), len = w * (i == 1 ? 0.75 : 0.55);
            cairo_move_to(cr, w * 0.12, y);
            cairo_line_to(cr, w * 0.12 + len, y);
            cairo_stroke(cr);
        }
    };
    t["seaweather_wave.png"] = [](cairo_t* cr, double w, double h) {
        cairo_set_line_width(cr, 2.4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, hex(0xFFFFFF));
        for (int row = 0; row < 2; ++row) {
            const double y = h * (0.4 + 0.25 * row);
            cairo_move_to(cr, w * 0.1, y);
            for (int k = 0; k < 3; ++k)
                cairo_curve_to(cr, w * (0.1 + 0.27 * k + 0.09), y - h * 0.14, w * (0.1 + 0.27 * k + 0.18), y + h * 0.14,
                               w * (0.1 + 0.27 * (k + 1)), y);
            cairo_stroke(cr);
        }
    };
    t["seaweather_temp.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, w * 0.42, h * 0.1, w * 0.16, h * 0.55, w * 0.08);
        cairo_set_line_width(cr, 2);
        setColour(cr, hex(0xFFFFFF));
        cairo_stroke(cr);
        cairo_arc(cr, w / 2, h * 0.74, w * 0.16, 0, 2 * M_PI);
        setColour(cr, hex(0xFF6A4D));
        cairo_fill(cr);
        // Keeps the bulb's red and runs down to 0.68 h, far enough to merge with the bulb in
        // normally proportioned icons.
        cairo_rectangle(cr, w * 0.46, h * 0.38, w * 0.08, h * 0.3);
        cairo_fill(cr);
    };
    // The wind stations map.
    t["pin-location-red.png"] = [](cairo_t* cr, double w, double h) { pin(cr, w, h, hex(0xE0302A)); };
    t["pin-location-blue.png"] = [](cairo_t* cr, double w, double h) { pin(cr, w, h, hex(0x2A6FE0)); };
    t["bg_btn2.png"] = [](cairo_t* cr, double w, double h) {
        // A one-point line centred on a half coordinate covers exactly the outermost point of the
        // picture instead of being cut in two.
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
        setColour(cr, hex(0xFFFFFF, 0.9));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0x607080, 0.7));
        cairo_stroke(cr);
    };
    // Makes one drawer per colour. The lower sheet is painted second, but at 0.6 of the same
    // colour it leaves the opaque upper sheet unchanged where they overlap, so the upper one still
    // appears to lie on top.
    auto layers = [](uint32_t colour) {
        return [colour](cairo_t* cr, double w, double h) {
            for (int i = 0; i < 2; ++i) {
                const double y = h * (0.32 + 0.22 * i);
                cairo_move_to(cr, w * 0.5, y - h * 0.16);
                cairo_line_to(cr, w * 0.85, y);
                cairo_line_to(cr, w * 0.5, y + h * 0.16);
                cairo_line_to(cr, w * 0.15, y);
                cairo_close_path(cr);
                setColour(cr, hex(colour, i == 0 ? 1.0 : 0.6));
                cairo_fill(cr);
            }
        };
    };
    t["btn_mapchange_a.png"] = layers(0x3A4A5A);
    t["btn_mapchange_b.png"] = layers(0x1E6FE0);
    t["decs_wind.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
        setColour(cr, hex(0xFFFFFF, 0.85));
        cairo_fill(cr);
        TextStyle s;
        s.size = 11;
        s.colour = hex(0x1A2A3A);
        s.align = Align::Left;
        // The two disc colours are those of the station pins above and must change with them. The
        // text boxes overlap by a tenth of the height, which does not show because a single line
        // is centred in its box.
        disc(cr, 12, h * 0.3, 4.5, hex(0xE0302A), hex(0xFFFFFF), 1);
        drawText(cr, "7级及以上", 22, 0, w - 24, h * 0.55, s);
        disc(cr, 12, h * 0.72, 4.5, hex(0x2A6FE0), hex(0xFFFFFF), 1);
        drawText(cr, "6级及以下", 22, h * 0.45, w - 24, h * 0.55, s);
    };
}

} // namespace imagegen
