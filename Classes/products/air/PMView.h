#pragma once
// The 24-hour AQI chart of the air-quality detail screen: six band strips named and coloured
// by band, the AQI scale on the left, and for the current list of points a yellow line with a
// marker on each point and the hour under every third point. At most the first 24 points are
// drawn (one slot each across the 320-point width). The chart is built from views: the strips
// and the scale once, the labels, the line picture and the markers whenever a new list comes.
#include "Json.h"
#include "UIImageView.h"
#include "UILabel.h"

#include <array>
#include <vector>

class PMView : public UIView {
public:
    static constexpr int kSlots = 24;

    explicit PMView(CGRect frame);

    // The points: objects {"time_hour": text, "aqi": text}, left to right. Anything else in
    // the list is drawn as a point without values.
    const Json& array() const { return _array; }
    void setArray(const Json& points);

    // Where a point goes: x of point i, y of an AQI value (a negative value counts as 0).
    static float pointX(int i);
    static float pointY(int aqi);

    void layoutSubviews() override;
    std::string description() const override { return "<PMView>"; }

    // What the last drawing laid out.
    const std::array<Ref<UILabel>, kSlots>& abscissa() const { return _abscissa; }
    const std::array<Ref<UILabel>, 7>& ordinate() const { return _ordinate; }
    const std::vector<Ref<UIImageView>>& markers() const { return _imageArray; }
    const Ref<UIImageView>& lineImage() const { return _drawImage; }
    // The number of times the chart has been laid out for a new list.
    int drawings() const { return m_drawings; }

private:
    void buildFixedParts();
    void drawChart();

    std::array<Ref<UILabel>, kSlots> _abscissa;
    float _abscissa_width = 12;
    std::array<Ref<UILabel>, 7> _ordinate;
    float _ordinate_height = 15;
    Json _array = Json::array();
    std::vector<Ref<UIImageView>> _imageArray;
    Ref<UIImageView> _drawImage;
    bool m_needsChart = true;
    bool m_built = false;
    int m_drawings = 0;
};
