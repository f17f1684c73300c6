#pragma once
// A transparent window over the whole screen at the status-bar level + 1 that panels are laid
// in while they are up. It remembers the key window it took over and makes that one key again
// when it goes. Each kind of panel keeps one of these, so its panels share one window.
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
