/*
 * Holds the one screen and the one device, each made on first use, and asks for a full redraw when
 * the screen's shape or the system version changes.
 */
#include "UIScreen.h"

#include "CGContext.h"
#include "UIApplication.h"
#include "UIView.h"

#include <cstdlib>

Ref<UIScreen> UIScreen::mainScreen() {
    static Ref<UIScreen> s = [] {
        QuartzSetDefaultScale(2);
        return make<UIScreen>();
    }();
    return s;
}

void UIScreen::configure(CGFloat height, CGFloat scale) {
    auto s = mainScreen();
    // Snaps to one of two heights: 559 gives 480, while 560 and above give 568.
    s->m_height = height >= 560 ? 568 : 480;
    s->m_scale = scale >= 2 ? 2 : 1;
    QuartzSetDefaultScale(s->m_scale);
    UIScreenSetNeedsFullRedraw();
}

CGRect UIScreen::applicationFrame() const {
    // On a screen 568 high, a visible bar leaves 548 points starting at y 20.
    bool bar = !UIApplication::sharedApplication()->isStatusBarHidden();
    return bar ? CGRectMake(0, 20, 320, m_height - 20) : bounds();
}

Ref<UIDevice> UIDevice::currentDevice() {
    static Ref<UIDevice> d = make<UIDevice>();
    return d;
}

void UIDevice::setSystemVersion(const std::string& v) {
    m_systemVersion = v;
    UIScreenSetNeedsFullRedraw(); // views draw in the system's style
}

double UIDevice::systemVersionNumber() const { return std::atof(m_systemVersion.c_str()); }
