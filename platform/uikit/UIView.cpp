#include "UIView.h"

#include "UIGestureRecognizer.h"
#include "UIViewController.h"
#include "UIViewDamage.h"
#include "UIWindow.h"

#include "KeptPixels.h"
#include "NSLog.h"

#include <cairo.h>
#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <cstdio>

namespace {
bool gCullByExtent = false;
} // namespace

// Subviews added by a view while it is being built (in its constructor, before anything owns
// it) cannot point back at it yet: they are linked once it is placed in a view. Until then this
// table knows their builder, so that removing one (a view rebuilding its content before it is
// placed) still takes it out of its builder. Main thread only, as all view changes.
static std::unordered_map<const UIView*, UIView*>& builtInto() {
    static std::unordered_map<const UIView*, UIView*> table;
    return table;
}

// The view's superview, or the builder it is still unlinked in.
static Ref<UIView> parentOf(const UIView* v) {
    if (auto s = v->superview()) return s;
    auto& built = builtInto();
    auto it = built.find(v);
    return it != built.end() && it->second->isOwned() ? it->second->selfRef<UIView>() : nullptr;
}


UIView::UIView() { init(CGRectZero); }
UIView::UIView(CGRect frame) { init(frame); }

void UIView::init(CGRect frame) {
    m_layer = make<CALayer>();
    m_layer->setDelegateView(this);
    frame = CGRectStandardize(frame);
    m_layer->setBounds(CGRectMake(0, 0, frame.size.width, frame.size.height));
    m_layer->setPosition({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2});
}

UIView::~UIView() {
    auto& built = builtInto();
    if (!built.empty()) {
        built.erase(this);
        for (auto& c : m_subviews)
            if (auto it = built.find(c.get()); it != built.end() && it->second == this) built.erase(it);
    }
    m_layer->setDelegateView(nullptr);
    for (auto& g : m_gestures) g->setViewInternal(nullptr);
    ViewDamage::forget(this);
}

std::string UIView::description() const {
    char buf[128];
    CGRect f = frame();
    std::snprintf(buf, sizeof buf, "<UIView frame = (%g %g; %g %g); tag = %d>", f.origin.x, f.origin.y, f.size.width,
                  f.size.height, m_tag);
    return buf;
}

void UIViewSetCullingByExtent(bool on) { gCullByExtent = on; }

// ---- geometry and appearance

CGRect UIView::frame() const { return m_layer->frame(); }

void UIView::setFrame(CGRect f) {
    f = CGRectStandardize(f);
    CGSize oldSize = bounds().size;
    CGPoint anchor = m_layer->anchorPoint();
    CGPoint pos{f.origin.x + anchor.x * f.size.width, f.origin.y + anchor.y * f.size.height};
    CGRect b = bounds();
    b.size = f.size;
    CAValue fromPos = CAValue::point(center()), fromBounds = CAValue::rect(bounds());
    m_layer->setPosition(pos);
    m_layer->setBounds(b);
    animateKey("position", fromPos, CAValue::point(pos));
    animateKey("bounds", fromBounds, CAValue::rect(b));
    if (!(oldSize == f.size)) {
        applyAutoresizing(oldSize);
        setNeedsLayout();
    }
}

void UIView::setBounds(CGRect b) {
    CGSize oldSize = bounds().size;
    CAValue from = CAValue::rect(bounds());
    m_layer->setBounds(b);
    animateKey("bounds", from, CAValue::rect(b));
    if (!(oldSize == b.size)) {
        applyAutoresizing(oldSize);
        setNeedsLayout();
    }
}

void UIView::setCenter(CGPoint c) {
    CAValue from = CAValue::point(center());
    m_layer->setPosition(c);
    animateKey("position", from, CAValue::point(c));
}

void UIView::setTransform(const CGAffineTransform& t) {
    CAValue from = CAValue::transform(transform());
    m_layer->setAffineTransform(t);
    animateKey("transform", from, CAValue::transform(t));
}

