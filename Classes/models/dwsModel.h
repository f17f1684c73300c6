#pragma once
// One weather warning, or one link of the defence and special services.
// A plain record: one field per datum with a getter and a setter; absent values stay empty.
#include "NSObject.h"

#include <string>

class dwsModel : public NSObject {
public:
    const std::string& colo() const { return m_colo; }
    void setColo(const std::string& v) { m_colo = v; }
    const std::string& desc() const { return m_desc; }
    void setDesc(const std::string& v) { m_desc = v; }
    const std::string& et() const { return m_et; }
    void setEt(const std::string& v) { m_et = v; }
    const std::string& ico() const { return m_ico; }
    void setIco(const std::string& v) { m_ico = v; }
    const std::string& inf() const { return m_inf; }
    void setInf(const std::string& v) { m_inf = v; }
    const std::string& pt() const { return m_pt; }
    void setPt(const std::string& v) { m_pt = v; }
    const std::string& typ() const { return m_typ; }
    void setTyp(const std::string& v) { m_typ = v; }
    const std::string& url() const { return m_url; }
    void setUrl(const std::string& v) { m_url = v; }
    const std::string& putStr() const { return m_putStr; }
    void setPutStr(const std::string& v) { m_putStr = v; }

    std::string description() const override { return "<dwsModel>"; }

private:
    std::string m_colo;
    std::string m_desc;
    std::string m_et;
    std::string m_ico;
    std::string m_inf;
    std::string m_pt;
    std::string m_typ;
    std::string m_url;
    std::string m_putStr;
};
