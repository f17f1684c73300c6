/*
 * Builds the views that bar items stand for, and lays out and paints the two bars that show them.
 * An item is plain data until a bar asks it for its view during layout; the item then makes a
 * button from its title, picture and style and keeps it for later layouts. A navigation item
 * reports its changes to the bar that holds it, which marks itself for layout and drawing. Both
 * bars work the same way in layout: they take down the views listed in m_shown, then place the
 * current ones and list them again.
 */
#include "UIBarButtonItem.h"

#include "UINavigationBar.h"

Ref<UIBarButtonItem> UIBarButtonItem::itemWithTitle(const std::string& title, UIBarButtonItemStyle style) {
    auto i = make<UIBarButtonItem>();
    i->m_title = title;
    i->m_style = style;
    return i;
}
Ref<UIBarButtonItem> UIBarButtonItem::itemWithImage(const Ref<UIImage>& image, UIBarButtonItemStyle style) {
    auto i = make<UIBarButtonItem>();
    i->m_image = image;
    i->m_style = style;
    return i;
}
Ref<UIBarButtonItem> UIBarButtonItem::itemWithCustomView(const Ref<UIView>& view) {
    auto i = make<UIBarButtonItem>();
    i->m_custom = view;
    return i;
}
// The item starts as bordered and only Done changes the style. Both kinds of space fall to the
// default case and keep an empty title, since barView gives them no view at all.
Ref<UIBarButtonItem> UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItem item) {
    auto i = make<UIBarButtonItem>();
    i->m_system = true;
    i->m_systemItem = item;
    i->m_style = UIBarButtonItemStyleBordered;
    switch (item) {
    case UIBarButtonSystemItemDone: i->m_title = "完成"; i->m_style = UIBarButtonItemStyleDone; break;
    case UIBarButtonSystemItemCancel: i->m_title = "取消"; break;
    case UIBarButtonSystemItemEdit: i->m_title = "编辑"; break;
    case UIBarButtonSystemItemSave: i->m_title = "存储"; break;
    case UIBarButtonSystemItemAdd: i->m_title = "+"; break;
    case UIBarButtonSystemItemRefresh: i->m_title = "↻"; break;
    default: break;
    }
    return i;
}

// The flag is kept even when no button exists yet, because barView copies it into the button it
// makes. The cast of a null m_view yields null, so the early case needs no test of its own.
void UIBarButtonItem::setEnabled(bool e) {
    m_enabled = e;
    if (auto c = std::dynamic_pointer_cast<UIControl>(m_view)) c->setEnabled(e);
}

// The order of the tests matters: a custom view wins over everything, a space has no view, and a
// button already made is handed back as it is. Only the last case builds one. Callers must expect
// null for the spaces.
Ref<UIView> UIBarButtonItem::barView() {
    if (m_custom) return m_custom;
    if (isFlexibleSpace() || isFixedSpace()) return nullptr;
    if (m_view) return m_view;
    auto b = make<UIButton>(CGRectZero, UIButtonTypeCustom);
    b->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
    if (!m_title.empty()) b->setTitle_forState(m_title, UIControlStateNormal);
    if (m_image) b->setImage_forState(m_image, UIControlStateNormal);
    b->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    b->setTitleColor_forState(UIColor::colorWithWhite_alpha(1, 0.5), UIControlStateHighlighted);
    b->setTitleShadowColor_forState(UIColor::colorWithWhite_alpha(0, 0.5), UIControlStateNormal);
    // A plain item has no border or fill, so the touch glow is what marks the press.
    b->setShowsTouchWhenHighlighted(m_style == UIBarButtonItemStylePlain);
    if (m_style != UIBarButtonItemStylePlain) {
        b->layer()->setCornerRadius(5);
        b->layer()->setBorderWidth(1);
        b->layer()->setBorderColor(UIColor::colorWithWhite_alpha(0, 0.35));
        b->setBackgroundColor(m_style == UIBarButtonItemStyleDone ? UIColor::colorWithHex(0x2f6fe0)
                                                                  : (m_tint ? m_tint : UIColor::colorWithWhite_alpha(1, 0.15)));
    }
    // The size argument may be zero because the button's sizeThatFits ignores it and measures the
    // content.
    CGSize s = b->sizeThatFits(CGSizeZero);
    // A width set on the item wins. Otherwise the content gets room at its sides and at least 30
    // points: content 24 wide gives 44 for a bordered item and 32 for a plain one, while content 6
    // wide gives 30 for both.
    double w = m_width > 0 ? m_width : std::max(30.0, s.width + (m_style == UIBarButtonItemStylePlain ? 8 : 20));
    b->setFrame(CGRectMake(0, 0, w, 30));
    b->setEnabled(m_enabled);
    // The item owns the button and the button owns this closure, so a strong reference here would
    // make a cycle that keeps both alive. A tap after the item is gone finds an empty lock and
    // does nothing.
    Weak<UIBarButtonItem> weak = selfRef<UIBarButtonItem>();
    b->addAction_forControlEvents(
        [weak](UIControl*) {
            if (auto self = weak.lock()) self->sendAction();
        },
        UIControlEventTouchUpInside);
    m_view = b;
    return m_view;
}

