/*
 * Puts full-screen pictures behind the application's screens and spares the shared background from
 * holding an image that is wholly hidden. A laid picture goes in at index 1 of its parent, and
 * each move into or out of a view makes it call the shared background through a weak global. That
 * background then scans its siblings again and drops or reloads its own image. A dimming view lies
 * directly above it and paints itself by a short cut when its state allows.
 */
#include "RootScreen.h"

#include "UIApplication.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <cairo.h>

#include <cmath>

namespace RootScreen {

// Tests each link from the application down to the root controller, so a missing one gives null,
// which layBackground answers with null in turn.
Ref<UIView> view() {
    auto app = UIApplication::sharedApplication();
    auto delegate = app ? app->delegate() : nullptr;
    auto window = delegate ? delegate->window() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    return root ? root->view() : nullptr;
}

namespace {

// Weak, so this global does not keep the background alive; once it is gone, lock() gives null and
// laid pictures notify nobody.
Weak<ApplicationBackground> gApplicationBackground;

// A laid picture: tells the application background when it comes into or leaves a view.
class LaidBackground : public UIImageView {
public:
    explicit LaidBackground(const Ref<UIImage>& image) : UIImageView(image) {}
    void didMoveToSuperview() override {
        UIImageView::didMoveToSuperview();
        if (auto app = gApplicationBackground.lock()) app->coverChanged();
    }
};

// The dimming view over the application background: translucent black over the whole
// screen. Drawn the whole way, a translucent view paints into a group the size of what is
// drawn (a whole frame's pixels) and then that group onto the frame; a black fill with the
// view's opacity as its alpha gives the same pixels at once (black has no colour to round),
// so while it rests on whole pixels it is filled straight into the frame.
class DimmingView : public UIView {
public:
    using UIView::UIView;
    // Each `false` is returned before anything is painted, so falling back to the ordinary drawing
    // never draws the view twice.
    bool drawHierarchyQuickly(CGContext* ctx) override {
        const CALayer& l = *layer();
        const Ref<UIColor> bg = l.backgroundColor();
        const float opacity = l.opacity();
        // Rules out whatever one plain rectangle can't show. The colour must be opaque black so
        // that the opacity alone is the alpha: 0.3 passes, while 0.999 and above, or NaN, goes the
        // whole way.
        if (!subviews().empty() || l.hasAnimations() || !l.sublayers().empty() || l.contents() ||
            (l.shadowOpacity() > 0 && l.shadowColor()) || (l.borderWidth() > 0 && l.borderColor()) || l.cornerRadius() != 0 ||
            l.transitionProgress() < 0.999 || !CGAffineTransformIsIdentity(l.affineTransform()) || !bg || bg->patternImage() ||
            bg->red() != 0 || bg->green() != 0 || bg->blue() != 0 || bg->alpha() < 1 || !(opacity < 0.999f) ||
            ctx->alpha() < 1 || (ctx->shadow().color && ctx->shadow().color->alpha() > 0))
            return false;
        cairo_t* cr = ctx->cairo();
        if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
        const CGRect b = l.bounds();
        const CGPoint p = l.position(), anchor = l.anchorPoint();
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        // The top left corner in device pixels: a 320 × 480 view with anchor (0.5, 0.5) at (160,
        // 240) starts at 0, 0, and at scale 2 covers 640 × 960.
        const double x0 = m.xx * (p.x - anchor.x * b.size.width) + m.x0, y0 = m.yy * (p.y - anchor.y * b.size.height) + m.y0;
        const double w = m.xx * b.size.width, h = m.yy * b.size.height;
        auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
        // The corner and size above use only the scale and offset terms, so a matrix that rotates,
        // skews or flips must not get past here.
        if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0) || !whole(x0) || !whole(y0) || !whole(w) || !whole(h))
            return false; // (edges through pixels round differently: the whole way)
        cairo_save(cr);
        // The rectangle is already in device pixels, so the matrix must not be applied again;
        // cairo_new_path drops any path left over, which would otherwise be filled too.
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, x0, y0, w, h);
        cairo_set_source_rgba(cr, 0, 0, 0, opacity);
        cairo_fill(cr);
        cairo_restore(cr);
        return true;
    }
};

} // namespace

