#include "UIApplication.h"
#include "UIOrientation.h"

#include "CGContext.h"
#include "ImageLoader.h"
#include "KeptPixels.h"
#include "NSLog.h"
#include "NSString.h"
#include "RunLoop.h"
#include "UIGestureRecognizer.h"
#include "UILabel.h"
#include "UIView.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

Ref<UIApplication> UIApplication::sharedApplication() {
    static Ref<UIApplication> app = make<UIApplication>();
    return app;
}

void UIApplication::resetForTests() {
    auto app = sharedApplication();
    app->m_delegate.reset();
    app->m_windows.clear();
    app->m_keyWindow.reset();
    app->m_badge = 0;
    app->m_opened.clear();
    app->m_touch.reset();
    app->m_state = UIApplicationStateInactive;
    app->m_statusBarHidden = false;
    app->m_ignoring = 0;
    app->m_networkIndicator = false;
    UIOrientation::resetForTests();
}

bool UIApplication::launchWithOptions(const Json& options) {
    bool ok = true;
    if (m_delegate) ok = m_delegate->application_didFinishLaunchingWithOptions(this, options);
    m_state = UIApplicationStateActive;
    if (m_delegate) m_delegate->applicationDidBecomeActive(this);
    return ok;
}

void UIApplication::enterBackground() {
    if (m_state == UIApplicationStateBackground) return;
    if (m_touch) sendTouch(UITouchPhaseCancelled, m_touch->screenLocation());
    if (m_delegate) m_delegate->applicationWillResignActive(this);
    m_state = UIApplicationStateBackground;
    if (m_delegate) m_delegate->applicationDidEnterBackground(this);
}

void UIApplication::enterForeground() {
    if (m_state != UIApplicationStateBackground) return;
    m_state = UIApplicationStateInactive;
    if (m_delegate) m_delegate->applicationWillEnterForeground(this);
    m_state = UIApplicationStateActive;
    if (m_delegate) m_delegate->applicationDidBecomeActive(this);
}

void UIApplication::releaseUnusedMemory() {
    UIImage::trimNamedCache();
    ImageLoader::shared()->trimMemory();
    // The pixels kept for drawing (labels' rendered text, pictures resampled to their drawn
    // size) that neither of the last two whole frames drew, nor any frame since, served the
    // screens of before; those of the screen now shown, and of the one shown before it (where
    // going back leads, within the kept pixels' budgets), stay.
    const unsigned long since = CGContextKeptPixelsSecondLastWholeFrame();
    UILabelDropTextNotDrawnSince(since);
    CGContextDropResampledNotDrawnSince(since);
#ifdef __GLIBC__
    // The freed memory goes back to the system a moment later, once the next frame is drawn
    // (giving it back walks the whole heap); one pending trim serves every release before it,
    // so that screen changes in quick succession do not pile up timers.
    static RunLoop::TimerId trim = 0;
    if (!RunLoop::main().isScheduled(trim)) trim = RunLoop::main().schedule(0.1, [] { malloc_trim(0); });
#endif
}

void UIApplication::terminate() {
    if (m_delegate) m_delegate->applicationWillTerminate(this);
}

static std::string lowerScheme(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return "";
    return lowercaseString(url.substr(0, colon));
}

bool UIApplication::canOpenURL(const std::string& url) const {
    std::string scheme = lowerScheme(url);
    if (scheme != "http" && scheme != "https") return false;
    // A host must follow, and no control characters may ride along.
    if (url.size() <= scheme.size() + 3 || url.compare(scheme.size(), 3, "://") != 0) return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool UIApplication::openURL(const std::string& url) {
    if (!canOpenURL(url)) {
        NSLog("openURL: refused %s", url.c_str());
        return false;
    }
    m_opened.push_back(url);
    if (!m_launchOpener) return true;
    // The address is one argument of the opener; no shell sees it.
    std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        NSLog("openURL: cannot start xdg-open");
        return false;
    }
    // Reap it in the background so it leaves no zombie.
    RunLoop::main().post([pid] {
        int status = 0;
        waitpid(pid, &status, WNOHANG);
    });
    return true;
}

std::vector<Ref<UIWindow>> UIApplication::windows() const {
    std::vector<Ref<UIWindow>> out;
    for (auto& w : m_windows)
        if (auto s = w.lock(); s && !s->isHidden()) out.push_back(s);
    std::stable_sort(out.begin(), out.end(), [](const Ref<UIWindow>& a, const Ref<UIWindow>& b) {
        if (a->windowLevel() != b->windowLevel()) return a->windowLevel() < b->windowLevel();
        return a->visibleOrder() < b->visibleOrder();
    });
    return out;
}

void UIApplication::registerVisibleWindow(UIWindow* w) {
    if (!w->isOwned()) return;
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [&](const Weak<UIWindow>& x) { return x.expired() || x.lock().get() == w; }),
                    m_windows.end());
    m_windows.push_back(w->selfRef<UIWindow>());
    // Later windows of one level lie in front.
    w->setVisibleOrderInternal(++m_windowOrder);
    w->setNeedsDisplay();
}

void UIApplication::setKeyWindowInternal(UIWindow* w) {
    if (w && w->isOwned()) m_keyWindow = w->selfRef<UIWindow>();
    else m_keyWindow.reset();
}

