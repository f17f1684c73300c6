/*
 * Copies one JSON entry of the reply into a model as text; coordinates stay strings here and
 * become numbers when the pins are placed.
 */
#include "oceanWeatherModel.h"

#include "MapReplyText.h"

Ref<oceanWeatherModel> oceanWeatherModel::fromEntry(const Json& e) {
    auto m = make<oceanWeatherModel>();
    m->area = mapReplyText(e, "area");
    m->gdt = mapReplyText(e, "gdt");
    m->lat = mapReplyText(e, "latitude");
    m->lon = mapReplyText(e, "longitude");
    m->water = mapReplyText(e, "waterT");
    m->wave = mapReplyText(e, "waveHeight");
    m->wd = mapReplyText(e, "wd");
    m->wd_ico = mapReplyText(e, "wd_ico");
    m->wind = mapReplyText(e, "wind");
    return m;
}
