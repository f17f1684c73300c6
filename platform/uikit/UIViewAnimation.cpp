/*
 * Turns property changes made inside an animation block into basic animations on the view's layer.
 * Open blocks sit on a stack, so they nest and the setters touch only the innermost one;
 * animateKey reads that top context at the moment a property changes, adds a layer animation and
 * counts it in the context's group. The duration-based calls push, fill, run and commit a context
 * the same way. The group hears when its animations stop and runs its callbacks once, when the
 * block is committed and nothing is pending.
 */
#include "UIView.h"

#include <algorithm>
#include <limits>

// View animations: the begin/commit blocks and the block-based calls turn each property a
// view changes inside them into a layer animation.
namespace {
bool gAnimationsEnabled = true;
// A depth, not a flag: when performWithoutAnimation calls nest, the end of the inner one must not
// turn animations back on for the rest of the outer one.
int gWithoutAnimation = 0;

// it has stopped; finished is NO when any was cut short.
class AnimationGroup : public NSObject, public CAAnimationDelegate {
public:
    std::string animationID;
    void* context = nullptr;
    std::function<void(bool)> completion;
    Weak<NSObject> delegate;
    // Tells a delegate that was not set from one that has died: the weak reference is empty in
    // both cases, but only a dead delegate silences didStop.
    bool hasDelegate = false;
    std::function<void(const std::string&, bool, void*)> didStop;
    // Animations added but not yet stopped: animateKey raises it, animationDidStop_finished lowers
    // it.
    int pending = 0;
    bool allFinished = true;
    // Holds the callbacks back while the block is open, when pending may be 0 only because later
    // changes have not been made yet.
    bool committed = false;
    bool fired = false;

    void animationDidStop_finished(CAAnimation*, bool finished) override {
        --pending;
        allFinished = allFinished && finished;
        maybeFire();
    }
    void maybeFire() {
        // With two animations, the first stop leaves pending at 1 and returns here; the second
        // brings it to 0 and goes on. The fired flag is set before the callbacks, so a call that
        // comes back here from one of them does nothing.
        if (!committed || pending > 0 || fired) return;
        fired = true;
        // A callback may drop the last reference to the group, which is still read for didStop
        // afterwards.
        auto keep = selfRef<AnimationGroup>();
        if (completion) completion(allFinished);
        if (didStop && (!hasDelegate || !delegate.expired())) didStop(animationID, allFinished, context);
    }
};

// The settings of one open block. A setter called after a property change affects only the changes
// that follow it, because animateKey copies the values into each animation.
struct AnimationContext {
    double duration = 0.2, delay = 0;
    UIViewAnimationCurve curve = UIViewAnimationCurveEaseInOut;
    float repeatCount = 0;
    bool autoreverses = false;
    bool fromCurrentState = false;
    Ref<AnimationGroup> group;
};
std::vector<AnimationContext>& contexts() {
    static std::vector<AnimationContext> c;
    return c;
}
// The pointer goes into the vector, so it holds only until the next begin or commit; don't keep it
// across code that may open another block.
AnimationContext* currentContext() {
    auto& c = contexts();
    return c.empty() ? nullptr : &c.back();
}

const char* curveName(UIViewAnimationCurve c) {
    switch (c) {
    case UIViewAnimationCurveEaseIn: return kCAMediaTimingFunctionEaseIn;
    case UIViewAnimationCurveEaseOut: return kCAMediaTimingFunctionEaseOut;
    case UIViewAnimationCurveLinear: return kCAMediaTimingFunctionLinear;
    default: return kCAMediaTimingFunctionEaseInEaseOut;
    }
}

void commitContext(AnimationContext ctx) {
    auto group = ctx.group;
    group->committed = true;
    // When animations are pending, the last one to stop fires the group instead.
    if (group->pending == 0) {
        // Nothing changed: the completion still runs, on the next pass.
        RunLoop::main().schedule(0, [group] { group->maybeFire(); });
    }
}
} // namespace

// The value as drawn at this moment, partway through a running animation if there is one. A key
// outside this list gives an empty value.
CAValue UIView::currentValue(const std::string& key) const {
    if (key == "position") return CAValue::point(m_layer->presentationPosition());
    if (key == "bounds") return CAValue::rect(m_layer->presentationBounds());
    if (key == "opacity") return CAValue::number(m_layer->presentationOpacity());
    if (key == "transform") return CAValue::transform(m_layer->presentationTransform());
    if (key == "backgroundColor") {
        auto c = m_layer->presentationBackgroundColor();
        return CAValue::color(c ? c : UIColor::clearColor());
    }
    return {};
}

