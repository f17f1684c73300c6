/*
 * Draws a translucent popup with a close button, shows it over the window with a short bounce and
 * turns it with the status bar. A subclass calls buildWebFrame first, since the later steps use
 * the button and background made there. Then come sizeToFitOrientation, layoutFrameContent,
 * showWebView and addObservers. hide() undoes the last two: it stops observing at once and takes
 * the views out on the main thread. m_previousOrientation links sizing and rotation, so that a
 * repeated orientation is not laid out again.
 */
#include "WeiboPopupFrame.h"

#include "CGContext.h"
#include "NSNotificationCenter.h"
#include "NSTimer.h"
#include "UIApplication.h"
#include "UIOrientation.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <cmath>

namespace {
// The border line is drawn this far inside the bounds; the fixed insets in layoutFrameContent are
// chosen to fit it and must change with it.
const double kBorderWidth = 10;
Ref<UIColor> fillColour() { return UIColor::colorWithRed_green_blue_alpha(0.3, 0.3, 0.3, 0.8); }
Ref<UIColor> lineColour() { return UIColor::colorWithRed_green_blue_alpha(0.3, 0.3, 0.3, 1.0); }
} // namespace

WeiboPopupFrame::WeiboPopupFrame() : UIView(CGRectZero) {
    setBackgroundColor(UIColor::clearColor());
    setAutoresizesSubviews(true);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Runs drawRect again when the bounds change; otherwise the old picture, border included,
    // would be stretched.
    setContentMode(UIViewContentModeRedraw);
}

WeiboPopupFrame::~WeiboPopupFrame() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// Later subviews lie on top, so the close button and the indicator are added after the web view,
// which would otherwise cover them.
void WeiboPopupFrame::buildWebFrame(Ref<UIWebView>& webView, Ref<UIActivityIndicatorView>& indicator,
                                    const Ref<UIWebViewDelegate>& delegate) {
    webView = make<UIWebView>(CGRectZero);
    webView->setDelegate(delegate);
    webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(webView);
    buildFrame();
    indicator = make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    indicator->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin |
                                   UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    addSubview(indicator);
}

void WeiboPopupFrame::buildFrame() {
    m_closeButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_closeButton->setImage_forState(UIImage::imageNamed("close.png"), UIControlStateNormal);
    m_closeButton->setTitleColor_forState(UIColor::colorWithRed_green_blue_alpha(167 / 255.0, 184 / 255.0, 216 / 255.0, 1),
                                          UIControlStateNormal);
    m_closeButton->setTitleColor_forState(UIColor::whiteColor(), UIControlStateHighlighted);
    m_closeButton->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
    m_closeButton->setShowsTouchWhenHighlighted(true);
    // With flexible right and bottom margins the button keeps its place at the top left when the
    // popup is resized.
    m_closeButton->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
    m_closeButton->addTarget_action_forControlEvents(selfRef<WeiboPopupFrame>(), &WeiboPopupFrame::cancel,
                                                     UIControlEventTouchUpInside);
    addSubview(m_closeButton);
    // Not part of any view yet; showWebView puts it in the window and the popup inside it.
    m_modalBackgroundView = make<UIView>(CGRectZero);
}

// Refuses the orientation already laid out and values that are none of the four interface
// orientations, such as unknown.
bool WeiboPopupFrame::shouldRotateToOrientation(UIInterfaceOrientation orientation) const {
    if (orientation == m_previousOrientation) return false;
    return orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown ||
           orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}

// The popup turns itself to match the status bar: 180 degrees for upside down, 90 for landscape
// right, 270 for landscape left, none for portrait.
CGAffineTransform WeiboPopupFrame::transformForOrientation() const {
    switch (UIOrientation::statusBarOrientation()) {
    case UIInterfaceOrientationPortraitUpsideDown: return CGAffineTransformMakeRotation(-M_PI);
    case UIInterfaceOrientationLandscapeRight: return CGAffineTransformMakeRotation(M_PI / 2);
    case UIInterfaceOrientationLandscapeLeft: return CGAffineTransformMakeRotation(M_PI * 1.5);
    default: return CGAffineTransformIdentity;
    }
}

