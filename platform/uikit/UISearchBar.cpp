/*
 * Wraps a text field in a bar and passes the field's events to the bar's delegate. The field and
 * background are made by build once the bar is owned; until then text and placeholder wait in
 * pending strings, which build hands to the field. The field itself holds the first responder
 * slot, and the bar's own responder methods forward to it, so the delegate is consulted whether
 * editing starts from a tap or from code.
 */
#include "UISearchBar.h"

#include "CGContext.h"

// The bar's field: editing, changes and the return key go to the bar's delegate.
class UISearchBarField : public UITextField {
public:
    explicit UISearchBarField(UISearchBar* bar) : UITextField(CGRectZero), m_bar(bar) {}
    bool becomeFirstResponder() override {
        // Already editing, so the delegate is neither asked nor told a second time.
        if (isFirstResponder()) return true;
        // A delegate may let go of the bar during these calls, and the field would go with it;
        // this reference keeps both until the method returns.
        auto keep = m_bar->selfRef<UISearchBar>();
        // Asked before the base class makes the current responder resign, so a refusal leaves that
        // one undisturbed.
        if (auto d = m_bar->delegate(); d && !d->searchBarShouldBeginEditing(m_bar)) return false;
        if (!UITextField::becomeFirstResponder()) return false;
        if (auto d = m_bar->delegate()) d->searchBarTextDidBeginEditing(m_bar);
        return true;
    }
    bool resignFirstResponder() override {
        if (!isFirstResponder()) return true;
        auto keep = m_bar->selfRef<UISearchBar>();
        // A refusal also blocks any other responder from taking over, since becomeFirstResponder
        // asks the holder to resign first.
        if (auto d = m_bar->delegate(); d && !d->searchBarShouldEndEditing(m_bar)) return false;
        UITextField::resignFirstResponder();
        if (auto d = m_bar->delegate()) d->searchBarTextDidEndEditing(m_bar);
        return true;
    }
    UISearchBar* m_bar; // the bar owns the field

protected:
    void textChanged() override {
        auto keep = m_bar->selfRef<UISearchBar>();
        if (auto d = m_bar->delegate()) d->searchBar_textDidChange(m_bar, text());
    }
    bool returnPressed() override {
        auto keep = m_bar->selfRef<UISearchBar>();
        if (auto d = m_bar->delegate()) d->searchBarSearchButtonClicked(m_bar);
        return false;
    }
};

void UISearchBarBackground::drawRect(CGRect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    ctx->saveGState();
    ctx->clipToRect(b);
    ctx->drawLinearGradient({UIColor::colorWithHex(0xC9D2DC), UIColor::colorWithHex(0x9AA8B8)}, {}, CGPointMake(0, 0),
                            CGPointMake(0, b.size.height));
    ctx->restoreGState();
}

UISearchBar::UISearchBar(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

void UISearchBar::build() {
    // The field marks the work as done, so repeated calls are cheap. A bar that isn't owned yet
    // stays unbuilt, and the next call tries again.
    if (m_field || !isOwned()) return;
    m_background = make<UISearchBarBackground>(bounds());
    m_background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Added before the field so that it lies behind it.
    addSubview(m_background);
    m_field = make<UISearchBarField>(this);
    m_field->setBorderStyle(UITextBorderStyleRoundedRect);
    m_field->setFont(UIFont::systemFontOfSize(15));
    m_field->setReturnKeyType(UIReturnKeySearch);
    m_field->setText(m_pendingText);
    m_field->setPlaceholder(m_pendingPlaceholder);
    addSubview(m_field);
    setNeedsLayout();
}

Ref<UITextField> UISearchBar::searchField() {
    build();
    return m_field;
}

Ref<UISearchBarBackground> UISearchBar::backgroundView() {
    build();
    // A screen may have taken the background out of the bar; it then counts as gone, though
    // m_background still refers to it.
    return m_background && m_background->superview().get() == this ? m_background : nullptr;
}

// Typing changes the field and not m_pendingText, so the field is the source once it exists.
std::string UISearchBar::text() const { return m_field ? m_field->text() : m_pendingText; }
void UISearchBar::setText(const std::string& t) {
    m_pendingText = t;
    if (m_field) m_field->setText(t);
}
std::string UISearchBar::placeholder() const { return m_field ? m_field->placeholder() : m_pendingPlaceholder; }
void UISearchBar::setPlaceholder(const std::string& p) {
    m_pendingPlaceholder = p;
    if (m_field) m_field->setPlaceholder(p);
}
UIKeyboardType UISearchBar::keyboardType() const { return m_field ? m_field->keyboardType() : UIKeyboardTypeDefault; }
void UISearchBar::setKeyboardType(UIKeyboardType t) {
    if (auto f = searchField()) f->setKeyboardType(t);
}

bool UISearchBar::becomeFirstResponder() {
    auto f = searchField();
    return f && f->becomeFirstResponder();
}
// With no field there is nothing to resign, which counts as success.
bool UISearchBar::resignFirstResponder() { return !m_field || m_field->resignFirstResponder(); }
bool UISearchBar::isFirstResponder() const { return m_field && m_field->isFirstResponder(); }

void UISearchBar::cancelButtonTapped() {
    auto keep = selfRef<UISearchBar>();
    if (auto d = delegate()) d->searchBarCancelButtonClicked(this);
}

void UISearchBar::layoutSubviews() {
    build();
    if (!m_field) return;
    CGRect b = bounds();
    if (m_background) m_background->setFrame(b);
    CGFloat right = b.size.width - 8;
    if (m_showsCancel) {
        // Made once and kept when hidden, so showing it again doesn't add a second action. The
        // action holds the bar weakly because the bar owns the button.
        if (!m_cancel) {
            m_cancel = UIButton::buttonWithType(UIButtonTypeRoundedRect);
            m_cancel->setTitle_forState("取消", UIControlStateNormal);
            Weak<UISearchBar> weak = selfRef<UISearchBar>();
            m_cancel->addAction_forControlEvents([weak](UIControl*) {
                if (auto s = weak.lock()) s->cancelButtonTapped();
            }, UIControlEventTouchUpInside);
        }
        if (m_cancel->superview().get() != this) addSubview(m_cancel);
        m_cancel->setFrame(CGRectMake(b.size.width - 64, (b.size.height - 30) / 2, 56, 30));
        // On a bar 320 wide the field runs from 8 to 312, or to 250 with the button, which starts
        // at 256.
        right = b.size.width - 70;
    } else if (m_cancel) {
        m_cancel->removeFromSuperview();
    }
    CGFloat h = std::min<CGFloat>(30, b.size.height);
    // At most 30 high and centred, so a bar 44 high puts the field at y 7. The width stops at zero
    // on a very narrow bar.
    m_field->setFrame(CGRectMake(8, (b.size.height - h) / 2, std::max<CGFloat>(0, right - 8), h));
}

std::string UISearchBar::visibleText() const { return ""; }
