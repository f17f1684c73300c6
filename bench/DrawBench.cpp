// Drawing one full 320 x 568 screen of about 60 views (labels, pictures, buttons) at scale 1 and 2.
#include "SimScreen.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <benchmark/benchmark.h>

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
    for (auto _ : state) {
        auto img = SimScreen::render(double(state.range(0)));
        benchmark::DoNotOptimize(img->pixelAt(0, 0));
    }
    window->setHidden(true);
}
BENCHMARK(drawScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
