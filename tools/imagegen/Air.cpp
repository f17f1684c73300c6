// The air-quality screens' pictures: the translucent panel ground, the impact and advice
// badges, the ranking line's arrow, the header and order buttons, the bottom question bar,
// the detail screen's grade callout and scale line, the chart's point marker, and the popup
// frame with its close button.
#include "Canvas.h"

#include <cmath>

namespace imagegen {

namespace {

constexpr double kPi = 3.14159265358979323846;

void fill(cairo_t* cr, Colour c) {
    setColour(cr, c);
    cairo_fill(cr);
}

// A rounded badge with a title under a small glyph drawer.
Drawer badge(uint32_t colour, const char* title, void (*glyph)(cairo_t*, double, double, double)) {
    return [colour, title, glyph](cairo_t* cr, double w, double h) {
        roundedRect(cr, 4, 4, w - 8, h - 8, 10);
        fillVertical(cr, 4, h - 4, mix(hex(colour), hex(0xFFFFFF), 0.2), hex(colour));
        roundedRect(cr, 4.5, 4.5, w - 9, h - 9, 10);
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0xFFFFFF, 0.5));
        cairo_stroke(cr);
        glyph(cr, w / 2, h * 0.36, h * 0.2);
        TextStyle s;
        s.size = h * 0.2;
        s.bold = true;
        s.shadow = true;
        drawText(cr, title, 4, h * 0.56, w - 8, h * 0.34, s);
    };
}

// Lungs under a small cloud: effects on health.
void lungs(cairo_t* cr, double cx, double cy, double r) {
    setColour(cr, hex(0xFFFFFF));
    cairo_save(cr);
    cairo_translate(cr, cx - r * 0.55, cy);
    cairo_scale(cr, r * 0.45, r * 0.85);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, cx + r * 0.55, cy);
    cairo_scale(cr, r * 0.45, r * 0.85);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, r * 0.18);
    cairo_move_to(cr, cx, cy - r * 1.1);
    cairo_line_to(cr, cx, cy - r * 0.2);
    cairo_stroke(cr);
}

// A heart with a cross: health advice.
void heart(cairo_t* cr, double cx, double cy, double r) {
    cairo_move_to(cr, cx, cy + r);
    cairo_curve_to(cr, cx - r * 1.6, cy - r * 0.2, cx - r * 0.8, cy - r * 1.4, cx, cy - r * 0.5);
    cairo_curve_to(cr, cx + r * 0.8, cy - r * 1.4, cx + r * 1.6, cy - r * 0.2, cx, cy + r);
    cairo_close_path(cr);
    fill(cr, hex(0xFFFFFF));
    setColour(cr, hex(0xE0474C));
    cairo_rectangle(cr, cx - r * 0.12, cy - r * 0.55, r * 0.24, r * 0.8);
    cairo_rectangle(cr, cx - r * 0.4, cy - r * 0.27, r * 0.8, r * 0.24);
    cairo_fill(cr);
}

// An up or down arrow beside three bars of growing or shrinking length.
Drawer orderButton(bool ascending) {
    return [ascending](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 1, w - 2, h - 2, 5);
        fillVertical(cr, 1, h - 1, hex(0xFDFDFD), hex(0xD6DCE4));
        roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 5);
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0x8896A8));
        cairo_stroke(cr);
        setColour(cr, hex(0x3A4A5E));
        for (int i = 0; i < 3; ++i) {
            const double len = (ascending ? i + 1 : 3 - i) * w * 0.12;
            cairo_rectangle(cr, w * 0.16, h * (0.25 + 0.19 * i), len, h * 0.12);
        }
        cairo_fill(cr);
        const double x = w * 0.74;
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, x, h * 0.22);
        cairo_line_to(cr, x, h * 0.78);
        cairo_stroke(cr);
        const double tip = ascending ? h * 0.18 : h * 0.82;
        const double base = ascending ? h * 0.42 : h * 0.58;
        cairo_move_to(cr, x, tip);
        cairo_line_to(cr, x - w * 0.1, base);
        cairo_line_to(cr, x + w * 0.1, base);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
}

} // namespace

