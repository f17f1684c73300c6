#pragma once
// A transparent window over the whole screen at the status-bar level + 1 that panels are laid
// in while they are up. It remembers the key window it took over and makes that one key again
// when it goes. Each kind of panel keeps one of these, so its panels share one window.
#include "NSTimer.h"
#include "UIView.h"
#include "UIWindow.h"

class MaskWindow {
public:
    // The window while one exists (null otherwise).
    Ref<UIWindow> window() const { return _window; }
    // Makes the window and makes it key when there is none.
    void present();
    // Hides and releases the window with everything in it; the window that was key before is
    // key again if it is still shown and nothing else became key meanwhile.
    void dismiss();
    // Dismisses the window once nothing is left in it.
    void dismissIfEmpty();
    // Puts the view into the window (when one exists) and shows it.
    void add(const Ref<UIView>& view);
    // Takes a view that is in the window out of it and hides it.
    void remove(const Ref<UIView>& view);

private:
    Ref<UIWindow> _window;
    Weak<UIWindow> _previousKey;
};

// What the kinds of panel shown in a mask window (dialogs, pop lists, the about panel) share:
// one window for each kind `Kind`, used by all its panels, and the slide of a sliding panel
// down into it and back up out of sight.
template <class Kind>
class MaskWindowPanel {
public:
    // The kind's window while one exists (null otherwise).
    static Ref<UIWindow> maskWindow() { return mask().window(); }
    // Makes the kind's window when there is none.
    static void maskWindowPresent() { mask().present(); }
    // Releases the kind's window with everything in it.
    static void maskWindowDismiss() { mask().dismiss(); }

protected:
    static MaskWindow& mask() {
        static MaskWindow window;
        return window;
    }

    // Brings the panel in: what slideOut left pending under `pendingKey` is dropped, the window
    // made when there is none, the panel put in it and slid to `y` over `seconds`. Nothing for
    // a panel no one holds.
    static void slideIn(Kind& panel, const char* pendingKey, CGFloat y, double seconds) {
        if (!panel.isOwned()) return;
        cancelPreviousPerformRequestsWithTarget(&panel, pendingKey);
        mask().present();
        mask().add(panel.template selfRef<UIView>());
        CGRect f = panel.frame();
        f.origin.y = y;
        UIView::animateWithDuration_delay_options_animations_completion(
            seconds, 0, UIViewAnimationOptionCurveEaseInOut, [&] { panel.setFrame(f); }, nullptr);
    }

    // Sends the panel out: slid up to 10 points above the screen over `seconds`; `then` runs on
    // it `delay` seconds after the call, under `pendingKey`, unless it has gone by then (a
    // pending one is replaced). Nothing for a panel no one holds.
    static void slideOut(Kind& panel, const char* pendingKey, double seconds, double delay, void (Kind::*then)()) {
        if (!panel.isOwned()) return;
        CGRect f = panel.frame();
        f.origin.y = -10 - f.size.height;
        UIView::animateWithDuration_delay_options_animations_completion(
            seconds, 0, UIViewAnimationOptionCurveEaseInOut, [&] { panel.setFrame(f); }, nullptr);
        cancelPreviousPerformRequestsWithTarget(&panel, pendingKey);
        Weak<Kind> weak = panel.template selfRef<Kind>();
        performAfterDelay(
            panel.selfRef(), delay,
            [weak, then] {
                if (auto self = weak.lock()) (self.get()->*then)();
            },
            pendingKey);
    }
};
