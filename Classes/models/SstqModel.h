/*
 * Keeps one set of current conditions, as text apart from a single day-or-night flag. Nothing here
 * links the fields: setting one leaves the rest as they were, so a reused object keeps old values
 * wherever a new reply has none. Getters return references into the object, which stay valid only
 * while it lives and show later changes. mainVCmainVModel refers to it through a Ref, which is
 * null until one is set.
 */
#pragma once
// Current conditions of one place, as the "index" reply gives them (text exactly as received).
// A plain record: one field per datum with a getter and a setter; absent values stay empty.
#include "NSObject.h"

#include <string>

class SstqModel : public NSObject {
public:
    const std::string& gdt() const { return m_gdt; }
    void setGdt(const std::string& v) { m_gdt = v; }
    const std::string& ldt() const { return m_ldt; }
    void setLdt(const std::string& v) { m_ldt = v; }
    const std::string& week() const { return m_week; }
    void setWeek(const std::string& v) { m_week = v; }
    const std::string& upt() const { return m_upt; }
    void setUpt(const std::string& v) { m_upt = v; }
    const std::string& ct() const { return m_ct; }
    void setCt(const std::string& v) { m_ct = v; }
    const std::string& wd() const { return m_wd; }
    void setWd(const std::string& v) { m_wd = v; }
    const std::string& wd_ico() const { return m_wd_ico; }
    void setWd_ico(const std::string& v) { m_wd_ico = v; }
    const std::string& higt() const { return m_higt; }
    void setHigt(const std::string& v) { m_higt = v; }
    const std::string& lowt() const { return m_lowt; }
    void setLowt(const std::string& v) { m_lowt = v; }
    const std::string& wind() const { return m_wind; }
    void setWind(const std::string& v) { m_wind = v; }
    const std::string& wd_daytime() const { return m_wd_daytime; }
    void setWd_daytime(const std::string& v) { m_wd_daytime = v; }
    const std::string& wd_night() const { return m_wd_night; }
    void setWd_night(const std::string& v) { m_wd_night = v; }
    // Independent of wd_daytime and wd_night: the flag selects neither text, so a reader that
    // wants the one for the current half of the day has to choose.
    bool isNight() const { return m_isNight; }
    void setIsNight(bool v) { m_isNight = v; }
    const std::string& humidity() const { return m_humidity; }
    void setHumidity(const std::string& v) { m_humidity = v; }
    const std::string& pm25() const { return m_pm25; }
    void setPm25(const std::string& v) { m_pm25 = v; }
    const std::string& sixhtq() const { return m_sixhtq; }
    void setSixhtq(const std::string& v) { m_sixhtq = v; }
    // A string, unlike isNight: a test for emptiness tells only whether text was set, and "0"
    // would count as present.
    const std::string& is_early() const { return m_is_early; }
    void setIs_early(const std::string& v) { m_is_early = v; }

    std::string description() const override { return "<SstqModel>"; }

private:
    std::string m_gdt;
    std::string m_ldt;
    std::string m_week;
    std::string m_upt;
    std::string m_ct;
    std::string m_wd;
    std::string m_wd_ico;
    std::string m_higt;
    std::string m_lowt;
    std::string m_wind;
    std::string m_wd_daytime;
    std::string m_wd_night;
    // Needs the initializer because a bool has no empty state; an object whose flag was never set
    // therefore reads as day.
    bool m_isNight = false;
    std::string m_humidity;
    std::string m_pm25;
    std::string m_sixhtq;
    std::string m_is_early;
};
