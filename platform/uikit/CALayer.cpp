/*
 * Keeps a tree of layers with their geometry and running animations, and draws it into a context.
 * Adding an animation stores a copy with its start in layer time and sets a run loop timer for its
 * end; when that fires, checkEnd drops or holds the animation and tells the delegate. Meanwhile
 * the model values stay as they were set, and the presentation methods work out what shows at the
 * current moment, which renderInContext draws. Timers are set on the run loop's clock, so a change
 * to a layer's timing must reschedule them.
 */
#include "CALayer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

void UIViewLayerChanged(UIView* v); // UIViewDamage.cpp

namespace {
// Counts the animations of all layers that are not done. Each goes up once in addAnimation_forKey
// and down once, in checkEnd, stopRunning or the destructor; the done flag keeps a held animation
// from being counted down twice.
int gRunningAnimations = 0;

// Layers given an animation since the last frame took them.
std::unordered_set<CALayer*>& animating() {
    static std::unordered_set<CALayer*> s;
    return s;
}
} // namespace

// ---- layer

CALayer::CALayer() = default;

// A layer without a view of its own belongs to the nearest view up the chain, so its changes are
// reported there.
UIView* CALayer::owningView() const {
    if (m_view) return m_view;
    for (auto s = m_superlayer.lock(); s; s = s->m_superlayer.lock())
        if (s->m_view) return s->m_view;
    return nullptr;
}

void CALayer::changed() {
    if (UIView* v = owningView()) UIViewLayerChanged(v);
}

std::vector<CALayer*> CALayer::takeAnimatingLayers() {
    auto& all = animating();
    std::vector<CALayer*> out(all.begin(), all.end());
    // Walks the copy, since the loop erases from the set. A layer whose last animation has ended
    // is still returned this once, and only then leaves the set. The pointers own nothing; the
    // destructor takes a dying layer out of the set.
    for (CALayer* l : out) {
        bool running = false;
        for (auto& r : l->m_animations) running = running || !r.done;
        if (!running) all.erase(l);
    }
    return out;
}

CALayer::~CALayer() {
    animating().erase(this);
    // Animations cut short by the layer's end still tell their delegates, on the next pass.
    for (auto& r : m_animations) {
        if (r.timer) RunLoop::main().cancel(r.timer);
        if (!r.done) --gRunningAnimations;
        // The scheduled call captures the animation and not the layer, which no longer exists when
        // it runs.
        auto anim = r.anim;
        if (!r.done)
            RunLoop::main().schedule(0, [anim] {
                if (auto d = anim->delegate()) d->animationDidStop_finished(anim.get(), false);
            });
    }
}

bool CALayer::anyAnimationRunning() { return gRunningAnimations > 0; }

// Gives the box around the transformed bounds. Bounds of 100 by 50 at position (50, 25) with a
// centred anchor, turned by 90 degrees, give (25, -25, 50, 100). The bounds origin plays no part.
CGRect CALayer::frame() const {
    CGRect local = CGRectMake(-m_anchor.x * m_bounds.size.width, -m_anchor.y * m_bounds.size.height,
                              m_bounds.size.width, m_bounds.size.height);
    CGRect r = CGRectApplyAffineTransform(local, m_transform);
    return CGRectOffset(r, m_position.x, m_position.y);
}
void CALayer::setFrame(CGRect f) {
    f = CGRectStandardize(f);
    // Under any other transform the bounds keep their size and only the position moves.
    if (CGAffineTransformIsIdentity(m_transform)) {
        m_bounds.size = f.size;
    }
    m_position = {f.origin.x + m_anchor.x * f.size.width, f.origin.y + m_anchor.y * f.size.height};
}

void CALayer::addSublayer(const Ref<CALayer>& l) {
    if (!l || l.get() == this) return;
    // Leaving the old parent first keeps a layer in one list at most; adding it again to the same
    // parent moves it to the end. The parent owns its sublayers, and the link back is weak, so the
    // two do not keep each other alive.
    l->removeFromSuperlayer();
    m_sublayers.push_back(l);
    l->m_superlayer = selfRef<CALayer>();
    changed();
}
void CALayer::insertSublayer_atIndex(const Ref<CALayer>& l, size_t index) {
    if (!l || l.get() == this) return;
    l->removeFromSuperlayer();
    // The index is limited after the removal, so it counts the list without the layer: inserting A
    // at 2 into A, B, C gives B, C, A.
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + long(index), l);
    l->m_superlayer = selfRef<CALayer>();
    changed();
}
void CALayer::removeFromSuperlayer() {
    auto parent = m_superlayer.lock();
    m_superlayer.reset();
    if (!parent) return;
    // The change goes through the parent because this layer's link upwards is already cut.
    parent->changed();
    auto& v = parent->m_sublayers;
    // This may release the last reference to the layer, so nothing may touch its members
    // afterwards.
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Ref<CALayer>& x) { return x.get() == this; }), v.end());
}

