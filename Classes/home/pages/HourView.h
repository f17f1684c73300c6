/*
 * Declares a view that keeps references to four labels and one image view and hands them out
 * through accessors. The default constructor creates none of them, so a getter returns a null
 * reference until initWithFrame or the matching setter has run.
 */
#pragma once
// One row of the six-hour panel: time, icon, weather, rainfall and temperature range.
#include "UIImageView.h"
#include "UILabel.h"

class HourView : public UIView {
public:
    HourView() = default;
    // Builds the parts (make<HourView>() first; create does both).
    void initWithFrame(CGRect frame);
    static Ref<HourView> create(CGRect frame);

    const Ref<UILabel>& m_weather() const { return m_weatherLabel; }
    // The setters replace the held reference and leave the subview list alone, so this call does
    // not put the label on screen.
    void setM_weather(const Ref<UILabel>& v) { m_weatherLabel = v; }
    const Ref<UILabel>& m_time() const { return m_timeLabel; }
    void setM_time(const Ref<UILabel>& v) { m_timeLabel = v; }
    const Ref<UIImageView>& m_icon() const { return m_iconView; }
    void setM_icon(const Ref<UIImageView>& v) { m_iconView = v; }
    const Ref<UILabel>& rainfall() const { return m_rainfallLabel; }
    void setRainfall(const Ref<UILabel>& v) { m_rainfallLabel = v; }
    const Ref<UILabel>& m_tempRange() const { return m_tempRangeLabel; }
    void setM_tempRange(const Ref<UILabel>& v) { m_tempRangeLabel = v; }

    std::string description() const override { return "<HourView>"; }

private:
    Ref<UILabel> m_weatherLabel, m_timeLabel, m_rainfallLabel, m_tempRangeLabel;
    Ref<UIImageView> m_iconView;
};