void addAirDrawers(DrawerTable& t) {
    // Stretched under the grade strip, the panels and the pollutant cells (shown at alpha 0.5).
    // Their texts are white: a dark, opaque base keeps them readable at half alpha over any
    // background, a white-cloud sky too.
    t["指数白色底.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        fill(cr, hex(0x0A1424));
        cairo_rectangle(cr, 0, 0, w, 1);
        cairo_rectangle(cr, 0, h - 1, w, 1);
        fill(cr, hex(0x8FA6C2));
    };
    t["影响分析.png"] = badge(0x3C7DC4, "影响分析", lungs);
    t["健康建议.png"] = badge(0x3FA35B, "健康建议", heart);
    t["符号2.png"] = [](cairo_t* cr, double w, double h) {
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setColour(cr, hex(0xFFFFFF));
        cairo_move_to(cr, w * 0.38, h * 0.2);
        cairo_line_to(cr, w * 0.66, h * 0.5);
        cairo_line_to(cr, w * 0.38, h * 0.8);
        cairo_stroke(cr);
    };
    t["指数按钮1.png"] = orderButton(true);
    t["指数按钮2.png"] = orderButton(false);
    t["kqzl320.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        fillVertical(cr, 0, h, hex(0x5D7EA6, 0.92), hex(0x34507A, 0.92));
        cairo_rectangle(cr, 0, 0, w, 1);
        fill(cr, hex(0xFFFFFF, 0.6));
        // A question mark in a ring at the left.
        const double r = h * 0.3;
        cairo_set_line_width(cr, 2);
        setColour(cr, hex(0xFFFFFF));
        cairo_arc(cr, 14 + r, h / 2, r, 0, 2 * kPi);
        cairo_stroke(cr);
        TextStyle s;
        s.size = h * 0.38;
        s.bold = true;
        drawText(cr, "?", 14, 0, 2 * r, h, s);
    };
    t["PM_Prompt.png"] = [](cairo_t* cr, double w, double h) {
        const double body = h * 0.72;
        roundedRect(cr, 1, 1, w - 2, body, 6);
        cairo_move_to(cr, w / 2 - 6, body);
        cairo_line_to(cr, w / 2, h - 1);
        cairo_line_to(cr, w / 2 + 6, body);
        cairo_close_path(cr);
        // Dark, under the white quality word.
        fillVertical(cr, 1, h - 1, hex(0x24568F), hex(0x163A66));
    };
    t["刻度线-ios.png"] = [](cairo_t* cr, double w, double h) {
        setColour(cr, hex(0xFFFFFF, 0.8));
        cairo_rectangle(cr, w / 2 - 0.5, 0, 1, h);
        cairo_fill(cr);
        for (int k = 0; k <= 7; ++k) {
            const double y = std::min(h - 1, 1 + k * (h - 2) / 7);
            cairo_rectangle(cr, w * 0.15, y - 0.5, w * 0.7, 1);
        }
        cairo_fill(cr);
    };
    t["point.png"] = [](cairo_t* cr, double w, double h) {
        const double r = std::min(w, h) / 2;
        cairo_arc(cr, w / 2, h / 2, r - 0.5, 0, 2 * kPi);
        fill(cr, hex(0xFFFFFF));
        cairo_arc(cr, w / 2, h / 2, r * 0.55, 0, 2 * kPi);
        fill(cr, hex(0xFFA31A));
    };
    t["弹窗.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 2, 2, w - 4, h - 4, 12);
        setColour(cr, hex(0xFFFFFF, 0.96));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        setColour(cr, hex(0x5D7EA6));
        cairo_stroke(cr);
        roundedRectCorners(cr, 3, 3, w - 6, 40, 11, true, true, false, false);
        fillVertical(cr, 3, 43, hex(0x7A9BC4), hex(0x4F6F99));
    };
    t["btn_back1.png"] = [](cairo_t* cr, double w, double h) {
        const double r = std::min(w, h) / 2 - 1;
        cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
        fill(cr, hex(0xFFFFFF));
        cairo_arc(cr, w / 2, h / 2, r - 2, 0, 2 * kPi);
        fill(cr, hex(0xD64541));
        cairo_set_line_width(cr, 2.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, hex(0xFFFFFF));
        const double d = r * 0.42;
        cairo_move_to(cr, w / 2 - d, h / 2 - d);
        cairo_line_to(cr, w / 2 + d, h / 2 + d);
        cairo_move_to(cr, w / 2 + d, h / 2 - d);
        cairo_line_to(cr, w / 2 - d, h / 2 + d);
        cairo_stroke(cr);
    };
}

} // namespace imagegen
