#pragma once
// Fonts by the names the client uses, mapped through fontconfig to installed fonts that
// cover Latin and Chinese text.
#include "CGGeometry.h"
#include "NSObject.h"

typedef struct _PangoFontDescription PangoFontDescription;

class UIFont : public NSObject {
public:
    UIFont(std::string name, CGFloat size);
    ~UIFont() override;

    static Ref<UIFont> fontWithName_size(const std::string& name, CGFloat size);
    static Ref<UIFont> systemFontOfSize(CGFloat size);
    static Ref<UIFont> boldSystemFontOfSize(CGFloat size);
    Ref<UIFont> fontWithSize(CGFloat size) const;

    const std::string& fontName() const { return m_name; }
    CGFloat pointSize() const { return m_size; }
    bool isBold() const { return m_bold; }
    // The installed family the name maps to.
    const std::string& familyName() const { return m_family; }
    CGFloat lineHeight() const;
    CGFloat ascender() const;

    // Owned by the font.
    PangoFontDescription* pangoDescription() const { return m_desc; }
    std::string description() const override;

private:
    std::string m_name;
    std::string m_family;
    CGFloat m_size;
    bool m_bold = false;
    PangoFontDescription* m_desc = nullptr;
    mutable CGFloat m_lineHeight = -1, m_ascender = -1;
};
