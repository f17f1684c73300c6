#pragma once
// The air-quality values of one place as the service sends them (texts, no conversion).
// A plain record: one field per datum with a getter and a setter; absent values stay empty.
#include "Json.h"
#include "NSObject.h"

#include <string>

class airIndexModle : public NSObject {
public:
#define QY_AIR_FIELD(name, Setter)                          \
    const std::string& name() const { return m_##name; }    \
    void Setter(const std::string& v) { m_##name = v; }
    QY_AIR_FIELD(so2, setSo2)
    QY_AIR_FIELD(updateTime, setUpdateTime)
    QY_AIR_FIELD(o3, setO3)
    QY_AIR_FIELD(health_advice, setHealth_advice)
    QY_AIR_FIELD(pm2_5, setPm2_5)
    QY_AIR_FIELD(impact, setImpact)
    QY_AIR_FIELD(co, setCo)
    QY_AIR_FIELD(area, setArea)
    QY_AIR_FIELD(no2, setNo2)
    QY_AIR_FIELD(aqi, setAqi)
    QY_AIR_FIELD(quality, setQuality)
    QY_AIR_FIELD(pm10, setPm10)
    QY_AIR_FIELD(o3_8h, setO3_8h)
    QY_AIR_FIELD(ranking, setRanking)
#undef QY_AIR_FIELD

    // A record of the fourteen members of a reply object (absent or non-text members empty).
    static Ref<airIndexModle> fromReply(const Json& values);

    std::string description() const override { return "<airIndexModle " + m_area + ">"; }

private:
    std::string m_so2, m_updateTime, m_o3, m_health_advice, m_pm2_5, m_impact, m_co, m_area, m_no2, m_aqi,
        m_quality, m_pm10, m_o3_8h, m_ranking;
};
