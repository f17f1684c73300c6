/*
 * Builds, lays out and paints one table row. Label and image views are made when first asked for
 * and live in a content view, which layout narrows to make room for editing controls, an accessory
 * or the delete button. Those controls are painted rather than built as subviews, and the same
 * rectangle methods serve layout and painting so the two agree. State setters store flags and
 * request a layout, a redraw or both; selection and highlight share one refresh step.
 */
#include "UITableViewCell.h"

#include "CGContext.h"
#include "UIStringDrawing.h"

namespace {
// These widths are what layout takes from the content view, so marks painted for a control must
// fit inside its strip.
constexpr CGFloat kEditingControlWidth = 38;
constexpr CGFloat kReorderWidth = 38;
constexpr CGFloat kAccessoryWidth = 30;

// Anything but gray gives blue, including the style that shows no selection; the caller has to
// rule that one out first.
Ref<UIColor> selectionColor(UITableViewCellSelectionStyle s) {
    return s == UITableViewCellSelectionStyleGray ? UIColor::colorWithWhite_alpha(0.75, 1)
                                                  : UIColor::colorWithRed_green_blue_alpha(0.02, 0.45, 0.93, 1);
}
} // namespace

// The size is a starting value that layout replaces. The content view is created but not added,
// since adding needs a cell that is already owned, which isn't so during construction.
UITableViewCell::UITableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44)), m_style(style), m_reuseIdentifier(reuseIdentifier) {
    setBackgroundColor(UIColor::whiteColor());
    m_contentView = make<UIView>(bounds());
    // Clear and not opaque, so the selection color painted by the cell shows through behind the
    // labels.
    m_contentView->setBackgroundColor(UIColor::clearColor());
    m_contentView->setOpaque(false);
}

void UITableViewCell::attachContent() {
    // Safe to repeat: returns at once when already attached. It also returns while the cell is
    // unowned, so accessors and layout call it again later.
    if (m_contentView->superview().get() == this || !isOwned()) return;
    // Keeps the stacking order from back to front: background, selected background, content. The
    // selected background is tested first because it is the upper of the two; with neither
    // present, content goes to the bottom, under any accessory view.
    if (m_selectedBackgroundView && m_selectedBackgroundView->superview().get() == this)
        insertSubview_aboveSubview(m_contentView, m_selectedBackgroundView);
    else if (m_backgroundView && m_backgroundView->superview().get() == this)
        insertSubview_aboveSubview(m_contentView, m_backgroundView);
    else
        insertSubview_atIndex(m_contentView, 0);
}

const Ref<UIView>& UITableViewCell::contentView() {
    attachContent();
    return m_contentView;
}

