/*
 * Slides a label and an icon through a small window above the status bar. Showing moves them from
 * below the window into view, and hiding moves them out above it and schedules the window itself
 * to disappear. The two calls share one delayed request, kept under the kHideSelf name, which a
 * new message cancels. The parts are attached lazily, because the constructor runs before the
 * window is owned.
 */
#include "CHStatusBar.h"

#include "NSTimer.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"

namespace {
const char* const kHideSelf = "hideSelf";
}

CHStatusBar::CHStatusBar(CGRect frame) : UIWindow(frame) {
    setWindowLevel(UIWindowLevelStatusBar + 1);
    setBackgroundColor(UIColor::blackColor());
    // The parts wait below the window and leave above it, so without clipping they would show
    // outside the black strip.
    setClipsToBounds(true);
    // Stays hidden (as every new window) until the first message.
    m_lblStatus = make<UILabel>(CGRectZero);
    m_lblStatus->setBackgroundColor(UIColor::clearColor());
    m_lblStatus->setTextColor(UIColor::whiteColor());
    m_lblStatus->setFont(UIFont::systemFontOfSize(13));
    m_imageView = make<UIImageView>(CGRectZero);
}

// Subviews can be attached only once the window is owned, so this runs on first use.
void CHStatusBar::attachParts() {
    // Both parts are attached together, so testing the label is enough to make repeated calls do
    // nothing.
    if (!isOwned() || m_lblStatus->superview().get() == this) return;
    addSubview(m_lblStatus);
    addSubview(m_imageView);
}

void CHStatusBar::layoutSubviews() { attachParts(); }

CHStatusBar::~CHStatusBar() { cancelPreviousPerformRequestsWithTarget(this); }

void CHStatusBar::showWithStatusMessage_withImage(const std::optional<std::string>& text, const std::string& imageName) {
    if (!text) return;
    attachParts();
    // A message shown while an earlier one slides out stays: its pending hide is dropped.
    cancelPreviousPerformRequestsWithTarget(this, kHideSelf);
    const double H = frame().size.height;
    // The start position is set without animation so that each message enters from below, even if
    // an earlier one is still moving. With H = 20 the label starts at y 20 and rises to 0; its x
    // of 20 clears the icon, which ends at 2.5 + 15 = 17.5.
    UIView::performWithoutAnimation([&] {
        m_lblStatus->setFrame(CGRectMake(H, H, 120, H));
        m_imageView->setFrame(CGRectMake(2.5, H, 15, 15));
    });
    m_lblStatus->setText(*text);
    m_imageView->setImage(UIImage::imageNamed(imageName));
    UIView::animateWithDuration_animations(1.0, [&] {
        m_lblStatus->setFrame(CGRectMake(H, 0, 120, H));
        m_imageView->setFrame(CGRectMake(2.5, 2.5, 15, 15));
    });
    setHidden(false);
}

void CHStatusBar::hide() {
    attachParts();
    const double H = frame().size.height;
    UIView::animateWithDuration_animations(1.0, [&] {
        m_lblStatus->setFrame(CGRectMake(H, -H, 120, H));
        m_imageView->setFrame(CGRectMake(2.5, -H, 15, 15));
    });
    if (!isOwned()) return;
    // A second hide replaces the first request, so the wait starts again from the latest call.
    cancelPreviousPerformRequestsWithTarget(this, kHideSelf);
    Weak<CHStatusBar> weak = selfRef<CHStatusBar>();
    // The wait must outlast the 1.0 s slide, or the window would vanish with the message still
    // moving; at 1.5 s it goes half a second after the slide ends.
    performAfterDelay(
        selfRef(), 1.5,
        [weak] {
            if (auto self = weak.lock()) self->hideSelf();
        },
        kHideSelf);
}

void CHStatusBar::hideSelf() { setHidden(true); }
