/*
 * Builds the "airRank" and "airInfo" replies and the city values behind them. The figures are
 * drawn from WeatherSynth for a place and a day, so nothing is kept between requests and
 * stationsOf() works out a city's stations anew on every call. A station has no readings of its
 * own: airInfo() takes its city's values and multiplies them by stationFactor(). valuesOf() then
 * writes city and station in the same shape, and aqiList() adds the 24 hours that end with the AQI
 * already shown.
 */
#include "AirReplies.h"

#include "PlaceDirectory.h"
#include "ReplyTypes.h"
#include "ReplyHelpers.h"
#include "WeatherSynth.h"

#include <algorithm>
#include <cmath>

namespace AirReplies {

namespace {

using replies::error;
using replies::two;

std::string ymdh(long dayNumber, int hour) { return replies::ymdh(localDayFromNumber(dayNumber), hour); }

// A member of another type counts as absent: a body with the number 1 as its type is refused just
// like one with no type.
std::optional<std::string> textField(const Json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The upper bounds are inclusive, so 50 is band 0, 51 is band 1 and 301 is band 5. The result
// indexes the two six-entry tables in valuesOf(), which must keep this order.
int bandOf(int aqi) { return aqi <= 50 ? 0 : aqi <= 100 ? 1 : aqi <= 150 ? 2 : aqi <= 200 ? 3 : aqi <= 300 ? 4 : 5; }

// The members of a place's values.
Json valuesOf(const std::string& area, const AirQuality& a, long day, int hour) {
    static const char* impacts[] = {
        "空气质量令人满意，基本无空气污染。",
        "空气质量可接受，但某些污染物可能对极少数异常敏感人群健康有较弱影响。",
        "易感人群症状有轻度加剧，健康人群出现刺激症状。",
        "进一步加剧易感人群症状，可能对健康人群心脏、呼吸系统有影响。",
        "心脏病和肺病患者症状显著加剧，运动耐受力降低，健康人群普遍出现症状。",
        "健康人群运动耐受力降低，有明显强烈症状，提前出现某些疾病。",
    };
    static const char* advice[] = {
        "各类人群可正常活动。",
        "极少数异常敏感人群应减少户外活动。",
        "儿童、老年人及心脏病、呼吸系统疾病患者应减少长时间、高强度的户外锻炼。",
        "儿童、老年人及心脏病、呼吸系统疾病患者避免长时间、高强度的户外锻炼，一般人群适量减少户外运动。",
        "儿童、老年人和心脏病、肺病患者应停留在室内，停止户外运动，一般人群减少户外运动。",
        "儿童、老年人和病人应当留在室内，避免体力消耗，一般人群应避免户外活动。",
    };
    const int band = bandOf(a.aqi);
    return Json{
        {"area", area},
        {"aqi", std::to_string(a.aqi)},
        {"quality", airQualityName(a.aqi)},
        {"pm2_5", std::to_string(a.pm25)},
        {"pm10", std::to_string(a.pm10)},
        {"co", replies::fixed1(a.co)},
        {"no2", std::to_string(a.no2)},
        {"so2", std::to_string(a.so2)},
        {"o3", std::to_string(a.o3)},
        {"o3_8h", std::to_string(a.o3_8h)},
        {"impact", impacts[band]},
        {"health_advice", advice[band]},
        {"updateTime", ymdh(day, hour)},
    };
}

// The AQI is multiplied like the concentrations, not worked out again from them. With f = 1.2 an
// AQI of 80 becomes 96, and a co of 0.7 becomes 0.84, kept as 0.8.
AirQuality scaled(AirQuality a, double f) {
    auto s = [f](int v) { return static_cast<int>(std::lround(v * f)); };
    a.aqi = s(a.aqi);
    a.pm25 = s(a.pm25);
    a.pm10 = s(a.pm10);
    a.so2 = s(a.so2);
    a.no2 = s(a.no2);
    a.o3 = s(a.o3);
    a.o3_8h = s(a.o3_8h);
    a.co = std::round(a.co * f * 10) / 10;
    return a;
}

// The station's factor on its city's values for a day: 0.8 to 1.2.
double stationFactor(const WeatherSynth& synth, long day, int n) {
    // n counts from 0 while the codes count from 1, so station "5A1" draws with "station0".
    const std::string salt = "station" + std::to_string(n);
    return 0.8 + 0.4 * synth.unit(day, salt.c_str());
}

// The AQI of an hour: the day's value moved by a daily swing (cleaner in the afternoon) and a
// little hourly noise; the current hour reads the day's value, as "airIndex" gives it.
int hourlyAqi(const WeatherSynth& synth, long day, int hour, double factor) {
    const int base = synth.airQuality(day).aqi;
    const std::string salt = "aqi-hour" + std::to_string(hour);
    // The cosine peaks at 04:00 and is lowest at 16:00; the noise adds at most 0.05 either way. A
    // day's value of 100 with factor 1 gives 113 to 123 at 04:00 and 77 to 87 at 16:00.
    const double swing = 1 + 0.18 * std::cos(2 * 3.14159265358979 * (hour - 4) / 24.0) + 0.1 * (synth.unit(day, salt.c_str()) - 0.5);
    return std::max(0, static_cast<int>(std::lround(base * swing * factor)));
}

// The oldest hour comes first. At 05:00 the list starts with k = 23, where h = -18 becomes 6 on
// the day before, and ends with today's 05. Adding 24 once is enough, as hour is 0 to 23.
Json aqiList(const WeatherSynth& synth, long day, int hour, double factor, int currentAqi) {
    Json list = Json::array();
    for (int k = 23; k >= 0; --k) {
        long d = day;
        int h = hour - k;
        if (h < 0) {
            h += 24;
            --d;
        }
        // The last point repeats the caller's figure, so the curve ends on the AQI shown beside
        // it.
        const int aqi = k == 0 ? currentAqi : hourlyAqi(synth, d, h, factor);
        list.push_back(Json{{"time_hour", two(h)}, {"aqi", std::to_string(aqi)}});
    }
    return list;
}

// Works by address: city must be an element of places.cities() itself, as a copy would give a
// meaningless index.
int indexOf(const PlaceDirectory& places, const PlaceRecord& city) {
    const auto& cities = places.cities();
    return static_cast<int>(&city - cities.data());
}

struct RankType {
    const char* type;
    const char* name;
    const char* questions;
    const char* des;
};
// Serves twice, as the accepted rankType values and as the dicList sent with a ranking. A new
// entry also needs a branch in valueOf(), or it would be ranked by AQI.
constexpr RankType kTypes[] = {
    {"AQI", "空气质量指数", "什么是空气质量指数（AQI）？",
     "空气质量指数（AQI）是定量描述空气质量状况的无量纲指数，由细颗粒物（PM2.5）、可吸入颗粒物（PM10）、"
     "二氧化硫、二氧化氮、臭氧和一氧化碳六项污染物的分指数中最大者确定，数值越大说明空气污染越严重。"
     "按数值分为六级：0至50为优，51至100为良，101至150为轻度污染，151至200为中度污染，201至300为重度污染，"
     "大于300为严重污染。空气质量为优、良时各类人群可正常活动；出现轻度及以上污染时，儿童、老年人和心脏病、"
     "呼吸系统疾病患者应减少户外活动，污染越重越应留在室内。排行榜按指数由低到高排列，排名越靠前的城市空气越好。"},
    {"PM2_5", "细颗粒物", "什么是PM2.5？",
     "PM2.5指环境空气中空气动力学当量直径小于等于2.5微米的颗粒物，也称细颗粒物。它能较长时间悬浮于空气中，"
     "其浓度越高代表空气污染越严重。细颗粒物粒径小、面积大、活性强，易附带有毒有害物质，且在大气中停留时间长、"
     "输送距离远，因而对人体健康和大气环境质量的影响更大。排行榜按浓度（微克每立方米）由低到高排列。"},
    {"PM10", "可吸入颗粒物", "什么是PM10？",
     "PM10指环境空气中空气动力学当量直径小于等于10微米的颗粒物，也称可吸入颗粒物。它能进入人体呼吸道，"
     "主要来自扬尘、机动车尾气和工业排放，沙尘天气时浓度明显升高。排行榜按浓度（微克每立方米）由低到高排列。"},
};

int valueOf(const AirQuality& a, const std::string& type) {
    if (type == "PM2_5") return a.pm25;
    if (type == "PM10") return a.pm10;
    return a.aqi;
}

ReplyResult airRank(const Json& body, const ReplyContext& ctx, const PlaceDirectory& places) {
    const auto type = textField(body, "rankType");
    if (!type) return error(ReplyCode::badField, "缺少字段 rankType");
    if (std::none_of(std::begin(kTypes), std::end(kTypes), [&](const RankType& t) { return *type == t.type; }))
        return error(ReplyCode::badField, "未知的 rankType：" + *type);
    const long day = localTimeOf(ctx.now).day.number;
    struct Row {
        const PlaceRecord* city;
        int value;
    };
    std::vector<Row> rows;
    Json areas = Json::array();
    for (const PlaceRecord* c : places.airCities()) {
        rows.push_back({c, valueOf(WeatherSynth(*c).airQuality(day), *type)});
        // Filled in the order of airCities(); the sort below touches only rows.
        areas.push_back(Json{{"province", c->province}, {"city", c->name}});
    }
    // The lowest value comes first, and a stable sort leaves cities with equal values in the order
    // of airCities().
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.value < b.value; });
    Json ranks = Json::array();
    for (const Row& r : rows)
        ranks.push_back(Json{{"province", r.city->province}, {"city", r.city->name}, {"num", std::to_string(r.value)}});
    Json dics = Json::array();
    for (const RankType& t : kTypes)
        dics.push_back(Json{{"rankType", t.type}, {"name", t.name}, {"des", t.des}, {"questions", t.questions}});
    ReplyResult r;
    r.payload = Json{{"rankList", ranks}, {"dicList", dics}, {"areaList", areas}};
    return r;
}

// Type "1" looks up a city by name and type "2" a station by its code; both arrive in the field
// "city".
ReplyResult airInfo(const Json& body, const ReplyContext& ctx, const PlaceDirectory& places) {
    const auto type = textField(body, "type");
    const auto place = textField(body, "city");
    if (!type || (*type != "1" && *type != "2")) return error(ReplyCode::badField, "缺少或无效的字段 type");
    if (!place) return error(ReplyCode::badField, "缺少字段 city");
    const LocalTime lt = localTimeOf(ctx.now);
    const long day = lt.day.number;
    const int hour = static_cast<int>(lt.hours);
    if (*type == "1") {
        const PlaceRecord* city = places.find(*place);
        if (!city || city->isSpot) return error(ReplyCode::unknownArea, "未知城市：" + *place);
        const WeatherSynth synth(*city);
        Json v = cityValues(*city, ctx.now);
        v["AQIList"] = aqiList(synth, day, hour, 1.0, synth.airQuality(day).aqi);
        Json stations = Json::array();
        for (const Station& s : stationsOf(places, *city))
            stations.push_back(Json{{"posName", s.name}, {"station_code", s.code}});
        v["positionList"] = stations;
        ReplyResult r;
        r.payload = v;
        return r;
    }
    // A station code: "<city index>A<n>".
    const std::string& code = *place;
    // The code needs at least one digit before the 'A' and something after it. The limit of 12
    // characters leaves at most ten digits for std::stoul.
    const auto a = code.find('A');
    if (a == std::string::npos || a == 0 || a + 1 >= code.size() || code.size() > 12 ||
        !std::all_of(code.begin(), code.begin() + static_cast<long>(a), [](char c) { return c >= '0' && c <= '9'; }))
        return error(ReplyCode::unknownArea, "未知监测点：" + code);
    const std::size_t index = std::stoul(code.substr(0, a));
    if (index >= places.cities().size()) return error(ReplyCode::unknownArea, "未知监测点：" + code);
    const PlaceRecord& city = places.cities()[index];
    const auto stations = stationsOf(places, city);
    // Comparing whole codes also rejects forms that parse but are not in the list, such as "03A1"
    // or "3A01".
    const auto it = std::find_if(stations.begin(), stations.end(), [&](const Station& s) { return s.code == code; });
    if (it == stations.end()) return error(ReplyCode::unknownArea, "未知监测点：" + code);
    const int n = static_cast<int>(it - stations.begin());
    const WeatherSynth synth(city);
    const double f = stationFactor(synth, day, n);
    // Scaling comes before valuesOf(), so quality and advice follow the station's own AQI.
    const AirQuality q = scaled(synth.airQuality(day), f);
    Json v = valuesOf(it->name, q, day, hour);
    v["AQIList"] = aqiList(synth, day, hour, f, q.aqi);
    ReplyResult r;
    r.payload = v;
    return r;
}

} // namespace

