#pragma once
// The frame of the share popups (the login popups and the picture preview): a view that lies
// on a modal background as large as the window, bounces in, turns and resizes with the
// device, draws a gray border and carries a close button. Members put their content at
// (11, 11, width - 22, height - 21).
#include "UIActivityIndicatorView.h"
#include "UIButton.h"
#include "UIKitDefs.h"
#include "UIOrientation.h"
#include "UIView.h"
#include "UIWebView.h"

class WeiboPopupFrame : public UIView {
public:
    WeiboPopupFrame();
    ~WeiboPopupFrame() override;

    // Share of the application frame the popup takes on a pad (the preview takes it all).
    virtual CGFloat padScale() const { return 0.6; }

    bool shouldRotateToOrientation(UIInterfaceOrientation orientation) const;
    CGAffineTransform transformForOrientation() const;
    void sizeToFitOrientation(bool transform);
    void deviceOrientationDidChange();
    void bounce1AnimationStopped();
    void bounce2AnimationStopped();
    void addObservers();
    void removeObservers();
    // Puts the popup on the modal background in the key window and bounces it in.
    void showWebView();
    // Stops following the device and removes the popup on the main thread's next pass.
    virtual void hide();
    void _hide();
    // The close button's action.
    virtual void cancel();

    void drawRect(CGRect rect) override;
    void drawRect_fill_radius(CGRect rect, const Ref<UIColor>& colour, CGFloat radius);
    void strokeLines_stroke(CGRect rect, const Ref<UIColor>& colour);
    void addRoundedRectToPath_rect_radius(CGContext* context, CGRect rect, CGFloat radius);

    const Ref<UIButton>& closeButton() const { return m_closeButton; }
    const Ref<UIView>& modalBackgroundView() const { return m_modalBackgroundView; }
    UIInterfaceOrientation previousOrientation() const { return m_previousOrientation; }
    // Lays the close button and the content out (show's step 3).
    void layoutFrameContent(const Ref<UIView>& content);

protected:
    // Builds the close button and the modal background once the popup is owned.
    void buildFrame();
    // The login popups' content: a web view filling the popup with the delegate, the frame
    // (buildFrame), and a gray activity indicator kept centred over it.
    void buildWebFrame(Ref<UIWebView>& webView, Ref<UIActivityIndicatorView>& indicator,
                       const Ref<UIWebViewDelegate>& delegate);
    Ref<UIButton> m_closeButton;
    Ref<UIView> m_modalBackgroundView;
    UIInterfaceOrientation m_previousOrientation = UIInterfaceOrientationPortrait;
    bool m_observing = false;
};