void UIView::setAlpha(CGFloat a) {
    a = std::clamp(a, 0.0, 1.0);
    CAValue from = CAValue::number(alpha());
    m_layer->setOpacity(float(a));
    animateKey("opacity", from, CAValue::number(float(a)));
}

void UIView::setHidden(bool h) {
    if (h == isHidden()) return;
    m_layer->setHidden(h);
    setNeedsDisplay();
}

void UIView::setBackgroundColor(const Ref<UIColor>& c) {
    CAValue from = CAValue::color(backgroundColor() ? backgroundColor() : UIColor::clearColor());
    m_layer->setBackgroundColor(c);
    animateKey("backgroundColor", from, CAValue::color(c ? c : UIColor::clearColor()));
    setNeedsDisplay();
}

void UIView::applyAutoresizing(CGSize oldSize) {
    if (!m_autoresizesSubviews) return;
    CGSize newSize = bounds().size;
    double dw = newSize.width - oldSize.width, dh = newSize.height - oldSize.height;
    for (auto& v : std::vector<Ref<UIView>>(m_subviews)) {
        UIViewAutoresizing m = v->m_autoresizing;
        if (m == UIViewAutoresizingNone) continue;
        CGRect f = v->frame();
        auto distribute = [](double delta, double& pos, double& len, double total, bool flexA, bool flexL, bool flexB) {
            double a = pos, l = len, b = total - pos - len;
            double sum = (flexA ? a : 0) + (flexL ? l : 0) + (flexB ? b : 0);
            int n = int(flexA) + int(flexL) + int(flexB);
            if (n == 0) return;
            auto share = [&](bool flex, double part) {
                if (!flex) return 0.0;
                return sum > 0 ? delta * part / sum : delta / n;
            };
            double da = share(flexA, a), dl = share(flexL, l);
            pos += da;
            len += dl;
        };
        distribute(dw, f.origin.x, f.size.width, oldSize.width, m & UIViewAutoresizingFlexibleLeftMargin,
                   m & UIViewAutoresizingFlexibleWidth, m & UIViewAutoresizingFlexibleRightMargin);
        distribute(dh, f.origin.y, f.size.height, oldSize.height, m & UIViewAutoresizingFlexibleTopMargin,
                   m & UIViewAutoresizingFlexibleHeight, m & UIViewAutoresizingFlexibleBottomMargin);
        v->setFrame(f);
    }
}

// ---- hierarchy

UIWindow* UIView::window() const {
    const UIView* v = this;
    while (true) {
        auto s = v->superview();
        if (!s) break;
        v = s.get();
    }
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(v));
}

void UIView::moveToWindowRecursive(UIWindow* oldWindow, UIWindow* newWindow) {
    if (oldWindow == newWindow) return;
    // A view that leaves the window gives up the keyboard (a text field of a screen popped
    // while editing).
    if (!newWindow && isFirstResponder()) resignFirstResponder();
    willMoveToWindow(newWindow);
    if (redrawsEveryFrame()) {
        if (newWindow) ViewDamage::everyFrame().insert(this);
        else ViewDamage::everyFrame().erase(this);
    }
    for (auto& s : std::vector<Ref<UIView>>(m_subviews)) s->moveToWindowRecursive(oldWindow, newWindow);
    didMoveToWindow();
}

void UIView::detachFromSuperview() {
    auto parent = parentOf(this);
    if (!parent) return;
    damageWhereDrawn();
    builtInto().erase(this);
    auto& v = parent->m_subviews;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Ref<UIView>& x) { return x.get() == this; }), v.end());
    m_superview.reset();
}

