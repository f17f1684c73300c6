#pragma once
// A line or block of text, vertically centred in its bounds.
#include "UIFont.h"
#include "UIStringDrawing.h"
#include "UIView.h"

#include <cstddef>
#include <memory>
#include <optional>

class UILabel : public UIView {
public:
    UILabel() : UILabel(CGRectZero) {}
    explicit UILabel(CGRect frame);
    ~UILabel() override;

    const std::string& text() const { return m_text; }
    void setText(const std::string& t) {
        m_text = t;
        m_fitted.reset();
        setNeedsDisplay();
    }
    Ref<UIFont> font() const { return m_font; }
    void setFont(const Ref<UIFont>& f) {
        m_font = f ? f : UIFont::systemFontOfSize(17);
        m_fitted.reset();
        setNeedsDisplay();
    }
    Ref<UIColor> textColor() const { return m_textColor; }
    void setTextColor(const Ref<UIColor>& c) { m_textColor = c ? c : UIColor::blackColor(); setNeedsDisplay(); }
    Ref<UIColor> highlightedTextColor() const { return m_highlightedColor; }
    void setHighlightedTextColor(const Ref<UIColor>& c) { m_highlightedColor = c; setNeedsDisplay(); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) { m_highlighted = h; setNeedsDisplay(); }
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a) { m_alignment = a; setNeedsDisplay(); }
    NSLineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(NSLineBreakMode m) { m_lineBreak = m; setNeedsDisplay(); }
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int n) { m_lines = std::max(0, n); m_fitted.reset(); setNeedsDisplay(); }
    Ref<UIColor> shadowColor() const { return m_shadowColor; }
    void setShadowColor(const Ref<UIColor>& c) { m_shadowColor = c; setNeedsDisplay(); }
    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize s) { m_shadowOffset = s; setNeedsDisplay(); }
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool a) { m_adjusts = a; m_fitted.reset(); setNeedsDisplay(); }
    CGFloat minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(CGFloat s) { m_minimumFontSize = s; m_fitted.reset(); setNeedsDisplay(); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e) { m_enabled = e; setNeedsDisplay(); }

    CGSize sizeThatFits(CGSize size) const override;
    // Where the text goes in bounds (centred vertically).
    CGRect textRectForBounds_limitedToNumberOfLines(CGRect bounds, int lines) const;
    void drawRect(CGRect rect) override;
    void drawTextInRect(CGRect rect);
    std::string visibleText() const override { return m_text; }
    std::string description() const override { return "<UILabel " + m_text + ">"; }
    // Tests: how many times the label has laid its text out.
    int textLayoutsMade() const { return m_layout.layoutsMade(); }

    // Labels keep their drawn text (and shadow) as pixels at the device's resolution and
    // composite them again while nothing that changes those pixels changed; all labels share
    // a byte budget, the least recently drawn giving theirs up first (0: labels draw their
    // text directly every time).
    static std::size_t textCacheBudget();
    static void setTextCacheBudget(std::size_t bytes);
    static std::size_t textCacheBytes();
    // Tests: how many times the label rendered its text into its kept pixels.
    int textCacheRenders() const { return m_cacheRenders; }

private:
    Ref<UIFont> effectiveFont(CGFloat width) const;
    void paintText(CGContext* ctx, CGRect rect, const Ref<UIFont>& font, const Ref<UIColor>& color);
    struct TextCache;
    friend struct TextCacheRegistry;
    void dropTextCache();
    std::string m_text;
    Ref<UIFont> m_font;
    Ref<UIColor> m_textColor, m_highlightedColor, m_shadowColor;
    CGSize m_shadowOffset{0, -1};
    NSTextAlignment m_alignment = NSTextAlignmentLeft;
    NSLineBreakMode m_lineBreak = NSLineBreakByTruncatingTail;
    int m_lines = 1;
    bool m_highlighted = false, m_adjusts = false, m_enabled = true;
    CGFloat m_minimumFontSize = 0;
    // The text as laid out, kept until the text, font, box or line mode changes; and the font
    // a shrinking label chose for a width.
    mutable TextLayout m_layout;
    struct Fitted {
        CGFloat width;
        Ref<UIFont> font;
    };
    mutable std::optional<Fitted> m_fitted;
    std::unique_ptr<TextCache> m_cache;
    int m_cacheRenders = 0;
};
