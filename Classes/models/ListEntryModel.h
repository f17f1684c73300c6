#pragma once
// The fields of one entry of a title list from the service: id, title, kind, summary,
// publication date, icon and address. The article channels' and the special forecasts'
// entries both have them.
#include "NSObject.h"

#include <string>

class ListEntryModel : public NSObject {
public:
    const std::string& tid() const { return m_tid; }
    void setTid(const std::string& v) { m_tid = v; }
    const std::string& title() const { return m_title; }
    void setTitle(const std::string& v) { m_title = v; }
    const std::string& type() const { return m_type; }
    void setType(const std::string& v) { m_type = v; }
    const std::string& desc() const { return m_desc; }
    void setDesc(const std::string& v) { m_desc = v; }
    const std::string& pubt() const { return m_pubt; }
    void setPubt(const std::string& v) { m_pubt = v; }
    const std::string& ico() const { return m_ico; }
    void setIco(const std::string& v) { m_ico = v; }
    const std::string& url() const { return m_url; }
    void setUrl(const std::string& v) { m_url = v; }

private:
    std::string m_tid, m_title, m_type, m_desc, m_pubt, m_ico, m_url;
};
