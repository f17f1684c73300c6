/*
 * Edits and draws one line of UTF-8 text. Typing and deleting come in through insertText and
 * deleteBackward, which ignore input unless the field is first responder, and both end in replace,
 * where the delegate may refuse. There is no cursor position: typing adds at the end and deleting
 * takes from it. Starting and ending editing ask the delegate first, then change the responder and
 * the keyboard, and only then report to the delegate and the control's targets.
 */
#include "UITextField.h"

#include "CGContext.h"
#include "NSString.h"
#include "UIKeyboard.h"

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the byte that starts the last character
// and cuts there. For "aé" (61 C3 A9) i goes from 2 to 1, which leaves "a".
std::string UITextDroppingLastCharacter(const std::string& s) {
    if (s.empty()) return s;
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return s.substr(0, i);
}

UITextField::UITextField(CGRect frame) : UIControl(frame) {
    m_font = UIFont::systemFontOfSize(17);
    m_textColor = UIColor::blackColor();
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

bool UITextField::becomeFirstResponder() {
    // A field already editing asks and reports nothing again, so the keyboard gets one begin for
    // each end.
    if (isFirstResponder()) return true;
    // Holds the field for the whole call, since a delegate or target may drop the last other
    // reference to it.
    auto self = selfRef<UITextField>();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(this)) return false;
    if (!UIControl::becomeFirstResponder()) return false;
    // Clears directly, not through replace: no change question or changed event is sent, and the
    // delegate finds the text already empty in textFieldDidBeginEditing.
    if (m_clearsOnBegin) m_text.clear();
    UIKeyboard::shared()->inputDidBeginEditing();
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidBeginEditing(this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    return true;
}

bool UITextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto self = selfRef<UITextField>();
    // A refusal leaves the field first responder with its keyboard still in use.
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(this)) return false;
    UIControl::resignFirstResponder();
    UIKeyboard::shared()->inputDidEndEditing();
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidEndEditing(this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    return true;
}

bool UITextField::replace(NSRange range, const std::string& with) {
    auto self = selfRef<UITextField>();
    if (auto d = delegate(); d && !d->textField_shouldChangeCharactersInRange_replacementString(this, range, with)) return false;
    // Measured after the delegate was asked, because it may have set another text meanwhile.
    size_t len = utf16Length(m_text);
    // Clamps the range to the text so that len - loc cannot wrap below zero. In "hello" the range
    // (3, 10) becomes loc 3 and n 2, so "lo" is replaced.
    size_t loc = std::min(range.location, len), n = std::min(range.length, len - loc);
    m_text = utf16Substring(m_text, 0, loc) + with + utf16Substring(m_text, loc + n, len - loc - n);
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
    textChanged();
    return true;
}

bool UITextField::returnPressed() {
    auto d = delegate();
    return !d || d->textFieldShouldReturn(this);
}

void UITextField::insertText(const std::string& text) {
    if (!isFirstResponder()) return;
    // Typed text runs up to each return key; a line break never enters one line of text.
    size_t start = 0;
    // Start may equal the size after a final line break: "ok\n" inserts "ok", presses return, then
    // finds an empty last part at 3 and stops.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string part = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Makes "\r\n" act as a single return.
        part.erase(std::remove(part.begin(), part.end(), '\r'), part.end());
        if (!part.empty()) replace(NSMakeRange(utf16Length(m_text), 0), part);
        if (nl == std::string::npos) break;
        auto self = selfRef<UITextField>();
        returnPressed();
        // Handling return may end editing; the rest of the typed text is then dropped.
        if (!isFirstResponder()) break;
        start = nl + 1;
    }
}

void UITextField::deleteBackward() {
    if (!isFirstResponder() || m_text.empty()) return;
    std::string shorter = UITextDroppingLastCharacter(m_text);
    // Ranges count UTF-16 units, not bytes. For "a" and an emoji outside the basic plane, len is 3
    // and keep is 1, so the range (1, 2) takes both halves of the surrogate pair.
    size_t len = utf16Length(m_text), keep = utf16Length(shorter);
    replace(NSMakeRange(keep, len - keep), "");
}

void UITextField::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    auto self = selfRef<UITextField>();
    UIControl::touchesEnded_withEvent(touches, event);
    // A finger lifted outside the field does not start editing.
    if (!touches.empty() && isEnabled() && pointInside_withEvent((*touches.begin())->locationInView(this), event))
        becomeFirstResponder();
}

void UITextField::drawRect(CGRect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    if (m_background) ctx->drawImage(b, m_background.get());
    if (m_border == UITextBorderStyleRoundedRect || m_border == UITextBorderStyleBezel || m_border == UITextBorderStyleLine) {
        ctx->setFillColorWithColor(UIColor::whiteColor());
        ctx->setStrokeColorWithColor(UIColor::colorWithWhite_alpha(0.6, 1));
        ctx->setLineWidth(1);
        ctx->beginPath();
        // The inset of half the line width keeps the whole 1-point stroke inside the bounds.
        if (m_border == UITextBorderStyleRoundedRect) ctx->addRoundedRect(CGRectInset(b, 0.5, 0.5), 6);
        else ctx->addRect(CGRectInset(b, 0.5, 0.5));
        ctx->fillPath();
        // Filling uses up the path, as in Core Graphics, so the stroke needs it built again.
        ctx->beginPath();
        if (m_border == UITextBorderStyleRoundedRect) ctx->addRoundedRect(CGRectInset(b, 0.5, 0.5), 6);
        else ctx->addRect(CGRectInset(b, 0.5, 0.5));
        ctx->strokePath();
    }
    std::string shown = m_text;
    if (m_secure) {
        shown.clear();
        // One dot per UTF-16 unit, so a surrogate pair shows as two.
        for (size_t i = 0; i < utf16Length(m_text); ++i) shown += "•";
    }
    bool placeholder = shown.empty();
    if (placeholder) shown = m_placeholder;
    CGFloat lh = m_font->lineHeight();
    CGRect tr = CGRectMake(8, (b.size.height - lh) / 2, std::max<CGFloat>(0, b.size.width - 16), lh);
    ctx->setFillColorWithColor(placeholder ? UIColor::colorWithWhite_alpha(0.7, 1) : m_textColor);
    // Cutting at the head keeps the end of a long text in sight, where typing goes on.
    CGSize drawn = drawInRect_withFont_lineBreakMode_alignment(shown, tr, m_font.get(), NSLineBreakByTruncatingHead, m_alignment, 1);
    if (isFirstResponder()) { // the caret
        CGFloat x = placeholder ? tr.origin.x : tr.origin.x + std::min(drawn.width, tr.size.width);
        // The right end of centred text: with tr at 8, 284 wide, and 100 drawn, x is 8 + 384 / 2 =
        // 200.
        if (m_alignment == NSTextAlignmentCenter && !placeholder) x = tr.origin.x + (tr.size.width + drawn.width) / 2;
        ctx->setFillColorWithColor(UIColor::colorWithHex(0x3478F6));
        ctx->fillRect(CGRectMake(x + 1, tr.origin.y, 2, lh));
    }
}
