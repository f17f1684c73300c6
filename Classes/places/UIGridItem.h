#pragma once
// One item of the editable icon grid: a view that carries an identifier by which the grid
// finds it on screen. Its tag is its 0-based index in the grid (set by the grid).
#include "UIView.h"

#include <string>

class UIGridItem : public UIView {
public:
    UIGridItem() = default;
    // initWithIdentifier: an empty item with a zero frame.
    explicit UIGridItem(const std::string& identifier) : m_identifier(identifier) {}
    static Ref<UIGridItem> initWithIdentifier(const std::string& identifier) { return make<UIGridItem>(identifier); }

    const std::string& _identifier() const { return m_identifier; }
    void set_identifier(const std::string& identifier) { m_identifier = identifier; }

    std::string description() const override { return "<UIGridItem " + m_identifier + ">"; }

private:
    std::string m_identifier;
};
