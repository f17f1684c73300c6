#pragma once
// One forecast day of the current-weather page: date and weekday, icon, weather and range.
#include "UIImageView.h"
#include "UILabel.h"

class dayView : public UIView {
public:
    dayView() = default;
    // Builds the parts (make<dayView>() first; create does both).
    void initWithFrame(CGRect frame);
    static Ref<dayView> create(CGRect frame);

    const Ref<UILabel>& m_dateVSweek() const { return m_dateLabel; }
    const Ref<UIImageView>& m_icon() const { return m_iconView; }
    const Ref<UILabel>& m_weather() const { return m_weatherLabel; }
    const Ref<UILabel>& m_tempRange() const { return m_rangeLabel; }

    std::string description() const override { return "<dayView>"; }

private:
    Ref<UILabel> m_dateLabel, m_weatherLabel, m_rangeLabel;
    Ref<UIImageView> m_iconView;
};
