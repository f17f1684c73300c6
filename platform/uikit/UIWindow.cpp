/*
 * Windows are kept in step with the shared application here: showing one registers it, hiding one
 * reports it, and both redraw the whole screen. Windows start hidden, so a new one appears only
 * after setHidden(false), usually through makeKeyAndVisible. The root controller gets its
 * appearance calls at whichever comes last, its assignment or the showing of the window.
 */
#include "UIWindow.h"

#include "UIApplication.h"
#include "UIScreen.h"
#include "UIViewController.h"

// The flag is set on the layer directly, because setHidden would already report to the application
// and ask for a redraw.
UIWindow::UIWindow() : UIView(UIScreen::mainScreen()->bounds()) { layer()->setHidden(true); }
UIWindow::UIWindow(CGRect frame) : UIView(frame) { layer()->setHidden(true); }
UIWindow::~UIWindow() {
    if (!isHidden()) UIScreenSetNeedsFullRedraw();
}

void UIWindow::setHidden(bool h) {
    if (h == isHidden()) return;
    UIView::setHidden(h);
    UIScreenSetNeedsFullRedraw(); // a window shown or hidden draws the whole screen
    auto app = UIApplication::sharedApplication();
    if (!h) {
        app->registerVisibleWindow(this);
        if (m_root && !m_root->isAppeared()) {
            m_root->beginAppearanceTransition(true, false);
            m_root->endAppearanceTransition(false);
        }
    } else {
        app->windowHiddenInternal(this);
    }
}

void UIWindow::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

void UIWindow::makeKeyWindow() {
    auto app = UIApplication::sharedApplication();
    auto old = app->keyWindow();
    if (old.get() == this) return;
    // The old window resigns before the application's key window is switched, and the new one is
    // told only after.
    if (old) old->resignKeyWindow();
    app->setKeyWindowInternal(this);
    becomeKeyWindow();
}

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow().get() == this; }

void UIWindow::setRootViewController(const Ref<UIViewController>& vc) {
    if (m_root == vc) return;
    if (m_root && m_root->isViewLoaded()) m_root->view()->removeFromSuperview();
    m_root = vc;
    if (!vc) return;
    auto v = vc->view();
    // The root view covers the window; the status bar lies over its top. What the root view
    // holds in screen coordinates lands where its frame says.
    v->setFrame(bounds());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Index 0 keeps the root view behind views added straight to the window.
    insertSubview_atIndex(v, 0);
    if (!isHidden()) {
        vc->beginAppearanceTransition(true, false);
        vc->endAppearanceTransition(false);
    }
}

UIResponder* UIWindow::nextResponder() const { return UIApplication::sharedApplication().get(); }
