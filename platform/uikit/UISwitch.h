/*
 * Holds one flag that drawRect and visibleText show as ON or OFF; setting it from code redraws
 * without sending an event.
 */
#pragma once
// An on/off switch; a tap flips it and sends value-changed.
#include "UIControl.h"

class UISwitch : public UIControl {
public:
    // Only the origin of the frame is used; the size is fixed at 79 by 27.
    explicit UISwitch(CGRect frame = CGRectMake(0, 0, 79, 27));
    bool isOn() const { return m_on; }
    void setOn(bool on) { m_on = on; setNeedsDisplay(); }
    void setOn_animated(bool on, bool) { setOn(on); }
    void setOnTintColor(const Ref<UIColor>& c) { m_tint = c; setNeedsDisplay(); }
    void drawRect(CGRect rect) override;
    std::string visibleText() const override { return m_on ? "ON" : "OFF"; }

protected:
    void endTrackingAt(CGPoint p, bool inside) override;

private:
    bool m_on = false;
    Ref<UIColor> m_tint;
};
