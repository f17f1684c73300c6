/*
 * Runs a stack of screens under a navigation bar, with an optional toolbar below. Pushing, popping
 * and replacing follow one path: finishNow closes any transition still under way, m_stack is
 * changed, then transition refreshes the bar, swaps the views and stores the closing work in
 * m_finish. That work runs when the slide ends, or at once without one. While m_finish is set, the
 * animation owns the screens' frames and layoutContent leaves them alone.
 */
#include "UINavigationController.h"

#include "UIApplication.h"
#include "UIScreen.h"

namespace {
// Passes its layout passes on to the controller, so a change of size also moves the bars and the
// top screen.
class NavContainerView : public UIView {
public:
    using UIView::UIView;
    // A plain pointer, since the controller holds this view; null until loadView sets it.
    UINavigationController* nav = nullptr;
    void layoutSubviews() override {
        if (nav) nav->layoutContent();
    }
};
constexpr double kPushDuration = 0.35;
} // namespace

UINavigationController::UINavigationController() {
    m_bar = make<UINavigationBar>(CGRectMake(0, 0, 320, 44));
    m_bar->setDelegateInternal(this);
    m_toolbar = make<UIToolbar>(CGRectMake(0, 0, 320, 44));
}

// Only the stack is filled here. The root's parent link is set by withRootViewController or, at
// the latest, by loadView.
UINavigationController::UINavigationController(const Ref<UIViewController>& root) : UINavigationController() {
    if (root) m_stack.push_back(root);
}

Ref<UINavigationController> UINavigationController::withRootViewController(const Ref<UIViewController>& root) {
    auto nav = make<UINavigationController>(root);
    if (root) root->setParentInternal(nav);
    nav->updateBar();
    return nav;
}

