#include "popInfoView.h"

#include "UIApplication.h"
#include "UIColor.h"
#include "UIViewController.h"
#include "UIWindow.h"

popInfoView::~popInfoView() = default;

void popInfoView::initWithFrame(CGRect panelFrame) {
    setFrame(CGRectMake(0, 0, 320, 480));
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_panelView = make<UIView>(panelFrame);
    m_panelView->setBackgroundColor(UIColor::clearColor());
    m_panelView->setOpaque(false);
    m_panelView->setClipsToBounds(true);
    addSubview(m_panelView);
}

Ref<popInfoView> popInfoView::create(CGRect panelFrame) {
    auto v = make<popInfoView>();
    v->initWithFrame(panelFrame);
    return v;
}

Ref<UIView> popInfoView::hostView() {
    auto app = UIApplication::sharedApplication();
    Ref<UIWindow> window;
    if (auto d = app->delegate()) window = d->window();
    if (!window) window = app->keyWindow();
    if (!window) return nullptr;
    if (auto root = window->rootViewController()) return root->view();
    return window;
}

void popInfoView::show(bool animated) {
    if (auto host = hostView()) {
        // The popup covers the host whatever its height.
        setFrame(host->bounds());
        host->addSubview(selfRef<UIView>());
    }
    if (!animated) {
        allAnimationsStopped();
        return;
    }
    m_panelView->setAlpha(0);
    m_panelView->setTransform(CGAffineTransformMakeScale(0.3, 0.3));
    animatePanel(0.2, 0.5, 1.1, &popInfoView::bounceOutAnimationStopped);
}

void popInfoView::animatePanel(double duration, double alpha, double scale, void (popInfoView::*next)()) {
    Weak<popInfoView> weak = selfRef<popInfoView>();
    auto panel = m_panelView;
    UIView::animateWithDuration_animations_completion(
        duration,
        [panel, alpha, scale] {
            panel->setAlpha(alpha);
            panel->setTransform(CGAffineTransformMakeScale(scale, scale));
        },
        [weak, next](bool) {
            if (auto self = weak.lock()) (self.get()->*next)();
        });
}

void popInfoView::bounceOutAnimationStopped() { animatePanel(0.13, 0.8, 0.9, &popInfoView::bounceInAnimationStopped); }

void popInfoView::bounceInAnimationStopped() { animatePanel(0.13, 1.0, 1.0, &popInfoView::bounceNormalAnimationStopped); }

void popInfoView::bounceNormalAnimationStopped() { allAnimationsStopped(); }

void popInfoView::hide(bool animated) {
    if (!animated) {
        hideAndCleanUp();
        return;
    }
    // The superview keeps the popup alive while it fades; the completion holds it weakly.
    Weak<popInfoView> weak = selfRef<popInfoView>();
    UIView::animateWithDuration_animations_completion(
        0.3,
        [weak] {
            if (auto self = weak.lock()) self->setAlpha(0);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->hideAndCleanUp();
        });
}

void popInfoView::hideAndCleanUp() { removeFromSuperview(); }

void popInfoView::onCloseButtonTouched(UIControl*) { hide(true); }
