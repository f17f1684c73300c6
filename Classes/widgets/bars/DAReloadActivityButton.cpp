/*
 * Spins the button as a chain of single full turns, where the end of one turn decides whether
 * another starts. The animating flag says whether spinning is wanted, and the animation under
 * kSpinKey says whether a turn is running. Starting sets the flag and begins a turn if none runs;
 * stopping only clears the flag, and the notification follows when the turn ends.
 */
#include "DAReloadActivityButton.h"

#include "NSNotificationCenter.h"
#include "UIImage.h"

#include <cmath>

const char* const DAReloadActivityButtonStopNotification = "DAReloadActivityButtonStop";

namespace {
const char* const kSpinKey = "spinAnimation";
}

DAReloadActivityButton::DAReloadActivityButton() : DAReloadActivityButton(CGRectMake(0, 0, 28, 28)) {}

DAReloadActivityButton::DAReloadActivityButton(CGRect frame) : UIButton(frame) { setUp(); }

void DAReloadActivityButton::setUp() {
    setShowsTouchWhenHighlighted(true);
    setBackgroundImage_forState(UIImage::imageNamed("reload"), UIControlStateNormal);
}

void DAReloadActivityButton::startAnimating() {
    // A turn still running carries on into the next one; starting another would replace it.
    bool turning = layer()->animationForKey(kSpinKey) != nullptr;
    animating = true;
    if (!turning) spin();
}

// With 1.0 s turns, a stop 0.3 s into a turn leads to the notification about 0.7 s later.
void DAReloadActivityButton::stopAnimating() { animating = false; }

bool DAReloadActivityButton::isAnimating() const {
    return animating || layer()->animationForKey(kSpinKey) != nullptr;
}

void DAReloadActivityButton::spin() {
    if (!isOwned()) return;
    auto turn = CABasicAnimation::animationWithKeyPath("transform.rotation");
    // A by-value turns the layer relative to its present angle, so a full circle ends where it
    // began and turns join without a jump.
    turn->setByValue(2 * M_PI);
    turn->setDuration(animationDuration());
    turn->setDelegate(selfRef<DAReloadActivityButton>());
    layer()->addAnimation_forKey(turn, kSpinKey);
}

void DAReloadActivityButton::animationDidStop_finished(CAAnimation*, bool) {
    // Only the flag at this moment counts. A stop followed by a new start within the same turn
    // simply continues, and no notification is posted.
    if (animating) {
        spin();
        return;
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(DAReloadActivityButtonStopNotification);
}

float DAReloadActivityButton::animationDuration() {
    // The duration is read when a turn is created, so a new value takes effect from the next turn.
    if (_animationDuration == 0) _animationDuration = 1.0f;
    return _animationDuration;
}