// Without a source layer, t is run loop time. With speed 2 and begin time 10, run loop time 13 is
// local time 6. A source layer is first undone by the reverse formula, where speed 0 counts as 1
// to avoid dividing by zero. The timing of superlayers does not enter.
double CALayer::convertTime_fromLayer(double t, const CALayer* from) const {
    if (from) t = (t - from->m_timeOffset) / (from->m_speed != 0 ? from->m_speed : 1) + from->m_beginTime;
    return (t - m_beginTime) * m_speed + m_timeOffset;
}
double CALayer::localTime() const { return convertTime_fromLayer(CACurrentMediaTime(), nullptr); }

void CALayer::setSpeed(double s) {
    m_speed = s;
    changed();
    // The end timers were worked out from the old speed. At speed 0 they are cancelled and none is
    // set, so a paused animation does not end until the speed is raised again.
    rescheduleAll();
}
void CALayer::setTimeOffset(double t) {
    m_timeOffset = t;
    changed();
    rescheduleAll();
}
void CALayer::setBeginTime(double t) {
    m_beginTime = t;
    changed();
    rescheduleAll();
}

void CALayer::addAnimation_forKey(const Ref<CAAnimation>& animation, const std::string& keyIn) {
    if (!animation) return;
    std::string key = keyIn.empty() ? (animation->animatedKeyPath().empty() ? "transition" : animation->animatedKeyPath())
                                    : keyIn;
    // The layer runs its own copy, so later changes to the caller's object have no effect, and
    // animationForKey returns the copy.
    auto copy = animation->copy();
    for (size_t i = 0; i < m_animations.size(); ++i)
        if (m_animations[i].key == key) {
            // Copied out before the erase destroys the entry. The replaced animation reports that
            // it did not finish, unless it was done and has reported already.
            Running old = m_animations[i];
            m_animations.erase(m_animations.begin() + long(i));
            stopRunning(old, false, true);
            break;
        }
    Running r;
    r.key = key;
    r.anim = copy;
    // A begin time above 0 is taken as layer time, so a later one delays the start.
    r.start = copy->beginTime() > 0 ? copy->beginTime() : localTime();
    m_animations.push_back(r);
    ++gRunningAnimations;
    animating().insert(this);
    changed();
    // Takes the stored entry, not r, because the timer's number is written into it and is needed
    // to cancel the timer.
    scheduleEnd(m_animations.back());
}

Ref<CAAnimation> CALayer::animationForKey(const std::string& key) const {
    for (auto& r : m_animations)
        if (r.key == key) return r.anim;
    return nullptr;
}
std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& r : m_animations) keys.push_back(r.key);
    return keys;
}
void CALayer::removeAnimationForKey(const std::string& key) {
    for (size_t i = 0; i < m_animations.size(); ++i)
        if (m_animations[i].key == key) {
            Running old = m_animations[i];
            m_animations.erase(m_animations.begin() + long(i));
            stopRunning(old, false, true);
            changed();
            return;
        }
}
void CALayer::removeAllAnimations() {
    // The list is emptied before any animation is stopped, so the layer already shows its model
    // values when the delegates hear of it.
    auto all = std::move(m_animations);
    m_animations.clear();
    if (!all.empty()) changed();
    for (auto& r : all) stopRunning(r, false, true);
}

// Expects an entry already taken off the list. A deferred report runs on a later pass, after the
// caller has finished with the layer; the delegate is looked up only then, and one that is gone is
// not called.
void CALayer::stopRunning(Running r, bool finished, bool deferred) {
    if (r.timer) RunLoop::main().cancel(r.timer);
    if (r.done) return; // already reported when it finished
    --gRunningAnimations;
    auto anim = r.anim;
    if (deferred)
        RunLoop::main().schedule(0, [anim, finished] {
            if (auto d = anim->delegate()) d->animationDidStop_finished(anim.get(), finished);
        });
    else if (auto d = anim->delegate())
        d->animationDidStop_finished(anim.get(), finished);
}

// The reverse of the elapsed time in animatedValue: start 5, active length 3, time offset 1 and
// speed 2 end at 5 + (3 - 1) / 2 = 6.
static double localEndOf(const CAAnimation& a, double start) {
    double sp = a.speed() != 0 ? a.speed() : 1;
    return start + (a.activeDuration() - a.timeOffset()) / sp;
}

