/*
 * Holds the text fields of one column, which SZYBModel fills from the reply and the product page
 * reads for its tabs and titles; plain storage with no checks.
 */
#pragma once
// One column of a numerical-product reply: its tab name, page title and content type
// ("1" text, "2" images).
#include "NSObject.h"

#include <string>

class SZYBColumn : public NSObject {
public:
    const std::string& ID() const { return m_id; }
    void setID(const std::string& v) { m_id = v; }
    const std::string& name() const { return m_name; }
    void setName(const std::string& v) { m_name = v; }
    const std::string& pName() const { return m_pName; }
    void setPName(const std::string& v) { m_pName = v; }
    const std::string& leve() const { return m_leve; }
    void setLeve(const std::string& v) { m_leve = v; }
    const std::string& contentType() const { return m_contentType; }
    void setContentType(const std::string& v) { m_contentType = v; }
    std::string description() const override { return "<SZYBColumn " + m_id + ">"; }

private:
    // A field that is never set reads as an empty string; the content type stays text until the
    // page turns it into a number.
    std::string m_id, m_name, m_pName, m_leve, m_contentType;
};
