#include "SimScreen.h"

#include "AppIdentity.h"
#include "CALayer.h"
#include "CAAnimation.h"
#include "CGContext.h"
#include "KeptPixels.h"
#include "NSDate.h"
#include "PixelBuffers.h"
#include "NSLog.h"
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
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

std::string SimScreen::clockText() {
    // The phone's wall clock: the loop's time in the device's zone.
    const NSDateComponents c = NSCalendar::components(NSDate::date());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", c.hour, c.minute);
    return buf;
}

double SimScreen::secondsUntilClockTurns() {
    // Zones are whole minutes off UTC, so the local minute turns with UTC's; a little past the
    // turn, so that the text read then is the new one.
    const double now = RunLoop::main().now();
    return 60 - std::fmod(now, 60.0) + 0.005;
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

namespace {

bool gDamageDrawing = true;
// Read from the environment when first asked (the app names the variables' prefix at start).
std::optional<bool> gChecking;
bool checking() {
    if (!gChecking) {
        const std::string v = appEnvironmentValue("CHECK_DAMAGE");
        gChecking = !v.empty() && v != "0";
    }
    return *gChecking;
}
int gCheckFailures = 0;
long gPixelsDrawn = 0;
// How far around a damaged rectangle the shadows drawn in it have reached (device pixels).
double gShadowMargin = 4;
constexpr double kMaxShadowMargin = 64;

// A rectangle of device pixels.
struct Box {
    int x0, y0, x1, y1;
    long area() const { return long(x1 - x0) * long(y1 - y0); }
    bool meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
    Box join(const Box& o) const { return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)}; }
};

// The damaged rectangles (screen points) as device pixels within the screen: touching ones
// merged, and all in one when there are many.
std::vector<Box> boxesOf(const std::vector<CGRect>& rects, double scale, int w, int h) {
    std::vector<Box> boxes;
    for (const CGRect& r : rects) {
        if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
            !std::isfinite(r.size.height)) {
            boxes.assign(1, Box{0, 0, w, h});
            return boxes;
        }
        Box b{int(std::max(0.0, std::floor(r.origin.x * scale))), int(std::max(0.0, std::floor(r.origin.y * scale))),
              int(std::min(double(w), std::ceil((r.origin.x + r.size.width) * scale))),
              int(std::min(double(h), std::ceil((r.origin.y + r.size.height) * scale)))};
        if (b.x1 > b.x0 && b.y1 > b.y0) boxes.push_back(b);
    }
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                if (boxes[i].meets(boxes[j])) {
                    boxes[i] = boxes[i].join(boxes[j]);
                    boxes.erase(boxes.begin() + long(j));
                    merged = true;
                    break;
                }
    }
    if (boxes.size() > 8) {
        Box all = boxes[0];
        for (auto& b : boxes) all = all.join(b);
        boxes.assign(1, all);
    }
    return boxes;
}

// The status bar's area and what it shows: a change of either draws it again.
const CGRect kStatusBarArea = CGRectMake(0, 0, 320, 20);
std::string statusBarState() {
    auto app = UIApplication::sharedApplication();
    if (app->isStatusBarHidden()) return "";
    std::string s = SimScreen::clockText();
    s += char('0' + int(app->statusBarStyle()));
    s += app->isNetworkActivityIndicatorVisible() ? '1' : '0';
    s += UIDevice::currentDevice()->systemVersionNumber() >= 7 ? '7' : '6';
    return s;
}
// What the status bar showed in the last frame.
std::string gLastBar;

// Draws the windows in level order and the status bar; with `area` (screen points), only the
// windows and the bar that reach into it.
void drawScreen(CGContext& ctx, const std::vector<Ref<UIWindow>>& windows, const CGRect* area) {
    bool barDrawn = false;
    auto bar = [&] {
        barDrawn = true;
        if (area && !CGRectIntersectsRect(*area, kStatusBarArea)) return;
        UIGraphicsPushContext(&ctx);
        SimScreen::drawStatusBar(&ctx);
        UIGraphicsPopContext();
    };
    for (auto& w : windows) {
        if (!barDrawn && w->windowLevel() > UIWindowLevelStatusBar) bar();
        CGRect extent;
        if (area && UIViewDrawnExtent(w.get(), extent) && !CGRectIntersectsRect(extent, *area)) continue;
        w->drawHierarchy(&ctx);
    }
    if (!barDrawn) bar();
}

void drawWhole(cairo_surface_t* surface, double scale, const std::vector<Ref<UIWindow>>& windows) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, scale, scale);
    {
        CGContext ctx(cr, scale);
        drawScreen(ctx, windows, nullptr);
    }
    cairo_destroy(cr);
}

