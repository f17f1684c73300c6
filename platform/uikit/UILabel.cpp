#include "UILabel.h"

#include "UIScreen.h"

#include <cmath>
#include <limits>

UILabel::UILabel(CGRect frame) : UIView(frame) {
    m_font = UIFont::systemFontOfSize(17);
    m_textColor = UIColor::blackColor();
    // System 6 labels are white unless told otherwise; system 7 ones are clear.
    setBackgroundColor(UIDevice::currentDevice()->systemVersionNumber() >= 7 ? UIColor::clearColor()
                                                                            : UIColor::whiteColor());
    setUserInteractionEnabled(false);
    setContentMode(UIViewContentModeRedraw);
}

Ref<UIFont> UILabel::effectiveFont(CGFloat width) const {
    if (!m_adjusts || m_lines != 1 || width <= 0) return m_font;
    if (m_fitted && m_fitted->width == width) return m_fitted->font;
    CGFloat minSize = m_minimumFontSize > 0 ? m_minimumFontSize : m_font->pointSize() / 2;
    Ref<UIFont> f = m_font;
    while (f->pointSize() > minSize && sizeWithFont(m_text, f.get()).width > width)
        f = f->fontWithSize(std::max(minSize, f->pointSize() - 1));
    m_fitted = Fitted{width, f};
    return f;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    double inf = std::numeric_limits<double>::infinity();
    CGSize limit{size.width > 0 && m_lines != 1 ? size.width : inf, inf};
    CGSize s = m_layout.measure(m_text, m_font.get(), limit, m_lineBreak, m_lines);
    if (m_text.empty()) s.height = 0;
    return s;
}

CGRect UILabel::textRectForBounds_limitedToNumberOfLines(CGRect b, int lines) const {
    auto f = effectiveFont(b.size.width);
    CGSize s = m_layout.measure(m_text, f.get(), b.size, m_lineBreak, lines);
    if (s.height <= 0) s.height = f->lineHeight();
    return CGRectMake(b.origin.x, b.origin.y + std::floor((b.size.height - s.height) / 2), b.size.width, s.height);
}

void UILabel::drawRect(CGRect rect) { drawTextInRect(rect); }

void UILabel::drawTextInRect(CGRect rect) {
    if (m_text.empty()) return;
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    auto font = effectiveFont(rect.size.width);
    CGRect r = textRectForBounds_limitedToNumberOfLines(rect, m_lines);
    ctx->saveGState();
    if (m_shadowColor && m_shadowColor->alpha() > 0) ctx->setShadowWithColor(m_shadowOffset, 0, m_shadowColor);
    Ref<UIColor> color = m_highlighted && m_highlightedColor ? m_highlightedColor : m_textColor;
    if (!m_enabled) color = color->colorWithAlphaComponent(color->alpha() * 0.45);
    ctx->setFillColorWithColor(color);
    // A clipped line is only cut at the label's edges; tail truncation ends with "…".
    m_layout.drawInRect(m_text, CGRectMake(r.origin.x, r.origin.y, r.size.width, rect.size.height - (r.origin.y - rect.origin.y)),
                        font.get(), m_lineBreak, m_alignment, m_lines);
    ctx->restoreGState();
}
