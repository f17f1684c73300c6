// Drawing one full 320 x 568 screen of about 60 views (labels, pictures, buttons) at scale 1 and 2
// (every frame whole); and at scale 2 a frame in which one label shows a new text (a counter, as
// the loops' and the player's labels do: drawn from its damage, and whole for comparison), beside
// a plain cairo/pango program that keeps the last frame and draws only that label's rectangle
// again with the same new text: like for like, the text laid out and drawn once a frame.
#include "SimScreen.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>

namespace {

Ref<UIWindow> buildScreen() {
    auto window = make<UIWindow>(CGRectMake(0, 0, 320, 568));
    window->setBackgroundColor(UIColor::whiteColor());
    UIGraphicsBeginImageContextWithOptions({40, 40}, false, 2);
    auto ctx = UIGraphicsGetCurrentContext();
    ctx->drawLinearGradient({UIColor::orangeColor(), UIColor::yellowColor()}, {}, {0, 0}, {40, 40});
    auto icon = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    for (int row = 0; row < 20; ++row) {
        double y = 20 + row * 27;
        auto img = make<UIImageView>(CGRectMake(8, y, 24, 24));
        img->setImage(icon);
        auto text = make<UILabel>(CGRectMake(40, y, 180, 24));
        text->setText("福州 晴转多云 26°/18° Fuzhou");
        text->setFont(UIFont::systemFontOfSize(14));
        auto b = make<UIButton>(CGRectMake(230, y, 80, 24), UIButtonTypeRoundedRect);
        b->setTitle_forState("详情", UIControlStateNormal);
        for (auto& v : std::vector<Ref<UIView>>{img, text, b}) window->addSubview(v);
    }
    window->makeKeyAndVisible();
    return window;
}

void drawScreen(benchmark::State& state) {
    UIScreen::configure(568, double(state.range(0)));
    auto window = buildScreen();
    SimScreen::setDamageDrawing(false); // every frame whole
    for (auto _ : state) {
        auto img = SimScreen::render(double(state.range(0)));
        benchmark::DoNotOptimize(img->pixelAt(0, 0));
    }
    SimScreen::setDamageDrawing(true);
    window->setHidden(true);
}
BENCHMARK(drawScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The changing label's text in frame k: new in every frame.
std::string frameText(int k) { return "福州 晴转多云 26°/18° 第" + std::to_string(k) + "帧"; }

void drawScreenOneLabelChanges(benchmark::State& state) {
    UIScreen::configure(568, 2);
    auto window = buildScreen();
    auto changing = std::static_pointer_cast<UILabel>(window->subviews()[1]);
    for (int i = 0; i < 3; ++i) SimScreen::render(2);
    int k = 0;
    for (auto _ : state) {
        changing->setText(frameText(++k));
        auto img = SimScreen::render(2);
        benchmark::DoNotOptimize(img->pixelAt(0, 0));
    }
    // The device pixels drawn in the last frame (the label's rectangle when only it is drawn).
    state.counters["pixels"] = double(SimScreen::lastFramePixelsDrawn());
    window->setHidden(true);
}
BENCHMARK(drawScreenOneLabelChanges)->Unit(benchmark::kMillisecond);

void drawScreenOneLabelChangesWhole(benchmark::State& state) {
    SimScreen::setDamageDrawing(false);
    drawScreenOneLabelChanges(state);
    SimScreen::setDamageDrawing(true);
}
BENCHMARK(drawScreenOneLabelChangesWhole)->Unit(benchmark::kMillisecond);

void drawScreenOneLabelChangesDamageOnlyReference(benchmark::State& state) {
    UIScreen::configure(568, 2);
    auto window = buildScreen();
    auto changing = std::static_pointer_cast<UILabel>(window->subviews()[1]);
    // The last frame, kept; only the label's rectangle is drawn again over the window's white.
    auto last = SimScreen::render(2);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_surface(cr, last->surface(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    last.reset();
    const CGRect r = changing->frame();
    PangoFontDescription* font = changing->font()->pangoDescription();
    int k = 0;
    for (auto _ : state) {
        const std::string text = frameText(++k);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text.c_str(), -1);
        pango_layout_set_width(layout, int(r.size.width * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, r.origin.x, r.origin.y + std::floor((r.size.height - h) / 2));
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
    }
    cairo_surface_destroy(surface);
    window->setHidden(true);
}
BENCHMARK(drawScreenOneLabelChangesDamageOnlyReference)->Unit(benchmark::kMillisecond);

} // namespace
