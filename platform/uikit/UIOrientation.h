#pragma once
// Orientations of the device and of the status bar, the status bar's rotation time, and the
// device idiom a test may turn into a pad. The front ends turn the device (the headless
// "rotate" command); the status bar follows for the four interface orientations.
enum UIInterfaceOrientation {
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeRight = 3,
    UIInterfaceOrientationLandscapeLeft = 4,
};
inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o) {
    return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}
// The device's landscape left is the interface's landscape right, as on the phone.
enum UIDeviceOrientation {
    UIDeviceOrientationUnknown = 0,
    UIDeviceOrientationPortrait = 1,
    UIDeviceOrientationPortraitUpsideDown = 2,
    UIDeviceOrientationLandscapeLeft = 3,
    UIDeviceOrientationLandscapeRight = 4,
    UIDeviceOrientationFaceUp = 5,
    UIDeviceOrientationFaceDown = 6,
};
// Posted (by the device object) when the device turns.
inline constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

namespace UIOrientation {
UIInterfaceOrientation statusBarOrientation();
void setStatusBarOrientation(UIInterfaceOrientation o);
// Seconds the status bar takes to turn.
double statusBarOrientationAnimationDuration();
UIDeviceOrientation deviceOrientation();
// The device turns: its orientation changes, the status bar follows, the notification is posted.
void rotateDeviceTo(UIDeviceOrientation o);
// The device reports the pad idiom (tests); a phone otherwise.
bool isPadIdiom();
void setPadIdiomForTests(bool pad);
// Portrait phone again.
void resetForTests();
} // namespace UIOrientation
