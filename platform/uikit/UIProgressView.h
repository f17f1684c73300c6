/*
 * Holds the fraction, style and tints of a progress bar; each setter stores its value and requests
 * a redraw, which drawRect carries out.
 */
#pragma once
// A bar filled to the progress (0..1).
#include "UIView.h"

enum UIProgressViewStyle { UIProgressViewStyleDefault, UIProgressViewStyleBar };

class UIProgressView : public UIView {
public:
    explicit UIProgressView(CGRect frame = CGRectMake(0, 0, 150, 9)) : UIView(frame) { setOpaque(false); }
    float progress() const { return m_progress; }
    // Clamped before storing, so 1.2 reads back as 1.
    void setProgress(float p) { m_progress = std::clamp(p, 0.0f, 1.0f); setNeedsDisplay(); }
    // The flag is ignored: the new value applies at once.
    void setProgress_animated(float p, bool) { setProgress(p); }
    UIProgressViewStyle progressViewStyle() const { return m_style; }
    void setProgressViewStyle(UIProgressViewStyle s) { m_style = s; setNeedsDisplay(); }
    void setProgressTintColor(const Ref<UIColor>& c) { m_tint = c; setNeedsDisplay(); }
    void setTrackTintColor(const Ref<UIColor>& c) { m_track = c; setNeedsDisplay(); }
    void drawRect(CGRect rect) override;

private:
    float m_progress = 0;
    UIProgressViewStyle m_style = UIProgressViewStyleDefault;
    Ref<UIColor> m_tint, m_track;
};