void UIView::insertSubview_atIndex(const Ref<UIView>& v, long index) {
    if (!v || v.get() == this || isDescendantOfView(v.get())) return;
    auto keep = v;
    auto oldParent = parentOf(v.get());
    UIWindow* oldWindow = v->window();
    if (oldParent.get() != this) v->willMoveToSuperview(this);
    if (oldParent) {
        if (oldParent.get() != this) oldParent->willRemoveSubview(v.get());
        v->detachFromSuperview();
    }
    index = std::clamp<long>(index, 0, long(m_subviews.size()));
    m_subviews.insert(m_subviews.begin() + index, v);
    // A view may build its subviews in its constructor, before anything owns it: they are
    // linked to it when it is itself placed in a view.
    if (isOwned()) v->m_superview = selfRef<UIView>();
    else builtInto()[v.get()] = this;
    std::function<void(UIView*)> linkBuilt = [&linkBuilt](UIView* parent) {
        for (auto& c : parent->m_subviews)
            if (c->m_superview.expired()) {
                c->m_superview = parent->selfRef<UIView>();
                builtInto().erase(c.get());
                linkBuilt(c.get());
            }
    };
    linkBuilt(v.get());
    UIWindow* newWindow = window();
    v->moveToWindowRecursive(oldWindow, newWindow);
    if (oldParent.get() != this) {
        v->didMoveToSuperview();
        didAddSubview(v.get());
    }
    v->setNeedsLayout();
    if (!m_inLayout) setNeedsLayout();
    // The parent lays out the views built into it before it was placed, and the new view is
    // drawn where it goes (its old place was damaged as it left).
    m_layoutBelow = true;
    v->m_extentValid = false;
    v->markDamaged();
}

void UIView::addSubview(const Ref<UIView>& v) { insertSubview_atIndex(v, long(m_subviews.size()) + 1); }

void UIView::insertSubview_aboveSubview(const Ref<UIView>& v, const Ref<UIView>& sibling) {
    if (!v || v == sibling) return;
    if (v->superview().get() == this) {
        m_subviews.erase(std::find(m_subviews.begin(), m_subviews.end(), v));
        auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
        m_subviews.insert(it == m_subviews.end() ? m_subviews.end() : it + 1, v);
        v->setNeedsDisplay();
        return;
    }
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    insertSubview_atIndex(v, it == m_subviews.end() ? long(m_subviews.size()) : long(it - m_subviews.begin()) + 1);
}

void UIView::insertSubview_belowSubview(const Ref<UIView>& v, const Ref<UIView>& sibling) {
    if (!v || v == sibling) return;
    if (v->superview().get() == this) {
        m_subviews.erase(std::find(m_subviews.begin(), m_subviews.end(), v));
        auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
        m_subviews.insert(it == m_subviews.end() ? m_subviews.begin() : it, v);
        v->setNeedsDisplay();
        return;
    }
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    insertSubview_atIndex(v, it == m_subviews.end() ? 0 : long(it - m_subviews.begin()));
}

void UIView::bringSubviewToFront(const Ref<UIView>& v) {
    auto it = std::find(m_subviews.begin(), m_subviews.end(), v);
    if (it == m_subviews.end()) return;
    m_subviews.erase(it);
    m_subviews.push_back(v);
    v->setNeedsDisplay();
}

void UIView::sendSubviewToBack(const Ref<UIView>& v) {
    auto it = std::find(m_subviews.begin(), m_subviews.end(), v);
    if (it == m_subviews.end()) return;
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin(), v);
    v->setNeedsDisplay();
}

void UIView::exchangeSubviewAtIndex_withSubviewAtIndex(long a, long b) {
    long n = long(m_subviews.size());
    if (a < 0 || b < 0 || a >= n || b >= n) return;
    std::swap(m_subviews[size_t(a)], m_subviews[size_t(b)]);
    m_subviews[size_t(a)]->setNeedsDisplay();
    m_subviews[size_t(b)]->setNeedsDisplay();
}

void UIView::removeFromSuperview() {
    auto parent = parentOf(this);
    if (!parent) return;
    auto keep = selfRef<UIView>();
    UIWindow* oldWindow = window();
    willMoveToSuperview(nullptr);
    parent->willRemoveSubview(this);
    detachFromSuperview();
    moveToWindowRecursive(oldWindow, nullptr);
    didMoveToSuperview();
    setNeedsDisplay();
}

