/*
 * Turns a requested font name into a Pango description and measures lines with it. The constructor
 * derives the family list and weight from the name and builds the description, which the object
 * owns until its destructor. Line height and ascender are measured together on first request and
 * then cached.
 */
#include "UIFont.h"

#include <pango/pangocairo.h>

#include <cstdio>

namespace {
// The installed families: Liberation Sans is metric-compatible with Helvetica and Arial; WenQuanYi
// Micro Hei covers Chinese (and is the fallback inside every list); DejaVu Sans draws signs such as "℃"
// that the other two lack or leave empty.
struct Mapping {
    std::string family;
    bool bold;
};
// Weight and family are decided separately: weight words count anywhere in the name, families only
// at its start, both case-sensitive. "STHeiti-Medium" is therefore bold with the Chinese list,
// while an unknown name keeps the default sans list.
Mapping mapName(const std::string& name) {
    bool bold = name.find("Bold") != std::string::npos || name.find("bold") != std::string::npos ||
                name.find("Medium") != std::string::npos;
    std::string family = "Liberation Sans, DejaVu Sans, WenQuanYi Micro Hei";
    if (name.rfind("STHeiti", 0) == 0 || name.rfind("Heiti", 0) == 0 || name.rfind("PingFang", 0) == 0)
        family = "DejaVu Sans, WenQuanYi Micro Hei, Liberation Sans";
    else if (name.rfind("Times", 0) == 0 || name.rfind("Georgia", 0) == 0)
        family = "Liberation Serif, DejaVu Sans, WenQuanYi Micro Hei";
    else if (name.rfind("Courier", 0) == 0 || name.rfind("Menlo", 0) == 0)
        family = "Liberation Mono, DejaVu Sans, WenQuanYi Micro Hei";
    return {family, bold};
}
} // namespace

UIFont::UIFont(std::string name, CGFloat size) : m_name(std::move(name)), m_size(size > 0 ? size : 12) {
    // Reads the member, because the parameter has already been moved from.
    Mapping m = mapName(m_name);
    m_family = m.family;
    m_bold = m.bold;
    m_desc = pango_font_description_new();
    pango_font_description_set_family(m_desc, m_family.c_str());
    pango_font_description_set_weight(m_desc, m_bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is in device units, so Pango applies no dpi scaling; size 12 becomes 12 *
    // 1024 = 12288.
    pango_font_description_set_absolute_size(m_desc, m_size * PANGO_SCALE);
}

UIFont::~UIFont() { pango_font_description_free(m_desc); }

Ref<UIFont> UIFont::fontWithName_size(const std::string& name, CGFloat size) { return make<UIFont>(name, size); }
Ref<UIFont> UIFont::systemFontOfSize(CGFloat size) { return make<UIFont>("Helvetica", size); }
Ref<UIFont> UIFont::boldSystemFontOfSize(CGFloat size) { return make<UIFont>("Helvetica-Bold", size); }
// Passes on the requested name, not the mapped family, so the mapping gives the same family and
// weight again.
Ref<UIFont> UIFont::fontWithSize(CGFloat size) const { return make<UIFont>(m_name, size); }

PangoContext* textMeasureContext(); // UIStringDrawing.cpp

CGFloat UIFont::lineHeight() const {
    // Negative means not measured yet.
    if (m_lineHeight < 0) {
        PangoLayout* layout = pango_layout_new(textMeasureContext());
        pango_layout_set_font_description(layout, m_desc);
        pango_layout_set_text(layout, "Hg晴", -1); // Latin and Chinese: the line a mixed text takes
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        m_lineHeight = double(logical.height) / PANGO_SCALE;
        m_ascender = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        g_object_unref(layout);
    }
    return m_lineHeight;
}

CGFloat UIFont::ascender() const {
    // Called for its side effect of filling m_ascender, which is -1 until then.
    lineHeight();
    return m_ascender;
}

std::string UIFont::description() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "<UIFont %s %.1f>", m_name.c_str(), m_size);
    return buf;
}
