/*
 * Holds the data of one chart between TrendVC::chartsOfReply, which fills it from a reply, and
 * TrendCellView, which reads it to build the heading, the scale and the line.
 */
#pragma once
// One 24-hour observation chart: its texts, the fixed ends of its value range and its points.
#include "TrendPointModel.h"

#include <string>
#include <vector>

class TrendModel : public NSObject {
public:
    const std::string& trendName() const { return m_name; }
    void setTrendName(const std::string& v) { m_name = v; }
    const std::string& trendCurrent() const { return m_current; }
    void setTrendCurrent(const std::string& v) { m_current = v; }
    const std::string& trendUnit() const { return m_unit; }
    void setTrendUnit(const std::string& v) { m_unit = v; }
    const std::string& trendIcon() const { return m_icon; }
    void setTrendIcon(const std::string& v) { m_icon = v; }
    int trendType() const { return m_type; }
    void setTrendType(int v) { m_type = v; }
    int trendMin() const { return m_min; }
    void setTrendMin(int v) { m_min = v; }
    int trendMax() const { return m_max; }
    void setTrendMax(int v) { m_max = v; }
    // The flags are needed because 0 is a real limit: without hasMin or hasMax the number is
    // ignored and that end follows the points.
    bool hasMin() const { return m_hasMin; }
    void setHasMin(bool v) { m_hasMin = v; }
    bool hasMax() const { return m_hasMax; }
    void setHasMax(bool v) { m_hasMax = v; }
    const std::vector<Ref<TrendPointModel>>& trendArray() const { return m_points; }
    // Order matters: the index decides a point's place on the time axis, and the last point is
    // shown as the latest value.
    void setTrendArray(const std::vector<Ref<TrendPointModel>>& v) { m_points = v; }

    std::string description() const override { return "<TrendModel " + m_name + ">"; }

private:
    std::string m_name, m_current, m_unit, m_icon;
    int m_type = 0, m_min = 0, m_max = 0;
    bool m_hasMin = false, m_hasMax = false;
    std::vector<Ref<TrendPointModel>> m_points;
};