// Without a bar there is nothing to refresh; the bar lays out when the item is handed to it
// through setItems.
void UINavigationItem::changed() {
    if (m_bar) m_bar->itemsChanged();
}

// ---- navigation bar

UINavigationBar::UINavigationBar(CGRect frame) : UIView(frame) {
    m_titleLabel = make<UILabel>(CGRectZero);
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(20));
    m_titleLabel->setTextColor(UIColor::whiteColor());
    m_titleLabel->setShadowColor(UIColor::colorWithWhite_alpha(0, 0.5));
    m_backButton = make<UIButton>(CGRectZero, UIButtonTypeCustom);
    m_backButton->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
    m_backButton->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.15));
    m_backButton->layer()->setCornerRadius(5);
    m_backButton->layer()->setBorderWidth(1);
    m_backButton->layer()->setBorderColor(UIColor::colorWithWhite_alpha(0, 0.35));
    // The bar changes none of its own items on this tap. It only tells the delegate, and without a
    // delegate the tap has no effect.
    m_backButton->addAction_forControlEvents(
        [this](UIControl*) {
            if (m_delegate) m_delegate->navigationBarDidTapBack(this);
        },
        UIControlEventTouchUpInside);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

// Items are shared and can outlive the bar, yet they hold it by a bare pointer. Clearing that
// pointer here keeps a later setTitle on an item from calling into a destroyed bar.
UINavigationBar::~UINavigationBar() {
    for (auto& i : m_items) i->setBarInternal(nullptr);
}

// Old items are released before the new ones are bound, so an item present in both lists ends up
// pointing at this bar. In the reverse order it would be left without one. Entries must not be
// null.
void UINavigationBar::setItems(const std::vector<Ref<UINavigationItem>>& items) {
    for (auto& i : m_items) i->setBarInternal(nullptr);
    m_items = items;
    for (auto& i : m_items) i->setBarInternal(this);
    itemsChanged();
}

void UINavigationBar::itemsChanged() {
    setNeedsLayout();
    setNeedsDisplay();
}

// The label has a superview only while layout has placed the text title, so a title view, an empty
// title or a bar without items gives an empty string.
std::string UINavigationBar::visibleText() const { return m_titleLabel->superview() ? m_titleLabel->text() : ""; }

// Works inwards from both ends: left and right mark the edges of the free room, and each placed
// view moves its edge by its width plus 5. The title comes last because it needs the final edges.
void UINavigationBar::layoutSubviews() {
    // Views of the former top item must go first, or they would stay on the bar beside the new
    // ones.
    for (auto& v : m_shown) v->removeFromSuperview();
    m_shown.clear();
    auto top = topItem();
    if (!top) return;
    CGRect b = bounds();
    double h = b.size.height, left = 5, right = b.size.width - 5;
    // Keeps the view's own size and sets only its origin. In a bar 320 wide and 44 high, a left
    // button of 50 by 30 lands at x 5, y 7 and moves left to 60; a right one 40 wide lands at 275
    // and moves right to 270.
    auto place = [&](const Ref<UIView>& v, bool atLeft) {
        CGRect f = v->frame();
        f.origin.y = std::round((h - f.size.height) / 2);
        f.origin.x = atLeft ? left : right - f.size.width;
        v->setFrame(f);
        addSubview(v);
        m_shown.push_back(v);
        if (atLeft) left += f.size.width + 5;
        else right -= f.size.width + 5;
    };
    if (auto l = top->leftBarButtonItem()) {
        if (auto v = l->barView()) place(v, true);
    } else if (auto back = backItem(); back && !top->hidesBackButton()) {
        // The top item's own left item takes the place of the back button. The label comes from
        // the back item: its back bar item's title if it has such an item, else its own title,
        // with the fixed word when the chosen text is empty.
        std::string t = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        if (t.empty()) t = "返回";
        m_backButton->setTitle_forState(t, UIControlStateNormal);
        CGSize s = sizeWithFont(t, m_backButton->titleLabel()->font().get());
        // A long title is held to 100 points so that it leaves room for the middle: text 60 wide
        // gives 80, text 95 wide gives 100.
        m_backButton->setFrame(CGRectMake(0, 0, std::min(100.0, s.width + 20), 30));
        place(m_backButton, true);
    }
    if (auto r = top->rightBarButtonItem())
        if (auto v = r->barView()) place(v, false);
    // The title is centred on the bar when it fits between the items.
    double side = std::max(left, b.size.width - right);
    CGRect tr = CGRectMake(side, 0, std::max(0.0, b.size.width - 2 * side), h);
    if (auto tv = top->titleView()) {
        CGRect f = tv->frame();
        tv->setCenter({b.size.width / 2, h / 2});
        // Too wide for the symmetric room, the view is centred between the items instead: edges 60
        // and 270 put its centre at 165 rather than 160.
        if (f.size.width > tr.size.width) tv->setCenter({(left + right) / 2, h / 2});
        // Beneath the bar's buttons: a title view wider than the room between them must not
        // take their taps.
        insertSubview_atIndex(tv, 0);
        m_shown.push_back(tv);
    } else if (!top->title().empty()) {
        // Font and colours are applied only when set, so the constructor's look stays for those
        // left out. The shadow offset is copied each time.
        if (m_titleAttributes.font) m_titleLabel->setFont(m_titleAttributes.font);
        if (m_titleAttributes.textColor) m_titleLabel->setTextColor(m_titleAttributes.textColor);
        if (m_titleAttributes.shadowColor) m_titleLabel->setShadowColor(m_titleAttributes.shadowColor);
        m_titleLabel->setShadowOffset(m_titleAttributes.shadowOffset);
        m_titleLabel->setText(top->title());
        m_titleLabel->setFrame(tr);
        addSubview(m_titleLabel);
        m_shown.push_back(m_titleLabel);
    }
}