const std::vector<std::string>& names() {
    static const std::vector<std::string> n = {"airRank", "airInfo"};
    return n;
}

Json cityValues(const PlaceRecord& city, double now) {
    const LocalTime lt = localTimeOf(now);
    return valuesOf(city.name, WeatherSynth(city).airQuality(lt.day.number), lt.day.number,
                    static_cast<int>(lt.hours));
}

std::vector<Station> stationsOf(const PlaceDirectory& places, const PlaceRecord& city) {
    static const char* names[] = {"市监测站", "高新区", "师范学院", "火车站", "体育中心", "经济开发区", "人民公园", "东湖"};
    const WeatherSynth synth(city);
    const int count = 3 + static_cast<int>(synth.unit(0, "stations") * 4); // 3 to 6, fixed for the city
    // Names are taken in a row from a drawn start, wrapping round: first = 6 with four stations
    // gives entries 6, 7, 0 and 1. With at most six stations and eight names, none repeats.
    const int first = static_cast<int>(synth.unit(0, "station-names") * 8);
    const std::string prefix = std::to_string(indexOf(places, city)) + "A";
    std::vector<Station> out;
    for (int n = 0; n < count; ++n) out.push_back({prefix + std::to_string(n + 1), names[(first + n) % 8]});
    return out;
}

std::optional<ReplyResult> build(const std::string& name, const Json& body, const ReplyContext& ctx,
                                 const PlaceDirectory& places) {
    if (name == "airRank") return airRank(body, ctx, places);
    if (name == "airInfo") return airInfo(body, ctx, places);
    return std::nullopt;
}

} // namespace AirReplies
