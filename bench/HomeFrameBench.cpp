// The home screen of a real city of the local service (福州) at 640 x 1136, drawn as the
// client draws a frame, beside a plain cairo/pango replay of the same items: the visible
// views' background colours, pictures and label texts, each text laid out anew per frame
// as a plain pango program does (with the label's shadow, a second pass of the same layout
// at its offset), and what the other views draw of their own (bars, button frames, panels)
// and the status bar as cairo recorded it once.
#include "HomeHarness.h"

#include "CGContext.h"
#include "Globals.h"
#include "NSNotificationCenter.h"
#include "RootScreen.h"
#include "RunLoop.h"
#include "SimScreen.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UINavigationController.h"
#include "UIViewController.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <cstdlib>
#include <malloc.h>

namespace {

// The home screen as the tour shows it: over the application-wide background picture (the
// weather's, set by the home screen's "setBgImage") and its dimming view, which the root
// screen lays behind the navigation's screens, and with the root screen's icon tables loaded
// (the forecast's weather icons).
class HomeScreen : public HomeTest {
public:
    HomeScreen() {
        presenter->loadIcons();
        const RootScreen::ApplicationLayers layers = RootScreen::layApplicationBackground(nav->view());
        bg = layers.background;
        dim = layers.dim;
        gBackgroundDimView = dim;
        Weak<RootScreen::ApplicationBackground> weakBg = bg;
        bgObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
            "setBgImage", nullptr, [weakBg](const NSNotification& n) {
                if (auto v = weakBg.lock()) v->showImageNamed(jsonString(n.userInfo, "imageName"));
            });
        setCurrentCity("福州", "福建");
        showHome();
        ok = waitForRefreshEnd();
        clock.advance(1);
        RunLoop::main().runUntilIdle();
    }
    ~HomeScreen() override {
        TearDown();
        NSNotificationCenter::defaultCenter()->removeObserver(bgObserver.get());
        bg->removeFromSuperview();
        dim->removeFromSuperview();
        presenter->unloadIcons();
    }
    void TestBody() override {}
    const Ref<UINavigationController>& navigation() const { return nav; }
    bool ok = false;
    Ref<RootScreen::ApplicationBackground> bg;
    Ref<UIView> dim;
    Ref<NSObject> bgObserver;
};

struct Item {
    enum Kind { Fill, Picture, Text, Recorded } kind;
    CGRect rect;       // in points on the screen
    CGRect clip;       // the visible part
    double r = 0, g = 0, b = 0, a = 1;
    Ref<UIImage> image;
    std::string text;
    PangoFontDescription* font = nullptr; // the label's font
    double width = 0;
    int align = 0;
    bool shadow = false; // a label's shadow: its colour and offset
    double sr = 0, sg = 0, sb = 0, sa = 0;
    CGSize shadowOffset{0, 0};
    std::shared_ptr<cairo_surface_t> recording; // a view's own drawing, in its bounds
};

void collect(const Ref<UIView>& v, CGRect clip, std::vector<Item>& items, int& others) {
    if (v->isHidden() || v->alpha() <= 0.001) return;
    CGRect r = v->convertRect_toView(v->bounds(), nullptr);
    CGRect visible = CGRectIntersection(r, clip);
    if (auto bg = v->backgroundColor(); bg && !bg->isClear() && !CGRectIsEmpty(visible))
        items.push_back({Item::Fill, r, visible, bg->red(), bg->green(), bg->blue(), bg->alpha() * v->alpha()});
    if (auto iv = std::dynamic_pointer_cast<UIImageView>(v)) {
        if (auto img = iv->image(); img && !CGRectIsEmpty(visible)) {
            Item it{Item::Picture, UIViewContentRect(iv->contentMode(), r, img->size()), visible};
            it.image = img;
            it.a = v->alpha();
            items.push_back(it);
        }
    } else if (auto l = std::dynamic_pointer_cast<UILabel>(v)) {
        if (!l->text().empty() && !CGRectIsEmpty(visible)) {
            CGRect tr = l->textRectForBounds_limitedToNumberOfLines(l->bounds(), l->numberOfLines());
            Item it{Item::Text, CGRectOffset(tr, r.origin.x, r.origin.y), visible};
            auto c = l->textColor();
            it.r = c->red(), it.g = c->green(), it.b = c->blue(), it.a = c->alpha();
            it.text = l->text();
            it.font = l->font()->pangoDescription();
            it.width = tr.size.width;
            it.align = int(l->textAlignment());
            if (auto sc = l->shadowColor(); sc && sc->alpha() > 0) {
                it.shadow = true;
                it.sr = sc->red(), it.sg = sc->green(), it.sb = sc->blue(), it.sa = sc->alpha();
                it.shadowOffset = l->shadowOffset();
            }
            items.push_back(it);
        }
    } else if (typeid(*v) != typeid(UIView) && !CGRectIsEmpty(visible)) {
        // What the view draws of its own, recorded once in its bounds.
        CGRect b = v->bounds();
        cairo_rectangle_t extents{0, 0, b.size.width, b.size.height};
        cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cairo_t* cr = cairo_create(rec);
        cairo_translate(cr, -b.origin.x, -b.origin.y);
        {
            CGContext ctx(cr, 2);
            UIGraphicsPushContext(&ctx);
            v->drawRect(b);
            v->drawOverlay(b);
            UIGraphicsPopContext();
            v->layer()->drawBorder(&ctx, b);
        }
        cairo_destroy(cr);
        Item it{Item::Recorded, r, visible};
        it.recording.reset(rec, cairo_surface_destroy);
        items.push_back(it);
        ++others;
    }
    if (v->clipsToBounds()) clip = visible;
    for (auto& s : v->subviews()) collect(s, clip, items, others);
}

