// The products tab's pictures: plug-in icons, province buttons, the strip, tab and player-bar
// parts, the drop-down list's button, and the frames of the loops on the file server (12 per
// series, clouds or radar echoes drifting from frame to frame, the series and the frame's
// place in the loop named on each).
#include "Canvas.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace imagegen {

namespace {

// Fills a table that maps picture file names to drawing closures, and holds the helpers those
// closures call. Nothing is painted while the table is filled: a closure runs later, with a cairo
// context and the picture's width and height. Simple parts draw themselves from one or two shapes,
// the icons and province buttons share one tile painter, and the loop frames choose between a
// cloud painter and a radar painter. Both frame painters restart their random generator from a
// fixed text for each frame, so the frame number alone moves the shapes and a series plays as one
// motion.
void fillRounded(cairo_t* cr, double x, double y, double w, double h, double r, Colour c) {
    roundedRect(cr, x, y, w, h, r);
    setColour(cr, c);
    cairo_fill(cr);
}

// A plug-in icon: a rounded tile in the kind's colour with its character.
Drawer tile(uint32_t colour, const char* character) {
    // The closure keeps the character as a bare pointer, so the text must outlive the table. The
    // string literals passed below do.
    return [colour, character](cairo_t* cr, double w, double h) {
        const double r = std::min(w, h) * 0.22;
        roundedRect(cr, 2, 2, w - 4, h - 4, r);
        fillVertical(cr, 2, h - 2, mix(hex(colour), hex(0xFFFFFF), 0.25), hex(colour));
        // The outline is inset by 2.5 where the fill is inset by 2: a stroke one pixel wide,
        // centred on 2.5, covers 2 to 3 and so lies just inside the tile's edge on whole pixels.
        roundedRect(cr, 2.5, 2.5, w - 5, h - 5, r);
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0xFFFFFF, 0.45));
        cairo_stroke(cr);
        TextStyle s;
        s.size = h * 0.46;
        s.bold = true;
        s.shadow = true;
        drawText(cr, character, 0, 0, w, h, s);
    };
}

// The coast both cloud series are drawn over.
void coast(cairo_t* cr, double w, double h) {
    // Only builds the closed path and leaves painting to the caller, which fills it for land and
    // later strokes it for the shoreline. It does not clear the path first, so the current path
    // must be empty on entry.
    cairo_move_to(cr, w * 0.05, h * 0.15);
    cairo_curve_to(cr, w * 0.35, h * 0.10, w * 0.45, h * 0.35, w * 0.52, h * 0.52);
    cairo_curve_to(cr, w * 0.58, h * 0.68, w * 0.48, h * 0.85, w * 0.62, h * 0.98);
    cairo_line_to(cr, 0, h);
    cairo_line_to(cr, 0, h * 0.15);
    cairo_close_path(cr);
}

// One loop on the server. The folder name also seeds the cloud positions, so renaming it changes
// the picture. The three colours are read for cloud series only; radar entries leave them blank.
struct Series {
    const char* dir;
    const char* label;
    bool radar;
    Colour sea, land, cloud;
};

