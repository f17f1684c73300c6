#pragma once
// Runs a script of a person's actions against the application, without a display:
//   tap X Y | tap "text"      a finger on a point or on the view showing the text
//   swipe X1 Y1 X2 Y2 [S]     a stroke over S seconds (default 0.3)
//   pinch X Y SCALE           two fingers about (X, Y) zoom by SCALE (a map zooms in above 1)
//   wheel X Y N               the mouse wheel turns N notches over (X, Y) (N > 0 away from the
//                             person: a date picker's wheel there shows earlier rows)
//   type "text"               typing into the focused field
//   wait S                    S seconds of the run loop's clock (the windows laid out after
//                             each pass, as a screen that draws lays them out; frames drawn
//                             only when the driver draws frames, see setDrawsFrames)
//   until "text" [S]          waits until a view showing the text is on screen, at most S
//                             seconds of the run loop's clock (default 30)
//   shot FILE.png             the screen as a picture
//   background | foreground   home button and coming back
//   rotate portrait|upsidedown|landscapeleft|landscaperight   the device turns
//   push {JSON}               a remote notification with that payload (an object) arrives
//   sms sent|cancelled|failed answers the message composer on screen (as its buttons do)
//   location LAT LON          the device moves there (running location managers hear it)
//   quit                      ends the script
// Blank lines and lines starting with # are skipped. A command that cannot be done stops the
// script with a message naming its line.
#include "UIView.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class HeadlessDriver {
public:
    // A manual clock makes waits instant (tests); the real clock waits for real (network).
    explicit HeadlessDriver(bool manualClock = false) : m_manual(manualClock) {}

    // 0 when every command ran; otherwise 1 and error() says why.
    int runScript(const std::string& script);
    bool runCommand(const std::string& line);
    const std::string& error() const { return m_error; }
    bool quitRequested() const { return m_quit; }
    // Screenshots: the scale and the folder relative paths go to ("" = as given).
    void setShotScale(double s) { m_scale = s; }
    void setOutputDirectory(const std::string& d) { m_outDir = d; }
    const std::vector<std::string>& shots() const { return m_shots; }
    // Frames drawn as a window draws them: after each pass of the loop that changed the
    // screen, and at 60 a second of the loop's clock while an animation runs. Off by default
    // unless the damage check is on (SimScreen::setDamageChecking), which then sees every
    // frame a window would show.
    void setDrawsFrames(bool on) { m_drawFrames = on; }
    bool drawsFrames() const;
    long framesDrawn() const { return m_framesDrawn; }
    // Manual clock: before each step the connections loading are given up to 10 s of real
    // time to answer, so that the clock does not run ahead of a reply (off by default: a test
    // may hold replies back on purpose).
    void setWaitsForReplies(bool on) { m_waitForReplies = on; }
    // Called with each shot's path after it is written.
    void setShotHandler(std::function<void(const std::string&)> h) { m_onShot = std::move(h); }

    // The front-most visible view showing exactly the text (else containing it).
    static Ref<UIView> findViewWithText(const std::string& text);
    // The part of a view a person can see, in screen points (empty when none).
    static CGRect visibleScreenRect(const UIView* view);

    bool tap(CGPoint p);
    bool swipe(CGPoint from, CGPoint to, double seconds);
    void wait(double seconds);
    // Runs the loop until a view showing the text is on screen; false after `limit` seconds.
    bool waitForText(const std::string& text, double limit);
    void settle();

    static constexpr double kFrameSeconds = 1.0 / 60;

private:
    void drawFrameIfDue();
    bool fail(const std::string& message);
    bool m_manual;
    bool m_quit = false;
    double m_scale = 0;
    std::string m_outDir;
    std::string m_error;
    std::vector<std::string> m_shots;
    std::optional<bool> m_drawFrames;
    long m_framesDrawn = 0;
    bool m_waitForReplies = false;
    void awaitReplies();
    std::function<void(const std::string&)> m_onShot;
};

// Every .txt file of the folder in file-name order, as one script (a tour in parts); "" when
// there is none.
std::string HeadlessScriptOfFolder(const std::string& dir);

// Splits a command line into words; "quoted text" is one word.
std::vector<std::string> HeadlessTokenize(const std::string& line);