// Creates the label on first use, so a cell that never asks for one has none. Code inside the
// class tests the member instead, to avoid creating it by accident.
Ref<UILabel> UITableViewCell::textLabel() {
    attachContent();
    if (!m_textLabel) {
        m_textLabel = make<UILabel>();
        m_textLabel->setFont(UIFont::boldSystemFontOfSize(m_style == UITableViewCellStyleSubtitle ? 18 : 17));
        m_textLabel->setBackgroundColor(UIColor::clearColor());
        m_textLabel->setHighlightedTextColor(UIColor::whiteColor());
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return m_textLabel;
}

Ref<UILabel> UITableViewCell::detailTextLabel() {
    // Callers must expect null for this style, even though the other styles always get a label.
    if (m_style == UITableViewCellStyleDefault) return nullptr; // the plain style has none
    if (!m_detailTextLabel) {
        m_detailTextLabel = make<UILabel>();
        m_detailTextLabel->setFont(UIFont::systemFontOfSize(m_style == UITableViewCellStyleSubtitle ? 14 : 17));
        m_detailTextLabel->setTextColor(m_style == UITableViewCellStyleSubtitle ? UIColor::grayColor()
                                                                                : UIColor::colorWithHex(0x385487));
        m_detailTextLabel->setBackgroundColor(UIColor::clearColor());
        m_detailTextLabel->setHighlightedTextColor(UIColor::whiteColor());
        // In this style both labels get the same frame, so right alignment is what puts the detail
        // at the far edge, opposite the title.
        if (m_style == UITableViewCellStyleValue1) m_detailTextLabel->setTextAlignment(NSTextAlignmentRight);
        m_contentView->addSubview(m_detailTextLabel);
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

Ref<UIImageView> UITableViewCell::imageView() {
    attachContent();
    if (!m_imageView) {
        m_imageView = make<UIImageView>();
        m_contentView->addSubview(m_imageView);
        setNeedsLayout();
    }
    return m_imageView;
}

void UITableViewCell::setBackgroundView(const Ref<UIView>& v) {
    // The old view must leave before the member is overwritten, or it would stay in the cell with
    // nothing here to remove it.
    if (m_backgroundView) m_backgroundView->removeFromSuperview();
    m_backgroundView = v;
    if (v) {
        v->setFrame(bounds());
        // Index 0 puts it behind everything, including a selected background that is already
        // there.
        insertSubview_atIndex(v, 0);
    }
    refreshHighlight();
}

void UITableViewCell::setSelectedBackgroundView(const Ref<UIView>& v) {
    if (m_selectedBackgroundView) m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = v;
    if (v) {
        v->setFrame(bounds());
        attachContent();
        // Directly below the content, so it covers the ordinary background without hiding the
        // labels. Refreshing afterwards hides it unless the cell is selected or highlighted.
        insertSubview_belowSubview(v, m_contentView);
    }
    refreshHighlight();
}

void UITableViewCell::setAccessoryView(const Ref<UIView>& v) {
    if (m_accessoryView) m_accessoryView->removeFromSuperview();
    m_accessoryView = v;
    if (v) addSubview(v);
    // Layout places the view and narrows the content beside it. Passing null gives that space
    // back.
    setNeedsLayout();
}

// The second argument is unnamed and unused: the change takes effect at once, whether or not
// animation is asked for.
void UITableViewCell::setSelected_animated(bool s, bool) {
    m_selected = s;
    refreshHighlight();
}

void UITableViewCell::setHighlighted_animated(bool h, bool) {
    m_highlighted = h;
    refreshHighlight();
}

void UITableViewCell::setEditing_animated(bool e, bool) {
    m_editing = e;
    // Leaving editing must also drop the confirmation, because the delete button's rectangle
    // depends on that flag and not on the editing flag.
    if (!e) m_confirmingDelete = false;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableViewCell::refreshHighlight() {
    // A style of none suppresses the effect while the flags stay set, so selection can still be
    // read from the cell. The paint methods repeat this test and must be kept in step with it.
    bool on = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyleNone;
    if (m_textLabel) m_textLabel->setHighlighted(on);
    if (m_detailTextLabel) m_detailTextLabel->setHighlighted(on);
    if (m_selectedBackgroundView) m_selectedBackgroundView->setHidden(!on);
    setNeedsDisplay();
}

// Takes the whole editing appearance in one call but doesn't turn editing on. The edit control and
// the grip stay absent until the editing flag is set as well.
void UITableViewCell::setEditingControlsInternal(UITableViewCellEditingStyle style, bool showsReorder,
                                                 bool confirmingDelete, const std::string& deleteTitle) {
    m_editingStyle = style;
    m_showsReorder = showsReorder;
    m_confirmingDelete = confirmingDelete;
    m_deleteTitle = deleteTitle;
    setNeedsLayout();
    setNeedsDisplay();
}

CGRect UITableViewCell::editingControlRect() const {
    // An absent control is a zero rectangle, so callers can subtract its width without a special
    // case and test for width above 0 before painting.
    if (!m_editing || m_editingStyle == UITableViewCellEditingStyleNone) return CGRectZero;
    return CGRectMake(0, 0, kEditingControlWidth, bounds().size.height);
}

CGRect UITableViewCell::reorderControlRect() const {
    if (!m_editing || !m_showsReorder) return CGRectZero;
    CGRect b = bounds();
    return CGRectMake(b.size.width - kReorderWidth, 0, kReorderWidth, b.size.height);
}

CGRect UITableViewCell::deleteConfirmationRect() const {
    if (!m_confirmingDelete) return CGRectZero;
    CGRect b = bounds();
    auto font = UIFont::boldSystemFontOfSize(15);
    // Text plus 10 points on either side, but at least 60: a title 45 wide gives 65, one 30 wide
    // gives 60.
    CGFloat w = std::max<CGFloat>(60, sizeWithFont(m_deleteTitle, font.get()).width + 20);
    // Stays 6 points clear of the grip or the edge. In a 320 by 44 cell with a grip, right is 320
    // - 38 - 6 = 276, so a 65 wide button starts at x 211 and y 7.
    CGFloat right = b.size.width - (m_showsReorder ? kReorderWidth : 0) - 6;
    return CGRectMake(right - w, (b.size.height - 30) / 2, w, 30);
}

void UITableViewCell::layoutSubviews() {
    attachContent();
    CGRect b = bounds();
    if (m_backgroundView) m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView) m_selectedBackgroundView->setFrame(b);
    CGFloat left = editingControlRect().size.width;
    CGFloat right = b.size.width;
    if (m_editing) {
        right -= reorderControlRect().size.width;
        // Replaces the value rather than reducing it, as the button's position already allows for
        // the grip. With the button at 211, content ends at 207; starting at 38 after the edit
        // control, it is 169 wide.
        if (m_confirmingDelete) right = deleteConfirmationRect().origin.x - 4;
    } else if (m_accessoryView) {
        CGSize s = m_accessoryView->frame().size;
        // Centered vertically, 10 points from the edge, with another 10 between it and the
        // content. A view 40 wide in a 320 wide cell sits at 270 and content ends at 260.
        m_accessoryView->setFrame(CGRectMake(b.size.width - s.width - 10, (b.size.height - s.height) / 2, s.width, s.height));
        right = b.size.width - s.width - 20;
    } else if (m_accessoryType != UITableViewCellAccessoryNone) {
        right -= kAccessoryWidth;
    }
    // Editing takes over the right side, and the branch above skips placing the view then, so it
    // has to be hidden.
    if (m_accessoryView) m_accessoryView->setHidden(m_editing);
    // Clamped at zero because a narrow cell or a wide delete button can push the right edge past
    // the left.
    m_contentView->setFrame(CGRectMake(left, 0, std::max<CGFloat>(0, right - left), b.size.height));

    CGRect c = m_contentView->bounds();
    CGFloat x = 10;
    if (m_imageView && m_imageView->image()) {
        CGSize s = m_imageView->image()->size();
        // Shrinks an image taller than the row but never enlarges one. The width follows the same
        // ratio: 80 by 88 in a 44 point row becomes 40 by 44.
        CGFloat h = std::min(s.height, c.size.height);
        // The height test avoids dividing by zero for an image without height.
        m_imageView->setFrame(CGRectMake(x, (c.size.height - h) / 2, s.width * (s.height > 0 ? h / s.height : 1), h));
        x += m_imageView->frame().size.width + 10;
    }
    // What remains after the image and a 10 point right margin. With a 40 wide image in 320 points
    // of content, x is 60 and w is 250.
    CGFloat w = std::max<CGFloat>(0, c.size.width - x - 10);
    bool hasDetail = m_detailTextLabel && !m_detailTextLabel->text().empty();
    if (m_textLabel) {
        // Splits the row in two only when there is detail text; otherwise the title falls through
        // to the last branch and gets the full height. At 44 points the title spans 2 to 26.2 and
        // the detail 24.2 to 41.8.
        if (m_style == UITableViewCellStyleSubtitle && hasDetail) {
            m_textLabel->setFrame(CGRectMake(x, 2, w, c.size.height * 0.55));
            m_detailTextLabel->setFrame(CGRectMake(x, c.size.height * 0.55, w, c.size.height * 0.4));
        } else if (m_style == UITableViewCellStyleValue2) {
            // A fixed title column of 70 points, then a gap of 10, which is why the detail starts
            // at x + 80 and loses 80 from its width.
            m_textLabel->setFrame(CGRectMake(x, 0, 70, c.size.height));
            if (m_detailTextLabel) m_detailTextLabel->setFrame(CGRectMake(x + 80, 0, std::max<CGFloat>(0, w - 80), c.size.height));
        } else {
            m_textLabel->setFrame(CGRectMake(x, 0, w, c.size.height));
            if (m_detailTextLabel) m_detailTextLabel->setFrame(CGRectMake(x, 0, w, c.size.height));
        }
    }
}

void UITableViewCell::drawRect(CGRect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    bool on = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyleNone;
    // A custom selected background replaces the flat fill, and refreshing the highlight shows or
    // hides it.
    if (on && !m_selectedBackgroundView) {
        ctx->setFillColorWithColor(selectionColor(m_selectionStyle));
        ctx->fillRect(b);
    }
}

// Paints the accessory mark, editing controls, delete button and separator. Being painted, they
// aren't views that could receive touches, so the rectangle methods are what tells where they are.
void UITableViewCell::drawOverlay(CGRect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    bool on = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyleNone;
    CGFloat midY = b.size.height / 2;
    if (!m_editing && !m_accessoryView && m_accessoryType != UITableViewCellAccessoryNone) {
        // Must keep the marks inside the 30 points layout reserves. In a 320 wide cell x is 300,
        // so the checkmark spans 294 to 308 within the strip from 290 to 320.
        CGFloat x = b.size.width - 20;
        ctx->setLineWidth(3);
        ctx->setLineCap(kCGLineCapRound);
        ctx->setLineJoin(kCGLineJoinRound);
        ctx->beginPath();
        if (m_accessoryType == UITableViewCellAccessoryCheckmark) {
            ctx->setStrokeColorWithColor(on ? UIColor::whiteColor() : UIColor::colorWithHex(0x385487));
            ctx->moveToPoint(x - 6, midY);
            ctx->addLineToPoint(x - 1, midY + 5);
            ctx->addLineToPoint(x + 8, midY - 7);
        } else {
            // Every accessory type other than none and the checkmark gets this same chevron, in
            // white when selected so it stands out from the fill.
            ctx->setStrokeColorWithColor(on ? UIColor::whiteColor() : UIColor::grayColor());
            ctx->moveToPoint(x - 2, midY - 6);
            ctx->addLineToPoint(x + 4, midY);
            ctx->addLineToPoint(x - 2, midY + 6);
        }
        ctx->strokePath();
    }
    if (editingControlRect().size.width > 0) {
        // The round delete (minus) or insert (plus) control; turned when confirming.
        CGRect r = CGRectMake(10, midY - 10, 20, 20);
        bool del = m_editingStyle == UITableViewCellEditingStyleDelete;
        // Delete is red and anything else that shows the control is green.
        ctx->setFillColorWithColor(del ? UIColor::colorWithHex(0xE0262A) : UIColor::colorWithHex(0x34A853));
        ctx->fillEllipseInRect(r);
        ctx->setStrokeColorWithColor(UIColor::whiteColor());
        ctx->setLineWidth(3);
        ctx->beginPath();
        // While confirming, the minus is drawn as a vertical bar instead, which gives the turned
        // look without a rotation.
        if (del && m_confirmingDelete) {
            ctx->moveToPoint(20, midY - 6);
            ctx->addLineToPoint(20, midY + 6);
        } else {
            ctx->moveToPoint(14, midY);
            ctx->addLineToPoint(26, midY);
            // The second stroke crosses the horizontal one at the circle's center, x 20, to make a
            // plus.
            if (!del) {
                ctx->moveToPoint(20, midY - 6);
                ctx->addLineToPoint(20, midY + 6);
            }
        }
        ctx->strokePath();
    }
    CGRect grip = reorderControlRect();
    if (grip.size.width > 0) {
        ctx->setStrokeColorWithColor(UIColor::colorWithWhite_alpha(0.6, 1));
        ctx->setLineWidth(2);
        ctx->beginPath();
        for (int i = -1; i <= 1; ++i) {
            ctx->moveToPoint(grip.origin.x + 9, midY + i * 5);
            ctx->addLineToPoint(grip.origin.x + grip.size.width - 9, midY + i * 5);
        }
        ctx->strokePath();
    }
    // Comes after the other controls, so the button lies over anything it overlaps.
    if (m_confirmingDelete) {
        CGRect r = deleteConfirmationRect();
        ctx->setFillColorWithColor(UIColor::colorWithHex(0xD3262A));
        ctx->beginPath();
        ctx->addRoundedRect(r, 5);
        ctx->fillPath();
        ctx->setFillColorWithColor(UIColor::whiteColor());
        auto font = UIFont::boldSystemFontOfSize(15);
        CGFloat lh = font->lineHeight();
        // Centers a single line by its line height: 18 in a 30 point button leaves 6 points above
        // and below.
        drawInRect_withFont_lineBreakMode_alignment(m_deleteTitle, CGRectMake(r.origin.x, r.origin.y + (r.size.height - lh) / 2, r.size.width, lh),
                                                    font.get(), NSLineBreakByClipping, NSTextAlignmentCenter, 1);
    }
    // A null color means no separator. The line takes the bottom point of the cell itself, so rows
    // need no gap between them.
    if (m_separatorColor) {
        ctx->setFillColorWithColor(m_separatorColor);
        ctx->fillRect(CGRectMake(0, b.size.height - 1, b.size.width, 1));
    }
}

std::string UITableViewCell::visibleText() const {
    // Reads the member and not the accessor, so asking for the text doesn't create a label. Detail
    // text isn't included.
    std::string t = m_textLabel ? m_textLabel->text() : "";
    // Adds a space only after existing text: "Inbox" with the title "Delete" gives "Inbox Delete",
    // and a cell without text gives "Delete".
    if (m_confirmingDelete) t += (t.empty() ? "" : " ") + m_deleteTitle;
    return t;
}