Ref<UIImageView> layBackground(const std::string& imageName) { return layBackground(imageName, view()); }

Ref<UIImageView> layBackground(const std::string& imageName, const Ref<UIView>& parent) {
    if (!parent) return nullptr;
    auto bg = make<LaidBackground>(UIImage::imageNamed(imageName));
    bg->setFrame(CGRectMake(0, 0, 320, UIScreen::mainScreen()->bounds().size.height));
    // The parent's reference keeps the picture alive, as relayBackground stores only a weak one.
    parent->insertSubview_atIndex(bg, 1);
    return bg;
}

void ApplicationBackground::showImageNamed(const std::string& name) {
    // The name is kept even while covered, so that coverChanged can load the image later by
    // passing m_imageName back in.
    m_imageName = name;
    setImage(m_covered || name.empty() ? nullptr : UIImage::imageNamed(name));
}

void ApplicationBackground::coverChanged() {
    bool covered = false;
    if (UIView* parent = superview().get()) {
        bool above = false;
        for (const Ref<UIView>& v : parent->subviews()) {
            if (v.get() == this) above = true;
            else if (above && dynamic_cast<LaidBackground*>(v.get()) && !v->isHidden() && v->alpha() >= 1.0) covered = true;
        }
    }
    // With two laid pictures, taking one out leaves the answer true, so nothing is reloaded.
    if (covered == m_covered) return;
    // Must be set before showImageNamed, which reads it to choose between the image and null.
    m_covered = covered;
    showImageNamed(m_imageName);
}

ApplicationLayers layApplicationBackground(const Ref<UIView>& host) {
    const double height = UIScreen::mainScreen()->bounds().size.height;
    ApplicationLayers layers;
    layers.background = make<ApplicationBackground>(CGRectMake(0, 0, 320, height));
    host->addSubview(layers.background);
    layers.dim = make<DimmingView>(CGRectMake(0, 0, 320, height));
    // The colour stays opaque and the view's alpha does the dimming, as drawHierarchyQuickly
    // requires.
    layers.dim->setBackgroundColor(UIColor::blackColor());
    layers.dim->setAlpha(0.3);
    layers.dim->setUserInteractionEnabled(false);
    host->addSubview(layers.dim);
    // The last view sent back ends up lowest: background at 0, dimming view at 1, earlier children
    // above.
    host->sendSubviewToBack(layers.dim);
    host->sendSubviewToBack(layers.background);
    gApplicationBackground = layers.background;
    // Pictures laid in the host before the global was set could not report themselves, so they are
    // looked for here.
    layers.background->coverChanged();
    return layers;
}

void removeBackground(Weak<UIImageView>& background) {
    if (auto bg = background.lock()) bg->removeFromSuperview();
    background.reset();
}

void relayBackground(Weak<UIImageView>& background, const std::string& imageName) {
    removeBackground(background);
    background = layBackground(imageName);
}

void relayBackground(Weak<UIImageView>& background, const std::string& imageName, const Ref<UIView>& parent) {
    removeBackground(background);
    background = layBackground(imageName, parent);
}

UITextAttributes barTitleAttributes() {
    UITextAttributes title;
    title.font = UIFont::fontWithName_size("Helvetica-Bold", 20);
    title.textColor = UIColor::whiteColor();
    title.shadowColor = UIColor::clearColor();
    title.shadowOffset = CGSizeMake(0, -1);
    return title;
}

void showClearNavigationBar(UINavigationController* nav) {
    if (!nav) return;
    nav->setNavigationBarHidden(false);
    nav->navigationBar()->setBackgroundColor(UIColor::clearColor());
    nav->navigationBar()->setTitleTextAttributes(barTitleAttributes());
}

} // namespace RootScreen
