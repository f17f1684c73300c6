#pragma once
// A holiday record by month and day: its rest days and its name. Lunar and Gregorian holidays
// have the same fields.
#include <string>

#include "NSObject.h"

class HolidayRecord : public NSObject {
public:
    int Month() const { return m_Month; }
    void setMonth(int v) { m_Month = v; }
    int Day() const { return m_Day; }
    void setDay(int v) { m_Day = v; }
    int Recess() const { return m_Recess; }
    void setRecess(int v) { m_Recess = v; }
    const std::string& HolidayName() const { return m_HolidayName; }
    void setHolidayName(const std::string& v) { m_HolidayName = v; }

private:
    int m_Month = 0;
    int m_Day = 0;
    int m_Recess = 0;
    std::string m_HolidayName;
};
