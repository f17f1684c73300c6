#pragma once
// A refresh button that spins while a request runs. A stop lets the running turn finish,
// so the button always comes to rest upright, and then posts "DAReloadActivityButtonStop".
#include "CALayer.h"
#include "UIButton.h"

// Posted once when a button has stopped spinning; no sender, no details.
extern const char* const DAReloadActivityButtonStopNotification; // "DAReloadActivityButtonStop"

class DAReloadActivityButton : public UIButton, public CAAnimationDelegate {
public:
    // 28 × 28 at the origin.
    DAReloadActivityButton();
    explicit DAReloadActivityButton(CGRect frame);

    // Keeps spinning until stopAnimating. On a button already spinning it only keeps the
    // running turns going (no second turn is started).
    void startAnimating();
    // The running turn is not cut short.
    void stopAnimating();
    // Spinning wanted, or a turn is still running.
    bool isAnimating() const;
    // One full turn under the layer key "spinAnimation".
    void spin();
    void animationDidStop_finished(CAAnimation* animation, bool finished) override;

    // Seconds per turn; 0 reads as (and becomes) 1.0.
    float animationDuration();
    void setAnimationDuration(float d) { _animationDuration = d; }

    std::string description() const override { return "<DAReloadActivityButton>"; }

private:
    void setUp();
    bool animating = false;
    float _animationDuration = 0;
};