// With transform false only the bounds and centre change. Example at scale 1: an application frame
// of 320 x 460 at (0, 20) gives bounds of 320 x 460 in portrait and 460 x 320 in landscape; the
// centre is (160, 250) in both, as it is taken from the unswapped frame.
void WeiboPopupFrame::sizeToFitOrientation(bool transform) {
    if (transform) setTransform(CGAffineTransformIdentity);
    const CGRect frame = UIScreen::mainScreen()->applicationFrame();
    const CGFloat scale = UIOrientation::isPadIdiom() ? padScale() : 1;
    const UIInterfaceOrientation orientation = UIOrientation::statusBarOrientation();
    CGFloat w = std::floor(frame.size.width * scale), h = std::floor(frame.size.height * scale);
    if (UIInterfaceOrientationIsLandscape(orientation)) std::swap(w, h);
    setBounds(CGRectMake(0, 0, w, h));
    setCenter(CGPointMake(frame.origin.x + std::ceil(frame.size.width / 2), frame.origin.y + std::ceil(frame.size.height / 2)));
    // Remembered for shouldRotateToOrientation, which skips the next notification if nothing has
    // changed.
    m_previousOrientation = orientation;
    if (transform) setTransform(transformForOrientation());
}

void WeiboPopupFrame::deviceOrientationDidChange() {
    // The notification is about the device, but the status bar decides: a turn that the status bar
    // does not follow changes nothing.
    const UIInterfaceOrientation orientation = UIOrientation::statusBarOrientation();
    if (!shouldRotateToOrientation(orientation)) return;
    UIView::beginAnimations_context("", nullptr);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    UIView::setAnimationDuration(UIOrientation::statusBarOrientationAnimationDuration());
    sizeToFitOrientation(true);
    UIView::commitAnimations();
}

void WeiboPopupFrame::showWebView() {
    auto app = UIApplication::sharedApplication();
    Ref<UIWindow> window = app->keyWindow();
    // Without a key window the first window is used; with no window at all the popup is not shown.
    if (!window && !app->windows().empty()) window = app->windows().front();
    if (!window) return;
    m_modalBackgroundView->setFrame(window->frame());
    m_modalBackgroundView->addSubview(selfRef<UIView>());
    window->addSubview(m_modalBackgroundView);
    // Start of the bounce: from almost nothing to 1.1 in 0.2 s, to 0.9 in 0.15 s and to full size
    // in 0.15 s, half a second in all. Each step scales the orientation's transform, so the popup
    // stays turned the right way throughout.
    setTransform(CGAffineTransformScale(transformForOrientation(), 0.001, 0.001));
    // The completion runs later and holds the popup only weakly; if the popup is gone by then, the
    // bounce simply ends.
    Weak<WeiboPopupFrame> weak = selfRef<WeiboPopupFrame>();
    UIView::animateWithDuration_animations_completion(
        0.2, [this] { setTransform(CGAffineTransformScale(transformForOrientation(), 1.1, 1.1)); },
        [weak](bool) {
            if (auto self = weak.lock()) self->bounce1AnimationStopped();
        });
}

void WeiboPopupFrame::bounce1AnimationStopped() {
    Weak<WeiboPopupFrame> weak = selfRef<WeiboPopupFrame>();
    UIView::animateWithDuration_animations_completion(
        0.15, [this] { setTransform(CGAffineTransformScale(transformForOrientation(), 0.9, 0.9)); },
        [weak](bool) {
            if (auto self = weak.lock()) self->bounce2AnimationStopped();
        });
}

void WeiboPopupFrame::bounce2AnimationStopped() {
    UIView::animateWithDuration_animations(0.15, [this] { setTransform(transformForOrientation()); });
}

void WeiboPopupFrame::addObservers() {
    // Keeps a second call from registering twice, which would handle each turn twice.
    if (m_observing) return;
    m_observing = true;
    // Weak, so that the stored block does not itself keep the popup alive.
    Weak<WeiboPopupFrame> weak = selfRef<WeiboPopupFrame>();
    NSNotificationCenter::defaultCenter()->addObserver(selfRef<WeiboPopupFrame>(), UIDeviceOrientationDidChangeNotification,
                                                       [weak](const NSNotification&) {
                                                           if (auto self = weak.lock()) self->deviceOrientationDidChange();
                                                       });
}

