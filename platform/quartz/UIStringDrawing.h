#pragma once
// Measuring and drawing text with pango: one line, word or character wrap, clipping or
// truncation with an ellipsis, and alignment within a rectangle.
#include "CGGeometry.h"
#include "UIFont.h"

#include <memory>
#include <string>

enum NSLineBreakMode {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping,
    NSLineBreakByClipping,
    NSLineBreakByTruncatingHead,
    NSLineBreakByTruncatingTail,
    NSLineBreakByTruncatingMiddle,
};
typedef NSLineBreakMode UILineBreakMode;
constexpr NSLineBreakMode UILineBreakModeWordWrap = NSLineBreakByWordWrapping;
constexpr NSLineBreakMode UILineBreakModeCharacterWrap = NSLineBreakByCharWrapping;
constexpr NSLineBreakMode UILineBreakModeClip = NSLineBreakByClipping;
constexpr NSLineBreakMode UILineBreakModeHeadTruncation = NSLineBreakByTruncatingHead;
constexpr NSLineBreakMode UILineBreakModeTailTruncation = NSLineBreakByTruncatingTail;
constexpr NSLineBreakMode UILineBreakModeMiddleTruncation = NSLineBreakByTruncatingMiddle;

enum NSTextAlignment { NSTextAlignmentLeft = 0, NSTextAlignmentCenter = 1, NSTextAlignmentRight = 2 };
typedef NSTextAlignment UITextAlignment;
constexpr NSTextAlignment UITextAlignmentLeft = NSTextAlignmentLeft;
constexpr NSTextAlignment UITextAlignmentCenter = NSTextAlignmentCenter;
constexpr NSTextAlignment UITextAlignmentRight = NSTextAlignmentRight;

// One line, unbounded width.
CGSize sizeWithFont(const std::string& text, const UIFont* font);
// The size the text takes within `size` (wrapped by `mode`; a truncating mode keeps as many
// lines as fit and ends the last with an ellipsis). Never larger than `size`.
CGSize sizeWithFont_constrainedToSize_lineBreakMode(const std::string& text, const UIFont* font, CGSize size,
                                                    NSLineBreakMode mode);
// Same with a line limit (0 = as many as fit).
CGSize sizeWithFont_constrainedToSize_lineBreakMode_numberOfLines(const std::string& text, const UIFont* font,
                                                                  CGSize size, NSLineBreakMode mode, int lines);

// Draw into the current graphics context (UIGraphicsGetCurrentContext) with its fill colour.
CGSize drawAtPoint_withFont(const std::string& text, CGPoint p, const UIFont* font);
CGSize drawInRect_withFont_lineBreakMode_alignment(const std::string& text, CGRect rect, const UIFont* font,
                                                   NSLineBreakMode mode, NSTextAlignment align, int lines = 0);

// A text laid out once and used again: measuring or drawing with the same text, font, size,
// line mode, line count and alignment (and, for drawing, the same scale and rotation of the
// context) reuses the layout made the first time; anything else lays the text out anew.
// Measures and draws exactly as the functions above.
class TextLayout {
public:
    TextLayout();
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    CGSize measure(const std::string& text, const UIFont* font, CGSize size, NSLineBreakMode mode, int lines);
    CGSize drawInRect(const std::string& text, CGRect rect, const UIFont* font, NSLineBreakMode mode,
                      NSTextAlignment align, int lines);
    // The size drawInRect gives for a rectangle of `size` through the current context, from the
    // layout it then draws with (a text new in every frame is laid out once, not measured first).
    CGSize drawnSize(const std::string& text, CGSize size, const UIFont* font, NSLineBreakMode mode,
                     NSTextAlignment align, int lines);
    // Forgets every layout (the next measure or draw lays the text out again).
    void clear();
    // How many times a text was laid out so far (a measure or a draw that found nothing to reuse).
    int layoutsMade() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
