#pragma once
// A thumb on a track between the minimum and maximum; drags send value-changed.
#include "UIControl.h"

#include <algorithm>

class UIImage;

class UISlider : public UIControl {
public:
    using UIControl::UIControl;
    float value() const { return m_value; }
    void setValue(float v) { m_value = std::clamp(v, m_min, m_max); setNeedsDisplay(); }
    void setValue_animated(float v, bool) { setValue(v); }
    float minimumValue() const { return m_min; }
    // A minimum above the maximum moves the maximum along, and the other way round.
    void setMinimumValue(float v) { m_min = v; m_max = std::max(m_max, v); setValue(m_value); }
    float maximumValue() const { return m_max; }
    void setMaximumValue(float v) { m_max = v; m_min = std::min(m_min, v); setValue(m_value); }
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool c) { m_continuous = c; }
    void setMinimumTrackTintColor(const Ref<UIColor>& c) { m_minTint = c; setNeedsDisplay(); }
    // Pictures drawn instead of the plain thumb and the track left and right of it.
    void setThumbImage(const Ref<UIImage>& i) { m_thumb = i; setNeedsDisplay(); }
    void setMinimumTrackImage(const Ref<UIImage>& i) { m_minTrack = i; setNeedsDisplay(); }
    void setMaximumTrackImage(const Ref<UIImage>& i) { m_maxTrack = i; setNeedsDisplay(); }
    const Ref<UIImage>& thumbImage() const { return m_thumb; }
    void drawRect(CGRect rect) override;

protected:
    bool beginTrackingAt(CGPoint p) override;
    bool continueTrackingAt(CGPoint p) override;
    void endTrackingAt(CGPoint p, bool inside) override;

private:
    float valueAt(CGPoint p) const;
    float m_value = 0, m_min = 0, m_max = 1;
    bool m_continuous = true;
    Ref<UIColor> m_minTint;
    Ref<UIImage> m_thumb, m_minTrack, m_maxTrack;
};
