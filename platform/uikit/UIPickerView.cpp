/*
 * Caches the row count and selected row of each wheel, and draws and hit-tests from that cache.
 * reloadAllComponents fills m_rows and m_selected to the same length, so an index checked against
 * numberOfComponents() fits both. Drawing and touches share rectForComponent and rowHeight, which
 * ask the delegate afresh on each call. Row changes in the data source show up in the counts only
 * after a reload.
 */
#include "UIPickerView.h"

#include "CGContext.h"
#include "UIStringDrawing.h"

#include <algorithm>
#include <cmath>

// The height is fixed here too, because a base constructor cannot reach this class's setFrame
// override. A frame without width gets 320.
UIPickerView::UIPickerView(CGRect frame) : UIView(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width > 0 ? frame.size.width : 320, kHeight)) {
    setBackgroundColor(UIColor::whiteColor());
}

void UIPickerView::setFrame(CGRect f) {
    f.size.height = kHeight; // the wheels' fixed height
    UIView::setFrame(f);
}

// resize keeps the old selections while assign clears the counts, and each selection is then
// clamped: row 7 of a wheel that now has 5 rows becomes 4. Without a data source both vectors end
// up empty, so earlier selections are forgotten.
void UIPickerView::reloadAllComponents() {
    auto ds = dataSource();
    long n = ds ? std::max(0L, ds->numberOfComponentsInPickerView(this)) : 0;
    m_rows.assign(n, 0);
    m_selected.resize(n, 0);
    for (long c = 0; c < n; ++c) {
        m_rows[c] = std::max(0L, ds->pickerView_numberOfRowsInComponent(this, c));
        m_selected[c] = m_rows[c] == 0 ? 0 : std::clamp(m_selected[c], 0L, m_rows[c] - 1);
    }
    setNeedsDisplay();
}

void UIPickerView::selectRow_inComponent_animated(long row, long component, bool) {
    if (component < 0 || component >= numberOfComponents() || m_rows[component] == 0) return;
    m_selected[component] = std::clamp(row, 0L, m_rows[component] - 1);
    setNeedsDisplay();
}

long UIPickerView::selectedRowInComponent(long c) const {
    if (c < 0 || c >= numberOfComponents() || m_rows[c] == 0) return -1;
    return m_selected[c];
}

// The result is always above zero, which touchesEnded needs because it divides by it; a zero
// answer counts as unanswered, like a negative one.
CGFloat UIPickerView::rowHeight(long c) const {
    auto d = delegate();
    CGFloat h = d ? d->pickerView_rowHeightForComponent(const_cast<UIPickerView*>(this), c) : -1;
    return h > 0 ? h : 40;
}

std::string UIPickerView::title(long row, long c) const {
    auto d = delegate();
    return d ? d->pickerView_titleForRow_forComponent(const_cast<UIPickerView*>(this), row, c) : "";
}

// Wheels run left to right inside a 10 point margin, and those without a positive width split what
// the others leave. At 320 wide with two wheels, one answering 100, the other gets 300 - 100 =
// 200. If the fixed widths already fill the space, the share is 0.
CGRect UIPickerView::rectForComponent(long c) const {
    CGFloat inner = bounds().size.width - 20, x = 10;
    long n = numberOfComponents();
    auto d = delegate();
    std::vector<CGFloat> widths(n, -1);
    CGFloat fixed = 0;
    long free = 0;
    for (long i = 0; i < n; ++i) {
        widths[i] = d ? d->pickerView_widthForComponent(const_cast<UIPickerView*>(this), i) : -1;
        if (widths[i] > 0) fixed += widths[i];
        else ++free;
    }
    CGFloat share = free ? std::max<CGFloat>(0, inner - fixed) / free : 0;
    for (long i = 0; i < n; ++i) {
        CGFloat w = widths[i] > 0 ? widths[i] : share;
        if (i == c) return CGRectMake(x, 0, w, kHeight);
        x += w;
    }
    return CGRectZero;
}

CGSize UIPickerView::rowSizeForComponent(long c) const { return CGSizeMake(rectForComponent(c).size.width, rowHeight(c)); }

