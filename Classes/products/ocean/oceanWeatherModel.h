#pragma once
// One sea area or fishing ground of the "hy" reply; texts shown as they come.
#include "Json.h"
#include "NSObject.h"

#include <string>

class oceanWeatherModel : public NSObject {
public:
    std::string area, gdt, lat, lon, water, wave, wd, wd_ico, wind;

    // Text and number values read alike; a missing key leaves the field empty.
    static Ref<oceanWeatherModel> fromEntry(const Json& entry);
    std::string description() const override { return "<oceanWeatherModel " + area + ">"; }
};
