/*
 * Draws a place's rain over 24 hours as a PNG whose path says what is needed to draw it. pathFor
 * writes the place name and the closing hour into the path and parse reads them back, so the two
 * must keep the same format. hourlyRain then takes the amounts from the synthesised weather, and
 * png turns them into a picture. Nothing is kept between these calls.
 */
#include "RainChart.h"

#include "ReplyHelpers.h"
#include "WeatherSynth.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace RainChart {

namespace {

constexpr const char* kPrefix = "img/yltj/chart/";

std::string hexOf(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Bytes are taken as unsigned, since a negative char would index outside digits. The character
    // "福" (bytes e7 a6 8f) becomes "e7a68f".
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> textOfHex(const std::string& hex) {
    // The limit of 96 digits is 48 bytes, or sixteen Chinese characters of three bytes. Upper-case
    // digits are refused further down, matching what hexOf writes.
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 96) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

void text(cairo_t* cr, const std::string& s, double x, double y, double size, bool bold, double r, double g, double b) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "WenQuanYi Micro Hei");
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // The layout keeps its own copy of the description, so the font can be freed right away.
    pango_font_description_free(font);
    pango_layout_set_text(layout, s.c_str(), -1);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// Cairo hands the PNG over in pieces, and closure is the string that collects them.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

// The moment is cut down to whole hours: 1800000000 becomes 500000, which parse multiplies back.
// Minutes past the hour are lost.
std::string pathFor(const std::string& placeName, double hourEnd) {
    return "/" + std::string(kPrefix) + hexOf(placeName) + "/" + std::to_string(static_cast<long long>(std::floor(hourEnd / 3600))) + ".png";
}

std::optional<Asked> parse(const std::string& rel) {
    if (rel.rfind(kPrefix, 0) != 0) return std::nullopt;
    const std::string rest = rel.substr(std::string(kPrefix).size());
    const std::size_t slash = rest.find('/');
    // The shortest valid rest has slash + 6 characters: the slash, one digit and the four of
    // ".png".
    if (slash == std::string::npos || rest.size() < slash + 6 || rest.compare(rest.size() - 4, 4, ".png") != 0) return std::nullopt;
    const auto name = textOfHex(rest.substr(0, slash));
    const std::string hours = rest.substr(slash + 1, rest.size() - slash - 5);
    // Digits alone, and at most nine of them, keep stod from throwing; the same test refuses a
    // second slash.
    if (!name || hours.empty() || hours.size() > 9 || !std::all_of(hours.begin(), hours.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return Asked{*name, std::stod(hours) * 3600};
}

std::vector<double> hourlyRain(const PlaceRecord& place, double hourEnd) {
    const WeatherSynth s(place);
    std::vector<double> out;
    // Oldest hour first: h = 24 covers the hour that began 24 hours before hourEnd, h = 1 the one
    // that ends at it.
    for (int h = 24; h >= 1; --h) out.push_back(s.rainBetween(hourEnd - h * 3600.0, hourEnd - (h - 1) * 3600.0));
    return out;
}

std::string png(const std::vector<double>& hourly, double hourEnd) {
    const double w = 840, h = 420;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w), static_cast<int>(h));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0xF7 / 255.0, 0xFA / 255.0, 0xFD / 255.0);
    cairo_paint(cr);
    const double left = w * 0.08, right = w * 0.97, top = h * 0.16, bottom = h * 0.84;
    double total = 0, most = 0;
    for (double v : hourly) total += v, most = std::max(most, v);
    // The bars' scale: whole millimetres, at least 1, so a dry day shows an empty chart.
    const double scale = std::max(1.0, std::ceil(most));
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0xC9 / 255.0, 0xD6 / 255.0, 0xE3 / 255.0);
    for (int i = 0; i <= 4; ++i) {
        // The half pixel puts a one-pixel line on the middle of a pixel row, so it is not blurred
        // over two.
        const double y = std::round(top + (bottom - top) * i / 4) + 0.5;
        cairo_move_to(cr, left, y);
        cairo_line_to(cr, right, y);
    }
    cairo_stroke(cr);
    // At least one slot is assumed, so that an empty list does not divide by zero.
    const std::size_t n = std::max<std::size_t>(hourly.size(), 1);
    const double step = (right - left) / static_cast<double>(n);
    for (std::size_t i = 0; i < hourly.size(); ++i) {
        if (hourly[i] <= 0) continue;
        // A wet hour always shows, however small its amount against the scale.
        const double bar = std::max(3.0, hourly[i] / scale * (bottom - top));
        // The bar fills 70 percent of its slot, centred. The plot is 285.6 high, so 2.5 mm on a
        // scale of 3 gives a bar of 238.
        cairo_rectangle(cr, left + static_cast<double>(i) * step + step * 0.15, bottom - bar, step * 0.7, bar);
        if (hourly[i] >= 8) cairo_set_source_rgb(cr, 0x1F / 255.0, 0x6F / 255.0, 0xBF / 255.0);
        else cairo_set_source_rgb(cr, 0x61 / 255.0, 0xB8 / 255.0, 1.0);
        cairo_fill(cr);
    }
    // The running total against the same height for the whole day's sum.
    if (total > 0) {
        double sum = 0;
        cairo_set_source_rgb(cr, 0xE6 / 255.0, 0x91 / 255.0, 0x38 / 255.0);
        cairo_set_line_width(cr, 2);
        for (std::size_t i = 0; i < hourly.size(); ++i) {
            sum += hourly[i];
            // Points sit in the middle of their slots. Amounts of 1, 0 and 3 put them at a
            // quarter, a quarter and the full height.
            const double x = left + (static_cast<double>(i) + 0.5) * step, y = bottom - sum / total * (bottom - top);
            if (i == 0) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
    }
    const double dark[] = {0x1F / 255.0, 0x32 / 255.0, 0x47 / 255.0};
    text(cr, "逐时雨量 (mm)", left, h * 0.035, h * 0.07, true, dark[0], dark[1], dark[2]);
    text(cr, "过去24小时 " + replies::fixed1(total) + " mm", w * 0.6, h * 0.045, h * 0.05, false, dark[0], dark[1], dark[2]);
    char label[16];
    std::snprintf(label, sizeof label, "%g", scale);
    text(cr, label, w * 0.01, top - h * 0.03, h * 0.045, false, dark[0], dark[1], dark[2]);
    text(cr, "0", w * 0.04, bottom - h * 0.03, h * 0.045, false, dark[0], dark[1], dark[2]);
    // Hours along the bottom, every sixth one, China time.
    for (std::size_t i = 0; i < hourly.size(); i += 6) {
        // The label names the hour in which bar i begins: for 24 values and an hourEnd of 09:00
        // the labels read 09, 15, 21 and 03.
        const LocalTime lt = localTimeOf(hourEnd - static_cast<double>(hourly.size() - i) * 3600);
        text(cr, replies::two(static_cast<int>(lt.hours + 1e-6)) + "时", left + static_cast<double>(i) * step, bottom + h * 0.02, h * 0.045,
             false, dark[0], dark[1], dark[2]);
    }
    cairo_destroy(cr);
    std::string bytes;
    // A failed write clears the bytes, so the caller gets an empty string and not half a picture.
    if (cairo_surface_write_to_png_stream(surface, append, &bytes) != CAIRO_STATUS_SUCCESS) bytes.clear();
    cairo_surface_destroy(surface);
    return bytes;
}

} // namespace RainChart
