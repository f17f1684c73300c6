/*
 * Builds colour objects from different kinds of input, each reduced to four doubles that the
 * constructor stores without clamping. A pattern is attached after construction, since the
 * constructor takes only the components. The named colours are each created once and then shared
 * by every caller.
 */
#include "UIColor.h"

#include <cstdio>

Ref<UIColor> UIColor::colorWithRed_green_blue_alpha(double r, double g, double b, double a) {
    return make<UIColor>(r, g, b, a);
}
Ref<UIColor> UIColor::colorWithWhite_alpha(double w, double a) { return make<UIColor>(w, w, w, a); }
Ref<UIColor> UIColor::colorWithPatternImage(const Ref<UIImage>& image) {
    // The black components stay behind the pattern, so a null image leaves plain opaque black.
    auto c = make<UIColor>(0, 0, 0, 1);
    c->m_pattern = image;
    return c;
}
Ref<UIColor> UIColor::colorWithHex(unsigned rgb, double a) {
    // Bits above the low 24 are masked away; 0xFF8000 gives 1, 128 / 255 = 0.502 and 0.
    return make<UIColor>(((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, a);
}

#define QY_COLOR(name, r, g, b, a)                          \
    Ref<UIColor> UIColor::name() {                          \
        static const Ref<UIColor> c = make<UIColor>(r, g, b, a); \
        return c;                                           \
    }
QY_COLOR(clearColor, 0, 0, 0, 0)
QY_COLOR(whiteColor, 1, 1, 1, 1)
QY_COLOR(blackColor, 0, 0, 0, 1)
QY_COLOR(grayColor, 0.5, 0.5, 0.5, 1)
QY_COLOR(lightGrayColor, 2 / 3.0, 2 / 3.0, 2 / 3.0, 1)
QY_COLOR(darkGrayColor, 1 / 3.0, 1 / 3.0, 1 / 3.0, 1)
QY_COLOR(redColor, 1, 0, 0, 1)
QY_COLOR(greenColor, 0, 1, 0, 1)
QY_COLOR(blueColor, 0, 0, 1, 1)
QY_COLOR(yellowColor, 1, 1, 0, 1)
QY_COLOR(orangeColor, 1, 0.5, 0, 1)
QY_COLOR(cyanColor, 0, 1, 1, 1)
QY_COLOR(groupTableViewBackgroundColor, 0.77, 0.8, 0.84, 1)
#undef QY_COLOR

Ref<UIColor> UIColor::colorWithAlphaComponent(double a) const {
    auto c = make<UIColor>(m_r, m_g, m_b, a);
    // Without this copy a pattern colour would fall back to its plain components.
    c->m_pattern = m_pattern;
    return c;
}

std::string UIColor::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<UIColor %.3f %.3f %.3f %.3f%s>", m_r, m_g, m_b, m_a, m_pattern ? " pattern" : "");
    return buf;
}
