/*
 * Holds the text with its look and keyboard settings, and reports editing to a delegate it does
 * not own. Setters called by the program store the value without asking the delegate, and redraw
 * where the value shows. What the user types takes another path, from insertText or deleteBackward
 * through replace, which asks the delegate, sends the changed event and then calls the textChanged
 * hook. The range type and the character-dropping helper declared here also serve the multi-line
 * text view.
 */
#pragma once
// One line of editable text with a placeholder. Typing reaches it while it is the first
// responder; it brings up the platform's keyboard then.
#include "UIControl.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIStringDrawing.h"

#include <cstddef>

class UITextField;

// A span of UTF-16 units, as the platform counts text.
struct NSRange {
    // Not byte offsets: "é" as one code point is one unit but two bytes in UTF-8. A length of 0
    // marks a place to insert at.
    std::size_t location = 0, length = 0;
};
inline NSRange NSMakeRange(std::size_t location, std::size_t length) { return {location, length}; }

enum UITextBorderStyle { UITextBorderStyleNone, UITextBorderStyleLine, UITextBorderStyleBezel, UITextBorderStyleRoundedRect };
enum UITextFieldViewMode { UITextFieldViewModeNever, UITextFieldViewModeWhileEditing, UITextFieldViewModeUnlessEditing, UITextFieldViewModeAlways };
enum UIKeyboardType { UIKeyboardTypeDefault, UIKeyboardTypeASCIICapable, UIKeyboardTypeNumbersAndPunctuation, UIKeyboardTypeURL,
                      UIKeyboardTypeNumberPad, UIKeyboardTypePhonePad, UIKeyboardTypeNamePhonePad, UIKeyboardTypeEmailAddress };
enum UIReturnKeyType { UIReturnKeyDefault, UIReturnKeyGo, UIReturnKeyGoogle, UIReturnKeyJoin, UIReturnKeyNext, UIReturnKeyRoute,
                       UIReturnKeySearch, UIReturnKeySend, UIReturnKeyYahoo, UIReturnKeyDone };

// The questions answer yes and the notices do nothing by default, so a delegate overrides only
// what it cares about. The field holds it weakly, so someone else must keep it alive.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField*) { return true; }
    virtual void textFieldDidBeginEditing(UITextField*) {}
    virtual bool textFieldShouldEndEditing(UITextField*) { return true; }
    virtual void textFieldDidEndEditing(UITextField*) {}
    // Asked before the text changes. Typing "b" after "a" gives the range (1, 0) with "b";
    // deleting it gives (1, 1) with an empty string. A delegate that wants other text can call
    // setText itself and return false.
    virtual bool textField_shouldChangeCharactersInRange_replacementString(UITextField*, NSRange, const std::string&) { return true; }
    virtual bool textFieldShouldClear(UITextField*) { return true; }
    // The place to end editing on return, by resigning the field. When typed text is being
    // inserted the answer itself is not used; what counts is whether the field is still first
    // responder afterwards.
    virtual bool textFieldShouldReturn(UITextField*) { return true; }
};

// UTF-8 text minus its last character (a whole code point).
std::string UITextDroppingLastCharacter(const std::string& s);

class UITextField : public UIControl {
public:
    UITextField() : UITextField(CGRectZero) {}
    explicit UITextField(CGRect frame);

    const std::string& text() const { return m_text; }
    // Raises no changed event and does not call textChanged, so a delegate may call it while
    // handling an edit without starting another round. Line breaks are not removed here, unlike in
    // typed text.
    void setText(const std::string& t) { m_text = t; setNeedsDisplay(); }
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(const std::string& p) { m_placeholder = p; setNeedsDisplay(); }
    Ref<UIFont> font() const { return m_font; }
    // Null falls back to the starting font, because drawRect uses m_font without a check.
    void setFont(const Ref<UIFont>& f) { m_font = f ? f : UIFont::systemFontOfSize(17); setNeedsDisplay(); }
    Ref<UIColor> textColor() const { return m_textColor; }
    void setTextColor(const Ref<UIColor>& c) { m_textColor = c ? c : UIColor::blackColor(); setNeedsDisplay(); }
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a) { m_alignment = a; setNeedsDisplay(); }
    UITextBorderStyle borderStyle() const { return m_border; }
    void setBorderStyle(UITextBorderStyle b) { m_border = b; setNeedsDisplay(); }
    // A picture drawn over the whole field behind the text (stretched by its caps).
    Ref<UIImage> background() const { return m_background; }
    void setBackground(const Ref<UIImage>& image) { m_background = image; setNeedsDisplay(); }
    UITextFieldViewMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(UITextFieldViewMode m) { m_clearMode = m; setNeedsDisplay(); }
    bool isSecureTextEntry() const { return m_secure; }
    // Changes only how the text is drawn; text() still returns the real characters.
    void setSecureTextEntry(bool s) { m_secure = s; setNeedsDisplay(); }
    UIKeyboardType keyboardType() const { return m_keyboardType; }
    // Needs no redraw, as nothing the field draws depends on it.
    void setKeyboardType(UIKeyboardType t) { m_keyboardType = t; }
    UIReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(UIReturnKeyType t) { m_returnKey = t; }
    bool clearsOnBeginEditing() const { return m_clearsOnBegin; }
    void setClearsOnBeginEditing(bool c) { m_clearsOnBegin = c; }
    // Null once the delegate is gone, so callers test it. The returned reference keeps the
    // delegate alive during the call made on it.
    Ref<UITextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<UITextFieldDelegate>& d) { m_delegate = d; }
    bool isEditing() const { return isFirstResponder(); }

    // A disabled field refuses the keyboard.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void drawRect(CGRect rect) override;
    std::string visibleText() const override { return m_text.empty() ? m_placeholder : m_text; }
    std::string description() const override { return "<UITextField " + m_text + ">"; }

protected:
    // Replaces a UTF-16 range with text when the delegate allows it; true when changed.
    bool replace(NSRange range, const std::string& with);
    // Subclass hooks (the search bar forwards these to its own delegate).
    virtual void textChanged() {}
    // Decides what return does; this version asks the delegate, and counts a missing delegate as
    // yes.
    virtual bool returnPressed();

private:
    std::string m_text, m_placeholder;
    Ref<UIFont> m_font;
    Ref<UIColor> m_textColor;
    NSTextAlignment m_alignment = NSTextAlignmentLeft;
    UITextBorderStyle m_border = UITextBorderStyleNone;
    UITextFieldViewMode m_clearMode = UITextFieldViewModeNever;
    UIKeyboardType m_keyboardType = UIKeyboardTypeDefault;
    UIReturnKeyType m_returnKey = UIReturnKeyDefault;
    bool m_secure = false, m_clearsOnBegin = false;
    // Weak so that an owner that is also the delegate does not form a reference cycle with the
    // field.
    Weak<UITextFieldDelegate> m_delegate;
    Ref<UIImage> m_background;
};
