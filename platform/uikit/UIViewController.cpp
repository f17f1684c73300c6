/*
 * Loads a controller's view on first use, links the two, and presents and dismisses modal screens.
 * view() drives loading: loadView builds the view from a registered layout or makes a white one,
 * and setView ties it to the controller. Presenting and dismissing begin an appearance transition
 * on both screens, slide the view if asked, then end both transitions in a finish step that also
 * runs the completion. Two flags, m_appeared and m_appearing, keep the will and did callbacks
 * paired.
 */
#include "UIViewController.h"

#include "NSLog.h"
#include "UINavigationController.h"
#include "UIApplication.h"
#include "UIScreen.h"
#include "UIWindow.h"

namespace {
// A static inside a function is built on first use, so layouts can be registered from other files'
// static initializers in any order.
std::map<std::string, UIViewController::LayoutFactory>& layouts() {
    static std::map<std::string, UIViewController::LayoutFactory> m;
    return m;
}
} // namespace

UIViewController::~UIViewController() {
    // The view may outlive its controller, so the link back is cleared, but only if the view has
    // not been handed to another controller since.
    if (m_view && m_view->viewController() == this) m_view->setViewController(nullptr);
}

void UIViewController::registerLayout(const std::string& name, LayoutFactory factory) {
    // Registering a name again replaces its factory.
    layouts()[name] = std::move(factory);
}
bool UIViewController::hasLayout(const std::string& name) { return layouts().count(name) > 0; }

Ref<UIView> UIViewController::view() {
    if (!m_view) {
        loadView();
        // An overridden loadView may leave the view unset. The view is in place before viewDidLoad
        // runs, so a call to view() from there returns it and does not load again.
        if (!m_view) setView(make<UIView>(UIScreen::mainScreen()->applicationFrame()));
        viewDidLoad();
    }
    return m_view;
}

void UIViewController::setView(const Ref<UIView>& v) {
    if (m_view && m_view->viewController() == this) m_view->setViewController(nullptr);
    m_view = v;
    if (v) v->setViewController(this);
}

void UIViewController::loadView() {
    if (!m_nibName.empty()) {
        auto it = layouts().find(m_nibName);
        if (it != layouts().end()) {
            // The factory gets the controller so that it can register its named subviews with
            // setOutlet. If it returns null, the plain view below is used.
            setView(it->second(this));
            if (m_view) return;
        } else {
            NSLog("UIViewController: no layout named %s; using a plain view", m_nibName.c_str());
        }
    }
    auto v = make<UIView>(UIScreen::mainScreen()->applicationFrame());
    v->setBackgroundColor(UIColor::whiteColor());
    setView(v);
}

Ref<UIView> UIViewController::outlet(const std::string& name) const {
    // This does not load the view, so outlets set by a layout factory are missing until view() has
    // been called; an unknown name gives null.
    auto it = m_outlets.find(name);
    return it == m_outlets.end() ? nullptr : it->second;
}

void UIViewController::setTitle(const std::string& t) {
    m_title = t;
    // Creates the item if there is none yet. An item created later starts from m_title, so title
    // and item agree in either order.
    navigationItem()->setTitle(t);
}

Ref<UINavigationItem> UIViewController::navigationItem() {
    if (!m_navigationItem) {
        m_navigationItem = make<UINavigationItem>(m_title);
    }
    return m_navigationItem;
}

UINavigationController* UIViewController::navigationController() const {
    // Starts at the parent, so a navigation controller asked for its own gets the one around it or
    // null. Each step holds a locked reference while it reads the next parent.
    for (auto p = m_parent.lock(); p; p = p->m_parent.lock())
        if (auto* nav = dynamic_cast<UINavigationController*>(p.get())) return nav;
    return nullptr;
}

UIResponder* UIViewController::nextResponder() const {
    if (m_view) {
        if (auto s = m_view->superview()) return s.get();
    }
    return nullptr;
}

void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // A new controller has both flags false, so asking it to disappear does nothing. During a
    // transition a further begin goes through, which lets a dismissal start before the
    // presentation has ended.
    if (appearing == m_appeared && !m_appearing) return;
    m_appearing = true;
    view(); // loads the view first, so viewDidLoad comes before viewWillAppear
    if (appearing) viewWillAppear(animated);
    else viewWillDisappear(animated);
    // Set after the callback: isAppeared() still gives the old state inside viewWillAppear and the
    // new one from here on, before the transition ends.
    m_appeared = appearing;
}

void UIViewController::endAppearanceTransition(bool animated) {
    // An end whose begin was ignored is ignored too, so no did callback comes without its will.
    if (!m_appearing) return;
    m_appearing = false;
    if (m_appeared) viewDidAppear(animated);
    else viewDidDisappear(animated);
}

