#pragma once
// Draws the phone's screen: every visible window in level order and the status bar.
#include "UIImage.h"

#include <string>

class SimScreen {
public:
    // The whole screen as an image at `scale` (0: the screen's own scale). The pixel buffer of
    // the last frame is drawn into again when no one holds that frame any more.
    static Ref<UIImage> render(double scale = 0);
    // One view (and its subviews) at scale 1, as the capture of the client's screen shots.
    static Ref<UIImage> captureView(const class UIView* view, double scale = 1);
    // The screen as a PNG file, compressed for speed (the pixels are those of render).
    static bool writePNG(const std::string& path, double scale = 0);
    // The status bar's clock text (from the run loop's clock, the local time).
    static std::string clockText();
    // Draws the status bar (carrier, clock, battery) into ctx, in points, as render does;
    // nothing when the application hides it.
    static void drawStatusBar(class CGContext* ctx);
};
