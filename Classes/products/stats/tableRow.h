#pragma once
// One row of a statistics table: its cell count and its cells, each followed by "$$".
#include "NSObject.h"

#include <string>

class tableRow : public NSObject {
public:
    int len() const { return m_len; }
    void setLen(int v) { m_len = v; }
    const std::string& tds() const { return m_tds; }
    void setTds(const std::string& v) { m_tds = v; }
    std::string description() const override { return "<tableRow " + m_tds + ">"; }

private:
    int m_len = 0;
    std::string m_tds;
};