bool UIView::isDescendantOfView(const UIView* v) const {
    if (!v) return false;
    for (const UIView* p = this; p;) {
        if (p == v) return true;
        auto s = p->superview();
        p = s.get();
    }
    return false;
}

Ref<UIView> UIView::viewWithTag(int tag) {
    if (m_tag == tag) return selfRef<UIView>();
    for (auto& s : m_subviews)
        if (auto found = s->viewWithTag(tag)) return found;
    return nullptr;
}

// Walks only down to the views marked for layout (each mark marks the views above it).
void UIView::layoutIfNeeded() {
    if (m_needsLayout) {
        m_needsLayout = false;
        struct InLayout {
            bool& flag;
            explicit InLayout(bool& f) : flag(f) { flag = true; }
            ~InLayout() { flag = false; }
        } inLayout(m_inLayout);
        // What a view draws often follows what lays it out (a title, a row count): a view laid
        // out is drawn again.
        markDamaged();
        layoutSubviews();
    }
    if (!m_layoutBelow) return;
    m_layoutBelow = false;
    for (auto& s : std::vector<Ref<UIView>>(m_subviews))
        if (s->m_needsLayout || s->m_layoutBelow) s->layoutIfNeeded();
}

void UIView::sizeToFit() {
    CGSize s = sizeThatFits(bounds().size);
    CGRect f = frame();
    f.size = s;
    setFrame(f);
}

void UIView::setNeedsDisplay() { markDamaged(); }

void UIView::setNeedsLayout() {
    m_needsLayout = true;
    for (Ref<UIView> p = superview(); p && !p->m_layoutBelow; p = p->superview()) p->m_layoutBelow = true;
}

// ---- drawing

// Whether what a view draws of its own (its bounds b, its layer's shadow, its overlays) meets
// the clip of ctx.
static bool intersectsVisibleArea(CGContext* ctx, CGRect b, const CALayer& layer) {
    constexpr double kMargin = 24; // overlays drawn past the bounds (a glow of radius 20)
    CGRect area = CGRectInset(b, -kMargin, -kMargin);
    if (layer.shadowOpacity() > 0) {
        CGSize o = layer.shadowOffset();
        area = CGRectUnion(area, CGRectOffset(area, o.width, o.height));
    }
    double x0, y0, x1, y1;
    cairo_clip_extents(ctx->cairo(), &x0, &y0, &x1, &y1);
    if (cairo_status(ctx->cairo()) != CAIRO_STATUS_SUCCESS) return true;
    return x1 > x0 && y1 > y0 && area.origin.x < x1 && area.origin.x + area.size.width > x0 && area.origin.y < y1 &&
           area.origin.y + area.size.height > y0;
}

// How deep drawHierarchy is nested: the outermost call lays out its whole tree at once.
static int gDrawDepth = 0;

// A view whose layout or drawing fails is left out of the frame (what it drew so far stays),
// the rest of the tree is drawn; the failure is logged once for each class of view.
static void reportDrawingFailure(const UIView* v, const char* stage, const char* what) {
    static std::set<std::string> reported;
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(*v).name(), nullptr, nullptr, &status);
    const std::string name = status == 0 && demangled ? demangled : typeid(*v).name();
    std::free(demangled);
    if (!reported.insert(name).second) return;
    NSLog("drawing: %s failed in %s (%s); the frame goes on without it", name.c_str(), stage, what);
}

template <class Fn> static bool guardedDrawing(const UIView* v, const char* stage, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        reportDrawingFailure(v, stage, e.what());
    } catch (...) {
        reportDrawingFailure(v, stage, "an unknown error");
    }
    return false;
}

static bool finiteRect(CGRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}
static bool finiteTransform(const CGAffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) && std::isfinite(t.tx) &&
           std::isfinite(t.ty);
}