void cloudFrame(cairo_t* cr, double w, double h, const Series& s, int k) {
    setColour(cr, s.sea);
    cairo_paint(cr);
    coast(cr, w, h);
    setColour(cr, s.land);
    cairo_fill(cr);
    // The seed leaves out the frame number on purpose: all frames of a series draw the same 14
    // clouds, and k only shifts them. Adding k here would make the clouds jump about instead of
    // drifting.
    Rng rng(std::string("frames-") + s.dir);
    for (int i = 0; i < 14; ++i) {
        const double x0 = rng.uniform(-0.2, 1.0) * w, y0 = rng.uniform(0, 1) * h;
        const double r = rng.uniform(0.05, 0.16) * w;
        // Moves a cloud right by 3% of the width per frame and wraps it over a span of 1.4 widths,
        // from -0.2w to 1.2w. With w = 100, x0 = 95 and k = 11 the sum is 148, which wraps to 8
        // and gives x = -12. The radius stays below 0.16w, so the jump happens out of sight. The
        // slow upward drift in y does not wrap.
        const double x = std::fmod(x0 + k * w * 0.03 + w * 0.2, w * 1.4) - w * 0.2, y = y0 - k * h * 0.01;
        cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
        addStop(p, 0, s.cloud);
        // Fades to the cloud's own colour at zero alpha, so the rim does not darken on its way
        // out.
        addStop(p, 1, Colour{s.cloud.r, s.cloud.g, s.cloud.b, 0});
        cairo_set_source(cr, p);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    cairo_set_line_width(cr, 1);
    setColour(cr, hex(0xFFFF66, 0.5));
    coast(cr, w, h);
    cairo_stroke(cr);
}

// A radar screen: range rings, and rain echoes unless the area is dry.
void radarFrame(cairo_t* cr, double w, double h, int k, bool echoes) {
    setColour(cr, hex(0x050A10));
    cairo_paint(cr);
    const double cx = w / 2, cy = h / 2;
    cairo_set_line_width(cr, 1);
    setColour(cr, hex(0x3C6E8C, 0.8));
    // Gives four rings, at 0.12, 0.24, 0.36 and 0.48 of the height. The cross below ends on the
    // outermost one.
    for (double r = h * 0.12; r < h * 0.5; r += h * 0.12) {
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, cx - h * 0.48, cy);
    cairo_line_to(cr, cx + h * 0.48, cy);
    cairo_move_to(cr, cx, cy - h * 0.48);
    cairo_line_to(cr, cx, cy + h * 0.48);
    cairo_stroke(cr);
    // A fixed seed again, so the nine echoes are the same in all frames. Frame k turns them by
    // 0.05 radians per step about the centre and pushes them 3 pixels to the right.
    Rng rng("frames-radar");
    const Colour bands[] = {hex(0x00C853, 0.75), hex(0xFFD600, 0.8), hex(0xFF3D00, 0.85)};
    for (int i = 0; echoes && i < 9; ++i) {
        const double a = rng.uniform(0, 2 * M_PI) + k * 0.05, d = rng.uniform(0.1, 0.4) * h;
        const double x = cx + std::cos(a) * d + k * 3, y = cy + std::sin(a) * d;
        const double r = rng.uniform(0.03, 0.08) * h;
        // Paints from the outside in, at 1.0, 0.7 and 0.4 of the echo's radius. Reversing the
        // order would bury the inner bands under the wide one.
        for (int b = 0; b < 3; ++b) {
            cairo_new_path(cr);
            cairo_arc(cr, x, y, r * (1 - b * 0.3), 0, 2 * M_PI);
            setColour(cr, bands[b]);
            cairo_fill(cr);
        }
    }
}

} // namespace

