#pragma once
// Layers: geometry, opacity, corners, borders, contents and sublayers, with keyed animations
// timed by the main run loop's clock. The model value changes at once; the presentation
// values (what is drawn) interpolate while an animation runs.
#include "CAAnimation.h"
#include "CGContext.h"
#include "CGGeometry.h"
#include "NSObject.h"
#include "RunLoop.h"
#include "UIColor.h"
#include "UIImage.h"

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

class UIView;

class CALayer : public NSObject {
public:
    CALayer();
    ~CALayer() override;
    static Ref<CALayer> layer() { return make<CALayer>(); }

    // Geometry (the model values).
    CGPoint position() const { return m_position; }
    void setPosition(CGPoint p) { if (!(p == m_position)) { m_position = p; changed(); } }
    CGRect bounds() const { return m_bounds; }
    void setBounds(CGRect b) { if (!(b == m_bounds)) { m_bounds = b; changed(); } }
    CGPoint anchorPoint() const { return m_anchor; }
    void setAnchorPoint(CGPoint p) { if (!(p == m_anchor)) { m_anchor = p; changed(); } }
    CGRect frame() const;
    void setFrame(CGRect f);
    CGAffineTransform affineTransform() const { return m_transform; }
    void setAffineTransform(const CGAffineTransform& t) { if (!(t == m_transform)) { m_transform = t; changed(); } }

    float opacity() const { return m_opacity; }
    void setOpacity(float o) { if (o != m_opacity) { m_opacity = o; changed(); } }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool h) { if (h != m_hidden) { m_hidden = h; changed(); } }
    Ref<UIColor> backgroundColor() const { return m_background; }
    void setBackgroundColor(const Ref<UIColor>& c) { m_background = c; changed(); }
    CGFloat cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(CGFloat r) { if (r != m_cornerRadius) { m_cornerRadius = r; changed(); } }
    CGFloat borderWidth() const { return m_borderWidth; }
    void setBorderWidth(CGFloat w) { if (w != m_borderWidth) { m_borderWidth = w; changed(); } }
    Ref<UIColor> borderColor() const { return m_borderColor; }
    void setBorderColor(const Ref<UIColor>& c) { m_borderColor = c; changed(); }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool m) { if (m != m_masksToBounds) { m_masksToBounds = m; changed(); } }
    Ref<UIImage> contents() const { return m_contents; }
    void setContents(const Ref<UIImage>& img) { m_contents = img; changed(); }
    Ref<UIColor> shadowColor() const { return m_shadowColor; }
    void setShadowColor(const Ref<UIColor>& c) { m_shadowColor = c; changed(); }
    float shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(float o) { if (o != m_shadowOpacity) { m_shadowOpacity = o; changed(); } }
    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize s) { if (!(s == m_shadowOffset)) { m_shadowOffset = s; changed(); } }
    CGFloat shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(CGFloat r) { if (r != m_shadowRadius) { m_shadowRadius = r; changed(); } }

    // Sublayers (a view's subviews' layers are not listed here; views keep their own order).
    const std::vector<Ref<CALayer>>& sublayers() const { return m_sublayers; }
    void addSublayer(const Ref<CALayer>& l);
    void insertSublayer_atIndex(const Ref<CALayer>& l, size_t index);
    void removeFromSuperlayer();
    Ref<CALayer> superlayer() const { return m_superlayer.lock(); }
    // The view this layer backs (none for a plain layer).
    UIView* delegateView() const { return m_view; }
    // The view this layer backs or lies in (through its superlayers), if any.
    UIView* owningView() const;
    void setDelegateView(UIView* v) { m_view = v; }

    // Timing: the layer's local time is (parent time − beginTime) × speed + timeOffset, so
    // speed 0 with timeOffset = the current local time pauses its animations.
    double speed() const { return m_speed; }
    void setSpeed(double s);
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double t);
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double t);
    // t in the run loop's clock (from null) to this layer's time.
    double convertTime_fromLayer(double t, const CALayer* from) const;
    double localTime() const;

    // Keyed animations: adding under a used key replaces (and stops, finished = NO) the old
    // one. The layer keeps a copy of the animation.
    void addAnimation_forKey(const Ref<CAAnimation>& anim, const std::string& key);
    Ref<CAAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    bool hasAnimations() const { return !m_animations.empty(); }

    // Presentation values at the current time.
    CGPoint presentationPosition() const;
    CGRect presentationBounds() const;
    float presentationOpacity() const;
    CGAffineTransform presentationTransform() const;
    Ref<UIColor> presentationBackgroundColor() const;
    // 0..1 fade-in of a running transition (1 without one).
    double transitionProgress() const;
    // A layer holding the presentation values.
    Ref<CALayer> presentationLayer() const;

    // Draws this layer (background, contents, sublayers, border) at its place in ctx, which is
    // in the superlayer's coordinates.
    void renderInContext(CGContext* ctx);
    // The layer's own part, in its bounds' coordinates.
    void drawBackground(CGContext* ctx, CGRect b);
    void drawBorder(CGContext* ctx, CGRect b);

    std::string description() const override { return "<CALayer>"; }

    // The run loop's animation work: whether any layer still animates (front ends redraw while so).
    static bool anyAnimationRunning();
    // The layers that animated since the last call (their views are drawn again in the next
    // frame; a layer whose animations ended is listed once more, for their last frame).
    static std::vector<CALayer*> takeAnimatingLayers();

private:
    // Marks the view the layer belongs to as changed.
    void changed();
    struct Running {
        std::string key;
        Ref<CAAnimation> anim;
        double start = 0; // local time
        RunLoop::TimerId timer = 0;
        bool done = false;
    };
    CAValue modelValue(const std::string& keyPath) const;
    CAValue presentationValue(const std::string& keyPath) const;
    std::optional<CAValue> animatedValue(const Running& r, double local) const;
    void scheduleEnd(Running& r);
    void rescheduleAll();
    void checkEnd(const std::string& key, const CAAnimation* anim);
    void stopRunning(Running r, bool finished, bool deferred);

    CGPoint m_position;
    CGRect m_bounds;
    CGPoint m_anchor{0.5, 0.5};
    CGAffineTransform m_transform;
    float m_opacity = 1;
    bool m_hidden = false;
    Ref<UIColor> m_background;
    CGFloat m_cornerRadius = 0, m_borderWidth = 0;
    Ref<UIColor> m_borderColor;
    bool m_masksToBounds = false;
    Ref<UIImage> m_contents;
    Ref<UIColor> m_shadowColor;
    float m_shadowOpacity = 0;
    CGSize m_shadowOffset{0, -3};
    CGFloat m_shadowRadius = 3;
    std::vector<Ref<CALayer>> m_sublayers;
    Weak<CALayer> m_superlayer;
    UIView* m_view = nullptr;
    double m_speed = 1, m_timeOffset = 0, m_beginTime = 0;
    std::vector<Running> m_animations;
};
