#pragma once
// The timed-broadcast screen "语音播报", presented modally on the root screen. Not built yet:
// an empty screen with a back button that dismisses it.
#include "UIViewController.h"

class timingSpeak : public UIViewController {
public:
    timingSpeak() = default;
    void viewDidLoad() override;
    void backAction();
    std::string description() const override { return "<timingSpeak>"; }
};