void CALayer::scheduleEnd(Running& r) {
    if (r.timer) RunLoop::main().cancel(r.timer);
    r.timer = 0;
    // With a layer speed of 0 or less, local time never advances to the end, so no timer is set;
    // the same goes for endless repeats.
    if (r.done || m_speed <= 0) return;
    double localEnd = localEndOf(*r.anim, r.start);
    if (std::isinf(localEnd)) return;
    double parentEnd = (localEnd - m_timeOffset) / m_speed + m_beginTime;
    double delay = std::max(0.0, parentEnd - CACurrentMediaTime());
    // The timer holds the layer weakly, so it does not prolong its life. The animation's address
    // is only compared, to tell it from a later animation under the same key.
    Weak<CALayer> weak = selfRef<CALayer>();
    const CAAnimation* id = r.anim.get();
    std::string key = r.key;
    r.timer = RunLoop::main().schedule(delay, [weak, key, id] {
        if (auto self = weak.lock()) self->checkEnd(key, id);
    });
}

void CALayer::rescheduleAll() {
    // scheduleEnd takes a reference to the layer itself, so a layer that nothing owns yet is
    // passed over.
    if (!isOwned()) return;
    for (auto& r : m_animations) scheduleEnd(r);
}

void CALayer::checkEnd(const std::string& key, const CAAnimation* id) {
    for (size_t i = 0; i < m_animations.size(); ++i) {
        Running& r = m_animations[i];
        if (r.key != key || r.anim.get() != id) continue;
        r.timer = 0;
        // If the layer's time has not reached the end when the timer fires, the wait starts again
        // for the rest. The small margin keeps rounding from causing one more round.
        if (localTime() + 1e-9 < localEndOf(*r.anim, r.start)) {
            scheduleEnd(r);
            return;
        }
        // The copy outlives the erase, after which r is no longer valid. The delegate is called
        // last and the loop is left at once, because it may add or remove animations here.
        Running ended = r;
        if (r.anim->isRemovedOnCompletion()) m_animations.erase(m_animations.begin() + long(i));
        else r.done = true;
        --gRunningAnimations;
        // The layer shows its model value (or the held end) from now: a frame is due for it,
        // though nothing animates any more.
        changed();
        ended.done = true;
        if (auto d = ended.anim->delegate()) d->animationDidStop_finished(ended.anim.get(), true);
        return;
    }
}

// An unknown key path gives None, and animatedValue then ignores the animation. The plain scale
// key reads the x scale.
CAValue CALayer::modelValue(const std::string& k) const {
    if (k == "position") return CAValue::point(m_position);
    if (k == "position.x") return CAValue::number(m_position.x);
    if (k == "position.y") return CAValue::number(m_position.y);
    if (k == "bounds") return CAValue::rect(m_bounds);
    if (k == "bounds.size") return CAValue::size(m_bounds.size);
    if (k == "bounds.origin") return CAValue::point(m_bounds.origin);
    if (k == "opacity") return CAValue::number(m_opacity);
    if (k == "cornerRadius") return CAValue::number(m_cornerRadius);
    // No background counts as clear, so that a fade from or to it has components to blend.
    if (k == "backgroundColor") return CAValue::color(m_background ? m_background : UIColor::clearColor());
    if (k == "transform") return CAValue::transform(m_transform);
    CATransformParts d = CATransformParts::of(m_transform);
    if (k == "transform.rotation" || k == "transform.rotation.z") return CAValue::number(d.rot);
    if (k == "transform.scale") return CAValue::number(d.sx);
    if (k == "transform.scale.x") return CAValue::number(d.sx);
    if (k == "transform.scale.y") return CAValue::number(d.sy);
    if (k == "transform.translation.x") return CAValue::number(d.tx);
    if (k == "transform.translation.y") return CAValue::number(d.ty);
    return {};
}