void WeiboPopupFrame::removeObservers() {
    m_observing = false;
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// Observing ends at once, so no further turn is handled while the removal waits for the main
// thread. The block holds a strong reference, which keeps the popup alive until _hide has run.
void WeiboPopupFrame::hide() {
    removeObservers();
    auto self = selfRef<WeiboPopupFrame>();
    performOnMainThread([self] { self->_hide(); });
}

// The background holds the popup as its subview while the popup holds the background as a member.
// Taking the popup out breaks that circle, so both can be freed.
void WeiboPopupFrame::_hide() {
    removeFromSuperview();
    if (m_modalBackgroundView) m_modalBackgroundView->removeFromSuperview();
}

// Action of the close button. It calls the virtual hide(), so a subclass's own clean-up, such as
// stopping its web view, runs too.
void WeiboPopupFrame::cancel() { hide(); }

// Call it after sizeToFitOrientation, as it reads the bounds. Bounds of 320 x 460 give the content
// a frame of 298 x 439 at (11, 11), leaving 11 points at the left, top and right and 10 at the
// bottom. The button overlaps the content's top left corner.
void WeiboPopupFrame::layoutFrameContent(const Ref<UIView>& content) {
    m_closeButton->sizeToFit();
    m_closeButton->setFrame(CGRectMake(2, 2, 29, 29));
    const CGRect b = bounds();
    if (content) content->setFrame(CGRectMake(11, 11, b.size.width - 22, b.size.height - 21));
}

void WeiboPopupFrame::drawRect(CGRect rect) {
    const CGRect r = bounds();
    drawRect_fill_radius(r, fillColour(), 0);
    // For bounds of 320 x 460 the line rectangle is 300 x 439 at (10, 11). The extra point on top
    // makes up for strokeLines_stroke drawing its top line half a point above the rectangle.
    strokeLines_stroke(CGRectMake(std::ceil(r.origin.x + kBorderWidth), std::ceil(r.origin.y + kBorderWidth) + 1,
                                  r.size.width - kBorderWidth * 2, r.size.height - (kBorderWidth * 2 + 1)),
                       lineColour());
    (void)rect;
}

// A radius of 0 fills the plain rectangle, a positive one a rounded path. Outside a drawing pass
// there is no context and nothing is drawn; the saved state keeps the colour from reaching later
// drawing.
void WeiboPopupFrame::drawRect_fill_radius(CGRect rect, const Ref<UIColor>& colour, CGFloat radius) {
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c) return;
    c->saveGState();
    c->setFillColorWithColor(colour);
    if (radius > 0) {
        c->beginPath();
        addRoundedRectToPath_rect_radius(c, rect, radius);
        c->fillPath();
    } else {
        c->fillRect(rect);
    }
    c->restoreGState();
}

void WeiboPopupFrame::strokeLines_stroke(CGRect rect, const Ref<UIColor>& colour) {
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c) return;
    const CGFloat x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    c->saveGState();
    c->setStrokeColorWithColor(colour);
    c->setLineWidth(1);
    // Each row is a start and an end point: top, bottom, right, left. A line one point wide
    // centred on a half covers a whole point: with y = 11 the top line lies at 10.5 and fills 10
    // to 11, where a whole number would blur it over two rows.
    const CGFloat segments[4][4] = {{x + 0.5, y - 0.5, x + w, y - 0.5},
                                    {x + 0.5, y + h - 0.5, x + w - 0.5, y + h - 0.5},
                                    {x + w - 0.5, y, x + w - 0.5, y + h},
                                    {x + 0.5, y, x + 0.5, y + h}};
    for (const auto& s : segments) {
        c->beginPath();
        c->moveToPoint(s[0], s[1]);
        c->addLineToPoint(s[2], s[3]);
        c->strokePath();
    }
    c->restoreGState();
}

// Only adds to the current path; the caller begins the path before and fills it after.
void WeiboPopupFrame::addRoundedRectToPath_rect_radius(CGContext* c, CGRect rect, CGFloat radius) {
    // Inset by half a point so the edge falls on pixel centres.
    c->addRoundedRect(CGRectInset(rect, 0.5, 0.5), radius);
}
