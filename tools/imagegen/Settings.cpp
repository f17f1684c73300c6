// The settings screens' pictures: the product icon, the follow-page network badges, the
// feedback form's title bar and send button, the disclaimer's confirm button and the update
// interval list's backgrounds.
#include "WeatherArt.h"

#include <cmath>

namespace imagegen {

namespace {

// Works in a square whose side is the shorter of w and h, anchored at the top left, so a picture
// that is not square keeps the rest unpainted. The weather icon takes 80% of that side, laid over
// the blue rounded square.
void productIcon(cairo_t* cr, double w, double h) {
    const double s = std::min(w, h);
    roundedRect(cr, 0.5, 0.5, s - 1, s - 1, s * 0.22);
    fillVertical(cr, 0, s, hex(0x4FB3F6), hex(0x1A5DA6));
    drawWeatherIcon(cr, 1, false, s * 0.1, s * 0.08, s * 0.8);
}

// A round badge with a letter mark, the follow rows' network icons.
void badge(cairo_t* cr, double w, double h, Colour fill, const char* mark) {
    // The radius stops 1 short of the edge to leave room for the outer half of the 1.5 outline: in
    // a 40 by 40 picture r is 19 and the ring reaches 19.75 from the centre.
    const double r = std::min(w, h) / 2 - 1;
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
    setColour(cr, fill);
    // The preserving fill keeps the circle as the current path, which the stroke below needs.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    setColour(cr, hex(0xFFFFFF, 0.9));
    cairo_stroke(cr);
    TextStyle s;
    // The letter scales with the disc: r = 19 gives a size of 18.05.
    s.size = r * 0.95;
    s.bold = true;
    drawText(cr, mark, 0, 0, w, h, s);
}

} // namespace

// Fills the table with drawers keyed by picture file name. Nothing is painted here; a drawer
// paints when it is called with a context and the picture's size.
void addSettingsDrawers(DrawerTable& t) {
    t["Icon.png"] = productIcon;
    t["icon.png"] = productIcon;
    t["sina.png"] = [](cairo_t* cr, double w, double h) { badge(cr, w, h, hex(0xE6162D), "微"); };
    t["qq.png"] = [](cairo_t* cr, double w, double h) { badge(cr, w, h, hex(0x2F9BD8), "腾"); };
    t["t_top.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        fillVertical(cr, 0, h, hex(0x2E6FB4), hex(0x164A82));
        // The dark base line comes after the gradient, which covers the whole picture and would
        // hide it.
        cairo_rectangle(cr, 0, h - 1, w, 1);
        setColour(cr, hex(0x0C2D52));
        cairo_fill(cr);
    };
    t["反馈发送.png"] = [](cairo_t* cr, double w, double h) {
        // A paper plane on a blue disc.
        const double s = std::min(w, h);
        cairo_arc(cr, w / 2, h / 2, s / 2 - 1, 0, 2 * M_PI);
        fillVertical(cr, 0, h, hex(0x4A9BEA), hex(0x2A7FD4));
        cairo_save(cr);
        cairo_translate(cr, (w - s) / 2, (h - s) / 2);
        // From here the plane is laid out on a 24-unit grid, so in a 48 by 48 picture the nose at
        // (19, 6) lands at (38, 12).
        cairo_scale(cr, s / 24, s / 24);
        cairo_move_to(cr, 5, 11.5);
        cairo_line_to(cr, 19, 6);
        cairo_line_to(cr, 14.5, 18.5);
        cairo_line_to(cr, 11.5, 13);
        cairo_close_path(cr);
        setColour(cr, hex(0xFFFFFF));
        cairo_fill(cr);
        // The fold runs from the inner notch to the nose in the blue of the disc. Its width of 1
        // is in grid units, so it grows with the picture.
        cairo_move_to(cr, 11.5, 13);
        cairo_line_to(cr, 19, 6);
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0x2A7FD4));
        cairo_stroke(cr);
        cairo_restore(cr);
    };
    t["我知道.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, std::min(5.0, h / 2));
        fillVertical(cr, 0, h, hex(0xFFFFFF), hex(0xD9E4EF));
        // The outline is laid a second time because the stroke needs a path of its own after the
        // gradient fill. The half-unit inset puts the 1-wide edge exactly on the outermost unit of
        // the picture.
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, std::min(5.0, h / 2));
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0x9FB0C2));
        cairo_stroke(cr);
    };
    t["setting_bg.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 4, 4, w - 8, h - 8, 10);
        setColour(cr, hex(0xFFFFFF, 0.12));
        cairo_fill(cr);
    };
    t["t_whitebg.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        setColour(cr, hex(0xFFFFFF));
        cairo_fill(cr);
    };
}

} // namespace imagegen