std::optional<CAValue> CALayer::animatedValue(const Running& r, double local) const {
    auto* basic = dynamic_cast<const CABasicAnimation*>(r.anim.get());
    if (!basic) return std::nullopt;
    double elapsed = (local - r.start) * r.anim->speed() + r.anim->timeOffset();
    bool fillsBackwards = r.anim->fillMode() == "backwards" || r.anim->fillMode() == "both";
    if (elapsed < 0 && !fillsBackwards) return std::nullopt;
    // A frame may be drawn after the end but before the timer has run; the model value shows at
    // once instead of the end value.
    if (!r.done && elapsed >= r.anim->activeDuration() && r.anim->isRemovedOnCompletion()) return std::nullopt;
    CAValue model = modelValue(basic->keyPath());
    if (model.isNone()) return std::nullopt;
    CAValue from = basic->fromValue(), to = basic->toValue(), by = basic->byValue();
    // Fills in missing ends. By and to together start at their difference: to 10 and by 4 run from
    // 6 to 10. Otherwise a missing start is the model value, and a missing end is the start plus
    // by, or the model value without by.
    if (from.isNone()) {
        if (!by.isNone() && !to.isNone()) {
            from = to;
            for (int i = 0; i < 6; ++i) from.v[i] = to.v[i] - by.v[i];
        } else from = model;
    }
    if (to.isNone()) to = by.isNone() ? model : CAValue::add(from, by);
    // A held animation is evaluated at its full length, so its value no longer depends on the
    // clock.
    double p = r.done ? r.anim->progressAt(r.anim->activeDuration()) : r.anim->progressAt(std::max(0.0, elapsed));
    return CAValue::interpolate(from, to, p);
}

CAValue CALayer::presentationValue(const std::string& keyPath) const {
    double local = localTime();
    CAValue v = modelValue(keyPath);
    // Matches the exact key path only, and the animation added last wins.
    for (auto& r : m_animations)
        if (r.anim->animatedKeyPath() == keyPath)
            if (auto a = animatedValue(r, local)) v = *a;
    return v;
}

CGPoint CALayer::presentationPosition() const {
    if (m_animations.empty()) return m_position;
    double local = localTime();
    CGPoint p = m_position;
    // Applied in the order added: an x animation changes x alone, but a later one of the whole
    // position replaces both coordinates. One reading of the time serves them all.
    for (auto& r : m_animations) {
        const std::string k = r.anim->animatedKeyPath();
        if (k != "position" && k != "position.x" && k != "position.y") continue;
        auto a = animatedValue(r, local);
        if (!a) continue;
        if (k == "position") p = a->asPoint();
        else if (k == "position.x") p.x = a->asNumber();
        else p.y = a->asNumber();
    }
    return p;
}

CGRect CALayer::presentationBounds() const {
    if (m_animations.empty()) return m_bounds;
    double local = localTime();
    CGRect b = m_bounds;
    for (auto& r : m_animations) {
        const std::string k = r.anim->animatedKeyPath();
        if (k.rfind("bounds", 0) != 0) continue;
        auto a = animatedValue(r, local);
        if (!a) continue;
        if (k == "bounds") b = a->asRect();
        else if (k == "bounds.size") b.size = a->asSize();
        else if (k == "bounds.origin") b.origin = a->asPoint();
    }
    return b;
}

float CALayer::presentationOpacity() const {
    if (m_animations.empty()) return m_opacity;
    return float(presentationValue("opacity").asNumber());
}

CGAffineTransform CALayer::presentationTransform() const {
    if (m_animations.empty()) return m_transform;
    double local = localTime();
    CGAffineTransform t = m_transform;
    for (auto& r : m_animations) {
        const std::string k = r.anim->animatedKeyPath();
        if (k.rfind("transform", 0) != 0) continue;
        auto a = animatedValue(r, local);
        if (!a) continue;
        if (k == "transform") {
            t = a->asTransform();
            continue;
        }
        // Each partial key replaces its part of the transform built up so far and does not
        // multiply it: scaling from 1 to 2 on a model scale of 3 shows 1 to 2. The other parts
        // stay.
        CATransformParts d = CATransformParts::of(t);
        double v = a->asNumber();
        if (k == "transform.rotation" || k == "transform.rotation.z") d.rot = v;
        else if (k == "transform.scale") d.sx = d.sy = v;
        else if (k == "transform.scale.x") d.sx = v;
        else if (k == "transform.scale.y") d.sy = v;
        else if (k == "transform.translation.x") d.tx = v;
        else if (k == "transform.translation.y") d.ty = v;
        t = d.transform();
    }
    return t;
}

Ref<UIColor> CALayer::presentationBackgroundColor() const {
    if (m_animations.empty()) return m_background;
    // Without such an animation the model colour is returned as it is, null included.
    bool animated = false;
    for (auto& r : m_animations) animated = animated || r.anim->animatedKeyPath() == "backgroundColor";
    if (!animated) return m_background;
    return presentationValue("backgroundColor").asColor();
}

