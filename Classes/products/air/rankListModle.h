#pragma once
#include "NSObject.h"

#include <string>

// One row of the ranking: its 1-based position in the reply's list, province, city and the
// index value (reply key "num").
class rankListModle : public NSObject {
public:
    int rank() const { return m_rank; }
    void setRank(int r) { m_rank = r; }
    const std::string& province() const { return m_province; }
    void setProvince(const std::string& v) { m_province = v; }
    const std::string& city() const { return m_city; }
    void setCity(const std::string& v) { m_city = v; }
    const std::string& number() const { return m_number; }
    void setNumber(const std::string& v) { m_number = v; }

    std::string description() const override { return "<rankListModle " + m_city + ">"; }

private:
    int m_rank = 0;
    std::string m_province, m_city, m_number;
};
