/*
 * Plays a text script against the simulated app, one command a line, in place of a user.
 * `runScript` hands each line to `runCommand`, which splits it into words and turns it into
 * touches, typed text, device events, waits or screenshots. Commands that act on the app settle
 * the run loop, so the next one meets the finished result. Time passes in `wait`, either on the
 * loop's manual clock or in real time, depending on `m_manual`. A failing command leaves its
 * reason in `m_error` and returns false, which ends the script.
 */
#include "HeadlessDriver.h"

#include "CALayer.h"
#include "CLLocationManager.h"
#include "LocalNotificationCenter.h"
#include "MFMessageComposeViewController.h"
#include "NSURLConnection.h"
#include "NSLog.h"
#include "RunLoop.h"
#include "SimScreen.h"
#include "UIApplication.h"
#include "UIOrientation.h"
#include "UIScreen.h"
#include "UIWebView.h"
#include "UIWindow.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

// Joins the folder's own .txt files into one script, without going into subfolders. A folder that
// cannot be opened gives an empty script rather than an exception, because its error goes into
// `ec`.
std::string HeadlessScriptOfFolder(const std::string& dir) {
    std::vector<std::filesystem::path> parts;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".txt") parts.push_back(entry.path());
    // A directory is listed in no fixed order, so sorting makes the script repeatable. Names
    // compare as text: "10.txt" comes before "2.txt", so numbered parts need leading zeros.
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    std::string script;
    for (const auto& p : parts) {
        std::ifstream in(p);
        std::ostringstream text;
        text << in.rdbuf();
        script += text.str();
        // Keeps the last command of one file from running into the first of the next. Line numbers
        // in errors count through the joined text.
        if (!script.empty() && script.back() != '\n') script += '\n';
    }
    return script;
}

// Splits at white space, with double quotes holding a word together: `tap "a \"b\" c"` gives `tap`
// and `a "b" c`. A quote counts only at the start of a word, and `""` gives an empty word.
std::vector<std::string> HeadlessTokenize(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                // The backslash is dropped and the next character taken as it is, so `\"` does not
                // end the word and `\n` is just the letter n.
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                word += line[i++];
            }
            // Steps over the closing quote. With no closing quote the word runs to the line's end
            // and `i` passes it, which the `<` and `>=` tests allow for.
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
        }
        out.push_back(word);
    }
    return out;
}

// Accepts a word only if all of it is a finite number: "12.5" passes, while "", "5px", "inf" and
// "nan" do not. `out` is written even on failure, so use it only after true.
static bool number(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == 0 && std::isfinite(out);
}

// Returns false so that a command can record its reason and give up in one statement.
bool HeadlessDriver::fail(const std::string& message) {
    m_error = message;
    return false;
}

// Runs the work that is ready now without letting time pass; timers further ahead need `wait`.
void HeadlessDriver::settle() {
    RunLoop::main().runUntilIdle();
    drawFrameIfDue();
}

// The windows laid out after a pass of the loop, as the phone lays out before its loop sleeps:
// what a layout starts or moves on (a chart's line growing point by point) goes on between
// shots, as on a screen that draws its frames. Nothing is drawn.
static void layOutWindows() {
    for (const auto& w : UIApplication::sharedApplication()->windows()) w->layoutIfNeeded();
}

// An explicit setting wins; without one, frames are drawn exactly when the screen's damage
// checking is on.
bool HeadlessDriver::drawsFrames() const { return m_drawFrames.value_or(SimScreen::damageChecking()); }

void HeadlessDriver::drawFrameIfDue() {
    if (!drawsFrames() || !SimScreen::frameDue()) return;
    SimScreen::render(m_scale);
    ++m_framesDrawn;
}

// Holds the manual clock still while requests are loading, so simulated time does not run ahead of
// real network replies. The limit of 10 real seconds keeps a request that never ends from hanging
// the script.
void HeadlessDriver::awaitReplies() {
    if (!m_waitForReplies) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (NSURLConnection::loadingCount() > 0 && std::chrono::steady_clock::now() < end) RunLoop::main().runOnce(0.002);
}

