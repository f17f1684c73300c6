/*
 * Holds a colour that offers no setters, so one object can be shared between callers, as the named
 * colours are. The factories return new or shared instances, and a change of alpha yields a new
 * object instead of altering the old one.
 */
#pragma once
// Colours: red, green, blue and alpha in 0..1, or a pattern of an image.
#include "NSObject.h"

class UIImage;

class UIColor : public NSObject {
public:
    // Components are kept as given; staying within 0..1 is up to the caller.
    UIColor(double r, double g, double b, double a) : m_r(r), m_g(g), m_b(b), m_a(a) {}
    static Ref<UIColor> colorWithRed_green_blue_alpha(double r, double g, double b, double a);
    static Ref<UIColor> colorWithWhite_alpha(double white, double a);
    static Ref<UIColor> colorWithPatternImage(const Ref<UIImage>& image);
    // 0xRRGGBB
    static Ref<UIColor> colorWithHex(unsigned rgb, double a = 1);

    static Ref<UIColor> clearColor();
    static Ref<UIColor> whiteColor();
    static Ref<UIColor> blackColor();
    static Ref<UIColor> grayColor();
    static Ref<UIColor> lightGrayColor();
    static Ref<UIColor> darkGrayColor();
    static Ref<UIColor> redColor();
    static Ref<UIColor> greenColor();
    static Ref<UIColor> blueColor();
    static Ref<UIColor> yellowColor();
    static Ref<UIColor> orangeColor();
    static Ref<UIColor> cyanColor();
    static Ref<UIColor> groupTableViewBackgroundColor();

    Ref<UIColor> colorWithAlphaComponent(double a) const;

    double red() const { return m_r; }
    double green() const { return m_g; }
    double blue() const { return m_b; }
    double alpha() const { return m_a; }
    const Ref<UIImage>& patternImage() const { return m_pattern; }
    // A pattern counts as visible whatever its alpha, so a pattern colour with alpha 0 is not
    // clear.
    bool isClear() const { return m_a <= 0 && !m_pattern; }
    // Exact comparison without tolerance: 0x808080 gives 128 / 255, about 0.502, and so differs
    // from grayColor at 0.5.
    bool isEqual(const UIColor& o) const {
        return m_r == o.m_r && m_g == o.m_g && m_b == o.m_b && m_a == o.m_a && m_pattern == o.m_pattern;
    }

    std::string description() const override;

private:
    double m_r, m_g, m_b, m_a;
    Ref<UIImage> m_pattern;
};