Ref<UIViewController> UINavigationController::visibleViewController() const {
    auto top = topViewController();
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

void UINavigationController::loadView() {
    auto v = make<NavContainerView>(UIScreen::mainScreen()->bounds());
    v->nav = this;
    v->setBackgroundColor(UIColor::clearColor());
    setView(v);
    // Repeats the parent link for the whole stack, which covers a root that came in through the
    // constructor alone.
    for (auto& vc : m_stack) vc->setParentInternal(selfRef<UIViewController>());
    updateBar();
    // The bar goes in before the top screen because the screen is inserted below it and needs it
    // as a sibling.
    v->addSubview(m_bar);
    if (auto top = topViewController()) {
        top->view()->setFrame(contentFrame());
        v->insertSubview_belowSubview(top->view(), m_bar);
    }
    layoutContent();
}

bool UINavigationController::underStatusBar() const {
    // Counts as under the status bar when the view's top edge lies less than one point below the
    // screen's top and the status bar is showing.
    return m_view && m_view->convertPointToScreen(CGPointMake(0, 0)).y < 1 &&
           !UIApplication::sharedApplication()->isStatusBarHidden();
}

CGRect UINavigationController::contentFrame() const {
    if (!m_view) return CGRectZero;
    CGRect b = m_view->bounds();
    // A controller that fills the screen lays its bar under the status bar, its screens below
    // the bar. Without the bar, screens of system 7 reach under the status bar; those of
    // earlier systems start below it.
    const double barY = underStatusBar() ? 20 : 0;
    double top = barY;
    if (!m_barHidden) top = barY + 44;
    else if (UIDevice::currentDevice()->systemVersionNumber() >= 7) top = 0;
    double bottom = m_toolbarHidden ? 0 : 44;
    // For a 320x480 view under the status bar with the navigation bar shown, top is 20 + 44 = 64
    // and the height 416, or 372 with the toolbar. With the navigation bar hidden and no toolbar,
    // system 7 gives top 0 and height 480, earlier systems top 20 and height 460. The clamp keeps
    // a very short view from getting a negative height.
    return CGRectMake(0, top, b.size.width, std::max(0.0, b.size.height - top - bottom));
}

void UINavigationController::layoutContent() {
    if (!m_view) return;
    CGRect b = m_view->bounds();
    m_bar->setFrame(CGRectMake(0, underStatusBar() ? 20 : 0, b.size.width, 44));
    m_bar->setHidden(m_barHidden);
    if (!m_toolbarHidden) {
        m_toolbar->setFrame(CGRectMake(0, b.size.height - 44, b.size.width, 44));
        // Layout runs often, so the toolbar is added only if it isn't already in this view.
        if (m_toolbar->superview().get() != m_view.get()) m_view->addSubview(m_toolbar);
    } else if (m_toolbar->superview()) {
        m_toolbar->removeFromSuperview();
    }
    // During a transition the frames are mid-slide, and setting the final one here would make the
    // incoming screen jump.
    if (!m_finish)
        if (auto top = topViewController(); top && top->isViewLoaded() && top->view()->superview().get() == m_view.get())
            top->view()->setFrame(contentFrame());
}

void UINavigationController::updateBar() {
    std::vector<Ref<UINavigationItem>> items;
    // Bottom first, the order in which the bar takes the last item as its top one.
    for (auto& vc : m_stack) items.push_back(vc->navigationItem());
    m_bar->setItems(items);
}

// The animation flag is ignored; bar and content take their new places at once.
void UINavigationController::setNavigationBarHidden_animated(bool h, bool) {
    m_barHidden = h;
    if (m_view) {
        m_view->setNeedsLayout();
        layoutContent();
    }
}

void UINavigationController::setToolbarHidden_animated(bool h, bool) {
    m_toolbarHidden = h;
    if (m_view) layoutContent();
}

void UINavigationController::beginAppearanceTransition(bool appearing, bool animated) {
    UIViewController::beginAppearanceTransition(appearing, animated);
    // Only the top screen hears of it, as the ones it covers are not showing.
    if (auto top = topViewController()) top->beginAppearanceTransition(appearing, animated);
}

void UINavigationController::endAppearanceTransition(bool animated) {
    UIViewController::endAppearanceTransition(animated);
    if (auto top = topViewController()) top->endAppearanceTransition(animated);
}

void UINavigationController::navigationBarDidTapBack(UINavigationBar*) { popViewControllerAnimated(true); }

void UINavigationController::finishNow() {
    if (m_finish) {
        // The work is moved out and the member cleared before the call, because the delegate told
        // in it may push or pop again. That inner call then finds nothing to finish instead of
        // running the same work twice.
        auto f = std::move(m_finish);
        m_finish = nullptr;
        f();
    }
}

// Expects m_stack to hold the new order already and any earlier transition to be finished.
// released lists the controllers that left the stack; it is empty for a push.
void UINavigationController::transition(const Ref<UIViewController>& from, const Ref<UIViewController>& to,
                                        bool animated, bool push, std::vector<Ref<UIViewController>> released) {
    auto self = selfRef<UINavigationController>();
    // A screen change draws the whole screen.
    UIScreenSetNeedsFullRedraw();
    updateBar();
    if (!isViewLoaded()) {
        // Not on screen yet: the stack is all that changes.
        if (auto d = delegate()) d->navigationController_didShowViewController_animated(this, to.get(), false);
        return;
    }
    if (auto d = delegate()) d->navigationController_willShowViewController_animated(this, to.get(), animated);
    // Read once and captured below, so each begin of an appearance change gets its matching end
    // even if the state changes meanwhile.
    bool onScreen = isAppeared();
    auto toView = to ? to->view() : nullptr; // loads it: viewDidLoad comes first
    if (onScreen) {
        if (from && from != to) from->beginAppearanceTransition(false, animated);
        if (to && from != to) to->beginAppearanceTransition(true, animated);
    }
    CGRect frame = contentFrame();
    if (toView && toView->superview().get() != m_view.get()) m_view->insertSubview_belowSubview(toView, m_bar);
    if (toView) toView->setFrame(frame);
    // Stays null when the top screen doesn't change, as the closing work would otherwise take the
    // visible view away.
    auto fromView = from && from->isViewLoaded() && from != to ? from->view() : nullptr;
    // The transition's end holds the controller weakly: it is stored in the controller, and a
    // transition that never ends (its animation dropped) must not keep the controller alive.
    Weak<UINavigationController> weakSelf = self;
    m_finish = [weakSelf, from, to, animated, released, fromView, onScreen]() mutable {
        auto self = weakSelf.lock();
        if (!self) return;
        // Skipped if the view has been moved to another parent in the meantime.
        if (fromView && fromView->superview().get() == self->m_view.get()) fromView->removeFromSuperview();
        if (onScreen) {
            if (from && from != to) from->endAppearanceTransition(animated);
            if (to && from != to) to->endAppearanceTransition(animated);
        }
        for (auto& vc : released) vc->setParentInternal(nullptr);
        if (auto d = self->delegate()) d->navigationController_didShowViewController_animated(self.get(), to.get(), animated);
        // The popped screens go when this pass is over (they may be the caller), and with them
        // the memory only they used; after a push, what the covered screen no longer needs
        // (its replies, the pictures it decoded) goes back too.
        RunLoop::main().schedule(0, [released]() mutable {
            released.clear();
            UIApplication::releaseUnusedMemory();
        });
        // The scheduled task has its own copy by now, so dropping this one doesn't end the popped
        // screens early.
        released.clear();
    };
    // A slide needs two different screens with views and a controller that is on screen; otherwise
    // the closing work runs straight away.
    if (animated && fromView && toView && onScreen) {
        double w = frame.size.width;
        // With a width of 320, a push starts the new screen at x = 320 and moves the old one to
        // about -107. A pop starts the uncovered screen at about -107 and moves the old one out to
        // 320.
        toView->setFrame(CGRectOffset(frame, push ? w : -w / 3, 0));
        // On a pop the leaving screen must lie on top, as it slides off the one it covered.
        if (!push) m_view->insertSubview_belowSubview(toView, fromView);
        Weak<UINavigationController> weak = self;
        UIView::animateWithDuration_delay_options_animations_completion(
            kPushDuration, 0, UIViewAnimationOptionCurveEaseInOut,
            [&] {
                toView->setFrame(frame);
                fromView->setFrame(CGRectOffset(frame, push ? -w / 3 : w, 0));
            },
            [weak](bool) {
                if (auto s = weak.lock()) s->finishNow();
            });
    } else {
        finishNow();
    }
}

void UINavigationController::pushViewController_animated(const Ref<UIViewController>& vc, bool animated) {
    if (!vc) return;
    for (auto& x : m_stack)
        if (x == vc) return; // already on the stack
    finishNow();
    auto from = topViewController();
    vc->setParentInternal(selfRef<UIViewController>());
    m_stack.push_back(vc);
    transition(from, vc, animated, true, {});
}

Ref<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    // The last screen can't be popped; the caller gets null and nothing changes.
    if (m_stack.size() < 2) return nullptr;
    finishNow();
    auto from = m_stack.back();
    m_stack.pop_back();
    transition(from, m_stack.back(), animated, false, {from});
    return from;
}

