/*
 * Holds four strings for one province and derives nothing from them. The getters return references
 * into the object, good only while it lives; the setters copy what they are given without checking
 * it, and description() shows the name alone.
 */
#pragma once
// A province of a picker list; nothing makes one yet.
#include "NSObject.h"

#include <string>

class provinceModel : public NSObject {
public:
    const std::string& provinceId() const { return m_provinceId; }
    void setProvinceId(const std::string& v) { m_provinceId = v; }
    const std::string& name() const { return m_name; }
    void setName(const std::string& v) { m_name = v; }
    const std::string& py() const { return m_py; }
    void setPy(const std::string& v) { m_py = v; }
    const std::string& pinyin() const { return m_pinyin; }
    void setPinyin(const std::string& v) { m_pinyin = v; }
    std::string description() const override { return "<provinceModel " + m_name + ">"; }

private:
    std::string m_provinceId, m_name, m_py, m_pinyin;
};
