/*
 * Adds wrapped, editable text to a scroll view. Setters that affect the layout (text, font, frame)
 * measure the content again, while colour and alignment only redraw. Editing follows the first
 * responder state, and the delegate can refuse its start, its end and each typed change.
 */
#pragma once
// Several lines of text, wrapped to the width and scrolled when taller; editable text takes
// typing (line breaks included) while it is the first responder.
#include "UIScrollView.h"
#include "UITextField.h"

class UITextView;

// Extends the scroll view's delegate, so one object hears of both scrolling and editing.
class UITextViewDelegate : public UIScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(UITextView*) { return true; }
    virtual void textViewDidBeginEditing(UITextView*) {}
    virtual bool textViewShouldEndEditing(UITextView*) { return true; }
    virtual void textViewDidEndEditing(UITextView*) {}
    virtual bool textView_shouldChangeTextInRange_replacementText(UITextView*, NSRange, const std::string&) { return true; }
    virtual void textViewDidChange(UITextView*) {}
};

class UITextView : public UIScrollView {
public:
    UITextView() : UITextView(CGRectZero) {}
    explicit UITextView(CGRect frame);

    const std::string& text() const { return m_text; }
    // A change by the program: the delegate is neither asked nor told.
    void setText(const std::string& t) { m_text = t; refreshSize(); }
    Ref<UIFont> font() const { return m_font; }
    void setFont(const Ref<UIFont>& f) { m_font = f ? f : UIFont::systemFontOfSize(17); refreshSize(); }
    Ref<UIColor> textColor() const { return m_textColor; }
    void setTextColor(const Ref<UIColor>& c) { m_textColor = c ? c : UIColor::blackColor(); setNeedsDisplay(); }
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a) { m_alignment = a; setNeedsDisplay(); }
    bool isEditable() const { return m_editable; }
    // Turning editing off also tries to end it, but the delegate may refuse, and then the view
    // stays first responder.
    void setEditable(bool e) { m_editable = e; if (!e) resignFirstResponder(); }
    Ref<UITextViewDelegate> delegate() const { return m_delegate.lock(); }
    // Both copies must be set together: this class calls the typed one, and the scroll view has
    // its own.
    void setDelegate(const Ref<UITextViewDelegate>& d) { m_delegate = d; UIScrollView::setDelegate(d); }

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    // A new width wraps the lines differently, so the content height is worked out again.
    void setFrame(CGRect f) override { UIScrollView::setFrame(f); refreshSize(); }
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void drawRect(CGRect rect) override;
    std::string visibleText() const override { return m_text; }
    std::string description() const override { return "<UITextView>"; }

private:
    void replace(NSRange range, const std::string& with);
    void refreshSize();
    std::string m_text;
    Ref<UIFont> m_font;
    Ref<UIColor> m_textColor;
    NSTextAlignment m_alignment = NSTextAlignmentLeft;
    bool m_editable = true;
    // Weak, so callers of delegate() must expect null once its owner lets it go.
    Weak<UITextViewDelegate> m_delegate;
};
