// The app-centre and calendar pictures: the tools' and channels' icons, the weibo entry, the
// almanac page's background, icons and caption tile, the month grid's arrows, today's
// highlight and the cell's pressed mask, the date chooser's button and the search button.
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace imagegen {

namespace {

// An app-centre icon: a round tile in the entry's colour with one character.
Drawer appTile(uint32_t colour, const char* character) {
    return [colour, character](cairo_t* cr, double w, double h) {
        const double r = std::min(w, h) * 0.26;
        roundedRect(cr, 2, 2, w - 4, h - 4, r);
        fillVertical(cr, 2, h - 2, mix(hex(colour), hex(0xFFFFFF), 0.3), hex(colour));
        roundedRect(cr, 2.5, 2.5, w - 5, h - 5, r);
        cairo_set_line_width(cr, 1.2);
        setColour(cr, hex(0xFFFFFF, 0.55));
        cairo_stroke(cr);
        TextStyle s;
        s.size = h * 0.44;
        s.bold = true;
        s.shadow = true;
        drawText(cr, character, 0, 0, w, h, s);
    };
}

// A round badge with one character (宜, 忌, 冲).
Drawer badge(uint32_t colour, const char* character) {
    return [colour, character](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1, 0, 2 * M_PI);
        setColour(cr, hex(colour));
        cairo_fill(cr);
        TextStyle s;
        s.size = h * 0.6;
        s.bold = true;
        drawText(cr, character, 0, 0, w, h, s);
    };
}

void chevron(cairo_t* cr, double w, double h, bool left) {
    const double cx = w / 2, cy = h / 2, d = std::min(w, h) * 0.22;
    cairo_set_line_width(cr, std::min(w, h) * 0.14);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const double s = left ? 1 : -1;
    cairo_move_to(cr, cx + s * d * 0.6, cy - d * 1.3);
    cairo_line_to(cr, cx - s * d * 0.8, cy);
    cairo_line_to(cr, cx + s * d * 0.6, cy + d * 1.3);
    setColour(cr, hex(0xFFFFFF));
    cairo_stroke(cr);
}

} // namespace

void addAlmanacDrawers(DrawerTable& t) {
    // The five tools.
    t["亲情城市.png"] = appTile(0xE5536B, "亲");
    t["旅游气象.png"] = appTile(0x2E9D5B, "游");
    t["黄历.png"] = appTile(0xC98A12, "黄");
    t["日历.png"] = appTile(0x2D7FD3, "历");
    t["空气质量.png"] = appTile(0x4AA3A8, "气");
    // The service's article channels and the weibo entry.
    t["天气资讯.png"] = appTile(0x3A6FC4, "讯");
    t["科普知识.png"] = appTile(0x7B52B9, "科");
    t["生活气象.png"] = appTile(0xE07B28, "生");
    t["农业气象.png"] = appTile(0x6C9A2A, "农");
    t["阿屿微博.png"] = appTile(0xD23A32, "微");

    // The almanac day page: a paper card with a red heading band.
    t["日历背景.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 8, 8, w - 16, h - 16, 12);
        fillVertical(cr, 8, h - 8, hex(0xFFFDF6), hex(0xF5EEDC));
        roundedRect(cr, 8.5, 8.5, w - 17, h - 17, 12);
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0xC9B58A));
        cairo_stroke(cr);
        cairo_rectangle(cr, 24, 168, w - 48, 1);
        setColour(cr, hex(0xC9B58A, 0.8));
        cairo_fill(cr);
    };
    t["黄历今标.png"] = [](cairo_t* cr, double w, double h) {
        const double m = std::min(w, h);
        roundedRect(cr, m * 0.12, m * 0.12, w - m * 0.24, h - m * 0.24, m * 0.18);
        setColour(cr, hex(0xFFFFFF, 0.95));
        cairo_fill(cr);
        TextStyle s;
        s.size = m * 0.46;
        s.bold = true;
        s.colour = hex(0xD23A32);
        drawText(cr, "今", 0, 0, w, h, s);
    };
    t["almanac_yi.png"] = badge(0x2E9D5B, "宜");
    t["almanac_ji.png"] = badge(0xD23A32, "忌");
    t["almanac_chong.png"] = badge(0xC98A12, "冲");
    t["almanac_yellow.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        setColour(cr, hex(0xF6D36B));
        cairo_fill(cr);
    };

    // The month grid.
    t["left_arrows.png"] = [](cairo_t* cr, double w, double h) { chevron(cr, w, h, true); };
    t["right_arrows.png"] = [](cairo_t* cr, double w, double h) { chevron(cr, w, h, false); };
    t["today_bg.9.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 2, 2, w - 4, h - 4, 6);
        setColour(cr, hex(0x2D7FD3, 0.75));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.5);
        setColour(cr, hex(0xFFFFFF, 0.85));
        cairo_stroke(cr);
    };
    t["按钮遮罩.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        setColour(cr, hex(0xFFFFFF, 0.25));
        cairo_fill(cr);
    };

    // The date chooser's button and the more container's search button.
    t["aboutButton.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
        fillVertical(cr, 0, h, hex(0xFDFDFD), hex(0xD9DEE4));
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0xA9B3BE));
        cairo_stroke(cr);
    };
    t["search.png"] = [](cairo_t* cr, double w, double h) {
        const double m = std::min(w, h), cx = w / 2 - m * 0.06, cy = h / 2 - m * 0.06, r = m * 0.2;
        cairo_set_line_width(cr, m * 0.07);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, hex(0xFFFFFF));
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, cx + r * 0.72, cy + r * 0.72);
        cairo_line_to(cr, cx + r * 1.6, cy + r * 1.6);
        cairo_stroke(cr);
    };
}

} // namespace imagegen