void UIApplication::windowHiddenInternal(UIWindow* w) {
    if (m_keyWindow.lock().get() == w) m_keyWindow.reset();
}

namespace {
// The nearest view under a screen point, itself or a superview, that takes the input.
template <class Receiver>
bool sendToReceiver(const Ref<UIView>& hit, CGPoint p, const std::function<bool(Receiver*, CGPoint)>& give) {
    for (auto v = hit; v; v = v->superview())
        if (auto* r = dynamic_cast<Receiver*>(v.get()))
            if (give(r, v->convertPointFromScreen(p))) {
                UIScreenSetNeedsDisplay(true);
                return true;
            }
    return false;
}
} // namespace

bool UIApplication::sendPinch(CGPoint p, CGFloat scale) {
    if (m_touch || m_ignoring > 0 || !(scale > 0)) return false;
    for (auto& w : windows()) w->layoutIfNeeded();
    return sendToReceiver<UIPinchReceiver>(hitTestScreen(p), p, [scale](UIPinchReceiver* r, CGPoint at) {
        r->receivePinch(at, scale);
        return true;
    });
}

bool UIApplication::sendWheel(CGPoint p, CGFloat notches) {
    if (m_touch || m_ignoring > 0 || !(std::fabs(notches) > 0)) return false;
    for (auto& w : windows()) w->layoutIfNeeded();
    return sendToReceiver<UIWheelReceiver>(hitTestScreen(p), p, [notches](UIWheelReceiver* r, CGPoint at) {
        return r->receiveWheel(at, notches);
    });
}

Ref<UIView> UIApplication::hitTestScreen(CGPoint p) const {
    auto ws = windows();
    for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
        CGPoint local = (*it)->convertPointFromScreen(p);
        if (auto hit = (*it)->hitTest_withEvent(local, nullptr)) return hit;
    }
    return nullptr;
}

bool UIApplication::sendTouch(UITouchPhase phase, CGPoint p) {
    double now = RunLoop::main().now();
    if (phase == UITouchPhaseBegan) {
        if (m_touch) sendTouch(UITouchPhaseCancelled, m_touch->screenLocation());
        if (m_ignoring > 0) return false;
        // Touches meet the screen as it is laid out now.
        for (auto& w : windows()) w->layoutIfNeeded();
        auto hit = hitTestScreen(p);
        if (!hit) return false;
        auto t = make<UITouch>();
        t->m_view = hit;
        if (UIWindow* w = hit->window()) t->m_window = w->selfRef<UIWindow>();
        t->m_start = t->m_location = t->m_previous = p;
        t->m_startTime = t->m_timestamp = now;
        bool repeat = now - m_lastTapTime < 0.35 && std::hypot(p.x - m_lastTapPoint.x, p.y - m_lastTapPoint.y) < 20;
        t->m_tapCount = repeat ? m_lastTapCount + 1 : 1;
        for (UIView* v = hit.get(); v; v = v->superview().get())
            for (auto& g : v->gestureRecognizers())
                if (g->isEnabled()) t->m_recognizers.push_back(g);
        m_touch = t;
        m_event = make<UIEvent>();
        m_event->m_touches = {t};
    }
    if (!m_touch) return false;
    m_touch->m_previous = m_touch->m_location;
    m_touch->m_location = p;
    m_touch->m_phase = phase;
    m_touch->m_timestamp = now;
    m_event->m_timestamp = now;
    deliver(phase);
    if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
        if (phase == UITouchPhaseEnded) {
            m_lastTapTime = now;
            m_lastTapPoint = p;
            m_lastTapCount = m_touch->m_tapCount;
        }
        for (auto& g : m_touch->m_recognizers) g->resetAfterSequence();
        m_touch.reset();
        m_event.reset();
    }
    UIScreenSetNeedsDisplay(true);
    return true;
}

void UIApplication::deliver(UITouchPhase phase) {
    auto touch = m_touch;
    auto event = m_event;
    // Recognisers first; the first to recognise takes the touch from the others and, unless
    // told otherwise, from the view.
    for (auto& g : std::vector<Ref<UIGestureRecognizer>>(touch->m_recognizers)) {
        bool before = g->hasRecognized();
        g->routeTouch(touch, event.get());
        if (!before && g->hasRecognized()) {
            for (auto& other : touch->m_recognizers)
                if (other != g) other->resetAfterSequence();
            touch->m_recognizers = {g};
            if (g->cancelsTouchesInView() && !touch->m_cancelledForView) {
                touch->m_cancelledForView = true;
                touch->m_phase = UITouchPhaseCancelled;
                touch->m_view->touchesCancelled_withEvent(event->m_touches, event.get());
                touch->m_phase = phase;
            }
            break;
        }
    }
    if (touch->m_cancelledForView) return;
    auto view = touch->m_view;
    switch (phase) {
    case UITouchPhaseBegan: view->touchesBegan_withEvent(event->m_touches, event.get()); break;
    case UITouchPhaseMoved:
    case UITouchPhaseStationary: view->touchesMoved_withEvent(event->m_touches, event.get()); break;
    case UITouchPhaseEnded: view->touchesEnded_withEvent(event->m_touches, event.get()); break;
    case UITouchPhaseCancelled: view->touchesCancelled_withEvent(event->m_touches, event.get()); break;
    }
}
