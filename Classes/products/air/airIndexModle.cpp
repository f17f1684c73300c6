/*
 * Copies the texts of a reply object into a fresh record, key by key, through one shared lookup.
 * Nothing is parsed or checked here, so callers receive numbers such as the AQI as text and must
 * allow for empty ones.
 */
#include "airIndexModle.h"

#include "ReplyFields.h"

Ref<airIndexModle> airIndexModle::fromReply(const Json& v) {
    auto m = make<airIndexModle>();
    using ReplyFields::text;
    m->setSo2(text(v, "so2"));
    m->setUpdateTime(text(v, "updateTime"));
    m->setO3(text(v, "o3"));
    m->setHealth_advice(text(v, "health_advice"));
    m->setPm2_5(text(v, "pm2_5"));
    m->setImpact(text(v, "impact"));
    m->setCo(text(v, "co"));
    m->setArea(text(v, "area"));
    m->setNo2(text(v, "no2"));
    m->setAqi(text(v, "aqi"));
    m->setQuality(text(v, "quality"));
    m->setPm10(text(v, "pm10"));
    m->setO3_8h(text(v, "o3_8h"));
    m->setRanking(text(v, "ranking"));
    return m;
}
