#pragma once
// The on-screen keyboard: drawn by the platform in its own window at the bottom of the screen
// while a text field, text view or search bar is the first responder. Showing, hiding and
// changing it posts the will/did show and hide and will-change-frame notifications, whose
// details hold the begin and end frames (screen points) and the animation duration.
// Typing from the front ends (and tests) goes through typeText to the first responder.
#include "Json.h"
#include "UIWindow.h"

#include <string>

extern const char* const UIKeyboardWillShowNotification;
extern const char* const UIKeyboardDidShowNotification;
extern const char* const UIKeyboardWillHideNotification;
extern const char* const UIKeyboardDidHideNotification;
extern const char* const UIKeyboardWillChangeFrameNotification;
extern const char* const UIKeyboardFrameBeginUserInfoKey;
extern const char* const UIKeyboardFrameEndUserInfoKey;
extern const char* const UIKeyboardAnimationDurationUserInfoKey;
extern const char* const UIKeyboardAnimationCurveUserInfoKey;

// Frames travel in the details as [x, y, width, height].
Json UIKeyboardValueWithRect(CGRect r);
CGRect UIKeyboardRectFromValue(const Json& v);

class UIKeyboard : public NSObject {
public:
    static constexpr CGFloat kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;

    static Ref<UIKeyboard> shared();
    bool isVisible() const { return m_visible; }
    // Where the keyboard is (or would be) on the screen.
    CGRect frame() const;

    // A text input became or stopped being the first responder. The keyboard hides only when
    // no text input holds the focus at the end of the run loop pass, so moving between fields
    // keeps it up.
    void inputDidBeginEditing();
    void inputDidEndEditing();

    // Typing: text (any UTF-8, "\n" is the return key) and the delete key, to the first
    // responder. False when nothing has the focus.
    static bool typeText(const std::string& text);
    static bool deleteBackward();
    static bool pressReturn() { return typeText("\n"); }

    // Tests: hide at once without notifications.
    static void resetForTests();

private:
    void show();
    void hide();
    void post(const char* name, CGRect begin, CGRect end);
    bool m_visible = false;
    Ref<UIWindow> m_window;
    RunLoop::TimerId m_hideCheck = 0;
};
