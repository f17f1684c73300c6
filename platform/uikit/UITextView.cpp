/*
 * Wraps, measures and draws text of several lines and edits it at its end. Typing and deleting
 * meet in replace, which asks the delegate, changes the text, measures it again through
 * refreshSize and then reports. Unlike the single-line field it keeps line breaks and sends no
 * control events.
 */
#include "UITextView.h"

#include "CGContext.h"
#include "NSString.h"
#include "UIKeyboard.h"

UITextView::UITextView(CGRect frame) : UIScrollView(frame) {
    m_font = UIFont::systemFontOfSize(17);
    m_textColor = UIColor::blackColor();
    setBackgroundColor(UIColor::whiteColor());
}

// Must run after a change of text, font or width, or the scrollable height goes stale. The margin
// is 8 on each side: a view 320 wide wraps at 304, and text 60 high gives a content height of 76.
// The limit of 1e6 leaves the height practically free.
void UITextView::refreshSize() {
    CGFloat w = std::max<CGFloat>(0, bounds().size.width - 16);
    CGSize s = m_text.empty() ? CGSizeZero
                              : sizeWithFont_constrainedToSize_lineBreakMode(m_text, m_font.get(), {w, 1e6}, NSLineBreakByWordWrapping);
    setContentSize(CGSizeMake(bounds().size.width, s.height + 16));
    setNeedsDisplay();
}

bool UITextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    auto self = selfRef<UITextView>();
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(this)) return false;
    if (!UIScrollView::becomeFirstResponder()) return false;
    UIKeyboard::shared()->inputDidBeginEditing();
    if (auto d = delegate()) d->textViewDidBeginEditing(this);
    return true;
}

bool UITextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    // The delegate may release the view in either call below.
    auto self = selfRef<UITextView>();
    if (auto d = delegate(); d && !d->textViewShouldEndEditing(this)) return false;
    UIScrollView::resignFirstResponder();
    UIKeyboard::shared()->inputDidEndEditing();
    if (auto d = delegate()) d->textViewDidEndEditing(this);
    return true;
}

void UITextView::replace(NSRange range, const std::string& with) {
    auto self = selfRef<UITextView>();
    if (auto d = delegate(); d && !d->textView_shouldChangeTextInRange_replacementText(this, range, with)) return;
    size_t len = utf16Length(m_text);
    size_t loc = std::min(range.location, len), n = std::min(range.length, len - loc);
    m_text = utf16Substring(m_text, 0, loc) + with + utf16Substring(m_text, loc + n, len - loc - n);
    // Done before the delegate hears of the change, so it can read the new content size.
    refreshSize();
    if (auto d = delegate()) d->textViewDidChange(this);
}

void UITextView::insertText(const std::string& text) {
    // Empty input stops here, so the delegate is not asked about a change that changes nothing.
    if (isFirstResponder() && !text.empty()) replace(NSMakeRange(utf16Length(m_text), 0), text);
}

void UITextView::deleteBackward() {
    if (!isFirstResponder() || m_text.empty()) return;
    size_t len = utf16Length(m_text), keep = utf16Length(UITextDroppingLastCharacter(m_text));
    replace(NSMakeRange(keep, len - keep), "");
}

void UITextView::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    // A finger that was scrolling must not bring up the keyboard when it lifts.
    if (m_editable && !isDragging()) becomeFirstResponder();
}

void UITextView::drawRect(CGRect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGFloat w = std::max<CGFloat>(0, bounds().size.width - 16);
    ctx->setFillColorWithColor(m_textColor);
    // The width has to match the one in refreshSize, or lines would break elsewhere than measured.
    drawInRect_withFont_lineBreakMode_alignment(m_text, CGRectMake(8, 8, w, std::max<CGFloat>(contentSize().height, bounds().size.height)),
                                                m_font.get(), NSLineBreakByWordWrapping, m_alignment, 0);
}
