/*
 * Keeps the titles and the index of the chosen one, and draws them as equal slices of its width. A
 * finger lifted inside picks the slice under it. setSelectedSegmentIndex stores and redraws
 * without sending an event, so value-changed reports user taps alone.
 */
#pragma once
// A row of segments with titles; a tap selects one and sends value-changed.
#include "UIControl.h"

constexpr long UISegmentedControlNoSegment = -1;

class UISegmentedControl : public UIControl {
public:
    explicit UISegmentedControl(const std::vector<std::string>& items = {});
    long numberOfSegments() const { return long(m_titles.size()); }
    long selectedSegmentIndex() const { return m_selected; }
    // An index outside the titles, such as 3 with three segments, clears the selection instead of
    // being clamped to the nearest one.
    void setSelectedSegmentIndex(long i) { m_selected = i >= 0 && i < numberOfSegments() ? i : UISegmentedControlNoSegment; setNeedsDisplay(); }
    std::string titleForSegmentAtIndex(long i) const { return i >= 0 && i < numberOfSegments() ? m_titles[size_t(i)] : ""; }
    void setTitle_forSegmentAtIndex(const std::string& t, long i);
    void insertSegmentWithTitle_atIndex_animated(const std::string& t, long i, bool);
    void removeAllSegments() { m_titles.clear(); m_selected = UISegmentedControlNoSegment; setNeedsDisplay(); }
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool m) { m_momentary = m; }
    void setTintColor(const Ref<UIColor>& c) { m_tint = c; setNeedsDisplay(); }
    void drawRect(CGRect rect) override;
    std::string visibleText() const override;

protected:
    void endTrackingAt(CGPoint p, bool inside) override;

private:
    std::vector<std::string> m_titles;
    long m_selected = UISegmentedControlNoSegment;
    bool m_momentary = false;
    Ref<UIColor> m_tint;
};
