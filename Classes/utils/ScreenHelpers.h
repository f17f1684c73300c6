#pragma once
// What many screens ask while they lay out and answer: the screen's height (568 or 480
// points), whether the phone runs system 7 or later (screens then lay out under the status
// bar), and the client's notice with one "确定" button under the title "晴屿".
#include "CGGeometry.h"
#include "UIScreen.h"

#include <string>

inline CGFloat screenHeight() { return UIScreen::mainScreen()->bounds().size.height; }
inline bool systemVersion7() { return UIDevice::currentDevice()->systemVersionNumber() >= 7.0; }
void alert(const std::string& message);