// Draws the box again over the kept frame; false when it could not be drawn alike (a shadow
// reaching too far), so that the frame is drawn whole.
bool drawBox(cairo_surface_t* surface, double scale, const std::vector<Ref<UIWindow>>& windows, const Box& box) {
    const CGRect area = CGRectMake(box.x0 / scale, box.y0 / scale, (box.x1 - box.x0) / scale, (box.y1 - box.y0) / scale);
    auto pass = [&](double margin) {
        cairo_t* cr = cairo_create(surface);
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        const int m = margin < 0 ? 0 : int(margin);
        const int x0 = std::max(0, box.x0 - m), y0 = std::max(0, box.y0 - m);
        const int x1 = std::min(w, box.x1 + m), y1 = std::min(h, box.y1 + m);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(cr);
        // With a margin the box is drawn in a group holding the margin too, and only the box
        // is copied: shadows falling into it from shapes beside it are then whole.
        if (margin >= 0) cairo_push_group(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_save(cr);
        cairo_scale(cr, scale, scale);
        const CGRect drawn = CGRectInset(area, -m / scale, -m / scale);
        CGContextBeginDamagePass(margin);
        UIViewSetCullingByExtent(true);
        {
            CGContext ctx(cr, scale);
            drawScreen(ctx, windows, &drawn);
        }
        UIViewSetCullingByExtent(false);
        double furthest = 0;
        const bool exceeded = CGContextEndDamagePass(&furthest);
        cairo_restore(cr);
        if (margin >= 0) {
            cairo_pop_group_to_source(cr);
            cairo_reset_clip(cr);
            cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
            cairo_clip(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
        gPixelsDrawn += long(x1 - x0) * long(y1 - y0);
        return std::make_pair(exceeded, furthest);
    };
    auto [exceeded, furthest] = pass(-1);
    if (!exceeded) return true;
    const double margin = std::max(gShadowMargin, furthest);
    if (margin > kMaxShadowMargin) return false;
    gShadowMargin = margin;
    return !pass(margin).first;
}

// Where two frames differ by more than the kept pixels may (labels' kept text and resampled
// pictures come within 2 of drawing directly).
bool sameFrame(cairo_surface_t* a, cairo_surface_t* b, Box& where, int& worst) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
    const unsigned char* da = cairo_image_surface_get_data(a);
    const unsigned char* db = cairo_image_surface_get_data(b);
    where = {w, h, 0, 0};
    worst = 0;
    for (int y = 0; y < h; ++y) {
        const unsigned char* ra = da + std::size_t(y) * std::size_t(sa);
        const unsigned char* rb = db + std::size_t(y) * std::size_t(sb);
        if (std::memcmp(ra, rb, std::size_t(w) * 4) == 0) continue;
        for (int x = 0; x < w * 4; ++x) {
            const int d = std::abs(int(ra[x]) - int(rb[x]));
            if (d <= 2) continue;
            worst = std::max(worst, d);
            where = {std::min(where.x0, x / 4), std::min(where.y0, y), std::max(where.x1, x / 4 + 1), y + 1};
        }
    }
    return worst == 0;
}

void writeSurface(cairo_surface_t* s, const std::string& path) { cairo_surface_write_to_png(s, path.c_str()); }

// Where the two frames differ outside the damaged boxes: pixels that changed while nothing
// damaged them (a change left unmarked), as against drawing that depends on the clip.
bool differenceOutside(cairo_surface_t* a, cairo_surface_t* b, const std::vector<Box>& boxes, Box& where) {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
    const unsigned char* da = cairo_image_surface_get_data(a);
    const unsigned char* db = cairo_image_surface_get_data(b);
    where = {w, h, 0, 0};
    bool any = false;
    for (int y = 0; y < h; ++y) {
        const auto* ra = reinterpret_cast<const std::uint32_t*>(da + std::size_t(y) * std::size_t(sa));
        const auto* rb = reinterpret_cast<const std::uint32_t*>(db + std::size_t(y) * std::size_t(sb));
        for (int x = 0; x < w; ++x) {
            if (ra[x] == rb[x]) continue;
            int d = 0;
            for (int c = 0; c < 32; c += 8) d = std::max(d, std::abs(int((ra[x] >> c) & 255) - int((rb[x] >> c) & 255)));
            if (d <= 2) continue;
            bool inside = false;
            for (const Box& box : boxes) inside = inside || (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1);
            if (inside) continue;
            any = true;
            where = {std::min(where.x0, x), std::min(where.y0, y), std::max(where.x1, x + 1), y + 1};
        }
    }
    return any;
}

// Counts and logs a frame that differs from the screen drawn whole (both pictures written to
// $<PREFIX>_CHECK_DAMAGE_DIR when set). `boxes` are the damaged ones the frame drew again.
void reportDifference(const char* what, cairo_surface_t* shown, cairo_surface_t* whole, const Box& where, int worst,
                      const std::vector<Box>& boxes) {
    ++gCheckFailures;
    Box outside{};
    char out[96] = "";
    if (differenceOutside(shown, whole, boxes, outside))
        std::snprintf(out, sizeof out, "; outside the damage in (%d, %d)-(%d, %d)", outside.x0, outside.y0, outside.x1,
                      outside.y1);
    NSLog("damage check: frame %lu %s, by up to %d in pixels (%d, %d)-(%d, %d)%s", CGContextKeptPixelsFrame(), what,
          worst, where.x0, where.y0, where.x1, where.y1, out);
    if (const std::string dir = appEnvironmentValue("CHECK_DAMAGE_DIR"); !dir.empty()) {
        const std::string base = dir + "/damage-" + std::to_string(CGContextKeptPixelsFrame()) + "-" +
                                 std::to_string(gCheckFailures);
        writeSurface(shown, base + "-damaged.png");
        writeSurface(whole, base + "-whole.png");
    }
}

} // namespace

void SimScreen::setDamageDrawing(bool on) {
    gDamageDrawing = on;
    UIScreenSetNeedsFullRedraw();
}
void SimScreen::setDamageChecking(bool on) { gChecking = on; }
bool SimScreen::damageChecking() { return checking(); }
bool SimScreen::statusBarChanged() { return statusBarState() != gLastBar; }
int SimScreen::damageCheckFailures() { return gCheckFailures; }
long SimScreen::lastFramePixelsDrawn() { return gPixelsDrawn; }

// The frame's pixel buffer, kept for the next frame of the same size; when an image returned
// earlier still holds it, a copy is drawn into. `kept` tells whether it holds the last frame.
static cairo_surface_t* gLastFrame = nullptr;
static double gLastFrameScale = 0;
static cairo_surface_t* frameSurface(int w, int h, bool& kept) {
    cairo_surface_t*& last = gLastFrame;
    kept = false;
    if (last && (cairo_image_surface_get_width(last) != w || cairo_image_surface_get_height(last) != h)) {
        cairo_surface_destroy(last);
        last = nullptr;
    }
    if (last && cairo_surface_get_reference_count(last) > 1) {
        cairo_surface_t* copy = PixelBuffersCreateSurface(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_flush(last);
        const int ss = cairo_image_surface_get_stride(last), ds = cairo_image_surface_get_stride(copy);
        const unsigned char* src = cairo_image_surface_get_data(last);
        unsigned char* dst = cairo_image_surface_get_data(copy);
        if (src && dst) {
            for (int y = 0; y < h; ++y)
                std::memcpy(dst + std::size_t(y) * std::size_t(ds), src + std::size_t(y) * std::size_t(ss), std::size_t(w) * 4);
            cairo_surface_mark_dirty(copy);
            kept = true;
        }
        cairo_surface_destroy(last);
        last = copy;
        return last;
    }
    if (last) {
        kept = true;
        return last;
    }
    last = PixelBuffersCreateSurface(CAIRO_FORMAT_ARGB32, w, h);
    return last;
}

Ref<UIImage> SimScreen::render(double scale) {
    auto screen = UIScreen::mainScreen();
    if (scale <= 0) scale = screen->scale();
    CGRect b = screen->bounds();
    int pw = std::max(1, int(std::ceil(b.size.width * scale))), ph = std::max(1, int(std::ceil(b.size.height * scale)));
    // One moment for the whole frame: the damage, the frame and its check show the animations
    // as they stand when it begins.
    CAFrameMoment moment;
    CGContextKeptPixelsBeginFrame();
    auto windows = UIApplication::sharedApplication()->windows();
    // Laid out before the damage is taken: layout moves views.
    for (auto& w : windows) w->layoutIfNeeded();
    UIScreenDamage damage = UIScreenTakeDamage(windows);
    static bool lastBypassed = false;
    static double lastScale = 0;
    std::string bar = statusBarState();
    if (bar != gLastBar) damage.rects.push_back(kStatusBarArea);
    gLastBar = std::move(bar);
    bool full = damage.full || !gDamageDrawing || CGContextKeptPixelsBypassed() != lastBypassed || scale != lastScale;
    lastBypassed = CGContextKeptPixelsBypassed();
    lastScale = scale;
    gLastFrameScale = scale;
    bool kept = false;
    cairo_surface_t* surface = frameSurface(pw, ph, kept);
    full = full || !kept;
    std::vector<Box> boxes;
    if (!full) {
        boxes = boxesOf(damage.rects, scale, pw, ph);
        long area = 0;
        for (auto& box : boxes) area += box.area();
        full = area > long(pw) * long(ph) / 2;
    }
    // Changes made while the frame is drawn (a view asking for its next frame) are for the next.
    UIScreenSetNeedsDisplay(false);
    struct DrawingFrame {
        explicit DrawingFrame(bool whole) { UIScreenSetDrawingFrame(true, whole); }
        ~DrawingFrame() { UIScreenSetDrawingFrame(false); }
    } drawingFrame(full);
    gPixelsDrawn = 0;
    if (!full)
        for (auto& box : boxes)
            if (!drawBox(surface, scale, windows, box)) {
                full = true;
                break;
            }
    if (full) {
        UIScreenSetDrawingFrame(true, true);
        drawWhole(surface, scale, windows);
        CGContextKeptPixelsWholeFrameDrawn();
        gPixelsDrawn = long(pw) * long(ph);
    } else if (checking()) {
        cairo_surface_t* whole = PixelBuffersCreateSurface(CAIRO_FORMAT_ARGB32, pw, ph);
        drawWhole(whole, scale, windows);
        Box where{};
        int worst = 0;
        if (!sameFrame(surface, whole, where, worst)) {
            char what[96];
            std::snprintf(what, sizeof what, "drawn from its damage differs from the whole frame; %zu damaged rectangles",
                          boxes.size());
            reportDifference(what, surface, whole, where, worst, boxes);
            cairo_t* cr = cairo_create(surface);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, whole, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
        cairo_surface_destroy(whole);
    }
    cairo_surface_flush(surface);
    cairo_surface_reference(surface);
    return make<UIImage>(surface, scale);
}

// The frame as a PNG written for speed (a low zlib level, no row filters, as libpng's fast
// mode): RGBA, alpha unpremultiplied as the default encoder stores it, so the pixels read back
// are the same. Rows are converted and compressed one at a time and the compressed bytes go to
// the file as they come, so beside the frame only one row and a buffer's worth are held.
namespace {
struct PngSink {
    int fd = -1;
    bool ok = true;
    std::string buffer;
    void put(const char* data, std::size_t size) {
        if (!ok) return;
        if (buffer.size() + size > kFlushBytes) flush();
        if (size > kFlushBytes) ok = writeAllToDescriptor(fd, data, size);
        else buffer.append(data, size);
    }
    void flush() {
        if (ok && !buffer.empty()) ok = writeAllToDescriptor(fd, buffer.data(), buffer.size());
        buffer.clear();
    }
    static constexpr std::size_t kFlushBytes = 64 * 1024;
};

void pngToSink(png_structp png, png_bytep data, png_size_t length) {
    static_cast<PngSink*>(png_get_io_ptr(png))->put(reinterpret_cast<const char*>(data), length);
}
} // namespace

static bool writeFastPng(cairo_surface_t* s, int fd) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const cairo_format_t format = cairo_image_surface_get_format(s);
    if (w <= 0 || h <= 0 || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) return false;
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const bool opaque = format == CAIRO_FORMAT_RGB24;
    // Declared before setjmp: a libpng error jumps back past everything made after it.
    PngSink sink;
    sink.fd = fd;
    sink.buffer.reserve(PngSink::kFlushBytes);
    std::vector<std::uint8_t> row(std::size_t(w) * 4);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, pngToSink, nullptr);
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
    sink.flush();
    return sink.ok;
}

bool SimScreen::frameDue() { return UIScreenNeedsDisplay() || CALayer::anyAnimationRunning() || statusBarChanged(); }

bool SimScreen::shownFrameIsCurrent() {
    if (!gLastFrame || frameDue()) return true;
    const int pw = cairo_image_surface_get_width(gLastFrame), ph = cairo_image_surface_get_height(gLastFrame);
    CAFrameMoment moment;
    auto windows = UIApplication::sharedApplication()->windows();
    for (auto& w : windows) w->layoutIfNeeded();
    // Layout that moved something makes a frame due: the next frame shows it.
    if (frameDue()) return true;
    cairo_surface_t* whole = PixelBuffersCreateSurface(CAIRO_FORMAT_ARGB32, pw, ph);
    // The last frame drawn again, as it would be within that frame.
    UIScreenSetDrawingFrame(true);
    drawWhole(whole, gLastFrameScale, windows);
    UIScreenSetDrawingFrame(false);
    Box where{};
    int worst = 0;
    const bool same = sameFrame(gLastFrame, whole, where, worst);
    if (!same) reportDifference("shown while no frame is due differs from the screen as it stands", gLastFrame, whole, where, worst, {});
    cairo_surface_destroy(whole);
    return same;
}

Ref<UIImage> SimScreen::captureView(const UIView* view, double scale) { return UIViewCaptureImage(view, scale); }

bool SimScreen::writePNG(const std::string& path, double scale) {
    auto img = render(scale);
    return writeFileAtomicallyWith(path, [&img](int fd) { return writeFastPng(img->surface(), fd); }, 0644);
}
