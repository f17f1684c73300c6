#pragma once
// A pop-up panel over the whole screen: a clear full-screen view holding one panel that clips
// its children. show: adds it to the view of the application window's root screen (with a
// bounce when animated); hide: fades it out and removes it. The superview holds the only
// reference once the creator lets go, so a removed popup goes away.
//
// Views here are made in two steps, since a view takes subviews only once a Ref owns it:
// make<T>() then initWithFrame(...), or T::create(...) for both.
#include "UIControl.h"

class popInfoView : public UIView {
public:
    popInfoView() = default;
    ~popInfoView() override;
    // The popup covers (0, 0, 320, 480) and resizes with its superview; the panel takes
    // panelFrame inside it and clips its children.
    virtual void initWithFrame(CGRect panelFrame);
    static Ref<popInfoView> create(CGRect panelFrame);

    const Ref<UIView>& panelView() const { return m_panelView; }

    void show(bool animated);
    void hide(bool animated);
    void hideAndCleanUp();
    void onCloseButtonTouched(UIControl* sender);

    // The links of the entrance animation; allAnimationsStopped is the hook after it.
    void bounceOutAnimationStopped();
    void bounceInAnimationStopped();
    void bounceNormalAnimationStopped();
    virtual void allAnimationsStopped() {}

    // The view a shown popup is added to: the root screen's view of the application window
    // (the key window's when the delegate has none); null when there is no such view.
    static Ref<UIView> hostView();

    std::string description() const override { return "<popInfoView>"; }

private:
    void animatePanel(double duration, double alpha, double scale, void (popInfoView::*next)());
    Ref<UIView> m_panelView;
};