std::vector<Ref<UIViewController>> UINavigationController::popToViewController_animated(const Ref<UIViewController>& vc,
                                                                                      bool animated) {
    auto it = std::find(m_stack.begin(), m_stack.end(), vc);
    // A controller that isn't on the stack, or is already its top, leaves everything as it is and
    // gives an empty list.
    if (it == m_stack.end() || it + 1 == m_stack.end()) return {};
    finishNow();
    // Copied before the erase, so the references keep the screens alive. From A, B, C, D back to
    // B, this holds C and D, and only D, the visible one, takes part in the transition.
    std::vector<Ref<UIViewController>> popped(it + 1, m_stack.end());
    auto from = m_stack.back();
    m_stack.erase(it + 1, m_stack.end());
    transition(from, vc, animated, false, popped);
    return popped;
}

std::vector<Ref<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    if (m_stack.empty()) return {};
    return popToViewController_animated(m_stack.front(), animated);
}

void UINavigationController::setViewControllers_animated(const std::vector<Ref<UIViewController>>& vcs, bool animated) {
    finishNow();
    auto from = topViewController();
    std::vector<Ref<UIViewController>> released;
    // Controllers found in both lists keep their parent: going from A, B to A, C releases only B.
    for (auto& old : m_stack)
        if (std::find(vcs.begin(), vcs.end(), old) == vcs.end()) released.push_back(old);
    m_stack = vcs;
    for (auto& vc : m_stack) vc->setParentInternal(selfRef<UIViewController>());
    // Passed as a push whatever the lists hold, so an animated change slides in from the right. An
    // empty list leaves no screen to show, and the transition ends at once.
    transition(from, topViewController(), animated, true, released);
}