void UIView::animateKey(const std::string& key, const CAValue& from, const CAValue& to) {
    bool same = from.kind == to.kind && std::equal(std::begin(from.v), std::end(from.v), std::begin(to.v)) &&
                from.colorRef == to.colorRef;
    AnimationContext* ctx = currentContext();
    // Setting an equal value leaves a running animation for the key untouched, since this return
    // comes before the removal below.
    if (same) return;
    setNeedsDisplay();
    if (!ctx || !gAnimationsEnabled || gWithoutAnimation > 0 || ctx->duration <= 0) {
        // A change without animation must show at once; an animation left running would keep
        // drawing its own value over the new one.
        if (m_layer->animationForKey(key)) m_layer->removeAnimationForKey(key);
        return;
    }
    auto anim = CABasicAnimation::animationWithKeyPath(key);
    // If a view moving from 0 to 100 is sent back to 0 while drawn at 40, the current state starts
    // it at 40, where the model value would make it jump to 100 first.
    anim->setFromValue(ctx->fromCurrentState ? currentValue(key) : from);
    anim->setToValue(to);
    anim->setDuration(ctx->duration);
    anim->setRepeatCount(ctx->repeatCount);
    anim->setAutoreverses(ctx->autoreverses);
    // Filling backwards shows the start value during the delay; without it the view would jump to
    // its end value and then back when the animation begins.
    anim->setFillMode("both");
    anim->setTimingFunction(CAMediaTimingFunction::functionWithName(curveName(ctx->curve)));
    if (ctx->delay > 0) anim->setBeginTime(m_layer->localTime() + ctx->delay);
    anim->setRetainedDelegate(ctx->group);
    // Counted before the animation is added, so a stop reported during the add finds its own count
    // to take away.
    ctx->group->pending++;
    m_layer->addAnimation_forKey(anim, key);
}


void UIView::beginAnimations_context(const std::string& animationID, void* context) {
    AnimationContext c;
    c.group = make<AnimationGroup>();
    c.group->animationID = animationID;
    c.group->context = context;
    contexts().push_back(c);
}
void UIView::commitAnimations() {
    auto& c = contexts();
    // A commit without a matching begin is ignored.
    if (c.empty()) return;
    // Copied before the pop, which destroys the stack's entry; the copy shares the same group.
    AnimationContext ctx = c.back();
    c.pop_back();
    commitContext(ctx);
}
void UIView::setAnimationDuration(double d) {
    if (auto* c = currentContext()) c->duration = d;
}
void UIView::setAnimationDelay(double d) {
    if (auto* c = currentContext()) c->delay = d;
}
void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
    if (auto* c = currentContext()) c->curve = curve;
}
void UIView::setAnimationRepeatCount(float n) {
    if (auto* c = currentContext()) c->repeatCount = n;
}
void UIView::setAnimationRepeatAutoreverses(bool r) {
    if (auto* c = currentContext()) c->autoreverses = r;
}
void UIView::setAnimationBeginsFromCurrentState(bool b) {
    if (auto* c = currentContext()) c->fromCurrentState = b;
}
void UIView::setAnimationDelegate(const Ref<NSObject>& d) {
    if (auto* c = currentContext()) {
        c->group->delegate = d;
        c->group->hasDelegate = bool(d);
    }
}
void UIView::setAnimationDidStopSelector(std::function<void(const std::string&, bool, void*)> sel) {
    if (auto* c = currentContext()) c->group->didStop = std::move(sel);
}
// The callback is not stored but scheduled right here with the id, context and delegate of this
// moment, so the delegate has to be set earlier in the block. It runs even when the block changes
// nothing.
void UIView::setAnimationWillStartSelector(std::function<void(const std::string&, void*)> sel) {
    if (auto* c = currentContext()) {
        std::string id = c->group->animationID;
        void* ctx = c->group->context;
        Weak<NSObject> d = c->group->delegate;
        bool has = c->group->hasDelegate;
        RunLoop::main().schedule(0, [sel, id, ctx, d, has] {
            if (!has || !d.expired()) sel(id, ctx);
        });
    }
}
void UIView::setAnimationsEnabled(bool e) { gAnimationsEnabled = e; }
bool UIView::areAnimationsEnabled() { return gAnimationsEnabled; }

void UIView::animateWithDuration_animations(double d, const std::function<void()>& animations) {
    animateWithDuration_delay_options_animations_completion(d, 0, 0, animations, nullptr);
}
void UIView::animateWithDuration_animations_completion(double d, const std::function<void()>& animations,
                                                       std::function<void(bool)> completion) {
    animateWithDuration_delay_options_animations_completion(d, 0, 0, animations, std::move(completion));
}
void UIView::animateWithDuration_delay_options_animations_completion(double d, double delay,
                                                                     UIViewAnimationOptions options,
                                                                     const std::function<void()>& animations,
                                                                     std::function<void(bool)> completion) {
    beginAnimations_context("", nullptr);
    AnimationContext* c = currentContext();
    c->duration = d;
    c->delay = delay;
    // The curve sits in bits 16 and 17 of the options: 0x20000 >> 16 is 2, and & 3 drops the
    // higher bits.
    c->curve = UIViewAnimationCurve((options >> 16) & 3);
    c->fromCurrentState = options & UIViewAnimationOptionBeginFromCurrentState;
    c->autoreverses = options & UIViewAnimationOptionAutoreverse;
    if (options & UIViewAnimationOptionRepeat) c->repeatCount = std::numeric_limits<float>::infinity();
    c->group->completion = std::move(completion);
    // Runs before this call returns, so the block may capture the caller's locals by reference. It
    // may also open blocks of its own, which is why c is not used after it.
    if (animations) animations();
    commitAnimations();
}

void UIView::performWithoutAnimation(const std::function<void()>& fn) {
    ++gWithoutAnimation;
    fn();
    --gWithoutAnimation;
}
