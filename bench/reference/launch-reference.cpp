// The launch benchmark's reference (bench/launch.py): a plain cairo/pango process that draws a
// screen like the client's first frame (640 x 1136: a background, 20 rows each of a picture,
// a line of Chinese text and a framed button title) and writes it as a PNG, then exits, as the
// client's first shot does. It loads the same drawing libraries and fonts and does no more.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    cairo_set_source_rgb(cr, 0.2, 0.45, 0.7);
    cairo_paint(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 14");
    for (int row = 0; row < 20; ++row) {
        const double y = 20 + row * 27;
        cairo_set_source_rgb(cr, 1, 0.7, 0.2);
        cairo_rectangle(cr, 8, y, 24, 24);
        cairo_fill(cr);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, "福州 晴转多云 26°/18° Fuzhou", -1);
        pango_layout_set_width(layout, 180 * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, 40, y + 3);
        pango_cairo_show_layout(cr, layout);
        cairo_rectangle(cr, 230.5, y + 0.5, 79, 23);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        pango_layout_set_text(layout, "详情", -1);
        cairo_move_to(cr, 255, y + 3);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    pango_font_description_free(font);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, argv[1]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok ? 0 : 1;
}
