#include "SimScreen.h"

#include "CGContext.h"
#include "NSPaths.h"
#include "RunLoop.h"
#include "UIApplication.h"
#include "UIScreen.h"
#include "UIStringDrawing.h"
#include "UIWindow.h"

#include <cairo.h>
#include <ctime>

std::string SimScreen::clockText() {
    std::time_t t = std::time_t(RunLoop::main().now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return buf;
}

static void drawStatusBar(CGContext* ctx) {
    auto app = UIApplication::sharedApplication();
    if (app->isStatusBarHidden()) return;
    ctx->saveGState();
    bool light = UIDevice::currentDevice()->systemVersionNumber() >= 7 &&
                 app->statusBarStyle() == UIStatusBarStyleDefault;
    if (!light) {
        ctx->setFillColorWithColor(UIColor::blackColor());
        ctx->fillRect(CGRectMake(0, 0, 320, 20));
    }
    ctx->setFillColorWithColor(light ? UIColor::blackColor() : UIColor::whiteColor());
    auto font = UIFont::boldSystemFontOfSize(12);
    auto small = UIFont::systemFontOfSize(12);
    drawInRect_withFont_lineBreakMode_alignment("中国移动", CGRectMake(6, 3, 120, 16), small.get(), NSLineBreakByClipping,
                                                NSTextAlignmentLeft, 1);
    drawInRect_withFont_lineBreakMode_alignment(SimScreen::clockText(), CGRectMake(110, 3, 100, 16), font.get(),
                                                NSLineBreakByClipping, NSTextAlignmentCenter, 1);
    // Battery
    ctx->setStrokeColorWithColor(ctx->fillColor());
    ctx->setLineWidth(1);
    ctx->strokeRect(CGRectMake(288.5, 5.5, 22, 10));
    ctx->fillRect(CGRectMake(311, 8, 2, 5));
    ctx->fillRect(CGRectMake(290, 7, 19, 7));
    if (app->isNetworkActivityIndicatorVisible()) ctx->fillEllipseInRect(CGRectMake(76, 6, 8, 8));
    ctx->restoreGState();
}

Ref<UIImage> SimScreen::render(double scale) {
    auto screen = UIScreen::mainScreen();
    if (scale <= 0) scale = screen->scale();
    CGRect b = screen->bounds();
    CGContext ctx(b.size, scale, true);
    ctx.setFillColorWithColor(UIColor::blackColor());
    ctx.fillRect(b);
    // The status bar lies above normal windows and under those of a higher level.
    auto windows = UIApplication::sharedApplication()->windows();
    bool barDrawn = false;
    for (auto& w : windows) {
        if (!barDrawn && w->windowLevel() > UIWindowLevelStatusBar) {
            UIGraphicsPushContext(&ctx);
            drawStatusBar(&ctx);
            UIGraphicsPopContext();
            barDrawn = true;
        }
        w->drawHierarchy(&ctx);
    }
    if (!barDrawn) {
        UIGraphicsPushContext(&ctx);
        drawStatusBar(&ctx);
        UIGraphicsPopContext();
    }
    UIScreenSetNeedsDisplay(false);
    cairo_surface_t* s = ctx.surface();
    cairo_surface_flush(s);
    cairo_surface_reference(s);
    return make<UIImage>(s, scale);
}

Ref<UIImage> SimScreen::captureView(const UIView* view, double scale) { return UIViewCaptureImage(view, scale); }

bool SimScreen::writePNG(const std::string& path, double scale) {
    auto img = render(scale);
    std::string bytes = UIImagePNGRepresentation(img.get());
    return !bytes.empty() && writeFileAtomically(path, bytes, 0644);
}