// ---- modal presentation

static UIViewController* topOfStack(UIViewController* vc) {
    // The screen a navigation controller shows is the one being covered or uncovered, so it gets
    // the appearance calls; with an empty stack the controller itself does.
    if (auto* nav = dynamic_cast<UINavigationController*>(vc))
        if (auto top = nav->topViewController()) return top.get();
    return vc;
}

void UIViewController::presentViewController_animated_completion(const Ref<UIViewController>& vc, bool animated,
                                                                 std::function<void()> completion) {
    // A refused presentation, here or for want of a window below, does not run the completion.
    if (!vc || m_presented || vc.get() == this) return;
    UIScreenSetNeedsFullRedraw(); // a screen change draws the whole screen
    // The window this screen is on, else the key window.
    UIWindow* window = isViewLoaded() ? m_view->window() : nullptr;
    if (!window) window = UIApplication::sharedApplication()->keyWindow().get();
    if (!window) return;
    auto self = selfRef<UIViewController>();
    // The presenter owns the presented screen, which refers back only weakly, so the two don't
    // keep each other alive.
    m_presented = vc;
    vc->m_presenting = self;
    auto v = vc->view();
    bool fullScreen = UIDevice::currentDevice()->systemVersionNumber() >= 7;
    CGRect frame = window->bounds();
    // Before system version 7 a visible status bar keeps its 20 points: a 320 by 480 window gives
    // a frame at y 20, 460 high.
    if (!fullScreen && !UIApplication::sharedApplication()->isStatusBarHidden())
        frame = CGRectMake(0, 20, frame.size.width, frame.size.height - 20);
    UIViewController* covered = topOfStack(this);
    vc->beginAppearanceTransition(true, animated);
    covered->beginAppearanceTransition(false, animated);
    Ref<UIViewController> coveredRef = covered->selfRef<UIViewController>();
    // Holds both controllers by reference count, so they live until the slide ends even if nothing
    // else keeps them.
    auto finish = [vc, coveredRef, animated, completion](bool) {
        vc->endAppearanceTransition(animated);
        coveredRef->endAppearanceTransition(animated);
        if (completion) completion();
    };
    if (animated) {
        // Starts one frame height lower: a frame at y 20 that is 460 high begins at y 480, just
        // below the window.
        v->setFrame(CGRectOffset(frame, 0, frame.size.height));
        window->addSubview(v);
        UIView::animateWithDuration_delay_options_animations_completion(
            0.3, 0, UIViewAnimationOptionCurveEaseOut, [&] { v->setFrame(frame); }, finish);
    } else {
        v->setFrame(frame);
        window->addSubview(v);
        finish(true);
    }
}

void UIViewController::dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion) {
    // Called on the presented screen, its presenter dismisses it.
    if (!m_presented) {
        // A controller that neither presents nor is presented does nothing, and the completion is
        // dropped.
        if (auto p = m_presenting.lock()) p->dismissViewControllerAnimated_completion(animated, std::move(completion));
        return;
    }
    auto vc = m_presented;
    UIScreenSetNeedsFullRedraw();
    // Screens stacked on top go first, without animation: if A shows B and B shows C, dismissing
    // from A removes C at once and then slides B away.
    if (vc->m_presented) vc->dismissViewControllerAnimated_completion(false, nullptr);
    auto self = selfRef<UIViewController>();
    UIViewController* uncovered = topOfStack(this);
    Ref<UIViewController> uncoveredRef = uncovered->selfRef<UIViewController>();
    vc->beginAppearanceTransition(false, animated);
    uncovered->beginAppearanceTransition(true, animated);
    auto finish = [self, vc, uncoveredRef, animated, completion](bool) {
        vc->view()->removeFromSuperview();
        vc->endAppearanceTransition(animated);
        uncoveredRef->endAppearanceTransition(animated);
        vc->m_presenting.reset();
        // Cleared only if it still names vc, and before the completion runs, because presenting is
        // refused while m_presented is set and a completion may want to show the next screen.
        if (self->m_presented == vc) self->m_presented.reset();
        if (completion) completion();
        // The last reference may be the caller's own frame: release after this pass, and with
        // it the memory only it used.
        RunLoop::main().schedule(0, [vc]() mutable {
            vc.reset();
            UIApplication::releaseUnusedMemory();
        });
    };
    if (animated && vc->isViewLoaded()) {
        auto v = vc->view();
        CGRect f = v->frame();
        UIView::animateWithDuration_delay_options_animations_completion(
            0.3, 0, UIViewAnimationOptionCurveEaseIn, [&] { v->setFrame(CGRectOffset(f, 0, f.size.height)); }, finish);
    } else {
        finish(true);
    }
}