// The status bar's area, in points, and what it draws there, recorded once.
const CGRect kStatusBar = CGRectMake(0, 0, 320, 20);
std::shared_ptr<cairo_surface_t> recordStatusBar() {
    cairo_rectangle_t extents{0, 0, kStatusBar.size.width, kStatusBar.size.height};
    cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* cr = cairo_create(rec);
    {
        CGContext ctx(cr, 2);
        UIGraphicsPushContext(&ctx);
        SimScreen::drawStatusBar(&ctx);
        UIGraphicsPopContext();
    }
    cairo_destroy(cr);
    return {rec, cairo_surface_destroy};
}

// Not inlined, so that a profiler can tell the replay's own cost from its setup.
__attribute__((noinline)) void replay(cairo_t* cr, const std::vector<Item>& items) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    for (const Item& it : items) {
        cairo_save(cr);
        cairo_rectangle(cr, it.clip.origin.x, it.clip.origin.y, it.clip.size.width, it.clip.size.height);
        cairo_clip(cr);
        switch (it.kind) {
        case Item::Fill:
            cairo_set_source_rgba(cr, it.r, it.g, it.b, it.a);
            cairo_paint(cr);
            break;
        case Item::Picture: {
            cairo_translate(cr, it.rect.origin.x, it.rect.origin.y);
            cairo_scale(cr, it.rect.size.width / it.image->pixelWidth(), it.rect.size.height / it.image->pixelHeight());
            cairo_set_source_surface(cr, it.image->surface(), 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint_with_alpha(cr, it.a);
            break;
        }
        case Item::Recorded:
            cairo_set_source_surface(cr, it.recording.get(), it.rect.origin.x, it.rect.origin.y);
            cairo_paint(cr);
            break;
        case Item::Text: {
            PangoLayout* layout = pango_cairo_create_layout(cr);
            pango_layout_set_font_description(layout, it.font);
            pango_layout_set_text(layout, it.text.c_str(), int(it.text.size()));
            pango_layout_set_width(layout, int(it.width * PANGO_SCALE));
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            pango_layout_set_alignment(layout, it.align == 1 ? PANGO_ALIGN_CENTER : it.align == 2 ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
            if (it.shadow) {
                cairo_set_source_rgba(cr, it.sr, it.sg, it.sb, it.sa);
                cairo_move_to(cr, it.rect.origin.x + it.shadowOffset.width, it.rect.origin.y + it.shadowOffset.height);
                pango_cairo_show_layout(cr, layout);
            }
            cairo_set_source_rgba(cr, it.r, it.g, it.b, it.a);
            cairo_move_to(cr, it.rect.origin.x, it.rect.origin.y);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
            break;
        }
        }
        cairo_restore(cr);
    }
}

void homeFrame(benchmark::State& state) {
    UIScreen::configure(568, 2);
    HomeScreen home;
    if (!home.ok) {
        state.SkipWithError("the home screen did not load");
        return;
    }
    SimScreen::setDamageDrawing(false); // every frame whole, as the replay draws it
    for (auto _ : state) {
        auto img = SimScreen::render(2);
        benchmark::DoNotOptimize(img->pixelAt(0, 0));
    }
    SimScreen::setDamageDrawing(true);
    // The memory the labels' kept text and the resampled pictures take.
    state.counters["kept_text_kb"] = double(UILabel::textCacheBytes()) / 1024;
    state.counters["resampled_kb"] = double(CGContextResampledBytes()) / 1024;
    // QINGYU_BENCH_SHOT names a PNG file to keep the frame in, to look at what was measured.
    if (const char* shot = std::getenv("QINGYU_BENCH_SHOT")) SimScreen::writePNG(shot, 2);
}
BENCHMARK(homeFrame)->Unit(benchmark::kMillisecond);

// The first home frame after a screen change: another screen (a page of labels over a
// picture) is pushed over the home screen and drawn for a few frames, then popped, the memory
// released as the navigation does after a pop, and the home screen's next frame measured
// (with the release after the pop and the events of that pass, or the frame alone; or the
// frame alone with every kept pixel dropped first, as when the home screen's went with an
// earlier release: its text and pictures all drawn directly).
void homeFrameAfterScreenChange(benchmark::State& state) {
    UIScreen::configure(568, 2);
    HomeScreen home;
    if (!home.ok) {
        state.SkipWithError("the home screen did not load");
        return;
    }
    for (int i = 0; i < 3; ++i) SimScreen::render(2);
    auto other = make<UIViewController>();
    auto page = other->view();
    page->setBackgroundColor(UIColor::whiteColor());
    for (int i = 0; i < 12; ++i) {
        auto l = make<UILabel>(CGRectMake(10, 70 + 36 * i, 300, 30));
        l->setText("第" + std::to_string(i + 1) + "行 福州 晴转多云 26°/18°");
        page->addSubview(l);
    }
    for (auto _ : state) {
        state.PauseTiming();
        home.navigation()->pushViewController_animated(other, false);
        RunLoop::main().runUntilIdle();
        for (int i = 0; i < 3; ++i) SimScreen::render(2);
        home.navigation()->popViewControllerAnimated(false);
        const bool withRelease = state.range(0) == 1;
        if (withRelease) state.ResumeTiming();
        RunLoop::main().runUntilIdle(); // the release after the pop
        if (state.range(0) == 2) {
            const std::size_t text = UILabel::textCacheBudget(), pictures = CGContextResampledBudget();
            UILabel::setTextCacheBudget(0);
            CGContextSetResampledBudget(0);
            UILabel::setTextCacheBudget(text);
            CGContextSetResampledBudget(pictures);
        }
        if (!withRelease) state.ResumeTiming();
        auto img = SimScreen::render(2);
        benchmark::DoNotOptimize(img->pixelAt(0, 0));
        state.PauseTiming();
        img.reset();
        for (int i = 0; i < 3; ++i) SimScreen::render(2);
        state.ResumeTiming();
    }
}
// Arg 1: the release and the frame timed; 0: the frame alone; 2: the frame alone, nothing kept.
// Arg 2 is the like-for-like figure beside homeFramePlainReplay, which keeps nothing between
// frames either; arg 0 shows what the kept pixels save.
BENCHMARK(homeFrameAfterScreenChange)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The heap a screen change keeps: a screen of 12 labels pushed over the home screen, drawn
// for a few frames and popped, 2,000 times after 50 rounds that fill the caches; the live heap
// (mallinfo2 after malloc_trim) before and after, per round. There is no reference: a screen
// change that leaves nothing behind keeps 0 bytes a round.
void homeScreenChangeHeap(benchmark::State& state) {
    UIScreen::configure(568, 2);
    HomeScreen home;
    if (!home.ok) {
        state.SkipWithError("the home screen did not load");
        return;
    }
    const auto liveHeap = [] {
        malloc_trim(0);
        return double(mallinfo2().uordblks);
    };
    const auto round = [&] {
        auto next = make<UIViewController>();
        next->setTitle("详情");
        for (int i = 0; i < 12; ++i) {
            auto l = make<UILabel>(CGRectMake(10, 70 + 36 * i, 300, 30));
            l->setText("标签 " + std::to_string(i) + " 晴 23°");
            next->view()->addSubview(l);
        }
        home.navigation()->pushViewController_animated(next, false);
        RunLoop::main().runUntilIdle();
        for (int f = 0; f < 3; ++f) SimScreen::render(2);
        home.navigation()->popViewControllerAnimated(false);
        RunLoop::main().runUntilIdle();
        SimScreen::render(2);
    };
    const int rounds = 2000;
    double kept = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) round();
        const double before = liveHeap();
        for (int i = 0; i < rounds; ++i) round();
        kept = (liveHeap() - before) / rounds;
    }
    state.counters["bytes_per_round"] = kept;
}
BENCHMARK(homeScreenChangeHeap)->Iterations(1)->Unit(benchmark::kSecond);

