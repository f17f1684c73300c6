// The 24-hour AQI chart at scale 2: a new list of 24 points handed to the chart until the
// chart is drawn (labels, the line picture with its shadow, markers, and the view captured),
// beside a plain cairo/pango program drawing the same into a new 640 x 500 image: the 12
// fills of the band strips and chips, the 21 texts laid out anew, the 23 segments each with a
// hard offset shadow, and the 24 markers. The budget is one frame, 16 ms.
// The like-for-like reference is the second plain program: the chart keeps its labels' text
// as pixels between frames (the 21 texts are the same every frame: the hours do not change,
// only the AQI values), so that reference keeps each text's pixels too, drawn once and then
// painted, and lays out and draws only what the chart draws anew. The line is drawn anew in
// both every frame, the same line with its shadow: the chart rasterises it into coverage
// masks and paints its shadow's three soft copies and itself through them, the reference
// strokes its 23 segments each with one hard copy (what a plain program would draw).
#include "AirQualityBand.h"
#include "PMView.h"
#include "RunLoop.h"
#include "UIScreen.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <tuple>

namespace {

Json day(int shift) {
    Json list = Json::array();
    for (int i = 0; i < 24; ++i) {
        const int aqi = static_cast<int>(120 + 110 * std::sin((i + shift) / 3.0));
        list.push_back(Json{{"time_hour", std::to_string((i + 1) % 24)}, {"aqi", std::to_string(aqi)}});
    }
    return list;
}

void drawAirChart(benchmark::State& state) {
    UIScreen::configure(568, 2);
    RunLoop::main().useManualClock(1000000);
    auto host = make<UIView>(CGRectMake(0, 0, 320, 630));
    auto chart = make<PMView>(CGRectMake(0, 330, 320, 250));
    host->addSubview(chart);
    chart->layoutIfNeeded();
    const Json lists[] = {day(0), day(5)};
    int k = 0;
    for (auto _ : state) {
        chart->setArray(lists[k++ & 1]);
        auto frame = UIViewCaptureImage(chart.get(), 2);
        benchmark::DoNotOptimize(frame->pixelAt(0, 0));
    }
    chart.reset();
    host.reset();
    RunLoop::main().reset();
    RunLoop::main().useRealClock();
}
BENCHMARK(drawAirChart)->Unit(benchmark::kMillisecond);

void text(cairo_t* cr, PangoFontDescription* font, const std::string& s, CGRect r, PangoAlignment align) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, s.c_str(), int(s.size()));
    pango_layout_set_width(layout, int(r.size.width * PANGO_SCALE));
    pango_layout_set_alignment(layout, align);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_move_to(cr, r.origin.x, r.origin.y + std::floor((r.size.height - h) / 2));
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// The text drawer: lays out and draws, or paints the text's kept pixels.
using TextDrawer = std::function<void(cairo_t*, PangoFontDescription*, const std::string&, CGRect, PangoAlignment)>;

void plainChart(benchmark::State& state, const TextDrawer& drawText) {
    UIScreen::configure(568, 2);
    const Json lists[] = {day(0), day(5)};
    PangoFontDescription* font = pango_font_description_from_string("Helvetica 13");
    const auto point = UIImage::imageNamed("point.png");
    static const char* scale[] = {"500", "300", "200", "150", "100", "50", "0"};
    int k = 0;
    for (auto _ : state) {
        const Json& list = lists[k++ & 1];
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 500);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
        for (int m = 0; m < 6; ++m) {
            const double y = 15 * m + m * 15 + 27;
            cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
            cairo_rectangle(cr, 26, y, 288, 29);
            cairo_fill(cr);
            const auto c = AirQualityBand::colorOf(5 - m);
            cairo_set_source_rgb(cr, c->red(), c->green(), c->blue());
            cairo_rectangle(cr, 26, y, 7, 29);
            cairo_fill(cr);
            drawText(cr, font, AirQualityBand::nameOf(5 - m), CGRectMake(26, y, 284, 29), PANGO_ALIGN_RIGHT);
        }
        cairo_set_source_rgb(cr, 1, 1, 1);
        for (int m = 0; m < 7; ++m) drawText(cr, font, scale[m], CGRectMake(0, 25 + 30 * m, 25, 15), PANGO_ALIGN_CENTER);
        for (int i = 0; i < 24; i += 3)
            drawText(cr, font, list[std::size_t(i)]["time_hour"].get<std::string>(), CGRectMake(i * 12 + 30, 210, 18, 15),
                 PANGO_ALIGN_LEFT);
        cairo_set_line_width(cr, 4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int i = 1; i < 24; ++i) {
            const double ax = PMView::pointX(i - 1), bx = PMView::pointX(i);
            const double ay = PMView::pointY(std::stoi(list[std::size_t(i - 1)]["aqi"].get<std::string>()));
            const double by = PMView::pointY(std::stoi(list[std::size_t(i)]["aqi"].get<std::string>()));
            cairo_set_source_rgba(cr, 0, 0, 0, 1.0 / 3);
            cairo_move_to(cr, ax + 2, ay + 2);
            cairo_line_to(cr, bx + 2, by + 2);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 1, 215 / 255.0, 95 / 255.0);
            cairo_move_to(cr, ax, ay);
            cairo_line_to(cr, bx, by);
            cairo_stroke(cr);
        }
        for (int i = 0; i < 24; ++i) {
            const double y = PMView::pointY(std::stoi(list[std::size_t(i)]["aqi"].get<std::string>()));
            cairo_save(cr);
            cairo_translate(cr, PMView::pointX(i) - 4, y - 4);
            cairo_scale(cr, 1.0 / point->scale(), 1.0 / point->scale());
            cairo_set_source_surface(cr, point->surface(), 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
        cairo_surface_destroy(surface);
    }
    pango_font_description_free(font);
}

void drawAirChartPlainReference(benchmark::State& state) { plainChart(state, text); }
BENCHMARK(drawAirChartPlainReference)->Unit(benchmark::kMillisecond);

// Each text's pixels at scale 2, drawn the first time it is shown and painted afterwards.
void drawAirChartKeptTextsReference(benchmark::State& state) {
    struct Kept {
        cairo_surface_t* pixels;
        double x, y; // where its pixels go, in device pixels
    };
    std::map<std::tuple<std::string, double, double>, Kept> kept;
    plainChart(state, [&](cairo_t* cr, PangoFontDescription* font, const std::string& s, CGRect r, PangoAlignment align) {
        auto key = std::make_tuple(s, r.origin.x, r.origin.y);
        auto it = kept.find(key);
        if (it == kept.end()) {
            const int margin = 8;
            const int w = int(std::ceil(r.size.width * 2)) + 2 * margin, h = int(std::ceil(r.size.height * 2)) + 2 * margin;
            cairo_surface_t* px = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_t* pc = cairo_create(px);
            cairo_translate(pc, margin, margin);
            cairo_scale(pc, 2, 2);
            cairo_set_source(pc, cairo_get_source(cr));
            text(pc, font, s, CGRectMake(0, 0, r.size.width, r.size.height), align);
            cairo_destroy(pc);
            it = kept.emplace(key, Kept{px, r.origin.x * 2 - margin, r.origin.y * 2 - margin}).first;
        }
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, it->second.pixels, it->second.x, it->second.y);
        cairo_paint(cr);
        cairo_restore(cr);
    });
    for (auto& [key, k] : kept) cairo_surface_destroy(k.pixels);
}
BENCHMARK(drawAirChartKeptTextsReference)->Unit(benchmark::kMillisecond);

} // namespace
