#pragma once
// One statistics image of the province: its time, picture path and name.
#include "NSObject.h"

#include <string>

class imageModel : public NSObject {
public:
    const std::string& time() const { return m_time; }
    void setTime(const std::string& v) { m_time = v; }
    const std::string& img() const { return m_img; }
    void setImg(const std::string& v) { m_img = v; }
    const std::string& tabName() const { return m_tabName; }
    void setTabName(const std::string& v) { m_tabName = v; }
    std::string description() const override { return "<imageModel " + m_tabName + ">"; }

private:
    std::string m_time, m_img, m_tabName;
};
