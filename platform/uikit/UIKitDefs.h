/*
 * Supplies the constants that views, controls, animations and windows exchange. The values come in
 * two kinds. Flag sets are 32-bit integers with one bit per member, so callers join them with |
 * and test them with &, while plain enumerations and window levels hold one choice at a time. The
 * animation options mix both, keeping single-bit switches low and a small curve number from bit 16
 * up.
 */
#pragma once
// Flags and enumerations shared by the views and controls.
#include <cstdint>

// Normal is the absence of bits, so it can't be tested with &; compare with 0 instead. A control
// can be in several states at once: highlighted and selected together give 1 | 4 = 5.
typedef std::uint32_t UIControlState;
constexpr UIControlState UIControlStateNormal = 0;
constexpr UIControlState UIControlStateHighlighted = 1 << 0;
constexpr UIControlState UIControlStateDisabled = 1 << 1;
constexpr UIControlState UIControlStateSelected = 1 << 2;

typedef std::uint32_t UIControlEvents;
constexpr UIControlEvents UIControlEventTouchDown = 1 << 0;
constexpr UIControlEvents UIControlEventTouchDownRepeat = 1 << 1;
constexpr UIControlEvents UIControlEventTouchDragInside = 1 << 2;
constexpr UIControlEvents UIControlEventTouchDragOutside = 1 << 3;
constexpr UIControlEvents UIControlEventTouchDragEnter = 1 << 4;
constexpr UIControlEvents UIControlEventTouchDragExit = 1 << 5;
constexpr UIControlEvents UIControlEventTouchUpInside = 1 << 6;
constexpr UIControlEvents UIControlEventTouchUpOutside = 1 << 7;
constexpr UIControlEvents UIControlEventTouchCancel = 1 << 8;
constexpr UIControlEvents UIControlEventValueChanged = 1 << 12;
constexpr UIControlEvents UIControlEventEditingDidBegin = 1 << 16;
constexpr UIControlEvents UIControlEventEditingChanged = 1 << 17;
constexpr UIControlEvents UIControlEventEditingDidEnd = 1 << 18;
// Covers bits 0 to 11, which takes in the touch events above (bits 0 to 8) and leaves out
// ValueChanged at bit 12 and the editing events at bits 16 to 18. A new touch event must stay
// below bit 12 to be matched by this mask.
constexpr UIControlEvents UIControlEventAllTouchEvents = 0x0FFF;
constexpr UIControlEvents UIControlEventAllEvents = 0xFFFFFFFF;

typedef std::uint32_t UIViewAutoresizing;
constexpr UIViewAutoresizing UIViewAutoresizingNone = 0;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleLeftMargin = 1 << 0;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleWidth = 1 << 1;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleRightMargin = 1 << 2;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleTopMargin = 1 << 3;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleHeight = 1 << 4;
constexpr UIViewAutoresizing UIViewAutoresizingFlexibleBottomMargin = 1 << 5;

enum UIViewContentMode {
    UIViewContentModeScaleToFill,
    UIViewContentModeScaleAspectFit,
    UIViewContentModeScaleAspectFill,
    UIViewContentModeRedraw,
    UIViewContentModeCenter,
    UIViewContentModeTop,
    UIViewContentModeBottom,
    UIViewContentModeLeft,
    UIViewContentModeRight,
    UIViewContentModeTopLeft,
    UIViewContentModeTopRight,
    UIViewContentModeBottomLeft,
    UIViewContentModeBottomRight,
};

enum UIViewAnimationCurve {
    UIViewAnimationCurveEaseInOut,
    UIViewAnimationCurveEaseIn,
    UIViewAnimationCurveEaseOut,
    UIViewAnimationCurveLinear,
};

typedef std::uint32_t UIViewAnimationOptions;
constexpr UIViewAnimationOptions UIViewAnimationOptionAllowUserInteraction = 1 << 1;
constexpr UIViewAnimationOptions UIViewAnimationOptionBeginFromCurrentState = 1 << 2;
constexpr UIViewAnimationOptions UIViewAnimationOptionRepeat = 1 << 3;
constexpr UIViewAnimationOptions UIViewAnimationOptionAutoreverse = 1 << 4;
// The curve is a two-bit number, not a set of flags. Ease-in-out is 0 and so is what options
// without a curve mean, and Linear (3) has the bits of both EaseIn (1) and EaseOut (2). Mask with
// 3 << 16 and compare the whole field. Shifted down by 16, it equals the UIViewAnimationCurve
// value of the same name, so the two orders must stay in step.
constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseInOut = 0 << 16;
constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseIn = 1 << 16;
constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseOut = 2 << 16;
constexpr UIViewAnimationOptions UIViewAnimationOptionCurveLinear = 3 << 16;

// Levels are ordered by number, not by their order here: normal 0, status bar 1000, alert 2000.
// Being doubles, they leave room for levels in between.
typedef double UIWindowLevel;
constexpr UIWindowLevel UIWindowLevelNormal = 0;
constexpr UIWindowLevel UIWindowLevelAlert = 2000;
constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;

enum UIStatusBarStyle { UIStatusBarStyleDefault, UIStatusBarStyleBlackTranslucent, UIStatusBarStyleBlackOpaque };
