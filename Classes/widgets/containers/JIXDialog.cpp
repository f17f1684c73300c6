#include "JIXDialog.h"

#include "MaskWindow.h"
#include "NSTimer.h"
#include "UIColor.h"

namespace {
const char* const kRemoveFromView = "removeFromView";
} // namespace

JIXDialog::JIXDialog(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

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
    // A show during a close keeps the dialog: the pending removal is dropped.
    slideIn(*this, kRemoveFromView, m_shownY, 0.3);
}

void JIXDialog::close() { slideOut(*this, kRemoveFromView, 0.3, 0.3, &JIXDialog::removeFromView); }

void JIXDialog::removeFromView() {
    auto keep = isOwned() ? selfRef<UIView>() : nullptr; // the mask window may hold the last reference
    if (_dlgView && _dlgView->superview().get() == this) _dlgView->removeFromSuperview();
    if (keep) maskWindowRemovedlgView(keep);
    // The mask window is shared: it goes only with the last dialog in it.
    mask().dismissIfEmpty();
}
