/*
 * Builds pictures out of cairo calls: colour arithmetic, a seeded random stream, rounded paths,
 * gradients, text and the two file encoders. The path helpers leave a path on the context for the
 * caller to fill or stroke, while the gradient helpers paint and consume it, so the order of path,
 * source and paint matters. Source colour, line width and similar settings stay on the context
 * after a call. The encoders read the finished surface and come last.
 */
#include "Canvas.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <memory>
#include <vector>

namespace imagegen {

// Bits above the low 24 are masked off, and 0xFF maps to exactly 1.0. For 0xE5536B red is 229 /
// 255, about 0.898.
Colour hex(uint32_t rgb, double a) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, a};
}

// Alpha is blended like the other channels. t is not clamped: 0 gives x, 1 gives y, and a channel
// going from 0.2 to 1.0 at t = 0.3 becomes 0.44.
Colour mix(Colour x, Colour y, double t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

void setColour(cairo_t* cr, Colour c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void addStop(cairo_pattern_t* p, double offset, Colour c) {
    cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, c.a);
}

Rng::Rng(const std::string& seed) : m_state(1469598103934665603ull) {
    // Bytes are read as unsigned, so a non-ASCII seed gives the same state whether plain char is
    // signed or not.
    for (unsigned char ch : seed) m_state = (m_state ^ ch) * 1099511628211ull;
}

uint64_t Rng::next() {
    uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double Rng::uniform(double lo, double hi) {
    // Dropping 11 bits leaves 53, as many as a double holds exactly, and the divisor is 2 to the
    // 53rd.
    return lo + (hi - lo) * (static_cast<double>(next() >> 11) / 9007199254740992.0);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    roundedRectCorners(cr, x, y, w, h, r, true, true, true, true);
}

void roundedRectCorners(cairo_t* cr, double x, double y, double w, double h, double r, bool tl,
                        bool tr, bool br, bool bl) {
    // A radius above half the shorter side would make the arcs overlap: a 20 x 10 box asked for 8
    // gets 5. A negative one becomes 0.
    r = std::max(0.0, std::min(r, std::min(w, h) / 2));
    // Without a new sub-path the first arc would be joined by a line to whatever point the context
    // still holds.
    cairo_new_sub_path(cr);
    // The path runs clockwise from the top right. cairo_arc first draws a line to its own start,
    // which supplies the straight edges; a square corner adds its point itself.
    if (tr) cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    else cairo_move_to(cr, x + w, y);
    if (br) cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    else cairo_line_to(cr, x + w, y + h);
    if (bl) cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    else cairo_line_to(cr, x, y + h);
    if (tl) cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    else cairo_line_to(cr, x, y);
    cairo_close_path(cr);
}

void fillVertical(cairo_t* cr, double y0, double y1, Colour top, Colour bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    addStop(p, 0, top);
    addStop(p, 1, bottom);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    // The context keeps its own reference, so the gradient remains the current source until the
    // caller sets another.
    cairo_pattern_destroy(p);
}

void verticalGradient(cairo_t* cr, double x, double y, double w, double h, Colour top,
                      Colour bottom) {
    cairo_rectangle(cr, x, y, w, h);
    fillVertical(cr, y, y + h, top, bottom);
}

void drawText(cairo_t* cr, const std::string& text, double x, double y, double w, double h,
              const TextStyle& style) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "WenQuanYi Micro Hei");
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is not converted through the font resolution, so style.size is in the same
    // units as the box.
    pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // WenQuanYi Micro Hei's "℃" is an empty glyph: the degree sign and C read the same.
    std::string shown = text;
    // The replacement does not contain the searched character, so the loop ends although every
    // search restarts at the beginning.
    for (std::size_t at; (at = shown.find("℃")) != std::string::npos;) shown.replace(at, std::string("℃").size(), "°C");
    pango_layout_set_text(layout, shown.c_str(), -1);
    pango_layout_set_width(layout, static_cast<int>(w * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, style.align == Align::Left    ? PANGO_ALIGN_LEFT
                                       : style.align == Align::Right ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_CENTER);
    int pw = 0, ph = 0;
    // Measured after the width and wrapping are set, so ph covers the wrapped lines. Text taller
    // than the box starts above y.
    pango_layout_get_size(layout, &pw, &ph);
    double top = y + (h - static_cast<double>(ph) / PANGO_SCALE) / 2;
    if (style.shadow) {
        double d = std::max(0.6, style.size / 16);
        cairo_move_to(cr, x + d, top + d);
        setColour(cr, style.shadowColour);
        pango_cairo_show_layout(cr, layout);
    }
    // The shadow pass left the current point shifted by d, so the position is set again.
    cairo_move_to(cr, x, top);
    setColour(cr, style.colour);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

bool writePng(cairo_surface_t* surface, const std::string& path) {
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool writeJpeg(cairo_surface_t* surface, const std::string& path, int quality) {
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || w <= 0 || h <= 0) return false;

    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!out) return false;

    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    // The error handler has to be in place before the compressor is created, since creation can
    // already report errors.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out.get());
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above, and they would overwrite a quality
    // set earlier.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);

    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        const uint32_t* src =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(info.next_scanline) * stride);
        for (int i = 0; i < w; ++i) {
            // Premultiplied ARGB over white.
            uint32_t px = src[i];
            unsigned a = px >> 24;
            // A premultiplied channel is at most its alpha, so the sum stays within 255: alpha 128
            // with red 64 gives 64 + 127 = 191.
            unsigned white = 255 - a;
            row[static_cast<size_t>(i) * 3 + 0] = static_cast<unsigned char>(((px >> 16) & 0xff) + white);
            row[static_cast<size_t>(i) * 3 + 1] = static_cast<unsigned char>(((px >> 8) & 0xff) + white);
            row[static_cast<size_t>(i) * 3 + 2] = static_cast<unsigned char>((px & 0xff) + white);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The result of closing the file is discarded, so this flush is what reports a failed write.
    return std::fflush(out.get()) == 0;
}

} // namespace imagegen
