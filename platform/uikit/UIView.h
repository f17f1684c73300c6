#pragma once
// Views: geometry, appearance, subviews, drawing, hit-testing, touches and animations.
#include "CALayer.h"
#include "UIKitDefs.h"
#include "UIResponder.h"

#include <functional>
#include <string>
#include <vector>

class UIWindow;
class UIViewController;
class UIGestureRecognizer;

class UIView : public UIResponder {
public:
    UIView();
    explicit UIView(CGRect frame);
    ~UIView() override;
    // Views are made with make<T>(frame) or make<T>() and then setFrame.
    static Ref<UIView> view(CGRect frame = CGRectZero) { return make<UIView>(frame); }

    // Geometry (model values; an animation changes them at once and draws the way there).
    CGRect frame() const;
    virtual void setFrame(CGRect f);
    CGRect bounds() const { return m_layer->bounds(); }
    virtual void setBounds(CGRect b);
    CGPoint center() const { return m_layer->position(); }
    void setCenter(CGPoint c);
    CGAffineTransform transform() const { return m_layer->affineTransform(); }
    void setTransform(const CGAffineTransform& t);
    CGFloat alpha() const { return m_layer->opacity(); }
    void setAlpha(CGFloat a);
    bool isHidden() const { return m_layer->isHidden(); }
    virtual void setHidden(bool h);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool o) { m_opaque = o; }
    Ref<UIColor> backgroundColor() const { return m_layer->backgroundColor(); }
    virtual void setBackgroundColor(const Ref<UIColor>& c);
    bool clipsToBounds() const { return m_layer->masksToBounds(); }
    void setClipsToBounds(bool c) { m_layer->setMasksToBounds(c); setNeedsDisplay(); }
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }
    bool isUserInteractionEnabled() const { return m_userInteraction; }
    void setUserInteractionEnabled(bool e) { m_userInteraction = e; }
    bool isMultipleTouchEnabled() const { return m_multiTouch; }
    void setMultipleTouchEnabled(bool e) { m_multiTouch = e; }
    bool isExclusiveTouch() const { return m_exclusive; }
    void setExclusiveTouch(bool e) { m_exclusive = e; }
    UIViewAutoresizing autoresizingMask() const { return m_autoresizing; }
    void setAutoresizingMask(UIViewAutoresizing m) { m_autoresizing = m; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool a) { m_autoresizesSubviews = a; }
    UIViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(UIViewContentMode m) { m_contentMode = m; setNeedsDisplay(); }
    const Ref<CALayer>& layer() const { return m_layer; }

    // Hierarchy
    Ref<UIView> superview() const { return m_superview.lock(); }
    const std::vector<Ref<UIView>>& subviews() const { return m_subviews; }
    UIWindow* window() const;
    void addSubview(const Ref<UIView>& v);
    void insertSubview_atIndex(const Ref<UIView>& v, long index);
    void insertSubview_aboveSubview(const Ref<UIView>& v, const Ref<UIView>& sibling);
    void insertSubview_belowSubview(const Ref<UIView>& v, const Ref<UIView>& sibling);
    void bringSubviewToFront(const Ref<UIView>& v);
    void sendSubviewToBack(const Ref<UIView>& v);
    void exchangeSubviewAtIndex_withSubviewAtIndex(long a, long b);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* v) const;
    // This view or the first descendant (depth first) with the tag.
    Ref<UIView> viewWithTag(int tag);

    virtual void willMoveToSuperview(UIView*) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow*) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(UIView*) {}
    virtual void willRemoveSubview(UIView*) {}

    // Layout: layoutSubviews runs before the next drawing (or at layoutIfNeeded).
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual CGSize sizeThatFits(CGSize size) const { return bounds().size; }
    void sizeToFit();

    // Drawing: drawRect draws the view's own content in its bounds' coordinates into the
    // current context. setNeedsDisplay marks what the view shows as changed: the next frame
    // draws again where the view was and where it is now (views change their geometry,
    // colours, layers and subviews through setters that mark them the same way).
    virtual void drawRect(CGRect rect) {}
    void setNeedsDisplay();
    // Where the view draws of its own, in its bounds' coordinates: its bounds (drawRect is
    // clipped to them), its layer's shadow and sublayers, and what drawOverlay draws past
    // them (views whose overlay reaches further widen it).
    virtual CGRect drawnArea(CGRect bounds) const { return bounds; }
    // Views whose drawing follows state that does not tell them when it changes (a map
    // filling its tiles, a web page) are drawn again in every frame while on the screen.
    virtual bool redrawsEveryFrame() const { return false; }
    // Draws the view and its subviews with the view's frame at its place in ctx (which is in
    // the superview's coordinates).
    void drawHierarchy(CGContext* ctx);
    // A view that can draw itself and its subviews by a shortcut of its own (laid out, shown,
    // at its place in ctx as drawHierarchy would put it) does so and returns true; the same
    // pixels as the whole way.
    virtual bool drawHierarchyQuickly(CGContext*) { return false; }
    // Content drawn over the subviews (scroll indicators and the like).
    virtual void drawOverlay(CGRect rect) {}

    // Coordinates
    CGPoint convertPoint_toView(CGPoint p, const UIView* view) const;
    CGPoint convertPoint_fromView(CGPoint p, const UIView* view) const;
    CGRect convertRect_toView(CGRect r, const UIView* view) const;
    CGRect convertRect_fromView(CGRect r, const UIView* view) const;
    // From this view's bounds to the screen's points (windows sit on the screen at their frames).
    CGPoint convertPointToScreen(CGPoint p) const;
    CGPoint convertPointFromScreen(CGPoint p) const;

    // Hit-testing in this view's bounds' coordinates: hidden, nearly transparent and
    // non-interactive views take no touches, nor do parts of subviews outside their superview.
    virtual Ref<UIView> hitTest_withEvent(CGPoint p, UIEvent* event);
    virtual bool pointInside_withEvent(CGPoint p, UIEvent* event) const;

    // Gestures
    void addGestureRecognizer(const Ref<UIGestureRecognizer>& g);
    void removeGestureRecognizer(const Ref<UIGestureRecognizer>& g);
    const std::vector<Ref<UIGestureRecognizer>>& gestureRecognizers() const { return m_gestures; }

    UIResponder* nextResponder() const override;
    // The controller whose view this is (weak).
    UIViewController* viewController() const { return m_controller; }
    void setViewController(UIViewController* vc) { m_controller = vc; }

    // The text a person reads on this view (labels, titles), for finding views by text.
    virtual std::string visibleText() const { return ""; }
    // Whether the view and its ancestors are shown (not hidden, not transparent).
    bool isVisibleOnScreen() const;

    // ---- view animations
    static void beginAnimations_context(const std::string& animationID, void* context);
    static void commitAnimations();
    static void setAnimationDuration(double d);
    static void setAnimationDelay(double d);
    static void setAnimationCurve(UIViewAnimationCurve c);
    static void setAnimationRepeatCount(float n);
    static void setAnimationRepeatAutoreverses(bool r);
    static void setAnimationBeginsFromCurrentState(bool b);
    // The did-stop selector: called with the animation id, the finished flag and the context,
    // only while the delegate lives.
    static void setAnimationDelegate(const Ref<NSObject>& delegate);
    static void setAnimationDidStopSelector(std::function<void(const std::string&, bool, void*)> sel);
    static void setAnimationWillStartSelector(std::function<void(const std::string&, void*)> sel);
    static void setAnimationsEnabled(bool e);
    static bool areAnimationsEnabled();

    static void animateWithDuration_animations(double d, const std::function<void()>& animations);
    static void animateWithDuration_animations_completion(double d, const std::function<void()>& animations,
                                                          std::function<void(bool)> completion);
    static void animateWithDuration_delay_options_animations_completion(double d, double delay,
                                                                        UIViewAnimationOptions options,
                                                                        const std::function<void()>& animations,
                                                                        std::function<void(bool)> completion);
    // Changes made in fn run without animation even inside an animation block.
    static void performWithoutAnimation(const std::function<void()>& fn);

    std::string description() const override;

