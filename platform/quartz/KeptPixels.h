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
// The screen notes each frame it draws whole (frames in between draw only what changed). The
// kept pixels drawn since the second last whole frame are those of the screen shown and of
// the one shown before it (where going back leads): a release keeps them.
void CGContextKeptPixelsWholeFrameDrawn();
unsigned long CGContextKeptPixelsSecondLastWholeFrame();
// Drops the resampled pixels, and the labels' kept text, not drawn in frame `since` or later.
void CGContextDropResampledNotDrawnSince(unsigned long since);
void UILabelDropTextNotDrawnSince(unsigned long since);

// How many contexts are pushed (UIGraphicsPushContext), and back to `depth` pushed after a
// drawing that failed half-way (an image context left open is ended).
std::size_t UIGraphicsContextDepth();
void UIGraphicsRestoreContextDepth(std::size_t depth);

// The screen draws damaged rectangles clipped to them. A shadow drawn through a group reads
// its shape at the shadow's offset, which a clip may have cut: between these calls such
// shadows are noted. A pass drawn with `margin` device pixels around the rectangle (a
// negative margin: none) reports whether a shadow reached further, and how far the furthest
// did.
void CGContextBeginDamagePass(double margin);
bool CGContextEndDamagePass(double* furthest);