void UIView::drawHierarchy(CGContext* ctx) {
    if (isHidden()) return;
    float opacity = m_layer->presentationOpacity() * float(m_layer->transitionProgress());
    if (!(opacity > 0.001f)) return;
    // The outermost view lays out its whole tree; a view inside it lays out again only when
    // something marked it since (walking every subtree again at each level of the tree made
    // the walk grow with the depth times the count of views).
    if (gDrawDepth == 0 || m_needsLayout) {
        guardedDrawing(this, "layoutSubviews", [&] { layoutIfNeeded(); });
    }
    if (drawHierarchyQuickly(ctx)) return;
    struct Depth {
        Depth() { ++gDrawDepth; }
        ~Depth() { --gDrawDepth; }
    } depth;
    CGRect b = m_layer->presentationBounds();
    CGPoint p = m_layer->presentationPosition();
    CGPoint anchor = m_layer->anchorPoint();
    const CGAffineTransform t = m_layer->presentationTransform();
    if (!finiteRect(b) || !std::isfinite(p.x) || !std::isfinite(p.y) || !finiteTransform(t)) {
        reportDrawingFailure(this, "its geometry", "a value that is not a number");
        return;
    }
    ctx->saveGState();
    ctx->translateCTM(p.x, p.y);
    ctx->concatCTM(t);
    ctx->translateCTM(-anchor.x * b.size.width - b.origin.x, -anchor.y * b.size.height - b.origin.y);
    // A view wholly outside the visible area draws nothing of its own; its subviews are
    // still drawn (they may lie outside it) unless it clips them to its bounds. What a view
    // draws of its own stays within its bounds, its layer's shadow and a small margin for
    // overlays such as a pressed button's glow.
    const bool visible = intersectsVisibleArea(ctx, b, *m_layer);
    if (!visible && clipsToBounds()) {
        ctx->restoreGState();
        return;
    }
    // The view and its subviews draw through a context of their own over the same cairo
    // context, starting from the state they are given: a drawing that fails half-way leaves
    // its saved states in it, and they are restored from there.
    CGContext own(ctx->cairo(), ctx->scale());
    own.setFillColorWithColor(ctx->fillColor());
    own.setAlpha(ctx->alpha());
    own.setShadowWithColor(ctx->shadow().offset, ctx->shadow().blur, ctx->shadow().color);
    const std::size_t contexts = UIGraphicsContextDepth();
    auto guarded = [&](const char* stage, auto&& fn) {
        const bool fine = cairo_status(ctx->cairo()) == CAIRO_STATUS_SUCCESS;
        const bool done = guardedDrawing(this, stage, fn);
        // A context left in an error state draws nothing more: the view that did it is named.
        if (fine && cairo_status(ctx->cairo()) != CAIRO_STATUS_SUCCESS)
            reportDrawingFailure(this, stage, cairo_status_to_string(cairo_status(ctx->cairo())));
        if (done) return;
        UIGraphicsRestoreContextDepth(contexts);
        // Restoring with nothing saved does nothing: this ends with everything the failed
        // drawing saved restored (drawings do not nest states deeper than this).
        for (int i = 0; i < 256; ++i) own.restoreGState();
    };
    bool group = opacity < 0.999f;
    if (group) CairoPushWholeGroup(ctx->cairo());
    if (visible) guarded("drawing its background", [&] { m_layer->drawBackground(&own, b); });
    if (clipsToBounds()) {
        own.beginPath();
        own.addRoundedRect(b, m_layer->cornerRadius());
        own.clip();
    }
    if (visible) {
        guarded("drawRect", [&] {
            own.saveGState();
            own.clipToRectOnWholePixels(b);
            UIGraphicsPushContext(&own);
            drawRect(b);
            UIGraphicsPopContext();
            own.restoreGState();
        });
    }
    guarded("drawing its layers", [&] {
        for (auto& l : std::vector<Ref<CALayer>>(m_layer->sublayers())) l->renderInContext(&own);
    });
    if (gCullByExtent) {
        // Drawing damaged rectangles: subviews whose extent (up to date unless they changed
        // since it was taken) lies outside the clip are left as they are.
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(own.cairo(), &cx0, &cy0, &cx1, &cy1);
        const CGRect clip = CGRectMake(cx0, cy0, cx1 - cx0, cy1 - cy0);
        for (auto& s : std::vector<Ref<UIView>>(m_subviews)) {
            if (ViewDamage::hasExtent(s.get()) && !CGRectIntersectsRect(ViewDamage::extentOf(s.get()), clip)) continue;
            s->drawHierarchy(&own);
        }
    } else {
        for (auto& s : std::vector<Ref<UIView>>(m_subviews)) s->drawHierarchy(&own);
    }
    if (visible) {
        guarded("drawOverlay", [&] {
            UIGraphicsPushContext(&own);
            drawOverlay(b);
            UIGraphicsPopContext();
            m_layer->drawBorder(&own, b);
        });
    }
    if (group) CairoPopWholeGroupWithAlpha(ctx->cairo(), opacity);
    ctx->restoreGState();
}

