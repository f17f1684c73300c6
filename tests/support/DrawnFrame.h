#pragma once
// Measures on a drawn frame of the whole screen (SimScreen::render): the commonest colour of an
// area and how much of the area it holds, and the contrast of a colour against it, as a person
// reading the screen sees them.
#include "SimScreen.h"
#include "UIColor.h"
#include "UIImage.h"
#include "UIView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace DrawnFrame {

struct Colour {
    int r = 0, g = 0, b = 0;
};

inline double luminance(Colour c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

inline double contrast(Colour a, Colour b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline Colour colourOf(const UIColor& c) {
    return {int(std::lround(c.red() * 255)), int(std::lround(c.green() * 255)), int(std::lround(c.blue() * 255))};
}

// An area of the frame: its commonest colour and the share of its pixels within `tolerance`
// (per channel) of that colour.
struct Area {
    Colour commonest;
    double share = 0;
};

inline Area areaOf(const UIImage& frame, CGRect screenRect, int tolerance = 6) {
    const double scale = frame.scale();
    const int x0 = std::max(0, int(std::floor(screenRect.origin.x * scale)));
    const int y0 = std::max(0, int(std::floor(screenRect.origin.y * scale)));
    const int x1 = int(std::ceil((screenRect.origin.x + screenRect.size.width) * scale));
    const int y1 = int(std::ceil((screenRect.origin.y + screenRect.size.height) * scale));
    const int w = int(std::lround(frame.size().width * scale)), h = int(std::lround(frame.size().height * scale));
    std::map<std::uint32_t, int> counts;
    std::vector<Colour> pixels;
    for (int y = y0; y < std::min(y1, h); ++y)
        for (int x = x0; x < std::min(x1, w); ++x) {
            const RGBA8 p = frame.pixelAt(x, y);
            pixels.push_back({p.r, p.g, p.b});
            ++counts[std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b];
        }
    Area out;
    if (pixels.empty()) return out;
    const auto top = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    out.commonest = {int(top->first >> 16), int(top->first >> 8 & 0xFF), int(top->first & 0xFF)};
    const auto near = std::count_if(pixels.begin(), pixels.end(), [&](Colour c) {
        return std::abs(c.r - out.commonest.r) <= tolerance && std::abs(c.g - out.commonest.g) <= tolerance &&
               std::abs(c.b - out.commonest.b) <= tolerance;
    });
    out.share = double(near) / double(pixels.size());
    return out;
}

// A view's frame in screen points.
inline CGRect screenRectOf(const UIView& v) {
    const CGRect b = v.bounds();
    const CGPoint o = v.convertPointToScreen(b.origin);
    const CGPoint e = v.convertPointToScreen(CGPointMake(b.origin.x + b.size.width, b.origin.y + b.size.height));
    return CGRectMake(o.x, o.y, e.x - o.x, e.y - o.y);
}

} // namespace DrawnFrame