namespace {
// The bars' own look when no background image is set: a vertical gradient from a lighter tint.
void drawBarGradient(CGContext* ctx, CGRect rect, const Ref<UIColor>& barTint) {
    Ref<UIColor> tint = barTint ? barTint : UIColor::colorWithHex(0x3f6ea5);
    // Adds 0.2 to each channel and stops at 1, so a red of 0.9 becomes 1. The light end is at the
    // top, and it is opaque whatever the tint's alpha.
    auto lighter = make<UIColor>(std::min(1.0, tint->red() + 0.2), std::min(1.0, tint->green() + 0.2),
                                 std::min(1.0, tint->blue() + 0.2), 1);
    ctx->drawLinearGradient({lighter, tint}, {}, {0, 0}, {0, rect.size.height});
}
} // namespace

void UINavigationBar::drawRect(CGRect rect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    // A background image replaces the whole look, the dark line along the bottom edge included.
    if (m_background) {
        ctx->drawImage(rect, m_background.get());
        return;
    }
    drawBarGradient(ctx, rect, m_tint);
    ctx->setFillColorWithColor(UIColor::colorWithWhite_alpha(0, 0.4));
    ctx->fillRect(CGRectMake(0, rect.size.height - 1, rect.size.width, 1));
}

// ---- toolbar

UIToolbar::UIToolbar(CGRect frame) : UIView(frame) { setAutoresizingMask(UIViewAutoresizingFlexibleWidth); }

void UIToolbar::setItems(const std::vector<Ref<UIBarButtonItem>>& items) {
    m_items = items;
    setNeedsLayout();
    setNeedsDisplay();
}

// Runs in two passes: the first measures what has a fixed size and counts the flexible spaces, the
// second places the views from left to right with the room found.
void UIToolbar::layoutSubviews() {
    for (auto& v : m_shown) v->removeFromSuperview();
    m_shown.clear();
    CGRect b = bounds();
    double fixed = 0;
    int flex = 0;
    std::vector<Ref<UIView>> views;
    for (auto& i : m_items) {
        auto v = i->barView();
        // Spaces push a null entry too, which keeps views[k] in step with m_items[k] for the
        // second pass.
        views.push_back(v);
        if (i->isFlexibleSpace()) ++flex;
        else if (i->isFixedSpace()) fixed += i->width();
        else if (v) fixed += v->frame().size.width;
    }
    // 10 points at each end and between items; flexible spaces share what is left.
    double gaps = 10.0 * double(m_items.size() - size_t(flex) + 1);
    double spare = std::max(0.0, b.size.width - fixed - gaps);
    double x = 10;
    for (size_t k = 0; k < m_items.size(); ++k) {
        auto& i = m_items[k];
        // The division is sound because reaching this branch means flex is at least 1.
        if (i->isFlexibleSpace()) x += spare / flex;
        else if (i->isFixedSpace()) x += i->width() + 10;
        else if (auto v = views[k]) {
            CGRect f = v->frame();
            f.origin = {std::round(x), std::round((b.size.height - f.size.height) / 2)};
            v->setFrame(f);
            addSubview(v);
            m_shown.push_back(v);
            x += f.size.width + 10;
        }
    }
    if (flex == 0 && !m_shown.empty()) {
        // Without flexible space the items sit in the middle.
        double used = x - 10;
        double shift = std::max(0.0, (b.size.width - used) / 2 - 5);
        for (auto& v : m_shown) v->setFrame(CGRectOffset(v->frame(), shift, 0));
    }
}

void UIToolbar::drawRect(CGRect rect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (m_background) {
        ctx->drawImage(rect, m_background.get());
        return;
    }
    drawBarGradient(ctx, rect, m_tint);
}
