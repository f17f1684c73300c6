#pragma once
// A holiday record by month, week of the month and weekday. The calendar engine declares its
// holiday lists with it but holds no holidays.
#include <string>

#include "NSObject.h"

class WeekHolidayStruct : public NSObject {
public:
    int Month() const { return m_Month; }
    void setMonth(int v) { m_Month = v; }
    int WeekAtMonth() const { return m_WeekAtMonth; }
    void setWeekAtMonth(int v) { m_WeekAtMonth = v; }
    int WeekDay() const { return m_WeekDay; }
    void setWeekDay(int v) { m_WeekDay = v; }
    const std::string& HolidayName() const { return m_HolidayName; }
    void setHolidayName(const std::string& v) { m_HolidayName = v; }

private:
    int m_Month = 0;
    int m_WeekAtMonth = 0;
    int m_WeekDay = 0;
    std::string m_HolidayName;
};
