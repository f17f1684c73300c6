#pragma once
// One life index of the "index" reply (b.index.cts[0].idx[]).
// A plain record: one field per datum with a getter and a setter; absent values stay empty.
#include "NSObject.h"

#include <string>

class idexModel : public NSObject {
public:
    const std::string& tp() const { return m_tp; }
    void setTp(const std::string& v) { m_tp = v; }
    const std::string& ico() const { return m_ico; }
    void setIco(const std::string& v) { m_ico = v; }
    const std::string& nm() const { return m_nm; }
    void setNm(const std::string& v) { m_nm = v; }
    const std::string& lv() const { return m_lv; }
    void setLv(const std::string& v) { m_lv = v; }
    const std::string& desc() const { return m_desc; }
    void setDesc(const std::string& v) { m_desc = v; }
    const std::string& inf() const { return m_inf; }
    void setInf(const std::string& v) { m_inf = v; }

    std::string description() const override { return "<idexModel>"; }

private:
    std::string m_tp;
    std::string m_ico;
    std::string m_nm;
    std::string m_lv;
    std::string m_desc;
    std::string m_inf;
};
