#pragma once
// Labels keep their drawn text and scaled pictures their resampled pixels (UILabel,
// CGContext::drawImage). Tests compare frames drawn with them against frames drawn directly.

// While set, text and pictures are drawn directly, what is kept left as it is.
void CGContextSetKeptPixelsBypassed(bool bypassed);
bool CGContextKeptPixelsBypassed();
