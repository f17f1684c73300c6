#pragma once
#include "NSObject.h"

#include <string>

// A channel entry (id and title); nothing makes one yet.
class artChannelModel : public NSObject {
public:
    const std::string& tid() const { return m_tid; }
    void setTid(const std::string& v) { m_tid = v; }
    const std::string& title() const { return m_title; }
    void setTitle(const std::string& v) { m_title = v; }
    std::string description() const override { return "<artChannelModel " + m_tid + ">"; }

private:
    std::string m_tid, m_title;
};