void HeadlessDriver::wait(double seconds) {
    auto& loop = RunLoop::main();
    if (m_manual) {
        // Small steps, letting replies from other threads arrive between them.
        // Drawing frames, a step is a window's frame while something moves.
        double left = seconds;
        // Repeated subtraction leaves tiny remainders, so anything up to 1e-9 counts as done. With
        // nothing moving, 0.12 s goes as steps of 0.05, 0.05 and 0.02.
        while (left > 1e-9) {
            // Chosen anew for each step, since an animation may start or end in the middle of the
            // wait.
            const double pace = drawsFrames() && CALayer::anyAnimationRunning() ? kFrameSeconds : 0.05;
            double step = std::min(pace, left);
            loop.runOnce(0.001);
            awaitReplies();
            layOutWindows();
            drawFrameIfDue();
            // Layout and drawing stand on both sides of the advance: before it for what replies
            // changed, after it for what timers and animations changed.
            loop.advance(step);
            layOutWindows();
            drawFrameIfDue();
            left -= step;
        }
        loop.runUntilIdle();
    } else {
        // Pass by pass: the loop sleeps until its next work as runFor would.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Comes before the clock is checked, so even `wait 0` does one pass.
        loop.runUntilIdle();
        layOutWindows();
        drawFrameIfDue();
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
            double slice = std::chrono::duration<double>(end - now).count();
            if (drawsFrames() && CALayer::anyAnimationRunning()) slice = std::min(slice, kFrameSeconds);
            // May come back before the slice is over, so the loop measures the remaining time
            // again instead of counting slices.
            loop.runOnce(slice);
            layOutWindows();
            drawFrameIfDue();
        }
    }
    layOutWindows();
    drawFrameIfDue();
}

// The limit runs on the loop's clock, which in manual mode is simulated time. The text is looked
// for before the time is checked, so a limit of 0 still gets one look.
bool HeadlessDriver::waitForText(const std::string& text, double limit) {
    auto& loop = RunLoop::main();
    const double end = loop.now() + limit;
    settle();
    while (!findViewWithText(text)) {
        if (loop.now() >= end) return false;
        // Short slices: the texts on screen change without a post to watch for.
        if (m_manual) wait(0.01);
        else {
            loop.runOnce(0.005);
            drawFrameIfDue();
        }
    }
    settle();
    return true;
}

bool HeadlessDriver::tap(CGPoint p) {
    auto app = UIApplication::sharedApplication();
    settle();
    if (!app->sendTouch(UITouchPhaseBegan, p)) return fail("nothing on screen takes a touch at that point");
    settle();
    // Holds the finger down briefly, so that timers and the pressed look get time between touch
    // and release.
    wait(0.05);
    app->sendTouch(UITouchPhaseEnded, p);
    settle();
    return true;
}

