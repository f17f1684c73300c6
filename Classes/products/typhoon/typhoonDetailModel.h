#pragma once
// One typhoon point: a track point (all ten fields) or a forecast point (jd, tip, wd). Values
// are the reply's texts unchanged ("" when absent); numbers are read from them where needed.
#include "Json.h"
#include "NSObject.h"

#include <string>

class typhoonDetailModel : public NSObject {
public:
    const std::string& fl() const { return m_fl; }
    void setFl(const std::string& v) { m_fl = v; }
    const std::string& fl_10() const { return m_fl_10; }
    void setFl_10(const std::string& v) { m_fl_10 = v; }
    const std::string& fl_7() const { return m_fl_7; }
    void setFl_7(const std::string& v) { m_fl_7 = v; }
    const std::string& fs() const { return m_fs; }
    void setFs(const std::string& v) { m_fs = v; }
    const std::string& fs_max() const { return m_fs_max; }
    void setFs_max(const std::string& v) { m_fs_max = v; }
    const std::string& jd() const { return m_jd; }
    void setJd(const std::string& v) { m_jd = v; }
    const std::string& qy() const { return m_qy; }
    void setQy(const std::string& v) { m_qy = v; }
    const std::string& time() const { return m_time; }
    void setTime(const std::string& v) { m_time = v; }
    const std::string& tip() const { return m_tip; }
    void setTip(const std::string& v) { m_tip = v; }
    const std::string& wd() const { return m_wd; }
    void setWd(const std::string& v) { m_wd = v; }

    // A forecast point (jd, tip, wd) or a track point (all ten) of a reply entry.
    static Ref<typhoonDetailModel> forecastPoint(const Json& entry);
    static Ref<typhoonDetailModel> trackPoint(const Json& entry);

    std::string description() const override { return "<typhoonDetailModel " + m_time + ">"; }

private:
    std::string m_fl, m_fl_10, m_fl_7, m_fs, m_fs_max, m_jd, m_qy, m_time, m_tip, m_wd;
};

// "MMddHH" as "MM月dd日 HH时" (or another form with the same fields: "%1" month, "%2" day,
// "%3" hour); "" when the text does not match the pattern.
std::string typhoonTimeText(const std::string& mmddhh, const std::string& form = "%1月%2日 %3时");
