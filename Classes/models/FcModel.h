/*
 * Stores one day's forecast as independent strings, with no parsing, conversion or checks between
 * them. Setters copy their argument in, and getters hand back a reference to the stored string, so
 * a caller that needs the text beyond the object's life must take a copy. mainVCmainVModel holds
 * these objects by Ref in a vector; copying that vector shares the days, and a change made through
 * one holder shows in the others.
 */
#pragma once
// One forecast day.
// A plain record: one field per datum with a getter and a setter; absent values stay empty.
#include "NSObject.h"

#include <string>

class FcModel : public NSObject {
public:
    const std::string& gdt() const { return m_gdt; }
    void setGdt(const std::string& v) { m_gdt = v; }
    const std::string& week() const { return m_week; }
    void setWeek(const std::string& v) { m_week = v; }
    const std::string& wd_ico() const { return m_wd_ico; }
    void setWd_ico(const std::string& v) { m_wd_ico = v; }
    const std::string& wd() const { return m_wd; }
    void setWd(const std::string& v) { m_wd = v; }
    // Text, as is lowt: comparing the two as strings goes character by character, which puts "9"
    // above "10", so convert before ordering them.
    const std::string& higt() const { return m_higt; }
    void setHigt(const std::string& v) { m_higt = v; }
    const std::string& lowt() const { return m_lowt; }
    void setLowt(const std::string& v) { m_lowt = v; }
    const std::string& wd_daytime() const { return m_wd_daytime; }
    void setWd_daytime(const std::string& v) { m_wd_daytime = v; }
    const std::string& wd_daytime_ico() const { return m_wd_daytime_ico; }
    void setWd_daytime_ico(const std::string& v) { m_wd_daytime_ico = v; }
    const std::string& wd_night() const { return m_wd_night; }
    void setWd_night(const std::string& v) { m_wd_night = v; }
    const std::string& wd_night_ico() const { return m_wd_night_ico; }
    void setWd_night_ico(const std::string& v) { m_wd_night_ico = v; }
    const std::string& wind() const { return m_wind; }
    void setWind(const std::string& v) { m_wind = v; }

    std::string description() const override { return "<FcModel>"; }

private:
    std::string m_gdt;
    std::string m_week;
    std::string m_wd_ico;
    std::string m_wd;
    std::string m_higt;
    std::string m_lowt;
    std::string m_wd_daytime;
    std::string m_wd_daytime_ico;
    std::string m_wd_night;
    std::string m_wd_night_ico;
    std::string m_wind;
};