bool HeadlessDriver::swipe(CGPoint a, CGPoint b, double seconds) {
    auto app = UIApplication::sharedApplication();
    settle();
    if (!app->sendTouch(UITouchPhaseBegan, a)) return fail("nothing on screen takes a touch at the swipe's start");
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        // The wait comes before each move, spreading the 12 moves over the whole duration: 0.3 s
        // gives 0.025 s each. The last has t = 1, so the finger is at `b` before it lifts.
        wait(seconds / steps);
        double t = double(i) / steps;
        app->sendTouch(UITouchPhaseMoved, {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
    app->sendTouch(UITouchPhaseEnded, b);
    settle();
    return true;
}

// The part of a view a finger can reach, in screen coordinates; empty for a null or invisible
// view, or one scrolled out of sight.
CGRect HeadlessDriver::visibleScreenRect(const UIView* view) {
    if (!view || !view->isVisibleOnScreen()) return CGRectZero;
    CGRect bounds = view->bounds();
    auto toScreen = [](const UIView* v, CGRect r) {
        CGPoint a = v->convertPointToScreen(r.origin);
        CGPoint b = v->convertPointToScreen({r.origin.x + r.size.width, r.origin.y + r.size.height});
        // Under a rotation the second corner can land left of or above the first, giving a
        // negative size; standardizing turns that into an ordinary rectangle for the
        // intersections.
        return CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
    };
    CGRect r = toScreen(view, bounds);
    // Views outside their superview take no touches there, so clip by every ancestor.
    for (auto s = view->superview(); s; s = s->superview()) r = CGRectIntersection(r, toScreen(s.get(), s->bounds()));
    return CGRectIntersection(r, UIScreen::mainScreen()->bounds());
}

static Ref<UIView> search(const Ref<UIView>& v, const std::string& text, bool exact) {
    // Leaves out the whole subtree, because children of a hidden or fully transparent view are not
    // seen either.
    if (v->isHidden() || v->alpha() < 0.01) return nullptr;
    auto subs = v->subviews();
    // Subviews are drawn first to last, so going backwards meets the frontmost first. Children are
    // tried before their parent, so the innermost view showing the text is found.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto found = search(*it, text, exact)) return found;
    std::string shown = v->visibleText();
    if (!shown.empty() && (exact ? shown == text : shown.find(text) != std::string::npos) &&
        !CGRectIsEmpty(HeadlessDriver::visibleScreenRect(v.get())))
        return v;
    return nullptr;
}

Ref<UIView> HeadlessDriver::findViewWithText(const std::string& text) {
    // An empty text would be contained in every shown text and match some arbitrary view.
    if (text.empty()) return nullptr;
    auto windows = UIApplication::sharedApplication()->windows();
    for (auto& w : windows) w->layoutIfNeeded();
    // The exact pass covers all windows before a partial match is accepted: "More" finds a button
    // reading just "More" even if a view in front reads "More places".
    for (bool exact : {true, false})
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (auto v = search(*it, text, exact)) return v;
    return nullptr;
}

bool HeadlessDriver::runCommand(const std::string& line) {
    auto words = HeadlessTokenize(line);
    // Blank lines and comments count as successful commands.
    if (words.empty() || words[0][0] == '#') return true;
    const std::string& cmd = words[0];
    auto app = UIApplication::sharedApplication();
    if (cmd == "tap") {
        double x, y;
        if (words.size() == 3 && number(words[1], x) && number(words[2], y)) return tap({x, y});
        if (words.size() != 2) return fail("tap needs X Y or \"text\"");
        settle();
        auto v = findViewWithText(words[1]);
        if (!v) return fail("no view showing \"" + words[1] + "\" is on screen");
        CGRect r = visibleScreenRect(v.get());
        // On a page the text may be a link: the finger goes on the link itself.
        if (auto web = std::dynamic_pointer_cast<UIWebView>(v)) {
            CGRect link = web->rectOfLinkWithText(words[1]);
            if (!CGRectIsEmpty(link)) {
                CGPoint a = web->convertPointToScreen(link.origin);
                CGPoint b = web->convertPointToScreen({CGRectGetMaxX(link), CGRectGetMaxY(link)});
                r = CGRectIntersection(r, CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
            }
        }
        // The middle of the visible part rather than of the whole view, so a view half under an
        // edge is still hit.
        return tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    }
    if (cmd == "swipe") {
        // The fifth value is the duration, 0.3 s unless a sixth word replaces it. The word count
        // is checked first, so `i - 1` stays within the array.
        double v[5] = {0, 0, 0, 0, 0.3};
        if (words.size() < 5 || words.size() > 6) return fail("swipe needs X1 Y1 X2 Y2 [seconds]");
        for (size_t i = 1; i < words.size(); ++i)
            if (!number(words[i], v[i - 1])) return fail("swipe: \"" + words[i] + "\" is not a number");
        return swipe({v[0], v[1]}, {v[2], v[3]}, std::max(0.01, v[4]));
    }
    if (cmd == "pinch") {
        // Two fingers about (X, Y) spreading (SCALE > 1) or closing (SCALE < 1).
        double v[3];
        if (words.size() != 4) return fail("pinch needs X Y SCALE");
        for (size_t i = 1; i < 4; ++i)
            if (!number(words[i], v[i - 1])) return fail("pinch: \"" + words[i] + "\" is not a number");
        if (!(v[2] > 0)) return fail("pinch: SCALE must be above 0");
        settle();
        if (!app->sendPinch({v[0], v[1]}, v[2])) return fail("nothing on screen zooms at that point");
        settle();
        return true;
    }
    if (cmd == "wheel") {
        double v[3];
        if (words.size() != 4) return fail("wheel needs X Y NOTCHES");
        for (size_t i = 1; i < 4; ++i)
            if (!number(words[i], v[i - 1])) return fail("wheel: \"" + words[i] + "\" is not a number");
        settle();
        if (!app->sendWheel({v[0], v[1]}, v[2])) return fail("nothing on screen turns with the wheel at that point");
        settle();
        return true;
    }
    if (cmd == "type") {
        if (words.size() != 2) return fail("type needs \"text\"");
        auto r = UIResponder::currentFirstResponder();
        if (!r) return fail("type: no field is focused");
        r->insertText(words[1]);
        settle();
        return true;
    }
    if (cmd == "wait") {
        double s;
        if (words.size() != 2 || !number(words[1], s) || s < 0) return fail("wait needs seconds");
        wait(s);
        return true;
    }
    if (cmd == "until") {
        double s = 30;
        if (words.size() < 2 || words.size() > 3 || (words.size() == 3 && (!number(words[2], s) || s < 0)))
            return fail("until needs \"text\" [seconds]");
        if (!waitForText(words[1], s)) return fail("until: no \"" + words[1] + "\" on screen");
        return true;
    }
    if (cmd == "shot") {
        if (words.size() != 2) return fail("shot needs a file name");
        settle();
        std::string path = words[1];
        // A relative name goes into the output folder; one starting with "/" is kept as given.
        if (!m_outDir.empty() && path[0] != '/') path = m_outDir + "/" + path;
        // What a window shows at this point, with nothing more to draw, is the screen as it
        // stands (a frame left out would leave the window behind).
        if (drawsFrames() && SimScreen::damageChecking()) SimScreen::shownFrameIsCurrent();
        if (!SimScreen::writePNG(path, m_scale)) return fail("cannot write " + path);
        // Listed and reported only after the picture was written, so `m_shots` holds no failed
        // shots.
        m_shots.push_back(path);
        if (m_onShot) m_onShot(path);
        return true;
    }
    if (cmd == "rotate") {
        static const std::map<std::string, UIDeviceOrientation> kinds = {
            {"portrait", UIDeviceOrientationPortrait}, {"upsidedown", UIDeviceOrientationPortraitUpsideDown},
            {"landscapeleft", UIDeviceOrientationLandscapeLeft}, {"landscaperight", UIDeviceOrientationLandscapeRight}};
        auto it = words.size() == 2 ? kinds.find(words[1]) : kinds.end();
        if (it == kinds.end()) return fail("rotate needs portrait, upsidedown, landscapeleft or landscaperight");
        UIOrientation::rotateDeviceTo(it->second);
        settle();
        return true;
    }
    if (cmd == "background") {
        app->enterBackground();
        settle();
        return true;
    }
    if (cmd == "foreground") {
        app->enterForeground();
        settle();
        return true;
    }
    if (cmd == "push") {
        // The payload is the rest of the line as it stands ({...}), or one quoted word.
        auto at = line.find("push");
        std::string rest = line.substr(at + 4);
        rest.erase(0, std::min(rest.size(), rest.find_first_not_of(" \t")));
        // Taken from the raw line because splitting would break up the JSON: `{"a": "b c"}` would
        // fall apart at its spaces. A single quoted word is already unescaped in `words[1]`.
        std::string json = !rest.empty() && rest[0] == '"' && words.size() == 2 ? words[1] : rest;
        if (json.empty()) return fail("push needs a JSON object");
        if (!PushCenter::shared()->deliverRemoteNotificationText(json)) return fail("push: not a JSON object: " + json);
        settle();
        return true;
    }
    if (cmd == "sms") {
        static const std::pair<const char*, MessageComposeResult> answers[] = {
            {"sent", MessageComposeResultSent}, {"cancelled", MessageComposeResultCancelled}, {"failed", MessageComposeResultFailed}};
        if (words.size() != 2) return fail("sms needs sent, cancelled or failed");
        // Lets a composer that was just asked for come up before it is looked for.
        settle();
        auto composer = MFMessageComposeViewController::activeComposer();
        if (!composer) return fail("sms: no message composer is on screen");
        for (auto& [name, result] : answers)
            if (words[1] == name) {
                composer->finishWithResult(result);
                settle();
                return true;
            }
        return fail("sms needs sent, cancelled or failed");
    }
    if (cmd == "location") {
        double lat, lon;
        if (words.size() != 3 || !number(words[1], lat) || !number(words[2], lon) ||
            !CLLocationCoordinate2DIsValid({lat, lon}))
            return fail("location needs LAT LON in degrees");
        CLLocationManager::setDevicePosition({lat, lon});
        settle();
        return true;
    }
    if (cmd == "quit") {
        // Only sets the flag; `runScript` sees it after this command and stops with success.
        m_quit = true;
        return true;
    }
    return fail("unknown command \"" + cmd + "\"");
}

// Returns 0 when the script ran through or quit, and 1 at the first failing line, leaving the rest
// unrun. `n` counts blank and comment lines too, so the number in `m_error` matches the script's
// text.
int HeadlessDriver::runScript(const std::string& script) {
    std::istringstream in(script);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (!runCommand(line)) {
            m_error = "line " + std::to_string(n) + ": " + m_error;
            return 1;
        }
        if (m_quit) break;
    }
    return 0;
}
