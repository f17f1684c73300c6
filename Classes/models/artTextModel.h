#pragma once
// One article; icos holds the image entries as the reply gives them.
// A plain record: one field per datum with a getter and a setter; absent values stay empty.
#include "NSObject.h"
#include "Json.h"

#include <string>

class artTextModel : public NSObject {
public:
    const std::string& tid() const { return m_tid; }
    void setTid(const std::string& v) { m_tid = v; }
    const std::string& titles() const { return m_titles; }
    void setTitles(const std::string& v) { m_titles = v; }
    const Json& icos() const { return m_icos; }
    void setIcos(const Json& v) { m_icos = v; }
    const std::string& txt() const { return m_txt; }
    void setTxt(const std::string& v) { m_txt = v; }
    const std::string& pubt() const { return m_pubt; }
    void setPubt(const std::string& v) { m_pubt = v; }
    const std::string& imgURL() const { return m_imgURL; }
    void setImgURL(const std::string& v) { m_imgURL = v; }

    std::string description() const override { return "<artTextModel>"; }

private:
    std::string m_tid;
    std::string m_titles;
    Json m_icos;
    std::string m_txt;
    std::string m_pubt;
    std::string m_imgURL;
};
