// The chart row of the observation trends: value range, labels, points and the growing line.
#include "ScreenTest.h"
#include "TrendCellView.h"
#include "UILabel.h"

#include <cmath>

namespace {

Ref<TrendModel> chart(const std::vector<double>& values, bool hasMin = false, int min = 0) {
    auto m = make<TrendModel>();
    m->setTrendName("24小时温度统计");
    m->setTrendCurrent("当前温度");
    m->setTrendUnit("℃");
    m->setTrendIcon("温度.png");
    m->setHasMin(hasMin);
    m->setTrendMin(min);
    std::vector<Ref<TrendPointModel>> points;
    for (std::size_t j = 0; j < values.size(); ++j) {
        auto p = make<TrendPointModel>();
        p->setTrendHour(std::to_string(j % 24));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", values[j]);
        p->setTrendValue(buf);
        points.push_back(p);
    }
    m->setTrendArray(points);
    return m;
}

std::vector<double> ramp(int n, double from = 10) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(from + i % 7);
    return v;
}

class TrendCellTest : public ScreenTest {
protected:
    Ref<TrendCellView> openCell(const Ref<TrendModel>& m, bool open = true) {
        auto cell = make<TrendCellView>("0_0");
        cell->setFrame(CGRectMake(0, 0, 320, open ? 255 : 66));
        cell->setModel(m);
        cell->setIsExpand(open);
        cell->layoutIfNeeded();
        return cell;
    }
    static std::string text(const Ref<TrendCellView>& cell, int tag) {
        auto l = std::dynamic_pointer_cast<UILabel>(cell->contentView()->viewWithTag(tag));
        return l ? l->text() : "(none)";
    }
};

TEST_F(TrendCellTest, RangeAndLabelsOfTheChartsCases) {
    struct Case {
        const char* what;
        Ref<TrendModel> model;
        double base, step;
        const char* top;
        const char* bottom;
    } cases[] = {
        {"temperatures 20..27", chart({20, 22, 27, 24, 21}), 20, 1, "27.0", "20.0"},
        {"humidity 40..96 on a fixed base", chart({40, 96, 70}, true, 0), 0, 96.0 / 7, "96.0", "0.0"},
        {"a constant series", chart({5, 5, 5, 5}), 5, 2, "19.0", "5.0"},
        {"wind below 0 on a fixed base", chart({1, -2, 3}, true, 0), 0, 5.0 / 7, "5.0", "0.0"},
    };
    for (const Case& c : cases) {
        const auto s = TrendCellView::scaleOf(*c.model);
        EXPECT_EQ(s.base, c.base) << c.what;
        EXPECT_NEAR(s.step, c.step, 1e-9) << c.what;
        auto cell = openCell(c.model);
        EXPECT_EQ(text(cell, 600), c.top) << c.what;
        EXPECT_EQ(text(cell, 607), c.bottom) << c.what;
    }
    // Where points lie: 24 at y 136 on the 20..27 chart, a constant series on the bottom row,
    // a negative wind below the grid.
    EXPECT_EQ(TrendCellView::pointAt(3, 24, {20, 1}).y, 136);
    EXPECT_EQ(TrendCellView::pointAt(2, 5, {5, 2}).y, 228);
    EXPECT_GT(TrendCellView::pointAt(1, -2, {0, 5.0 / 7}).y, 228);
    EXPECT_EQ(TrendCellView::pointAt(0, 0, {0, 2}).x, 36);
    EXPECT_EQ(TrendCellView::pointAt(1, 0, {0, 2}).x, 48);
    EXPECT_EQ(TrendCellView::pointAt(23, 0, {0, 2}).x, 23 * 11 + 48);
}

TEST_F(TrendCellTest, HourLabelsAndTheHourMark) {
    for (int n : {23, 24, 30}) {
        auto cell = openCell(chart(ramp(n)));
        advance(5);
        cell->layoutIfNeeded();
        EXPECT_EQ(text(cell, 711), "22") << n;
        auto last = std::dynamic_pointer_cast<UILabel>(cell->contentView()->viewWithTag(712));
        ASSERT_TRUE(last);
        if (n == 24) {
            EXPECT_EQ(last->text(), "(h)");
            EXPECT_EQ(last->frame().origin.x, 294);
        } else if (n == 23) {
            EXPECT_EQ(last->text(), "");
        }
        // At most 24 points are drawn, each with one marker; the range covers all points.
        const std::size_t drawn = std::min(n, 24);
        EXPECT_EQ(cell->drawPoints().size(), static_cast<std::size_t>(n)) << n;
        for (std::size_t j = 0; j < drawn; ++j) EXPECT_TRUE(cell->contentView()->viewWithTag(800 + static_cast<int>(j))) << j;
        EXPECT_FALSE(cell->contentView()->viewWithTag(824));
    }
}

TEST_F(TrendCellTest, TheLineGrowsOnePointEveryTenthOfASecondOnce) {
    // Two and three points: complete at once, nothing scheduled.
    EXPECT_EQ(openCell(chart({1, 2}))->drawPoints().size(), 2u);
    EXPECT_EQ(openCell(chart({1, 2, 3}))->drawPoints().size(), 3u);

    auto cell = openCell(chart(ramp(8)));
    EXPECT_EQ(cell->drawPoints().size(), 4u); // point 3 with the first drawing
    for (int k = 4; k < 8; ++k) {
        advance(0.1);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->drawPoints().size(), static_cast<std::size_t>(k + 1)) << "point " << k;
    }
    // Markers follow the points, placed on the line.
    auto marker = cell->contentView()->viewWithTag(805);
    ASSERT_TRUE(marker);
    const auto s = TrendCellView::scaleOf(*cell->model());
    EXPECT_EQ(marker->center().y, TrendCellView::pointAt(5, 15, s).y);
    // Redrawing the complete line starts nothing again.
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    advance(1);
    EXPECT_EQ(cell->drawPoints().size(), 8u);

    // A collapsed cell shows its icon, title and latest value and does not animate.
    auto closed = openCell(chart(ramp(8)), false);
    EXPECT_EQ(closed->drawPoints().size(), 3u);
    EXPECT_EQ(text(closed, 501), "当前温度：10℃");
    EXPECT_EQ(TrendCellView::latestValue(*chart({})), "0");
}

TEST_F(TrendCellTest, ADroppedCellsPendingStepDoesNothing) {
    Weak<TrendCellView> weak;
    {
        auto cell = openCell(chart(ramp(24)));
        weak = cell;
        advance(0.1);
    }
    EXPECT_TRUE(weak.expired());
    advance(3); // the pending steps find no cell
    EXPECT_TRUE(weak.expired());
}

} // namespace