void homeFramePlainReplay(benchmark::State& state) {
    UIScreen::configure(568, 2);
    HomeScreen home;
    if (!home.ok) {
        state.SkipWithError("the home screen did not load");
        return;
    }
    SimScreen::render(2); // laid out as when shown
    std::vector<Item> items;
    int others = 0;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    for (auto& w : UIApplication::sharedApplication()->windows()) collect(w, screen, items, others);
    // The home screen's windows lie under the status bar, which is drawn over them.
    Item bar{Item::Recorded, kStatusBar, kStatusBar};
    bar.recording = recordStatusBar();
    items.push_back(bar);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 2, 2);
        replay(cr, items);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
    }
    // QINGYU_BENCH_REPLAY_SHOT names a PNG file to keep the replay's frame in, to compare it
    // with the client's (QINGYU_BENCH_SHOT).
    if (const char* shot = std::getenv("QINGYU_BENCH_REPLAY_SHOT")) cairo_surface_write_to_png(surface, shot);
    cairo_surface_destroy(surface);
    int texts = 0, pictures = 0, fills = 0, shadows = 0;
    for (auto& it : items)
        texts += it.kind == Item::Text, pictures += it.kind == Item::Picture, fills += it.kind == Item::Fill,
            shadows += it.shadow;
    state.counters["texts"] = texts;
    state.counters["pictures"] = pictures;
    state.counters["fills"] = fills;
    state.counters["shadows"] = shadows;
    state.counters["recorded"] = others + 1; // and the status bar
}
BENCHMARK(homeFramePlainReplay)->Unit(benchmark::kMillisecond);

} // namespace