Ref<UIImage> UIViewCaptureImage(const UIView* view, CGFloat scale) {
    if (!view) return nullptr;
    CGRect b = view->bounds();
    CGContext ctx(b.size, scale, false);
    // Drawn at its own origin, without its place in the superview or its transform.
    UIView* v = const_cast<UIView*>(view);
    CGAffineTransform t = v->transform();
    CGPoint c = v->center();
    CGPoint a = v->layer()->anchorPoint();
    ctx.translateCTM(a.x * b.size.width - c.x, a.y * b.size.height - c.y);
    v->layer()->setAffineTransform(CGAffineTransformIdentity);
    v->drawHierarchy(&ctx);
    v->layer()->setAffineTransform(t);
    cairo_surface_t* s = ctx.surface();
    cairo_surface_flush(s);
    cairo_surface_reference(s);
    return make<UIImage>(s, scale);
}

CGRect UIViewContentRect(UIViewContentMode mode, CGRect b, CGSize c) {
    if (c.width <= 0 || c.height <= 0) return b;
    double w = b.size.width, h = b.size.height;
    switch (mode) {
    case UIViewContentModeScaleToFill:
    case UIViewContentModeRedraw: return b;
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
        double k = mode == UIViewContentModeScaleAspectFit ? std::min(w / c.width, h / c.height)
                                                           : std::max(w / c.width, h / c.height);
        double cw = c.width * k, ch = c.height * k;
        return CGRectMake(b.origin.x + (w - cw) / 2, b.origin.y + (h - ch) / 2, cw, ch);
    }
    default: break;
    }
    double x = b.origin.x + (w - c.width) / 2, y = b.origin.y + (h - c.height) / 2;
    if (mode == UIViewContentModeTop || mode == UIViewContentModeTopLeft || mode == UIViewContentModeTopRight) y = b.origin.y;
    if (mode == UIViewContentModeBottom || mode == UIViewContentModeBottomLeft || mode == UIViewContentModeBottomRight)
        y = b.origin.y + h - c.height;
    if (mode == UIViewContentModeLeft || mode == UIViewContentModeTopLeft || mode == UIViewContentModeBottomLeft) x = b.origin.x;
    if (mode == UIViewContentModeRight || mode == UIViewContentModeTopRight || mode == UIViewContentModeBottomRight)
        x = b.origin.x + w - c.width;
    return CGRectMake(x, y, c.width, c.height);
}

// ---- coordinates

static CGPoint toSuperview(const UIView* v, CGPoint p) {
    CGRect b = v->bounds();
    CGPoint a = v->layer()->anchorPoint();
    CGPoint local{p.x - b.origin.x - a.x * b.size.width, p.y - b.origin.y - a.y * b.size.height};
    CGPoint t = CGPointApplyAffineTransform(local, v->transform());
    CGPoint c = v->center();
    return {c.x + t.x, c.y + t.y};
}
static CGPoint fromSuperview(const UIView* v, CGPoint p) {
    CGPoint c = v->center();
    CGPoint t = CGPointApplyAffineTransform({p.x - c.x, p.y - c.y}, CGAffineTransformInvert(v->transform()));
    CGRect b = v->bounds();
    CGPoint a = v->layer()->anchorPoint();
    return {t.x + b.origin.x + a.x * b.size.width, t.y + b.origin.y + a.y * b.size.height};
}
static const UIView* rootOf(const UIView* v) {
    while (true) {
        auto s = v->superview();
        if (!s) return v;
        v = s.get();
    }
}
static CGPoint toRoot(const UIView* v, CGPoint p) {
    while (auto s = v->superview()) {
        p = toSuperview(v, p);
        v = s.get();
    }
    return p;
}
static CGPoint fromRoot(const UIView* v, CGPoint p) {
    std::vector<const UIView*> chain;
    for (const UIView* x = v; x->superview(); x = x->superview().get()) chain.push_back(x);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = fromSuperview(*it, p);
    return p;
}

