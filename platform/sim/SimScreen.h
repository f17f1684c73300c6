#pragma once
// Draws the phone's screen: every visible window in level order and the status bar.
#include "UIImage.h"

#include <string>

class SimScreen {
public:
    // The whole screen as an image at `scale` (0: the screen's own scale). The pixel buffer of
    // the last frame is drawn into again when no one holds that frame any more (else it is
    // copied first). Only the rectangles damaged since the last frame are drawn again; the
    // whole screen is drawn when the screen changed, at another size or scale, or when the
    // damage covers much of it.
    static Ref<UIImage> render(double scale = 0);
    // Off: every frame draws the whole screen.
    static void setDamageDrawing(bool on);
    // On (or <PREFIX>_CHECK_DAMAGE=1 in the environment): every frame drawn from its damage is
    // drawn whole as well and compared; a frame that differs is logged and counted (with the
    // differing pixels written to $<PREFIX>_CHECK_DAMAGE_DIR when set), and the whole one shown.
    static void setDamageChecking(bool on);
    static bool damageChecking();
    static int damageCheckFailures();
    // Device pixels the last frame drew (all of the screen's for a whole frame).
    static long lastFramePixelsDrawn();
    // One view (and its subviews) at scale 1, as the capture of the client's screen shots.
    static Ref<UIImage> captureView(const class UIView* view, double scale = 1);
    // The screen as a PNG file, compressed for speed (the pixels are those of render).
    static bool writePNG(const std::string& path, double scale = 0);
    // The status bar's clock text (from the run loop's clock, the local time).
    static std::string clockText();
    // Seconds of the run loop's clock until the clock's text turns to its next minute.
    static double secondsUntilClockTurns();
    // Whether the status bar shows something else than in the last frame (the clock turned,
    // the activity indicator or the style changed), so that a frame is due for it.
    static bool statusBarChanged();
    // Whether a window draws a frame now: something changed on the screen, an animation runs
    // or the status bar shows something else.
    static bool frameDue();
    // With no frame due, whether the last frame drawn is the screen as it stands (drawn whole
    // now); a difference is logged and counted as the damage check's are. True when a frame
    // is due or none was drawn.
    static bool shownFrameIsCurrent();
    // Draws the status bar (carrier, clock, battery) into ctx, in points, as render does;
    // nothing when the application hides it.
    static void drawStatusBar(class CGContext* ctx);
};