protected:
    // Animates (inside an animation block) or sets a layer property.
    void animateKey(const std::string& key, const CAValue& from, const CAValue& to);
    CAValue currentValue(const std::string& key) const;
    void applyAutoresizing(CGSize oldSize);

private:
    friend struct ViewDamage;
    void init(CGRect frame);
    // Marks this view changed and its ancestors as holding a changed view.
    void markDamaged();
    // Where this view's drawing last went is drawn again in the next frame (it is leaving
    // its superview).
    void damageWhereDrawn();
    void moveToWindowRecursive(UIWindow* oldWindow, UIWindow* newWindow);
    void detachFromSuperview();

    Ref<CALayer> m_layer;
    Weak<UIView> m_superview;
    std::vector<Ref<UIView>> m_subviews;
    std::vector<Ref<UIGestureRecognizer>> m_gestures;
    UIViewController* m_controller = nullptr;
    int m_tag = 0;
    bool m_opaque = true;
    bool m_userInteraction = true;
    bool m_multiTouch = false;
    bool m_exclusive = false;
    bool m_autoresizesSubviews = true;
    bool m_needsLayout = true;
    bool m_layoutBelow = false; // a view below needs layout
    bool m_inLayout = false;
    // Damage: this view changed since the last frame; a view below it changed; and what the
    // view and its subviews cover, in its superview's coordinates, as last drawn.
    bool m_damaged = true;
    bool m_damagedBelow = false;
    bool m_extentValid = false;
    CGRect m_extent{};
    // The screen's frame in which the view (not only a view below it) last changed.
    unsigned long m_changedInFrame = 0;
    UIViewAutoresizing m_autoresizing = UIViewAutoresizingNone;
    UIViewContentMode m_contentMode = UIViewContentModeScaleToFill;
};

