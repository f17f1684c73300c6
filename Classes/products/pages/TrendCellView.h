#pragma once
// The row of one observation chart. Collapsed (66 high) it shows the chart's icon, title and
// latest value; open (255 high) it draws the 24-hour chart: a double grid, eight value labels,
// hour labels and an orange line with a marker per point. The line grows: the first three
// points at once, then one more every 0.1 s. Labels and markers are made once and found again
// by tag (500 title, 501 value, 502 icon, 600+k value labels, 700+k hour labels, 800+j
// markers); the steps hold the cell weakly, so the step of a dropped cell does nothing.
#include "TrendModel.h"
#include "UITableViewCell.h"

class TrendCellView : public UITableViewCell {
public:
    static constexpr int kMaxPoints = 24;
    static constexpr double kStep = 0.1;

    explicit TrendCellView(const std::string& reuseIdentifier);

    const Ref<TrendModel>& model() const { return m_model; }
    // Keeps the model and starts the drawn points again with its first points (at most 3).
    void setModel(const Ref<TrendModel>& model);
    bool isExpand() const { return m_isExpand; }
    void setIsExpand(bool open);
    const std::vector<Ref<TrendPointModel>>& drawPoints() const { return m_drawPoints; }

    // One animation step: adds point i and schedules the next 0.1 s later.
    void drawLine(std::size_t i);

    // The value range of the model's points: the base (value at the bottom row) and the
    // step between rows.
    struct Scale {
        double base = 0, step = 2;
    };
    static Scale scaleOf(const TrendModel& model);
    // Where point j of value v lies in the open cell.
    static CGPoint pointAt(std::size_t j, double value, const Scale& s);
    // The latest value as shown ("0" without points).
    static std::string latestValue(const TrendModel& model);

    void setSelected_animated(bool s, bool animated) override { UITableViewCell::setSelected_animated(s, animated); }
    void layoutSubviews() override;
    // Strokes the grid and the line into the current context (the chart layer calls it).
    void drawChart(CGRect rect);
    std::string description() const override { return "<TrendCellView>"; }

private:
    void placeLabels();
    Ref<UILabel> labelWithTag(int tag, CGRect frame);
    Ref<TrendModel> m_model;
    bool m_isExpand = false;
    bool m_started = false;
    std::vector<Ref<TrendPointModel>> m_drawPoints;
    Ref<UIView> m_chart;
    Scale m_scale;
};
