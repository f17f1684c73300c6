#include "ScreenAudit.h"

#include "CALayer.h"
#include "SimScreen.h"
#include "UIApplication.h"
#include "UIControl.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIScrollView.h"
#include "UIWindow.h"

#include <cairo.h>
#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <typeinfo>

namespace ScreenAudit {

namespace {

using ReferencePictures::Pixels;

// A visible view, where it lies on the screen and how much of it its clipping ancestors leave.
struct Placed {
    UIView* view;
    CGRect screen;  // its bounds in screen points
    CGRect visible; // what is left after the ancestors that clip
    double opacity; // its alpha times its ancestors'
};

CGRect screenRectOf(const UIView* v) {
    const CGRect b = v->bounds();
    const CGPoint o = v->convertPointToScreen(b.origin);
    return CGRectMake(o.x, o.y, b.size.width, b.size.height);
}

CGRect intersect(CGRect a, CGRect b) {
    const double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    const double x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    if (x1 <= x0 || y1 <= y0) return CGRectMake(x0, y0, 0, 0);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
bool empty(CGRect r) { return r.size.width <= 0 || r.size.height <= 0; }
bool contains(CGRect r, CGPoint p) {
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width && p.y < r.origin.y + r.size.height;
}
// Within `outer`, allowing half a point for rounding.
bool within(CGRect inner, CGRect outer) {
    constexpr double slack = 0.5;
    return inner.origin.x >= outer.origin.x - slack && inner.origin.y >= outer.origin.y - slack &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + slack &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + slack;
}

// Every shown view of every window, in the order they are drawn.
void collect(UIView* v, CGRect clip, double opacity, std::vector<Placed>& out) {
    if (v->isHidden() || v->alpha() < 0.01) return;
    opacity *= v->alpha();
    const CGRect rect = screenRectOf(v);
    out.push_back({v, rect, intersect(rect, clip), opacity});
    const CGRect inner = v->clipsToBounds() ? intersect(clip, rect) : clip;
    for (const auto& s : v->subviews()) collect(s.get(), inner, opacity, out);
}

std::string classOf(const UIView* v) {
    const char* mangled = typeid(*v).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : mangled;
}

bool isInside(const UIView* inner, const UIView* outer) {
    for (const UIView* v = inner; v; v = v->superview().get())
        if (v == outer) return true;
    return false;
}

// Whether a tap can reach the view at all: it and its ancestors take touches.
bool interactive(const UIView* v) {
    for (; v; v = v->superview().get())
        if (!v->isUserInteractionEnabled()) return false;
    return true;
}

// Whether the view paints its area (a picture, or a background of some opacity).
bool paints(const Placed& p) {
    if (auto* image = dynamic_cast<const UIImageView*>(p.view); image && image->image()) return p.opacity >= 0.5;
    auto bg = p.view->backgroundColor();
    return bg && bg->alpha() * p.opacity >= 0.5;
}

// Where a point along one side of an image view lands in its picture (points): a stretched
// picture keeps its caps and stretches what lies between them.
double intoPicture(double at, double viewLength, double pictureLength, double capStart, double capEnd) {
    if (capStart + capEnd <= 0 || viewLength <= capStart + capEnd)
        return viewLength > 0 ? at * pictureLength / viewLength : 0;
    if (at < capStart) return at;
    if (at > viewLength - capEnd) return pictureLength - (viewLength - at);
    const double middle = pictureLength - capStart - capEnd;
    return capStart + (at - capStart) * middle / (viewLength - capStart - capEnd);
}

// Whether the view hides what lies under `area` (screen points) completely: the opaque pixels
// of a picture filling it, or an opaque background, neither faded. Nothing can read through.
bool hidesBelow(const Placed& p, CGRect area) {
    if (p.opacity < 0.999) return false;
    if (auto bg = p.view->backgroundColor(); bg && bg->alpha() >= 0.999) return true;
    auto* view = dynamic_cast<const UIImageView*>(p.view);
    const auto image = view ? view->image() : nullptr;
    if (!image || !image->surface()) return false;
    if (!image->isStretchable() && view->contentMode() != UIViewContentModeScaleToFill) return false;
    const CGSize size = image->size(), box = view->bounds().size;
    const UIEdgeInsets caps = image->isStretchable() ? image->capInsets() : UIEdgeInsets{};
    const double scale = image->scale();
    // The view's points from the screen's: its origin and the steps of the screen's two axes.
    const CGPoint o = view->convertPointFromScreen(CGPointMake(0, 0));
    const CGPoint ax = view->convertPointFromScreen(CGPointMake(1, 0)), ay = view->convertPointFromScreen(CGPointMake(0, 1));
    const CGPoint ex{ax.x - o.x, ax.y - o.y}, ey{ay.x - o.x, ay.y - o.y};
    for (double y = area.origin.y + 0.5; y < area.origin.y + area.size.height; y += 1)
        for (double x = area.origin.x + 0.5; x < area.origin.x + area.size.width; x += 1) {
            const CGPoint local{o.x + x * ex.x + y * ey.x, o.y + x * ex.y + y * ey.y};
            const double u = intoPicture(local.x, box.width, size.width, caps.left, caps.right);
            const double v = intoPicture(local.y, box.height, size.height, caps.top, caps.bottom);
            if (image->pixelAt(int(u * scale), int(v * scale)).a != 255) return false;
        }
    return true;
}

double channel(std::uint32_t c) {
    const double s = double(c & 0xFF) / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
double luminance(std::uint32_t rgb) {
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Where a point of the view is drawn on the screen: through the values its layers show at
// this moment (a running animation's, such as a wobbling tile's turn), up to the window.
CGPoint drawnOnScreen(const UIView* v, CGPoint p) {
    for (; v; v = v->superview().get()) {
        const CALayer* layer = v->layer().get();
        const CGRect b = layer->presentationBounds();
        const CGPoint a = layer->anchorPoint();
        const CGPoint t = CGPointApplyAffineTransform(
            CGPointMake(p.x - b.origin.x - a.x * b.size.width, p.y - b.origin.y - a.y * b.size.height),
            layer->presentationTransform());
        const CGPoint c = layer->presentationPosition();
        p = CGPointMake(c.x + t.x, c.y + t.y);
    }
    return p;
}

// The text's own pixels and the pixels around it, on the drawn frame: the label drawn alone
// (without its background and shadow) tells which pixels its text covers.
// Pixels under one of `over` (views drawn over the label) are its pixels, not the label's:
// they count apart, and the text's inked area tells whether all of it lies under one.
struct TextPixels {
    std::vector<double> text, around;               // luminances, of what no view drawn over covers
    std::vector<double> coveredText, coveredAround; // and of what one covers
    CGRect inked{};                                 // the text's glyphs, in screen points
};
TextPixels textPixels(UILabel* label, const Placed& p, const Pixels& frame, double scale,
                      const std::vector<CGRect>& over) {
    TextPixels out;
    // Its glyphs alone: a shadow is drawn around them, not in them.
    const auto background = label->backgroundColor();
    const auto shadow = label->shadowColor();
    const double alpha = label->alpha();
    label->setBackgroundColor(UIColor::clearColor());
    label->setShadowColor(nullptr);
    label->setAlpha(1);
    const auto alone = SimScreen::captureView(label, scale);
    label->setBackgroundColor(background);
    label->setShadowColor(shadow);
    label->setAlpha(alpha);
    cairo_surface_t* s = alone ? alone->surface() : nullptr;
    if (!s || cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return out;
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    auto coverage = [&](int x, int y) {
        return int(reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride))[x] >> 24);
    };
    // Around the text: its bounding box, a few pixels wider.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (coverage(x, y) > 0) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return out;
    const int gx0 = x0, gy0 = y0, gx1 = x1, gy1 = y1;
    const int pad = int(3 * scale);
    x0 = std::max(0, x0 - pad), y0 = std::max(0, y0 - pad), x1 = std::min(w - 1, x1 + pad), y1 = std::min(h - 1, y1 + pad);
    // The label's points on the screen, through every transform of it and its holders (a
    // wobbling tile is turned a little): its origin and the screen steps of its two axes.
    const CGRect b = label->bounds();
    const CGPoint o = drawnOnScreen(label, b.origin);
    const CGPoint ax = drawnOnScreen(label, CGPointMake(b.origin.x + 1, b.origin.y));
    const CGPoint ay = drawnOnScreen(label, CGPointMake(b.origin.x, b.origin.y + 1));
    const CGPoint ex{ax.x - o.x, ax.y - o.y}, ey{ay.x - o.x, ay.y - o.y};
    auto onScreen = [&](double u, double v) { return CGPointMake(o.x + u * ex.x + v * ey.x, o.y + u * ex.y + v * ey.y); };
    {
        double sx0 = std::numeric_limits<double>::max(), sy0 = sx0, sx1 = -sx0, sy1 = -sx0;
        for (const CGPoint c : {onScreen(gx0 / scale, gy0 / scale), onScreen((gx1 + 1) / scale, gy0 / scale),
                                onScreen(gx0 / scale, (gy1 + 1) / scale), onScreen((gx1 + 1) / scale, (gy1 + 1) / scale)}) {
            sx0 = std::min(sx0, c.x), sy0 = std::min(sy0, c.y), sx1 = std::max(sx1, c.x), sy1 = std::max(sy1, c.y);
        }
        out.inked = intersect(CGRectMake(sx0, sy0, sx1 - sx0, sy1 - sy0), p.visible);
    }
    const CGRect seen = p.visible;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const CGPoint at = onScreen((x + 0.5) / scale, (y + 0.5) / scale);
            const int fx = int(std::floor(at.x * scale)), fy = int(std::floor(at.y * scale));
            if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) continue;
            if (!contains(seen, CGPointMake((fx + 0.5) / scale, (fy + 0.5) / scale))) continue;
            const int c = coverage(x, y);
            if (c > 0 && c < 230) continue;
            const double l = luminance(frame.rgb[std::size_t(fy) * std::size_t(frame.width) + std::size_t(fx)]);
            const CGPoint pt = CGPointMake((fx + 0.5) / scale, (fy + 0.5) / scale);
            const bool under = std::any_of(over.begin(), over.end(), [&](CGRect r) { return contains(r, pt); });
            (c ? (under ? out.coveredText : out.text) : (under ? out.coveredAround : out.around)).push_back(l);
        }
    return out;
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Whether the label's text is wider or taller than its frame at its font.
std::string overflow(UILabel* label) {
    if (label->adjustsFontSizeToFitWidth()) return "";
    const NSLineBreakMode mode = label->lineBreakMode();
    if (mode == NSLineBreakByTruncatingHead || mode == NSLineBreakByTruncatingMiddle) return "";
    const CGSize box = label->bounds().size;
    if (label->numberOfLines() == 1) {
        const CGSize need = label->sizeThatFits(CGSizeMake(0, 0));
        if (need.width > box.width + 1) return "needs " + number(need.width) + " points wide";
        return "";
    }
    const int lines = label->numberOfLines();
    label->setNumberOfLines(0);
    const CGSize all = label->sizeThatFits(CGSizeMake(box.width, 0));
    label->setNumberOfLines(lines);
    const CGSize shown = label->sizeThatFits(CGSizeMake(box.width, 0));
    if (all.height > shown.height + 0.5) return "needs more than its " + std::to_string(lines) + " lines";
    if (all.height > box.height + 1) return "needs " + number(all.height) + " points high";
    return "";
}

// Where a view must lie: inside the content of the scroll view that holds it, which in turn
// must lie inside its own holder, up to the screen. Answers what it lies outside of, or "".
std::string outside(const UIView* v, CGRect screen) {
    for (auto s = v->superview(); s; s = s->superview())
        if (auto* scroller = dynamic_cast<UIScrollView*>(s.get())) {
            const CGSize content = scroller->contentSize();
            const CGSize b = scroller->bounds().size;
            const CGRect area = CGRectMake(0, 0, std::max(content.width, b.width), std::max(content.height, b.height));
            if (!within(v->convertRect_toView(v->bounds(), scroller), area)) return "outside its scroll view's content";
            if (std::string holder = outside(scroller, screen); !holder.empty())
                return "in a " + classOf(scroller) + " " + holder;
            return "";
        }
    return within(screenRectOf(v), screen) ? "" : "outside the screen";
}

} // namespace

std::vector<Violation> audit(const Pixels& frame, double scale) {
    std::vector<Violation> found;
    std::vector<Placed> views;
    const double inf = std::numeric_limits<double>::max() / 4;
    for (const auto& w : UIApplication::sharedApplication()->windows()) {
        w->layoutIfNeeded();
        collect(w.get(), CGRectMake(-inf, -inf, 2 * inf, 2 * inf), 1, views);
    }
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto add = [&](const Placed& p, const char* rule, std::string detail) {
        found.push_back({rule, classOf(p.view), p.view->visibleText(), p.screen, std::move(detail)});
    };
    for (std::size_t i = 0; i < views.size(); ++i) {
        const Placed& p = views[i];
        auto* label = dynamic_cast<UILabel*>(p.view);
        auto* control = dynamic_cast<UIControl*>(p.view);
        if ((!label || label->text().empty()) && !control) continue;
        // Clipped away by an ancestor (a scrolled-out row, a folded list): not shown.
        if (empty(p.screen) || empty(p.visible)) continue;
        // Parked wholly off the screen (a menu slid away): not shown either.
        if (empty(intersect(p.screen, screen))) continue;
        // Wholly under a picture or panel drawn later (a screen presented over it, the
        // keyboard, a popup): only its text reading through counts.
        const Placed* cover = nullptr;
        bool hidden = false;
        for (std::size_t j = i + 1; j < views.size() && !hidden; ++j)
            if (!isInside(views[j].view, p.view) && within(p.visible, views[j].visible) && paints(views[j])) {
                if (!cover) cover = &views[j];
                hidden = hidesBelow(views[j], p.visible);
            }

        if (!cover) {
            if (std::string where = outside(p.view, screen); !where.empty()) add(p, "inside", where);
        }
        // A layer over the whole screen laid after it (a modal panel's window, a popup's modal
        // background) takes the page's touches on purpose, and the page under its dimming is not
        // there to be read.
        std::vector<const UIView*> modal;
        bool dimmed = false;
        for (std::size_t j = i + 1; j < views.size(); ++j)
            if (!isInside(p.view, views[j].view) && within(screen, views[j].screen) && interactive(views[j].view)) {
                modal.push_back(views[j].view);
                if (auto bg = views[j].view->backgroundColor(); bg && bg->alpha() * views[j].opacity >= 0.05) dimmed = true;
            }

        // hit
        if (!cover && control && control->isEnabled() && interactive(p.view)) {
            const CGPoint centre = CGPointMake(p.screen.origin.x + p.screen.size.width / 2,
                                               p.screen.origin.y + p.screen.size.height / 2);
            if (contains(screen, centre) && contains(p.visible, centre)) {
                auto hit = UIApplication::sharedApplication()->hitTestScreen(centre);
                // A layer over the whole control or the whole screen that takes its touches
                // covers it on purpose; anything else reached first is in its way.
                const bool inModal = hit && std::any_of(modal.begin(), modal.end(),
                                                        [&](const UIView* m) { return isInside(hit.get(), m); });
                const bool layer = hit && !isInside(p.view, hit.get()) &&
                                   (within(p.screen, screenRectOf(hit.get())) || inModal);
                if (!layer && (!hit || !isInside(hit.get(), p.view)))
                    add(p, "hit", "a tap at its centre reaches " + (hit ? classOf(hit.get()) : std::string("nothing")));
            }
        }
        if (!label) continue;

        // fits
        if (!cover)
            if (std::string why = overflow(label); !why.empty()) add(p, "fits", why);

        // contrast (nothing to read under an opaque view or a modal dimming)
        if (hidden || dimmed) continue;
        // The views drawn over part of it: what they cover is theirs to be read.
        std::vector<CGRect> over;
        for (std::size_t j = i + 1; j < views.size(); ++j)
            if (!isInside(views[j].view, p.view) && paints(views[j]) && !empty(intersect(p.visible, views[j].visible)))
                over.push_back(views[j].visible);
        TextPixels px = textPixels(label, p, frame, scale, cover ? std::vector<CGRect>{} : over);
        if (!cover) {
            // Its glyphs all under one view drawn over it (a popup over a part of its frame).
            for (std::size_t j = i + 1; j < views.size() && !cover; ++j)
                if (!isInside(views[j].view, p.view) && paints(views[j]) && !empty(px.inked) &&
                    within(px.inked, views[j].visible)) {
                    cover = &views[j];
                    if (hidesBelow(views[j], px.inked)) hidden = true;
                }
            if (hidden) continue;
            if (cover) {
                px.text.insert(px.text.end(), px.coveredText.begin(), px.coveredText.end());
                px.around.insert(px.around.end(), px.coveredAround.begin(), px.coveredAround.end());
            }
        }
        if (px.text.size() < 4 || px.around.size() < 4) continue;
        double textLum = 0;
        for (double l : px.text) textLum += l;
        textLum /= double(px.text.size());
        const double ratio = contrast(textLum, median(px.around));
        if (cover) {
            // Its text's pixels taken by their median: texts of the panel over it may cross some.
            const double through = contrast(median(px.text), median(px.around));
            if (through >= 1.5)
                add(p, "contrast", "reads through the " + classOf(cover->view) + " drawn over it (" + number(through) + ":1)");
        } else if (ratio < 3) {
            add(p, "contrast", number(ratio) + ":1 against the pixels around its text");
        }
    }
    return found;
}

std::string describe(const Violation& v) {
    std::string s = v.viewClass + " (" + number(v.frame.origin.x) + ", " + number(v.frame.origin.y) + ", " +
                    number(v.frame.size.width) + ", " + number(v.frame.size.height) + ")";
    if (!v.text.empty()) s += " «" + v.text + "»";
    return s + " " + v.rule + ": " + v.detail;
}

} // namespace ScreenAudit
