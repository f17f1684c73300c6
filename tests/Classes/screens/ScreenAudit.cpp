#include "ScreenAudit.h"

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

// The text's own pixels and the pixels around it, on the drawn frame: the label drawn alone
// (without its background) tells which pixels its text covers.
struct TextPixels {
    std::vector<double> text, around; // luminances
    std::vector<double> without;      // at the text's pixels, on the frame drawn without the label
};
TextPixels textPixels(UILabel* label, const Placed& p, const Pixels& frame, double scale, const Pixels* without = nullptr) {
    TextPixels out;
    const auto background = label->backgroundColor();
    const double alpha = label->alpha();
    label->setBackgroundColor(UIColor::clearColor());
    label->setAlpha(1);
    const auto alone = SimScreen::captureView(label, scale);
    label->setBackgroundColor(background);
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
    const int pad = int(3 * scale);
    x0 = std::max(0, x0 - pad), y0 = std::max(0, y0 - pad), x1 = std::min(w - 1, x1 + pad), y1 = std::min(h - 1, y1 + pad);
    const int ox = int(std::lround(p.screen.origin.x * scale)), oy = int(std::lround(p.screen.origin.y * scale));
    const CGRect seen = p.visible;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const int fx = ox + x, fy = oy + y;
            if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) continue;
            if (!contains(seen, CGPointMake((fx + 0.5) / scale, (fy + 0.5) / scale))) continue;
            const int c = coverage(x, y);
            const std::size_t at = std::size_t(fy) * std::size_t(frame.width) + std::size_t(fx);
            const double l = luminance(frame.rgb[at]);
            if (c >= 230) {
                out.text.push_back(l);
                if (without) out.without.push_back(luminance(without->rgb[at]));
            } else if (c == 0) {
                out.around.push_back(l);
            }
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
    // Wholly under a picture or panel drawn later (a screen presented over it, the keyboard,
    // a popup): only its text reading through counts.
    std::vector<const Placed*> covers(views.size(), nullptr);
    std::vector<std::size_t> covered;
    std::vector<bool> audited(views.size(), false);
    for (std::size_t i = 0; i < views.size(); ++i) {
        const Placed& p = views[i];
        auto* label = dynamic_cast<UILabel*>(p.view);
        auto* control = dynamic_cast<UIControl*>(p.view);
        if ((!label || label->text().empty()) && !control) continue;
        // Clipped away by an ancestor (a scrolled-out row, a folded list): not shown.
        if (empty(p.screen) || empty(p.visible)) continue;
        // Parked wholly off the screen (a menu slid away): not shown either.
        if (empty(intersect(p.screen, screen))) continue;
        audited[i] = true;
        for (std::size_t j = i + 1; j < views.size() && !covers[i]; ++j)
            if (!isInside(views[j].view, p.view) && within(p.visible, views[j].visible) && paints(views[j]))
                covers[i] = &views[j];
        if (covers[i] && label) covered.push_back(i);
    }
    // What a covered text adds to the screen: the frame drawn again without it. The panel's
    // own texts and fields over it are in both frames alike. Labels apart from each other
    // are left out of one frame together; overlapping ones each of another frame.
    std::vector<Pixels> withouts;
    std::vector<std::size_t> frameOf(views.size(), 0);
    {
        std::vector<std::vector<std::size_t>> groups;
        for (std::size_t i : covered) {
            const CGRect r = views[i].screen;
            const CGRect padded = CGRectMake(r.origin.x - 4, r.origin.y - 4, r.size.width + 8, r.size.height + 8);
            std::size_t g = 0;
            for (; g < groups.size(); ++g) {
                bool apart = true;
                for (std::size_t k : groups[g]) apart = apart && empty(intersect(padded, views[k].screen));
                if (apart) break;
            }
            if (g == groups.size()) groups.emplace_back();
            groups[g].push_back(i);
            frameOf[i] = g;
        }
        for (const auto& group : groups) {
            for (std::size_t i : group) views[i].view->setHidden(true);
            const auto drawn = SimScreen::render(scale);
            withouts.push_back(drawn ? ReferencePictures::fromImage(*drawn) : Pixels{});
            for (std::size_t i : group) views[i].view->setHidden(false);
        }
    }

    for (std::size_t i = 0; i < views.size(); ++i) {
        if (!audited[i]) continue;
        const Placed& p = views[i];
        auto* label = dynamic_cast<UILabel*>(p.view);
        auto* control = dynamic_cast<UIControl*>(p.view);
        const Placed* cover = covers[i];

        if (!cover) {
            if (std::string where = outside(p.view, screen); !where.empty()) add(p, "inside", where);
        }

        // hit
        if (!cover && control && control->isEnabled() && interactive(p.view)) {
            const CGPoint centre = CGPointMake(p.screen.origin.x + p.screen.size.width / 2,
                                               p.screen.origin.y + p.screen.size.height / 2);
            if (contains(screen, centre) && contains(p.visible, centre)) {
                auto hit = UIApplication::sharedApplication()->hitTestScreen(centre);
                // A layer over the whole control that takes its touches (a modal dimming)
                // covers it on purpose; anything else reached first is in its way.
                const bool layer = hit && !isInside(p.view, hit.get()) && within(p.screen, screenRectOf(hit.get()));
                if (!layer && (!hit || !isInside(hit.get(), p.view)))
                    add(p, "hit", "a tap at its centre reaches " + (hit ? classOf(hit.get()) : std::string("nothing")));
            }
        }
        if (!label) continue;

        // fits
        if (!cover)
            if (std::string why = overflow(label); !why.empty()) add(p, "fits", why);

        // contrast
        const Pixels* without = cover && frameOf[i] < withouts.size() ? &withouts[frameOf[i]] : nullptr;
        if (without && (without->width != frame.width || without->height != frame.height)) without = nullptr;
        const TextPixels px = textPixels(label, p, frame, scale, without);
        if (px.text.size() < 4 || px.around.size() < 4) continue;
        double textLum = 0;
        for (double l : px.text) textLum += l;
        textLum /= double(px.text.size());
        const double ratio = contrast(textLum, median(px.around));
        if (cover) {
            // How much the text changes its pixels, taken by their median.
            double through = 1;
            if (!px.without.empty()) {
                std::vector<double> changes;
                for (std::size_t k = 0; k < px.text.size(); ++k) changes.push_back(contrast(px.text[k], px.without[k]));
                through = median(changes);
            } else {
                through = contrast(median(px.text), median(px.around));
            }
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
