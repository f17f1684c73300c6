/*
 * Draws the painting held, taking its pixels through page points to view points, then asks the web
 * view for a new painting, or for the rest once the visible part is covered. A painting at another
 * scale is still drawn, stretched, until its replacement comes.
 */
#include "WebPageView.h"

#include "CGContext.h"
#include "UIWebView.h"
#include "UIWebViewParts.h"

#include <cmath>

using namespace UIWebViewParts;

void WebPageView::drawRect(CGRect rect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx || !laidOut) return;
    cairo_t* cr = ctx->cairo();
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    if (cairo_status(cr) == CAIRO_STATUS_SUCCESS)
        rect = CGRectIntersection(rect, CGRectMake(x0, y0, x1 - x0, y1 - y0));
    // The length of one transformed unit is the pixels per view point, in a rotated view too.
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    const double device = std::hypot(dx, dy);
    if (device > 0 && std::abs(device - deviceScale) > 0.01) deviceScale = device;
    if (CGRectIsEmpty(rect)) return;
    const CGRect wanted = CGRectIntersection(toPage(rect), CGRectMake(0, 0, pageSize.width, pageSize.height));
    if (painting && painting->surface) {
        cairo_save(cr);
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_clip(cr);
        cairo_scale(cr, scale, scale);
        // Pixel row 200 of a painting at scale 2 whose part starts at 100 is page point 200, so
        // view point 100 at scale 0.5.
        cairo_translate(cr, painting->rect.origin.x, painting->rect.origin.y);
        cairo_scale(cr, 1 / painting->scale, 1 / painting->scale);
        cairo_set_source_surface(cr, painting->surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // What is on screen but not painted (or painted for another scale) is asked for.
    const bool covered = painting && std::abs(painting->scale - deviceScale * scale) < 0.01 &&
                         (CGRectIsEmpty(wanted) || contains(painting->rect, wanted));
    if (auto w = web.lock()) {
        if (!covered) w->requestPaint();
        else w->requestRest(); // once the visible part is shown
    }
}