long UIPickerView::componentAtPoint(CGPoint p) const {
    for (long c = 0; c < numberOfComponents(); ++c)
        if (CGRectContainsPoint(rectForComponent(c), p)) return c;
    return -1;
}

void UIPickerView::touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent*) {
    if (touches.empty()) return;
    m_touchStart = (*touches.begin())->locationInView(this);
    m_touchComponent = componentAtPoint(m_touchStart);
}

void UIPickerView::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent*) {
    long c = m_touchComponent;
    // Cleared before the checks so that no early return leaves a stale wheel for the next touch.
    m_touchComponent = -1;
    if (touches.empty() || c < 0 || c >= numberOfComponents() || m_rows[c] == 0) return;
    CGPoint p = (*touches.begin())->locationInView(this);
    CGFloat h = rowHeight(c), dy = p.y - m_touchStart.y;
    long step;
    // With 40 point rows, lifting 50 points higher gives dy = -50 and a step of 1. Movement under
    // half a row counts as a tap, measured from the middle at 108: a tap at y = 150 gives 42 / 40,
    // also 1.
    if (std::fabs(dy) >= h / 2) step = -long(std::lround(dy / h)); // dragging up shows later rows
    else step = long(std::lround((p.y - kHeight / 2) / h));        // a tap on a row above or below
    long row = std::clamp(m_selected[c] + step, 0L, m_rows[c] - 1);
    if (row == m_selected[c]) return;
    m_selected[c] = row;
    setNeedsDisplay();
    // Holds the picker through the callback, in which the delegate may drop its last reference.
    // The selection is stored by then, so the delegate reads the new row.
    auto self = selfRef<UIPickerView>();
    if (auto d = delegate()) d->pickerView_didSelectRow_inComponent(this, row, c);
}

void UIPickerView::drawRect(CGRect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    ctx->setFillColorWithColor(UIColor::colorWithHex(0x2B2F3A));
    ctx->fillRect(b);
    auto font = UIFont::boldSystemFontOfSize(20);
    for (long c = 0; c < numberOfComponents(); ++c) {
        CGRect r = CGRectInset(rectForComponent(c), 2, 8);
        ctx->saveGState();
        // Cuts off rows that overhang the wheel; the save and restore around it keep one wheel's
        // clip from limiting the next.
        ctx->clipToRect(r);
        ctx->drawLinearGradient({UIColor::colorWithWhite_alpha(0.75, 1), UIColor::whiteColor(), UIColor::colorWithWhite_alpha(0.75, 1)}, {},
                                CGPointMake(0, r.origin.y), CGPointMake(0, r.origin.y + r.size.height));
        CGFloat h = rowHeight(c);
        ctx->setFillColorWithColor(UIColor::blackColor());
        for (long row = std::max(0L, m_selected[c] - 3); row < std::min(m_rows[c], m_selected[c] + 4); ++row) {
            // The selected row is centred: with 40 point rows it starts at 88 and the next at 128.
            CGFloat y = kHeight / 2 - h / 2 + (row - m_selected[c]) * h;
            CGFloat lh = font->lineHeight();
            drawInRect_withFont_lineBreakMode_alignment(title(row, c), CGRectMake(r.origin.x + 6, y + (h - lh) / 2, r.size.width - 12, lh),
                                                        font.get(), NSLineBreakByTruncatingTail, NSTextAlignmentCenter, 1);
        }
        ctx->restoreGState();
    }
    // The selection band across the wheels.
    CGFloat h = numberOfComponents() ? rowHeight(0) : 40;
    // Painted last and mostly transparent, so the titles beneath stay readable.
    ctx->setFillColorWithColor(UIColor::colorWithRed_green_blue_alpha(0.45, 0.55, 0.85, 0.3));
    ctx->fillRect(CGRectMake(6, kHeight / 2 - h / 2, b.size.width - 12, h));
}

std::string UIPickerView::visibleText() const {
    std::string out;
    for (long c = 0; c < numberOfComponents(); ++c)
        if (m_rows[c]) out += (out.empty() ? "" : " ") + title(m_selected[c], c);
    return out;
}
