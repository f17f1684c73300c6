#pragma once
// A row's place in a table (or a picker): section and row, ordered section first.
#include <compare>

class NSIndexPath {
public:
    constexpr NSIndexPath() = default;
    constexpr NSIndexPath(long row, long section) : m_section(section), m_row(row) {}
    static constexpr NSIndexPath indexPathForRow_inSection(long row, long section) { return NSIndexPath(row, section); }

    constexpr long section() const { return m_section; }
    constexpr long row() const { return m_row; }

    constexpr auto operator<=>(const NSIndexPath&) const = default; // section, then row
    constexpr bool operator==(const NSIndexPath&) const = default;

private:
    long m_section = 0;
    long m_row = 0;
};
