#include "JIXDialog.h"

#include "MaskWindow.h"
#include "NSTimer.h"
#include "UIColor.h"

namespace {
MaskWindow& mask() {
    static MaskWindow window;
    return window;
}
const char* const kRemoveFromView = "removeFromView";
} // namespace

JIXDialog::JIXDialog(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

Ref<UIWindow> JIXDialog::maskWindow() { return mask().window(); }
void JIXDialog::maskWindowPresent() { mask().present(); }
void JIXDialog::maskWindowDismiss() { mask().dismiss(); }
void JIXDialog::maskWindowAddDlgView(const Ref<UIView>& view) { mask().add(view); }
void JIXDialog::maskWindowRemovedlgView(const Ref<UIView>& view) { mask().remove(view); }

void JIXDialog::setDialogView(const Ref<UIView>& view) {
    if (!view) return;
    if (_dlgView && _dlgView != view) _dlgView->removeFromSuperview();
    _dlgView = view;
    CGRect c = view->frame();
    setFrame(CGRectMake(c.origin.x, -c.size.height, c.size.width, c.size.height));
    addSubview(view);
}

void JIXDialog::show() {
    if (!isOwned()) return;
    // A show during a close keeps the dialog: the pending removal is dropped.
    cancelPreviousPerformRequestsWithTarget(this, kRemoveFromView);
    maskWindowPresent();
    maskWindowAddDlgView(selfRef<UIView>());
    CGRect f = frame();
    f.origin.y = 0;
    UIView::animateWithDuration_delay_options_animations_completion(
        0.3, 0, UIViewAnimationOptionCurveEaseInOut, [&] { setFrame(f); }, nullptr);
}

void JIXDialog::close() {
    if (!isOwned()) return;
    CGRect f = frame();
    f.origin.y = -10 - f.size.height;
    UIView::animateWithDuration_delay_options_animations_completion(
        0.3, 0, UIViewAnimationOptionCurveEaseInOut, [&] { setFrame(f); }, nullptr);
    cancelPreviousPerformRequestsWithTarget(this, kRemoveFromView);
    Weak<JIXDialog> weak = selfRef<JIXDialog>();
    performAfterDelay(
        selfRef(), 0.3,
        [weak] {
            if (auto self = weak.lock()) self->removeFromView();
        },
        kRemoveFromView);
}

void JIXDialog::removeFromView() {
    auto keep = isOwned() ? selfRef<UIView>() : nullptr; // the mask window may hold the last reference
    if (_dlgView && _dlgView->superview().get() == this) _dlgView->removeFromSuperview();
    if (keep) maskWindowRemovedlgView(keep);
    // The mask window is shared: it goes only with the last dialog in it.
    mask().dismissIfEmpty();
}
