/*
 * Keeps the device orientation, the interface orientation and the pad flag in three separate
 * process-wide atomics. A turn goes through rotateDeviceTo, which stores both orientations before
 * it posts, so an observer that reads the getters already sees the new values.
 * setStatusBarOrientation changes the interface value alone and posts nothing.
 */
#include "UIOrientation.h"

#include "NSNotificationCenter.h"
#include "UIScreen.h"

#include <atomic>

namespace {
std::atomic<int> gStatusBar{UIInterfaceOrientationPortrait};
std::atomic<int> gDevice{UIDeviceOrientationPortrait};
std::atomic<bool> gPad{false};
} // namespace

namespace UIOrientation {

UIInterfaceOrientation statusBarOrientation() { return static_cast<UIInterfaceOrientation>(gStatusBar.load()); }
void setStatusBarOrientation(UIInterfaceOrientation o) { gStatusBar = o; }
double statusBarOrientationAnimationDuration() { return 0.3; }
UIDeviceOrientation deviceOrientation() { return static_cast<UIDeviceOrientation>(gDevice.load()); }

void rotateDeviceTo(UIDeviceOrientation o) {
    gDevice = o;
    switch (o) {
    case UIDeviceOrientationPortrait: gStatusBar = UIInterfaceOrientationPortrait; break;
    case UIDeviceOrientationPortraitUpsideDown: gStatusBar = UIInterfaceOrientationPortraitUpsideDown; break;
    // The landscape names cross over but the numbers agree: device left and interface right are
    // both 3.
    case UIDeviceOrientationLandscapeLeft: gStatusBar = UIInterfaceOrientationLandscapeRight; break;
    case UIDeviceOrientationLandscapeRight: gStatusBar = UIInterfaceOrientationLandscapeLeft; break;
    default: break; // face up or down: the interface stays as it is
    }
    // Sent on every call, even when the orientation is unchanged or the interface did not follow.
    NSNotificationCenter::defaultCenter()->postNotificationName(UIDeviceOrientationDidChangeNotification,
                                                                UIDevice::currentDevice());
}

bool isPadIdiom() { return gPad; }
void setPadIdiomForTests(bool pad) { gPad = pad; }

void resetForTests() {
    gStatusBar = UIInterfaceOrientationPortrait;
    gDevice = UIDeviceOrientationPortrait;
    gPad = false;
}

} // namespace UIOrientation
