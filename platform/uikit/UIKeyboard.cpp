/*
 * Shows a drawn keyboard in a window of its own and passes its key presses to the first responder.
 * Text inputs report gaining and losing focus: gaining it shows the keyboard at once, while losing
 * it only schedules a check that hides it if no suitable responder is left. Showing and hiding
 * each post their will notifications immediately and the did notification after the animation
 * time, provided the keyboard has not changed its mind by then. The key layout is worked out
 * afresh for both drawing and touches, so the two agree.
 */
#include "UIKeyboard.h"

#include "CGContext.h"
#include "NSNotificationCenter.h"
#include "UIScreen.h"
#include "UIStringDrawing.h"

#include <vector>

const char* const UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
const char* const UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
const char* const UIKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
const char* const UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
const char* const UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
const char* const UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
const char* const UIKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

Json UIKeyboardValueWithRect(CGRect r) { return Json::array({r.origin.x, r.origin.y, r.size.width, r.size.height}); }

CGRect UIKeyboardRectFromValue(const Json& v) {
    // Anything but an array of exactly four numbers gives the zero rect, so a malformed value does
    // not make get<double>() throw.
    if (!v.is_array() || v.size() != 4) return CGRectZero;
    for (auto& n : v)
        if (!n.is_number()) return CGRectZero;
    return CGRectMake(v[0].get<double>(), v[1].get<double>(), v[2].get<double>(), v[3].get<double>());
}

namespace {
// The keys a finger can press; typing from the desktop's keyboard needs none of them.
class KeyboardView : public UIView {
public:
    using UIView::UIView;
    struct Key {
        CGRect rect;
        std::string label, text; // text "" = delete
    };
    std::vector<Key> keys() const {
        std::vector<Key> out;
        // Keys are a tenth of the width. At 320 points that is 32, and the nine-letter row starts
        // at (320 - 288) / 2 = 16. Rows are 54 apart, from y = 10 to 172, and the last ends at
        // 206, inside the keyboard's 216.
        CGFloat w = bounds().size.width, kw = w / 10, kh = 42, y = 10;
        const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
        for (int r = 0; r < 3; ++r) {
            std::string row = rows[r];
            CGFloat x = (w - kw * row.size()) / 2;
            for (char c : row) {
                // The key is inset by 3 on either side while x advances by the full width, leaving
                // a gap of 6 between letters.
                out.push_back({CGRectMake(x + 3, y, kw - 6, kh - 8), std::string(1, c), std::string(1, c)});
                x += kw;
            }
            // Delete shares the third row: at 320 points its seven letters end at 272 and this key
            // starts at 275.2.
            if (r == 2) out.push_back({CGRectMake(w - kw * 1.4, y, kw * 1.3, kh - 8), "⌫", ""});
            y += kh + 12;
        }
        out.push_back({CGRectMake(w * 0.2, y, w * 0.55, kh - 8), "空格", " "});
        out.push_back({CGRectMake(w * 0.77, y, w * 0.2, kh - 8), "换行", "\n"});
        return out;
    }
    void drawRect(CGRect) override {
        auto* ctx = UIGraphicsGetCurrentContext();
        if (!ctx) return;
        ctx->setFillColorWithColor(UIColor::colorWithHex(0xD1D5DB));
        ctx->fillRect(bounds());
        auto font = UIFont::systemFontOfSize(18);
        for (auto& k : keys()) {
            ctx->setFillColorWithColor(UIColor::whiteColor());
            ctx->beginPath();
            ctx->addRoundedRect(k.rect, 5);
            ctx->fillPath();
            ctx->setFillColorWithColor(UIColor::blackColor());
            CGFloat lh = font->lineHeight();
            // Gives the label a box one line high, centred vertically in the key.
            drawInRect_withFont_lineBreakMode_alignment(k.label, CGRectMake(k.rect.origin.x, k.rect.origin.y + (k.rect.size.height - lh) / 2,
                                                                            k.rect.size.width, lh),
                                                        font.get(), NSLineBreakByClipping, NSTextAlignmentCenter, 1);
        }
    }
    void touchesBegan_withEvent(const NSSet_UITouch&, UIEvent*) override {}
    // Keys act on the lift, and the lift point picks the key, so a finger can slide to another one
    // before letting go. A lift in a gap types nothing.
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent*) override {
        if (touches.empty()) return;
        CGPoint p = (*touches.begin())->locationInView(this);
        for (auto& k : keys()) {
            if (!CGRectContainsPoint(k.rect, p)) continue;
            if (k.text.empty()) UIKeyboard::deleteBackward();
            else UIKeyboard::typeText(k.text);
            return;
        }
    }
};
} // namespace

// Made on first use and held by the static from then on.
Ref<UIKeyboard> UIKeyboard::shared() {
    static Ref<UIKeyboard> k = make<UIKeyboard>();
    return k;
}

