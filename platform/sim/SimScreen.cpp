#include "SimScreen.h"

#include "CGContext.h"
#include "KeptPixels.h"
#include "NSPaths.h"
#include "RunLoop.h"
#include "UIApplication.h"
#include "UIScreen.h"
#include "UIStringDrawing.h"
#include "UIWindow.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

std::string SimScreen::clockText() {
    std::time_t t = std::time_t(RunLoop::main().now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return buf;
}

void SimScreen::drawStatusBar(CGContext* ctx) {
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
    // The carrier and the clock keep their layouts from frame to frame (laid out again when
    // the clock's text or the scale changes).
    static TextLayout carrier, clock;
    carrier.drawInRect("中国移动", CGRectMake(6, 3, 120, 16), small.get(), NSLineBreakByClipping, NSTextAlignmentLeft, 1);
    clock.drawInRect(SimScreen::clockText(), CGRectMake(110, 3, 100, 16), font.get(), NSLineBreakByClipping,
                     NSTextAlignmentCenter, 1);
    // Battery
    ctx->setStrokeColorWithColor(ctx->fillColor());
    ctx->setLineWidth(1);
    ctx->strokeRect(CGRectMake(288.5, 5.5, 22, 10));
    ctx->fillRect(CGRectMake(311, 8, 2, 5));
    ctx->fillRect(CGRectMake(290, 7, 19, 7));
    if (app->isNetworkActivityIndicatorVisible()) ctx->fillEllipseInRect(CGRectMake(76, 6, 8, 8));
    ctx->restoreGState();
}

// The frame's pixel buffer, kept for the next frame of the same size unless an image
// returned earlier still holds it.
static cairo_surface_t* frameSurface(int w, int h) {
    static cairo_surface_t* kept = nullptr;
    if (kept && (cairo_surface_get_reference_count(kept) > 1 || cairo_image_surface_get_width(kept) != w ||
                 cairo_image_surface_get_height(kept) != h)) {
        cairo_surface_destroy(kept);
        kept = nullptr;
    }
    if (!kept) kept = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    return kept;
}

Ref<UIImage> SimScreen::render(double scale) {
    auto screen = UIScreen::mainScreen();
    if (scale <= 0) scale = screen->scale();
    CGRect b = screen->bounds();
    int pw = std::max(1, int(std::ceil(b.size.width * scale))), ph = std::max(1, int(std::ceil(b.size.height * scale)));
    CGContextKeptPixelsBeginFrame();
    cairo_surface_t* surface = frameSurface(pw, ph);
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, scale, scale);
    {
        CGContext ctx(cr, scale);
        // The status bar lies above normal windows and under those of a higher level.
        auto windows = UIApplication::sharedApplication()->windows();
        bool barDrawn = false;
        for (auto& w : windows) {
            if (!barDrawn && w->windowLevel() > UIWindowLevelStatusBar) {
                UIGraphicsPushContext(&ctx);
                SimScreen::drawStatusBar(&ctx);
                UIGraphicsPopContext();
                barDrawn = true;
            }
            w->drawHierarchy(&ctx);
        }
        if (!barDrawn) {
            UIGraphicsPushContext(&ctx);
            SimScreen::drawStatusBar(&ctx);
            UIGraphicsPopContext();
        }
    }
    cairo_destroy(cr);
    UIScreenSetNeedsDisplay(false);
    cairo_surface_flush(surface);
    cairo_surface_reference(surface);
    return make<UIImage>(surface, scale);
}

// The frame as PNG bytes written for speed (a low zlib level, no row filters, as libpng's
// fast mode): RGBA, alpha unpremultiplied as the default encoder stores it, so the pixels read
// back are the same. Rows are converted and compressed one at a time, so beside the frame
// only one row and the compressed bytes are held.
static void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

static std::string fastPng(cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const cairo_format_t format = cairo_image_surface_get_format(s);
    if (w <= 0 || h <= 0 || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) return "";
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const bool opaque = format == CAIRO_FORMAT_RGB24;
    // Declared before setjmp: a libpng error jumps back past everything made after it.
    std::string out;
    std::vector<std::uint8_t> row(std::size_t(w) * 4);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "";
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "";
    }
    png_set_write_fn(png, &out, appendPngBytes, nullptr);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_NO_FILTERS);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        std::uint8_t* o = row.data();
        for (int x = 0; x < w; ++x, o += 4) {
            const std::uint32_t p = px[x];
            const std::uint32_t a = opaque ? 255 : p >> 24;
            auto un = [a](std::uint32_t v) {
                return std::uint8_t(a == 255 ? v : a ? std::min<std::uint32_t>(255, (v * 255 + a / 2) / a) : 0);
            };
            o[0] = un((p >> 16) & 255);
            o[1] = un((p >> 8) & 255);
            o[2] = un(p & 255);
            o[3] = std::uint8_t(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Ref<UIImage> SimScreen::captureView(const UIView* view, double scale) { return UIViewCaptureImage(view, scale); }

bool SimScreen::writePNG(const std::string& path, double scale) {
    auto img = render(scale);
    std::string bytes = fastPng(img->surface());
    return !bytes.empty() && writeFileAtomically(path, bytes, 0644);
}
