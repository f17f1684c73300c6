#pragma once
#include <cstddef>

// Labels keep their drawn text and scaled pictures their resampled pixels (UILabel,
// CGContext::drawImage). Tests compare frames drawn with them against frames drawn directly.

// While set, text and pictures are drawn directly, what is kept left as it is.
void CGContextSetKeptPixelsBypassed(bool bypassed);
bool CGContextKeptPixelsBypassed();

// Frames drawn so far (the screen counts one at the start of each): kept pixels note the last
// frame they were drawn in.
unsigned long CGContextKeptPixelsFrame();
void CGContextKeptPixelsBeginFrame();
// Drops the resampled pixels, and the labels' kept text, not drawn in frame `since` or later.
void CGContextDropResampledNotDrawnSince(unsigned long since);
void UILabelDropTextNotDrawnSince(unsigned long since);

// How many contexts are pushed (UIGraphicsPushContext), and back to `depth` pushed after a
// drawing that failed half-way (an image context left open is ended).
std::size_t UIGraphicsContextDepth();
void UIGraphicsRestoreContextDepth(std::size_t depth);
