#pragma once
// Screens compared with reviewed reference pictures: reading and writing the PNGs and the
// per-pixel comparison with masked areas.
#include "CGGeometry.h"
#include "UIImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ReferencePictures {

// Opaque RGB pixels, row after row (0xRRGGBB).
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
};

// The picture's pixels (composited over black, as the screen is).
Pixels fromImage(const UIImage& image);
// A PNG file's pixels; empty (width 0) when it cannot be read.
Pixels readPng(const std::string& path);
// Writes the pixels as a compact PNG: a palette of at most 256 colours when the picture has no
// more, else 8-bit RGB; strongest compression. Answers false when the file cannot be written.
bool writePng(const std::string& path, const Pixels& pixels);
// The pixels with every channel rounded to a multiple of `step` (at most step / 2 off): the
// references are stored so, which compresses them to a fraction of their size.
Pixels coarse(const Pixels& pixels, int step);

struct Difference {
    bool sizeMatches = false;
    long differing = 0;    // pixels outside the masks where a channel differs by more than the tolerance
    int largest = 0;       // the largest channel difference seen there
    CGRect bounds{};       // in pixels, around the differing pixels
};
// Compares outside the masks (in points; `scale` pixels a point). A channel may differ by
// `tolerance`. `diff`, when given, receives the actual picture with differing pixels in red.
Difference compare(const Pixels& actual, const Pixels& reference, const std::vector<CGRect>& masks, double scale,
                   int tolerance, Pixels* diff = nullptr);

} // namespace ReferencePictures