// The view and its subviews drawn into an image of its bounds' size (capture), at `scale`.
Ref<UIImage> UIViewCaptureImage(const UIView* view, CGFloat scale = 1);

// Where content of `content` size goes in `bounds` for a content mode.
CGRect UIViewContentRect(UIViewContentMode mode, CGRect bounds, CGSize content);

// Set when something on screen changed (the window front end redraws then).
bool UIScreenNeedsDisplay();
void UIScreenSetNeedsDisplay(bool v);

// Damage-only frames. The next frame draws the whole screen (a screen or window shown or
// hidden, the screen's size or the drawing's settings changed).
void UIScreenSetNeedsFullRedraw();
// What changed on the screen since the last frame, in screen points. Brings every view's
// drawn extent up to date for the frame about to be drawn (the windows laid out first);
// `full` is set when the whole screen must be drawn.
struct UIScreenDamage {
    std::vector<CGRect> rects;
    bool full = false;
};
UIScreenDamage UIScreenTakeDamage(const std::vector<Ref<UIWindow>>& windows);
// While set, drawHierarchy skips subviews whose drawn extent lies outside the clip (set by
// the screen while it draws damaged rectangles, after UIScreenTakeDamage).
void UIViewSetCullingByExtent(bool on);
// Set by the screen while it draws a frame (its damaged rectangles, or the whole frame, and
// the damage check's drawing of it whole), with whether the frame itself is drawn whole; a
// capture draws outside them.
void UIScreenSetDrawingFrame(bool on, bool whole = false);
bool UIScreenDrawingFrame();
// Whether the frame being drawn draws all of the view again: the view or a view above it
// changed since the last frame, or the frame is drawn whole (true outside a frame).
bool UIViewRedrawnWholeThisFrame(const UIView* view);
// The view's drawn extent in its superview's coordinates (a window's: the screen's) as of
// the last UIScreenTakeDamage; false when unknown or changed since.
bool UIViewDrawnExtent(const UIView* view, CGRect& extent);