// Taken from the screen's bounds at each call, whether shown or not: a 320 by 480 screen gives y =
// 264 and height 216.
CGRect UIKeyboard::frame() const {
    CGRect s = UIScreen::mainScreen()->bounds();
    return CGRectMake(0, s.size.height - kHeight, s.size.width, kHeight);
}

void UIKeyboard::post(const char* name, CGRect begin, CGRect end) {
    Json info = Json::object();
    info[UIKeyboardFrameBeginUserInfoKey] = UIKeyboardValueWithRect(begin);
    info[UIKeyboardFrameEndUserInfoKey] = UIKeyboardValueWithRect(end);
    info[UIKeyboardAnimationDurationUserInfoKey] = kAnimationDuration;
    info[UIKeyboardAnimationCurveUserInfoKey] = int(UIViewAnimationCurveEaseInOut);
    NSNotificationCenter::defaultCenter()->postNotificationName(name, nullptr, info);
}

void UIKeyboard::inputDidBeginEditing() {
    // Focus moving between fields ends one edit and begins another; cancelling the pending check
    // keeps the keyboard up without any notification.
    if (m_hideCheck) RunLoop::main().cancel(m_hideCheck);
    m_hideCheck = 0;
    if (!m_visible) show();
}

void UIKeyboard::inputDidEndEditing() {
    // One pending check is enough, however many inputs end editing in the same pass.
    if (!m_visible || m_hideCheck) return;
    Weak<UIKeyboard> weak = selfRef<UIKeyboard>();
    // A zero delay puts the check off until the run loop gets to it, by which time the next field
    // may have taken the focus.
    m_hideCheck = RunLoop::main().schedule(0, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_hideCheck = 0;
        // Focus alone does not keep the keyboard up: the responder must also be a view that can
        // still become first responder.
        auto r = UIResponder::currentFirstResponder();
        if (!r || !r->canBecomeFirstResponder() || !dynamic_cast<UIView*>(r.get())) self->hide();
    });
}

void UIKeyboard::show() {
    CGRect end = frame(), begin = CGRectOffset(end, 0, kHeight);
    // Set before the notifications go out, so an observer reads the keyboard as visible, and one
    // that starts editing does not show it a second time.
    m_visible = true;
    m_window = make<UIWindow>(end);
    // One level above normal windows, so the app's own content does not cover the keys.
    m_window->setWindowLevel(UIWindowLevelNormal + 1);
    auto view = make<KeyboardView>(m_window->bounds());
    m_window->addSubview(view);
    m_window->setHidden(false);
    UIScreenSetNeedsDisplay(true);
    post(UIKeyboardWillChangeFrameNotification, begin, end);
    post(UIKeyboardWillShowNotification, begin, end);
    Weak<UIKeyboard> weak = selfRef<UIKeyboard>();
    RunLoop::main().schedule(kAnimationDuration, [weak, begin, end] {
        // If the keyboard is hidden before the 0.25 s are up, the did-show notification is
        // dropped.
        if (auto self = weak.lock(); self && self->m_visible) self->post(UIKeyboardDidShowNotification, begin, end);
    });
}

void UIKeyboard::hide() {
    CGRect begin = frame(), end = CGRectOffset(begin, 0, kHeight);
    // Cleared first for the same reason as in show(): observers of the hide see it as hidden and
    // may bring it up again.
    m_visible = false;
    if (m_window) m_window->setHidden(true);
    m_window.reset();
    UIScreenSetNeedsDisplay(true);
    post(UIKeyboardWillChangeFrameNotification, begin, end);
    post(UIKeyboardWillHideNotification, begin, end);
    Weak<UIKeyboard> weak = selfRef<UIKeyboard>();
    RunLoop::main().schedule(kAnimationDuration, [weak, begin, end] {
        // Skipped if the keyboard has come back in the meantime.
        if (auto self = weak.lock(); self && !self->m_visible) self->post(UIKeyboardDidHideNotification, begin, end);
    });
}

// True means that there was a first responder to pass the text to, not that it accepted the text.
bool UIKeyboard::typeText(const std::string& text) {
    auto r = UIResponder::currentFirstResponder();
    if (!r) return false;
    r->insertText(text);
    return true;
}

bool UIKeyboard::deleteBackward() {
    auto r = UIResponder::currentFirstResponder();
    if (!r) return false;
    r->deleteBackward();
    return true;
}

void UIKeyboard::resetForTests() {
    auto k = shared();
    // Without this, a check left by one test could run hide() in the next and post its
    // notifications.
    if (k->m_hideCheck) RunLoop::main().cancel(k->m_hideCheck);
    k->m_hideCheck = 0;
    k->m_visible = false;
    if (k->m_window) k->m_window->setHidden(true);
    k->m_window.reset();
}
