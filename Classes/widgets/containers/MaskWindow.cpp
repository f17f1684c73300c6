/*
 * Keeps at most one overlay window: present creates it, add and remove do nothing without it, and
 * dismiss ends it and may hand key status back.
 */
#include "MaskWindow.h"

#include "UIApplication.h"
#include "UIColor.h"
#include "UIScreen.h"

void MaskWindow::present() {
    if (_window) return;
    // Read before makeKeyAndVisible, which makes the new window the key one.
    _previousKey = UIApplication::sharedApplication()->keyWindow();
    _window = make<UIWindow>(UIScreen::mainScreen()->bounds());
    _window->setWindowLevel(UIWindowLevelStatusBar + 1);
    _window->setBackgroundColor(UIColor::clearColor());
    _window->setOpaque(false);
    _window->makeKeyAndVisible();
}

void MaskWindow::dismiss() {
    if (!_window) return;
    // _window is emptied before the hiding, so code run by setHidden already finds no mask window.
    auto gone = std::move(_window);
    _window.reset();
    gone->setHidden(true);
    auto previous = _previousKey.lock();
    _previousKey.reset();
    if (previous && !previous->isHidden() && !UIApplication::sharedApplication()->keyWindow()) previous->makeKeyWindow();
}

void MaskWindow::dismissIfEmpty() {
    if (_window && _window->subviews().empty()) dismiss();
}

void MaskWindow::add(const Ref<UIView>& view) {
    if (!_window || !view) return;
    if (view->superview() != _window) _window->addSubview(view);
    view->setHidden(false);
}

void MaskWindow::remove(const Ref<UIView>& view) {
    if (!_window || !view || view->superview() != _window) return;
    view->removeFromSuperview();
    view->setHidden(true);
}
