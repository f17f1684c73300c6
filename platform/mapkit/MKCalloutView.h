#pragma once
// The bubble over a selected annotation view of a map: title, subtitle and the accessory
// views, its arrow pointing at the marker (up when it opens below it).
#include "MKAnnotation.h"
#include "UILabel.h"

class MKCalloutView : public UIView {
public:
    MKCalloutView();
    // Shows v's annotation's title and subtitle and v's accessory views, at most maxWidth wide.
    void configure(MKAnnotationView* v, CGFloat maxWidth);
    // Below its marker the bubble points up: the arrow on top, the contents under it.
    void setBelow(bool below);
    bool isBelow() const { return m_below; }
    void layoutBubble();
    Ref<MKAnnotationView> annotationView() const { return m_view.lock(); }
    void setArrowX(CGFloat x) {
        m_arrowX = x;
        setNeedsDisplay();
    }
    void drawRect(CGRect) override;
    // Touches on the bubble stay with it (the map would take them as a tap elsewhere).
    void touchesEnded_withEvent(const NSSet_UITouch&, UIEvent*) override {}
    void touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) override {}
    std::string visibleText() const override { return m_title->text(); }
    static constexpr CGFloat kArrow = 10;

private:
    Ref<UILabel> m_title, m_subtitle;
    Ref<UIView> m_right, m_left;
    Weak<MKAnnotationView> m_view;
    CGFloat m_arrowX = 0, m_leftW = 0, m_rightW = 0;
    bool m_below = false;
};
