#pragma once
// A modal panel that slides down from the top of the screen into a transparent window laid
// above the status bar. All dialogs share one such mask window while any of them is up.
#include "MaskWindow.h"
#include "UIView.h"
#include "UIWindow.h"

class JIXDialog : public UIView, public MaskWindowPanel<JIXDialog> {
public:
    // Callers pass the whole screen (320 × 480) or a strip (320 × 200); the background is clear.
    explicit JIXDialog(CGRect frame);
    JIXDialog() : JIXDialog(CGRectZero) {}

    // The shared mask window (maskWindow, maskWindowPresent, maskWindowDismiss) is made over
    // the screen at status-bar level + 1 when there is none.
    static void maskWindowAddDlgView(const Ref<UIView>& view);
    static void maskWindowRemovedlgView(const Ref<UIView>& view);

    // Takes the content (null is ignored): the dialog gets its size and waits just above the
    // top edge, at (content x, −content height).
    void setDialogView(const Ref<UIView>& view);
    Ref<UIView> dialogView() const { return _dlgView; }
    // Slides the dialog down to y 0 (or the y set below) in 0.3 s.
    void show();
    // Where the shown dialog rests: 0 by default; a panel that must leave the status bar
    // readable rests below it.
    void setShownY(CGFloat y) { m_shownY = y; }
    CGFloat shownY() const { return m_shownY; }
    // Slides it up out of sight in 0.3 s and removes it 0.3 s after the call.
    void close();
    // Takes the content out and the dialog from the mask window; the mask window goes once
    // no other dialog is left in it.
    void removeFromView();

    std::string description() const override { return "<JIXDialog>"; }

private:
    Ref<UIView> _dlgView;
    CGFloat m_shownY = 0;
};
