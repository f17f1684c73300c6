#pragma once
// A city as the pickers build it and the user defaults keep it: a dictionary with the text keys
// "city" (the name, also the name sent to the service), "province" and "pCity" (the list's
// parent-city text). Located cities outside the packaged list have empty "province" and "pCity".
#include "Json.h"

#include <string>

using CityRecord = Json;

inline CityRecord makeCityRecord(const std::string& city, const std::string& province,
                                 const std::string& pCity) {
    return Json{{"city", city}, {"province", province}, {"pCity", pCity}};
}

// The text under a key, "" when the record lacks it or holds something else there.
inline std::string cityRecordText(const CityRecord& r, const char* key) {
    if (!r.is_object()) return "";
    auto it = r.find(key);
    return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
}
