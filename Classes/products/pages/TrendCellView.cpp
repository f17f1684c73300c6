/*
 * Draws one observation row, closed or opened into its chart. setModel and setIsExpand store state
 * and ask for a new layout; layoutSubviews then sizes the chart layer, places the labels and
 * starts drawLine, which adds points on a timer. Markers are views above the layer while drawChart
 * strokes the line inside it, so both take their positions from pointAt, m_scale and m_drawPoints
 * and stay aligned.
 */
#include "TrendCellView.h"

#include "CGContext.h"
#include "NSLog.h"
#include "NSString.h"
#include "RunLoop.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"

#include <algorithm>
#include <cmath>

namespace {

// Value labels take 600 to 607, hour labels 700 to 712 and markers 800 to 823. The ranges must
// stay apart, because views are looked up by tag alone.
constexpr int kTagTitle = 500, kTagValue = 501, kTagIcon = 502, kTagValueLabel = 600, kTagHour = 700, kTagMarker = 800;

// The chart layer: draws the cell's grid and line above the cell's background and below its
// labels and markers.
class TrendChartLayer : public UIView {
public:
    // Clear and not opaque, so the cell's background shows through the grid; touches are off so
    // that taps go on to the row.
    TrendChartLayer(CGRect frame, TrendCellView* cell) : UIView(frame), m_cell(cell) {
        setBackgroundColor(UIColor::clearColor());
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    void drawRect(CGRect rect) override { m_cell->drawChart(rect); }

private:
    TrendCellView* m_cell; // the cell owns the layer
};

std::string valueText(const TrendModel& m) {
    return stringWithFormat("%@：%@%@", m.trendCurrent(), TrendCellView::latestValue(m), m.trendUnit());
}

} // namespace

TrendCellView::TrendCellView(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {}

void TrendCellView::setModel(const Ref<TrendModel>& model) {
    m_model = model;
    m_drawPoints.clear();
    if (model)
        for (std::size_t i = 0; i < model->trendArray().size() && i < 3; ++i) m_drawPoints.push_back(model->trendArray()[i]);
    // The scale comes from the whole trendArray, not from the points drawn so far, so the axis and
    // the markers already placed stay put while the line grows.
    m_scale = model ? scaleOf(*model) : Scale{};
    setNeedsLayout();
    setNeedsDisplay();
}

void TrendCellView::setIsExpand(bool open) {
    m_isExpand = open;
    setNeedsLayout();
    setNeedsDisplay();
}

// Looks at the last entry alone: a null point or an empty text there gives "0" even if earlier
// points have values.
std::string TrendCellView::latestValue(const TrendModel& model) {
    if (model.trendArray().empty() || !model.trendArray().back()) return "0";
    const std::string& v = model.trendArray().back()->trendValue();
    return v.empty() ? "0" : v;
}

// A fixed end counts where the model has one; otherwise the first point sets it and later points
// widen the range. Seven steps span the eight grid rows: a fixed minimum of 0 with values 3 and
// 10.5 gives step 10.5 / 7 = 1.5 and base 0.
TrendCellView::Scale TrendCellView::scaleOf(const TrendModel& model) {
    double hi = model.hasMax() ? model.trendMax() : 0;
    double lo = model.hasMin() ? model.trendMin() : 0;
    bool first = true;
    for (const auto& p : model.trendArray()) {
        const double v = p ? doubleValue(p->trendValue()) : 0;
        if (first) {
            if (!model.hasMax()) hi = v;
            if (!model.hasMin()) lo = v;
            first = false;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    Scale s;
    s.step = (hi - lo) / 7;
    // Equal ends give a step of 0, by which pointAt would divide.
    if (!(s.step > 0)) s.step = 2;
    s.base = model.hasMin() ? model.trendMin() : lo;
    return s;
}

// Two points share a 23-wide column, so j / 2 must stay an integer division: j = 0, 1, 2, 3 gives
// x = 36, 48, 59, 71. The base lies at y = 228 and one step is 23 up: value 3 with base 0 and step
// 1.5 gives 228 - 46 = 182.
CGPoint TrendCellView::pointAt(std::size_t j, double value, const Scale& s) {
    const double x = 23.0 * static_cast<double>(j / 2) + (j % 2 ? 48 : 36);
    const double y = std::trunc((value - s.base) * -23 / s.step + 228);
    return CGPointMake(x, y);
}

Ref<UILabel> TrendCellView::labelWithTag(int tag, CGRect frame) {
    auto content = contentView();
    if (auto found = std::dynamic_pointer_cast<UILabel>(content->viewWithTag(tag))) return found;
    auto label = make<UILabel>(frame);
    label->setTag(tag);
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextColor(UIColor::whiteColor());
    content->addSubview(label);
    return label;
}

void TrendCellView::placeLabels() {
    if (!m_model) return;
    auto content = contentView();
    const TrendModel& m = *m_model;
    // The icon stands for the whole heading: once it exists, title and value are not set again. A
    // cell keeps the heading of its first model, which is why TrendVC gives a row a new cell.
    if (!content->viewWithTag(kTagIcon)) {
        auto icon = make<UIImageView>(CGRectMake(10, 8, 50, 50));
        icon->setImage(UIImage::imageNamed(m.trendIcon()));
        icon->setTag(kTagIcon);
        content->addSubview(icon);
        auto title = labelWithTag(kTagTitle, CGRectMake(65, 13, 220, 20));
        title->setText(m.trendName());
        title->setFont(UIFont::fontWithName_size("Helvetica-bold", 14));
        auto value = labelWithTag(kTagValue, CGRectMake(65, 33, 220, 20));
        value->setText(valueText(m));
        value->setFont(UIFont::fontWithName_size("Helvetica-bold", 14));
        NSLog("%s", latestValue(m).c_str());
    }
    if (!m_isExpand) return;

    for (int k = 0; k < 8; ++k) {
        const int tag = kTagValueLabel + k;
        auto label = labelWithTag(tag, CGRectMake(5, 61 + 23 * k, 25, 11));
        if (label->font()->pointSize() != 10) {
            label->setFont(UIFont::systemFontOfSize(10));
            label->setTextAlignment(NSTextAlignmentCenter);
            label->setAdjustsFontSizeToFitWidth(true);
        }
        label->setText(stringWithFormat("%.1f", m_scale.base + m_scale.step * (7 - k)));
    }
    const std::size_t n = m.trendArray().size();
    for (int k = 0; k <= 12; ++k) {
        auto label = labelWithTag(kTagHour + k, CGRectMake(24 + 23 * k, 234, 23, 11));
        if (label->font()->pointSize() != 10) {
            label->setFont(UIFont::systemFontOfSize(10));
            label->setTextAlignment(NSTextAlignmentCenter);
        }
        // Hours go under the even points. With 24 points, k = 12 meets at == n and its label moves
        // 6 to the left to show "(h)"; an odd count never equals 2k, so no "(h)" appears then.
        const std::size_t at = 2 * static_cast<std::size_t>(k);
        if (at < n) {
            label->setText(m.trendArray()[at] ? m.trendArray()[at]->trendHour() : "");
        } else if (at == n) {
            CGRect f = label->frame();
            f.origin = CGPointMake(18 + 23 * k, 234);
            label->setFrame(f);
            label->setText("(h)");
        }
    }
    const std::size_t drawn = std::min<std::size_t>(m_drawPoints.size(), kMaxPoints);
    for (std::size_t j = 0; j < drawn; ++j) {
        const int tag = kTagMarker + static_cast<int>(j);
        // Layout runs again after a point is added; a marker already there is kept, as its value
        // and the scale are unchanged.
        if (content->viewWithTag(tag)) continue;
        auto dot = UIImage::imageNamed("点.png");
        auto marker = make<UIImageView>(dot);
        marker->setTag(tag);
        marker->setCenter(pointAt(j, m_drawPoints[j] ? doubleValue(m_drawPoints[j]->trendValue()) : 0, m_scale));
        content->addSubview(marker);
    }
}

void TrendCellView::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    if (!m_chart) {
        m_chart = make<TrendChartLayer>(bounds(), this);
        m_chart->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        insertSubview_belowSubview(m_chart, contentView());
    }
    m_chart->setFrame(bounds());
    placeLabels();
    // The open cell's first drawing starts the line's growth.
    if (m_isExpand && m_model && m_drawPoints.size() == 3) drawLine(3);
}

// Adding point 3 makes the size 4, so the test for 3 in layoutSubviews does not start a second
// chain. The chain ends when i reaches the end of trendArray. The new layout places the marker,
// the redraw extends the line.
void TrendCellView::drawLine(std::size_t i) {
    if (!m_model || i >= m_model->trendArray().size()) return;
    m_drawPoints.push_back(m_model->trendArray()[i]);
    setNeedsLayout();
    if (m_chart) m_chart->setNeedsDisplay();
    Weak<TrendCellView> weak = selfRef<TrendCellView>();
    RunLoop::main().schedule(kStep, [weak, i] {
        if (auto self = weak.lock()) self->drawLine(i + 1);
    });
}

void TrendCellView::drawChart(CGRect) {
    if (!m_isExpand || !m_model) return;
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    ctx->saveGState();
    ctx->setShouldAntialias(false);
    ctx->setLineWidth(1);
    ctx->beginPath();
    for (int k = 0; k <= 7; ++k) {
        ctx->moveToPoint(35, 67 + 23 * k);
        ctx->addLineToPoint(300, 67 + 23 * k);
    }
    for (int k = 0; k <= 11; ++k) {
        ctx->moveToPoint(35 + 23 * k, 67);
        ctx->addLineToPoint(35 + 23 * k, 228);
    }
    ctx->setRGBStrokeColor(0, 0, 1, 1);
    ctx->strokePath();

    ctx->beginPath();
    // Dashed lines run between the solid ones; the odd points lie beside the dashed verticals, the
    // even points beside the solid ones.
    for (int k = 0; k <= 6; ++k) {
        ctx->moveToPoint(35, 79 + 23 * k);
        ctx->addLineToPoint(300, 79 + 23 * k);
    }
    for (int k = 0; k <= 11; ++k) {
        ctx->moveToPoint(47 + 23 * k, 67);
        ctx->addLineToPoint(47 + 23 * k, 226);
    }
    ctx->setRGBStrokeColor(0.5, 0.5, 0.5, 1);
    ctx->setLineDash(30, {3});
    ctx->strokePath();
    // Back to solid, or the orange line would be dashed too.
    ctx->setLineDash(0, {});

    const std::size_t drawn = std::min<std::size_t>(m_drawPoints.size(), kMaxPoints);
    if (drawn > 0) {
        ctx->beginPath();
        for (std::size_t j = 0; j < drawn; ++j) {
            const CGPoint p = pointAt(j, m_drawPoints[j] ? doubleValue(m_drawPoints[j]->trendValue()) : 0, m_scale);
            if (j == 0) ctx->moveToPoint(p.x, p.y);
            else ctx->addLineToPoint(p.x, p.y);
        }
        ctx->setRGBStrokeColor(1, 0.5, 0, 1);
        ctx->setLineWidth(2);
        ctx->strokePath();
    }
    ctx->restoreGState();
}
