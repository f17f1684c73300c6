#pragma once
// One hourly observation of a trend chart: the hour shown under the axis and the value text.
#include "NSObject.h"

#include <string>

class TrendPointModel : public NSObject {
public:
    const std::string& trendHour() const { return m_hour; }
    void setTrendHour(const std::string& v) { m_hour = v; }
    const std::string& trendValue() const { return m_value; }
    void setTrendValue(const std::string& v) { m_value = v; }
    std::string description() const override { return "<TrendPointModel " + m_hour + " " + m_value + ">"; }

private:
    std::string m_hour, m_value;
};