// The least progress among the running transitions, or 1 without any. One that has not started
// gives 0, which hides the layer, since renderInContext multiplies this into the opacity.
double CALayer::transitionProgress() const {
    double p = 1;
    double local = localTime();
    for (auto& r : m_animations) {
        if (!dynamic_cast<const CATransition*>(r.anim.get()) || r.done) continue;
        double elapsed = (local - r.start) * r.anim->speed() + r.anim->timeOffset();
        p = std::min(p, elapsed < 0 ? 0.0 : r.anim->progressAt(elapsed));
    }
    return p;
}

// A snapshot of this moment: it gets neither animations nor sublayers, so its values stay put as
// time goes on.
Ref<CALayer> CALayer::presentationLayer() const {
    auto l = make<CALayer>();
    l->m_position = presentationPosition();
    l->m_bounds = presentationBounds();
    l->m_anchor = m_anchor;
    l->m_transform = presentationTransform();
    l->m_opacity = presentationOpacity();
    l->m_hidden = m_hidden;
    l->m_background = presentationBackgroundColor();
    l->m_cornerRadius = m_cornerRadius;
    l->m_borderWidth = m_borderWidth;
    l->m_borderColor = m_borderColor;
    l->m_masksToBounds = m_masksToBounds;
    l->m_contents = m_contents;
    return l;
}

void CALayer::drawBackground(CGContext* ctx, CGRect b) {
    if (m_shadowOpacity > 0 && m_shadowColor) {
        ctx->saveGState();
        // The shadow is a plain shape without blur, and the two opacities multiply: a colour alpha
        // of 0.5 at shadow opacity 0.4 gives 0.2.
        ctx->setFillColorWithColor(m_shadowColor->colorWithAlphaComponent(m_shadowColor->alpha() * m_shadowOpacity));
        ctx->beginPath();
        ctx->addRoundedRect(CGRectOffset(b, m_shadowOffset.width, m_shadowOffset.height), m_cornerRadius);
        ctx->fillPath();
        ctx->restoreGState();
    }
    auto bg = presentationBackgroundColor();
    if (bg && !bg->isClear()) {
        ctx->setFillColorWithColor(bg);
        ctx->beginPath();
        ctx->addRoundedRect(b, m_cornerRadius);
        ctx->fillPath();
    }
    if (m_contents) ctx->drawImage(b, m_contents.get());
}

void CALayer::drawBorder(CGContext* ctx, CGRect b) {
    if (m_borderWidth <= 0 || !m_borderColor) return;
    ctx->saveGState();
    ctx->setStrokeColorWithColor(m_borderColor);
    ctx->setLineWidth(m_borderWidth);
    ctx->beginPath();
    // A stroke lies half on each side of its path, so the path moves in by half the width: a 4
    // wide border is inset by 2 and covers the outer 4 units. A corner radius of 10 becomes 8,
    // which puts the stroke's outer edge back at 10.
    ctx->addRoundedRect(CGRectInset(b, m_borderWidth / 2, m_borderWidth / 2), std::max(0.0, m_cornerRadius - m_borderWidth / 2));
    ctx->strokePath();
    ctx->restoreGState();
}

void CALayer::renderInContext(CGContext* ctx) {
    if (m_hidden) return;
    float opacity = presentationOpacity() * float(transitionProgress());
    if (opacity <= 0) return;
    CGRect b = presentationBounds();
    CGPoint p = presentationPosition();
    ctx->saveGState();
    ctx->translateCTM(p.x, p.y);
    ctx->concatCTM(presentationTransform());
    // Puts the anchor point on the position: bounds (10, 20, 100, 50) with a centred anchor shift
    // by (-60, -45), so their centre (60, 45) lands on the origin. From here on drawing uses the
    // layer's own bounds coordinates, as the sublayers expect.
    ctx->translateCTM(-m_anchor.x * b.size.width - b.origin.x, -m_anchor.y * b.size.height - b.origin.y);
    bool group = opacity < 1;
    // The layer and its sublayers are drawn opaquely together and faded once, so overlapping parts
    // do not show through each other. The pop must come before the graphics state is restored.
    if (group) CairoPushWholeGroup(ctx->cairo());
    drawBackground(ctx, b);
    // The clip is set after the background, so it does not cut off a shadow that falls outside the
    // bounds.
    if (m_masksToBounds) {
        ctx->beginPath();
        ctx->addRoundedRect(b, m_cornerRadius);
        ctx->clip();
    }
    // Walks a copy that also holds references, so a change to the list during drawing cannot upset
    // the loop.
    for (auto& s : std::vector<Ref<CALayer>>(m_sublayers)) s->renderInContext(ctx);
    drawBorder(ctx, b);
    if (group) CairoPopWholeGroupWithAlpha(ctx->cairo(), opacity);
    ctx->restoreGState();
}
