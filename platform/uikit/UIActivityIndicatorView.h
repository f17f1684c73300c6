/*
 * Declares a view that keeps a style, a colour and two flags, one for turning and one for hiding
 * when stopped; setting the colour asks for a redraw.
 */
#pragma once
// The spinning wheel of twelve spokes, turning by the run loop's clock.
#include "UIView.h"

enum UIActivityIndicatorViewStyle {
    UIActivityIndicatorViewStyleWhiteLarge,
    UIActivityIndicatorViewStyleWhite,
    UIActivityIndicatorViewStyleGray,
};

class UIActivityIndicatorView : public UIView {
public:
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_style; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle s);
    Ref<UIColor> color() const { return m_color; }
    void setColor(const Ref<UIColor>& c) { m_color = c; setNeedsDisplay(); }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hides; }
    void setHidesWhenStopped(bool h);
    void drawRect(CGRect rect) override;

private:
    UIActivityIndicatorViewStyle m_style;
    Ref<UIColor> m_color;
    // Unless the constructor sets them otherwise, a view starts out not turning and with hiding on
    // stop chosen.
    bool m_animating = false, m_hides = true;
};
