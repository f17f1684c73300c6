#pragma once
// A statistics picture: its name, time and address. No screen makes one.
#include "NSObject.h"

#include <string>

class YqwdImgModel : public NSObject {
public:
    const std::string& name() const { return m_name; }
    void setName(const std::string& v) { m_name = v; }
    const std::string& time() const { return m_time; }
    void setTime(const std::string& v) { m_time = v; }
    const std::string& url() const { return m_url; }
    void setUrl(const std::string& v) { m_url = v; }
    std::string description() const override { return "<YqwdImgModel " + m_name + ">"; }

private:
    std::string m_name, m_time, m_url;
};