CGPoint UIView::convertPointToScreen(CGPoint p) const {
    const UIView* root = rootOf(this);
    return toSuperview(root, toRoot(this, p));
}
CGPoint UIView::convertPointFromScreen(CGPoint p) const {
    const UIView* root = rootOf(this);
    return fromRoot(this, fromSuperview(root, p));
}

CGPoint UIView::convertPoint_toView(CGPoint p, const UIView* view) const {
    CGPoint r = toRoot(this, p);
    const UIView* root = rootOf(this);
    if (!view) return r;
    if (rootOf(view) == root) return fromRoot(view, r);
    return view->convertPointFromScreen(toSuperview(root, r));
}
CGPoint UIView::convertPoint_fromView(CGPoint p, const UIView* view) const {
    if (!view) return fromRoot(this, p);
    return view->convertPoint_toView(p, this);
}
CGRect UIView::convertRect_toView(CGRect r, const UIView* view) const {
    r = CGRectStandardize(r);
    CGPoint a = convertPoint_toView(r.origin, view);
    CGPoint b = convertPoint_toView({r.origin.x + r.size.width, r.origin.y + r.size.height}, view);
    CGPoint c = convertPoint_toView({r.origin.x + r.size.width, r.origin.y}, view);
    CGPoint d = convertPoint_toView({r.origin.x, r.origin.y + r.size.height}, view);
    double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
CGRect UIView::convertRect_fromView(CGRect r, const UIView* view) const {
    if (!view) {
        CGPoint a = fromRoot(this, r.origin);
        CGPoint b = fromRoot(this, {r.origin.x + r.size.width, r.origin.y + r.size.height});
        return CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
    }
    return view->convertRect_toView(r, this);
}

// ---- touches

bool UIView::pointInside_withEvent(CGPoint p, UIEvent*) const { return CGRectContainsPoint(bounds(), p); }

Ref<UIView> UIView::hitTest_withEvent(CGPoint p, UIEvent* event) {
    if (isHidden() || !m_userInteraction || alpha() < 0.01) return nullptr;
    if (!pointInside_withEvent(p, event)) return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto sub = *it;
        if (auto hit = sub->hitTest_withEvent(fromSuperview(sub.get(), p), event)) return hit;
    }
    return selfRef<UIView>();
}

bool UIView::isVisibleOnScreen() const {
    for (const UIView* v = this; v;) {
        if (v->isHidden() || v->alpha() < 0.01) return false;
        auto s = v->superview();
        if (!s) return dynamic_cast<const UIWindow*>(v) != nullptr;
        v = s.get();
    }
    return false;
}

UIResponder* UIView::nextResponder() const {
    if (m_controller) return m_controller;
    return superview().get();
}

void UIView::addGestureRecognizer(const Ref<UIGestureRecognizer>& g) {
    if (!g) return;
    if (auto* old = g->view()) old->removeGestureRecognizer(g);
    m_gestures.push_back(g);
    g->setViewInternal(this);
}
void UIView::removeGestureRecognizer(const Ref<UIGestureRecognizer>& g) {
    auto it = std::find(m_gestures.begin(), m_gestures.end(), g);
    if (it == m_gestures.end()) return;
    g->setViewInternal(nullptr);
    m_gestures.erase(it);
}