// Keys are the output file names, so assigning a name twice would keep the later drawer. Closures
// that need loop values or arguments capture copies, because they run after this function has
// returned.
void addProductDrawers(DrawerTable& t) {
    // Plug-in icons.
    t["plug_leida.png"] = tile(0x2E7D32, "雷");
    t["plug_yuntu.png"] = tile(0x1565C0, "云");
    t["plug_hy.png"] = tile(0x00838F, "海");
    t["plug_zdsk.png"] = tile(0xEF6C00, "实");
    t["plug_tf.png"] = tile(0x6A1B9A, "台");
    t["plug_tqzs.png"] = tile(0x4E6E2E, "综");
    t["plug_yqwd.png"] = tile(0x0277BD, "雨");
    t["plug_szyb.png"] = tile(0x5D4037, "数");
    t["plug_qxfw.png"] = tile(0xAD1457, "服");
    t["plug_fx.png"] = tile(0x283593, "汛");
    t["plug_wb.png"] = tile(0xC62828, "微");
    t["plug_fw.png"] = tile(0x00695C, "专");
    t["plug_ztyb.png"] = tile(0x9E6B00, "题");
    t["plug_wdtj.png"] = tile(0xD84315, "温");
    t["plug_ylfb.png"] = tile(0x1976D2, "量");
    // Province buttons of the strip, named by the set's name.
    t["福建省.png"] = tile(0x1E88E5, "闽");
    t["海南省.png"] = tile(0x00897B, "琼");
    t["江西省.png"] = tile(0x7CB342, "赣");
    t["吉林省.png"] = tile(0x5E35B1, "吉");

    t["pluginListBg.png"] = [](cairo_t* cr, double w, double h) {
        verticalGradient(cr, 0, 0, w, h, hex(0x17324F, 0.97), hex(0x0B1A2A, 0.97));
        cairo_rectangle(cr, 0, h - 2, w, 2);
        setColour(cr, hex(0x5AC8FA, 0.6));
        cairo_fill(cr);
    };
    t["ico_apply.png"] = [](cairo_t* cr, double w, double h) {
        // Squares are 1.5s wide at a pitch of 1.7s, so the block of four spans 3.2s and starting
        // 1.6s before the middle centres it. In a 100 by 100 picture s is 16 and the block runs
        // from 24.4 to 75.6.
        const double s = std::min(w, h) * 0.16, x0 = w / 2 - s * 1.6, y0 = h / 2 - s * 1.6;
        // The remainder of i by 2 picks the column and the integer quotient picks the row.
        for (int i = 0; i < 4; ++i)
            fillRounded(cr, x0 + (i % 2) * s * 1.7, y0 + (i / 2) * s * 1.7, s * 1.5, s * 1.5, s * 0.35, hex(0xFFFFFF, 0.92));
    };
    t["tab背景.png"] = [](cairo_t* cr, double w, double h) {
        // A middle tone: the tabs' black and white titles both read on it.
        verticalGradient(cr, 0, 0, w, h, hex(0x6F93B7), hex(0x5A7FA6));
        cairo_rectangle(cr, 0, h - 1, w, 1);
        setColour(cr, hex(0xFFFFFF, 0.2));
        cairo_fill(cr);
    };
    t["tab按钮.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 4, w - 2, h - 8, 6);
        fillVertical(cr, 4, h - 4, hex(0x3D95E6), hex(0x1F6FBF));
    };
    t["播放条背景.png"] = [](cairo_t* cr, double w, double h) {
        // Opaque: the frame under the bar must not read through it.
        verticalGradient(cr, 0, 0, w, h, hex(0x1C2733), hex(0x0C1117));
    };
    t["播放按钮.png"] = [](cairo_t* cr, double w, double h) {
        cairo_move_to(cr, w * 0.3, h * 0.2);
        cairo_line_to(cr, w * 0.8, h * 0.5);
        cairo_line_to(cr, w * 0.3, h * 0.8);
        cairo_close_path(cr);
        setColour(cr, hex(0xFFFFFF));
        cairo_fill(cr);
    };
    t["暂停按钮.png"] = [](cairo_t* cr, double w, double h) {
        // The bars span 0.28 to 0.44 and 0.56 to 0.72 of the width, mirrored about the middle, and
        // have the same height as the play triangle, so swapping the two pictures does not change
        // the apparent size.
        fillRounded(cr, w * 0.28, h * 0.2, w * 0.16, h * 0.6, 1.5, hex(0xFFFFFF));
        fillRounded(cr, w * 0.56, h * 0.2, w * 0.16, h * 0.6, 1.5, hex(0xFFFFFF));
    };
    t["进度条滚球.png"] = [](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) * 0.42, 0, 2 * M_PI);
        setColour(cr, hex(0xFFFFFF));
        // Keeps the circle's path so that the outline below can reuse it; a plain fill would clear
        // it.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.5);
        setColour(cr, hex(0x2A7FD4));
        cairo_stroke(cr);
    };
    // The same geometry as the unfilled track below, so the two line up when laid over each other.
    // The corner radius is half the bar's height: with h = 20 the bar runs from 6 to 14 with ends
    // of radius 4.
    t["进度条选中.png"] = [](cairo_t* cr, double w, double h) { fillRounded(cr, 0, h * 0.3, w, h * 0.4, h * 0.2, hex(0x5AC8FA)); };
    t["进度条.png"] = [](cairo_t* cr, double w, double h) { fillRounded(cr, 0, h * 0.3, w, h * 0.4, h * 0.2, hex(0xFFFFFF, 0.3)); };
    t["spinner_bar_150w.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
        fillVertical(cr, 0.5, h - 0.5, hex(0xFFFFFF), hex(0xE3E8EE));
        // The arrow is placed in pixels from the right edge, so its width and margin stay fixed
        // however wide the button is. At w = 150 it spans 130 to 140 with its tip at 135.
        cairo_move_to(cr, w - 20, h * 0.4);
        cairo_line_to(cr, w - 10, h * 0.4);
        cairo_line_to(cr, w - 15, h * 0.62);
        cairo_close_path(cr);
        setColour(cr, hex(0x55606B));
        cairo_fill(cr);
    };
    t["spinner_bar_150.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
        fillVertical(cr, 0.5, h - 0.5, hex(0xD6E6F7), hex(0xB9D2EC));
    };
    t["t_whitebg.png"] = [](cairo_t* cr, double w, double h) { fillRounded(cr, 0, 0, w, h, 3, hex(0xFFFFFF)); };
    t["刷新.png"] = [](cairo_t* cr, double w, double h) {
        const double r = std::min(w, h) * 0.28;
        cairo_set_line_width(cr, 2.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, hex(0xFFFFFF));
        // Angles run clockwise from the right, since y points down. The arc covers 324 degrees and
        // stops at the top, leaving a gap of 36 degrees. The triangle below sits over the arc's
        // starting point, about 0.59r right of and 0.81r above the centre.
        cairo_arc(cr, w / 2, h / 2, r, -M_PI * 0.3, M_PI * 1.5);
        cairo_stroke(cr);
        cairo_move_to(cr, w / 2 + r * 0.6, h / 2 - r * 1.25);
        cairo_line_to(cr, w / 2 + r * 0.65, h / 2 - r * 0.55);
        cairo_line_to(cr, w / 2 + r * 1.25, h / 2 - r * 0.8);
        cairo_close_path(cr);
        cairo_fill(cr);
    };

    // Loop frames on the file server.
    static const Series kSeries[] = {
        {"colour", "彩色云图", false, hex(0x0B3D91), hex(0x4E7D3A), hex(0xFFFFFF, 0.85)},
        {"infrared", "红外云图", false, hex(0x1A1A1A), hex(0x4A4A4A), hex(0xF2F2F2, 0.9)},
        {"visible", "可见光云图", false, hex(0x2B2B2B), hex(0x6B6B6B), hex(0xFFFFFF, 0.95)},
        {"vapour", "水汽云图", false, hex(0x062E2A), hex(0x0F4D45), hex(0x8FE3FF, 0.85)},
        {"radar", "雷达回波", true, {}, {}, {}},
        {"radar-clear", "雷达回波", true, {}, {}, {}},
    };
    for (const Series& s : kSeries) {
        // Registers frames 00 to 19 for each series. The file number counts from zero, while the
        // caption drawn on the frame counts from one.
        for (int k = 0; k < 20; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "frames/%s/%02d.jpg", s.dir, k);
            // Copies the series entry and the frame number into the closure, so it does not depend
            // on the loop variables.
            t[name] = [s, k](cairo_t* cr, double w, double h) {
                // Compares the text, not the pointers. The two radar series share a label and a
                // painter, and only the folder named exactly "radar" gets echoes.
                if (s.radar) radarFrame(cr, w, h, k, std::string(s.dir) == "radar");
                else cloudFrame(cr, w, h, s, k);
                // Captions go on after the frame so that clouds or echoes cannot cover them. Sizes
                // follow the height, and one style is reused: left-aligned for the series, then
                // smaller and right-aligned for the step, both with a margin of 3% of the width.
                TextStyle label;
                label.size = h * 0.05;
                label.bold = true;
                label.align = Align::Left;
                label.shadow = true;
                drawText(cr, s.label, w * 0.03, h * 0.02, w * 0.6, h * 0.08, label);
                label.align = Align::Right;
                label.size = h * 0.04;
                char step[32];
                std::snprintf(step, sizeof step, "第 %d 帧", k + 1);
                // Above the player bar, which covers the frame's lowest tenth.
                drawText(cr, step, w * 0.5, h * 0.8, w * 0.47, h * 0.08, label);
            };
        }
    }
}

} // namespace imagegen
