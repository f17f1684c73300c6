/*
 * Makes up typhoons, sea-area forecasts and wind observations by calculation and returns them as
 * JSON payloads. build turns the clock into a China day number, picks a branch by request name and
 * fills the payload from helpers, while seaForecast words the same sea data as a sentence. Nothing
 * is kept between calls: the random parts come from a generator seeded with the day, or a name and
 * the day, so equal requests on one day agree. The order of the draws is therefore part of the
 * result, and an added or moved draw changes the values after it.
 */
#include "TyphoonReplies.h"

#include "PlaceDirectory.h"
#include "ReplyTypes.h"
#include "ReplyHelpers.h"
#include "StatsReplies.h"
#include "WeatherSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

// A small deterministic generator (splitmix64).
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed) {}
    // Advances the state on each call, so two generators with the same seed give the same sequence
    // and a copy continues independently from the point of copying.
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double's significand holds, so the result is at least 0
    // and stays below 1.
    double unit() { return double(next() >> 11) / double(1ull << 53); }
    double range(double a, double b) { return a + (b - a) * unit(); }
    // Both ends are included: between(20, 40) takes a remainder modulo 21 and adds 20. b must not
    // be less than a, since b = a - 1 would divide by zero.
    int between(int a, int b) { return a + int(next() % uint64_t(b - a + 1)); }
};

// Seconds added to a UTC time so that plain division and gmtime_r give China's calendar; it must
// be subtracted again to get back to a real time, as typhoonPoints does.
constexpr double kChinaOffset = 8 * 3600;

// The day turns at midnight in China: 57600 (16:00 UTC) plus 28800 is 86400, which is already day
// 1.
long chinaDay(double now) { return long(std::floor((now + kChinaOffset) / 86400)); }

// Takes real UTC seconds. Passing day * 86400 also works for dates, because that moment is 08:00
// in China on the very same day.
std::tm chinaTm(double t) {
    std::time_t s = std::time_t(std::floor(t + kChinaOffset));
    std::tm tm{};
    gmtime_r(&s, &tm);
    return tm;
}

std::string fixed(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

using replies::two;

// Whole numbers are accepted as well as strings, so a code sent as 202406 matches "202406". A
// missing key or a value of another type reads as "".
std::string textOf(const Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return "";
}

// ---- typhoons

const char* const kTyphoonNames[] = {"海葵", "杜苏芮", "卡努", "苏拉", "海燕", "彩虹", "莫兰蒂", "玛莉亚",
                                     "山神", "摩羯", "贝碧嘉", "普拉桑", "苗柏", "圆规", "泰利", "白鹿"};

// The seed travels with the entry so that typhoonPoints can draw the same track again for a code
// the list gave out on the same day.
struct TyphoonEntry {
    std::string name, code, date;
    uint64_t seed;
};

// Three typhoons of the season, the newest first.
std::vector<TyphoonEntry> typhoonsOf(long day) {
    std::tm tm = chinaTm(double(day) * 86400);
    int year = tm.tm_year + 1900;
    std::vector<TyphoonEntry> out;
    // Seeded by the day alone: "tf_list" and "tf_points" each call this function and must come to
    // the same three typhoons.
    Random r(uint64_t(day) * 7919u + 17);
    int first = r.between(0, 15);
    // Runs from 6 to 25, so number - i below stays at 4 or more and never reaches zero.
    int number = 6 + int((day / 5) % 20); // the season's running number
    for (int i = 0; i < 3; ++i) {
        TyphoonEntry e;
        // Steps of 5 within 16 names keep the three apart: first = 14 gives 14, 3 and 8.
        e.name = kTyphoonNames[(first + i * 5) % 16];
        e.code = std::to_string(year) + two(number - i);
        std::tm d = chinaTm(double(day - i * 4) * 86400);
        e.date = std::to_string(d.tm_year + 1900) + "-" + two(d.tm_mon + 1) + "-" + two(d.tm_mday);
        e.seed = uint64_t(day) * 131 + uint64_t(i) * 977 + 3;
        out.push_back(e);
    }
    return out;
}

// dLat and dLon are degrees per six hours. bend turns the path north or south more strongly with
// lead time; 0.25 adds up to about 2.4 degrees of latitude by 96 hours, before the small random
// shifts.
Json forecastList(Random& r, double lat, double lon, double dLat, double dLon, double bend) {
    Json list = Json::array();
    // The forecast begins at the current position with tip 0, so its line joins the end of the
    // track.
    list.push_back(Json{{"jd", fixed(lon, 1)}, {"wd", fixed(lat, 1)}, {"tip", "0"}});
    double la = lat, lo = lon, prev = 0;
    for (int tip : {12, 24, 48, 72, 96}) {
        // Lead times are unevenly spaced, so each leg is counted in six-hour steps: 2 for 12 and
        // 24 hours, then 4 for 48, 72 and 96.
        double steps = (tip - prev) / 6.0;
        prev = tip;
        la += (dLat + bend * tip / 96.0) * steps + r.range(-0.05, 0.05);
        lo += dLon * steps + r.range(-0.05, 0.05);
        list.push_back(Json{{"jd", fixed(lo, 1)}, {"wd", fixed(la, 1)}, {"tip", std::to_string(tip)}});
    }
    return list;
}

// Draws start, end, peak and strength first, then walks n points between them and lets the
// forecasts go on from the last one. They share one generator, so the number of draws in the loop
// also affects the forecasts.
Json typhoonPoints(const TyphoonEntry& e, double now) {
    Random r(e.seed);
    int n = r.between(20, 40);
    // From the open Pacific west-north-west across both warning lines towards the coast.
    double lat0 = r.range(12, 16), lon0 = r.range(136, 146);
    double lat1 = r.range(20, 24), lon1 = r.range(121.5, 125.5);
    double peak = r.range(0.55, 0.8);
    int top = r.between(14, 17);
    // The offset matters here because eight hours is no multiple of six: the marks fall at 00, 06,
    // 12 and 18 China time, so 15:20 gives 12:00.
    double end = std::floor((now + kChinaOffset) / 21600) * 21600 - kChinaOffset; // the last 6-hour mark
    Json track = Json::array();
    double lat = 0, lon = 0;
    for (int i = 0; i < n; ++i) {
        double t = n > 1 ? double(i) / (n - 1) : 1;
        // A straight line from start to end with an arch of up to 0.6 degrees in the middle and a
        // little jitter. After the loop lat and lon hold the current position.
        lat = lat0 + (lat1 - lat0) * t + 0.6 * std::sin(t * M_PI) + r.range(-0.08, 0.08);
        lon = lon0 + (lon1 - lon0) * t + r.range(-0.08, 0.08);
        // Strengthening to its peak, weakening a little near the coast.
        double s = t < peak ? t / peak : 1 - 0.3 * (t - peak) / (1 - peak);
        // With top 16 and peak 0.6, t = 0.3 gives s = 0.5 and force 11, and t = 1 gives 0.7 and
        // force 13. The clamp also keeps the index into kSpeed within its 18 entries.
        int fl = std::clamp(int(std::lround(6 + (top - 6) * s)), 6, 17);
        static const int kSpeed[] = {0, 1, 2, 4, 6, 9, 12, 15, 18, 22, 26, 30, 35, 38, 43, 48, 53, 58};
        int fsMax = kSpeed[fl];
        int qy = 1000 - (fl - 6) * 6 - r.between(0, 3);
        int fl7 = 80 + fl * 18 + r.between(0, 20);
        // The inner radius exists from force 10 upwards and is sent as 0 below that: force 11
        // gives 45 to 55.
        int fl10 = fl >= 10 ? 30 + (fl - 10) * 15 + r.between(0, 10) : 0;
        // Counts back from the end, so the last point is at the six-hour mark and the first lies
        // (n - 1) * 6 hours earlier.
        std::tm tm = chinaTm(end - double(n - 1 - i) * 21600);
        track.push_back(Json{{"fl", std::to_string(fl)}, {"fl_10", std::to_string(fl10)}, {"fl_7", std::to_string(fl7)},
                             {"fs", std::to_string(fsMax)}, {"fs_max", std::to_string(fsMax)}, {"jd", fixed(lon, 1)},
                             {"qy", std::to_string(qy)}, {"time", two(tm.tm_mon + 1) + two(tm.tm_mday) + two(tm.tm_hour)},
                             {"tip", "0"}, {"wd", fixed(lat, 1)}});
    }
    // Three agencies' forecasts from the current position, drifting apart.
    double dLat = (lat1 - lat0) / std::max(1, n - 1) * 1.1, dLon = (lon1 - lon0) / std::max(1, n - 1);
    Json typhoon{{"name", e.name}, {"code", e.code}};
    typhoon["dotted_points"] = forecastList(r, lat, lon, dLat, dLon, 0.0);
    typhoon["dotted_1_points"] = forecastList(r, lat, lon, dLat, dLon, 0.25);
    typhoon["dotted_2_points"] = forecastList(r, lat, lon, dLat, dLon, -0.2);
    typhoon["ful_points"] = track;
    return typhoon;
}

// ---- sea areas and fishing grounds

struct SeaArea {
    const char* name;
    double lat, lon;
};
// The order here is the order in the reply, and seaForecast finds an area by its exact name.
const SeaArea kFujianSeas[] = {{"宁德沿海", 26.8, 120.3}, {"福州沿海", 26.0, 119.9}, {"莆田沿海", 25.3, 119.3},
                               {"台湾海峡中部", 24.5, 119.5}, {"泉州沿海", 24.8, 118.9}, {"厦门沿海", 24.4, 118.3},
                               {"漳州沿海", 23.8, 117.8}, {"台湾海峡南部", 23.2, 118.9}};
const SeaArea kFujianFishing[] = {{"闽东渔场", 26.5, 121.2}, {"闽中渔场", 25.0, 120.2}, {"闽南渔场", 23.5, 118.9},
                                  {"台湾浅滩渔场", 22.8, 118.0}, {"温台渔场", 27.8, 121.8}, {"台北渔场", 25.8, 122.3}};
const SeaArea kHainanSeas[] = {{"琼州海峡", 20.2, 110.3}, {"北部湾北部", 21.0, 108.5}, {"北部湾南部", 19.0, 107.8},
                               {"海南岛东部", 19.3, 111.2}, {"海南岛西部", 19.2, 108.3}, {"海南岛南部", 17.9, 109.6},
                               {"西沙群岛", 16.8, 112.3}, {"中沙群岛", 15.8, 114.5}, {"南沙群岛", 10.0, 114.0}};
const SeaArea kHainanFishing[] = {{"北部湾渔场", 20.3, 108.0}, {"清澜渔场", 19.5, 111.3}, {"西沙渔场", 16.5, 111.8},
                                  {"中沙渔场", 15.5, 114.2}, {"南沙渔场", 9.5, 113.5}};

// Used by seaDayOf when the weather has no wind direction; its draw of 0 to 7 must fit this table.
const char* const kDirections[] = {"北", "东北", "东", "东南", "南", "西南", "西", "西北"};

// A sea area's day is the day of the weather state at its position, as a coastal city's is:
// the same rain areas and sky; the wind two forces stronger over open water, the waves from
// the wind, the water following the season more slowly than the air.
struct SeaDay {
    std::string weather, code, wind, waves, water;
};
SeaDay seaDayOf(const SeaArea& area, long day) {
    // A temporary place made of the area's name and position lets WeatherSynth treat open water
    // like any listed place.
    PlaceRecord sea;
    sea.name = area.name;
    sea.lat = sea.regionLat = area.lat;
    sea.lon = sea.regionLon = area.lon;
    sea.hasCoordinates = sea.hasRegion = true;
    const DayWeather w = WeatherSynth(sea).day(day);
    Random r(replies::hashOf(std::string(area.name) + "/" + std::to_string(day)));
    // Force 3 from the weather becomes 5 here, giving waves of 1.5 to 1.9 m and a text such as
    // "1.5-2.5米". The cap at 10 also limits the wave height.
    const int force = std::min(w.windForce + 2, 10);
    const double wave = 0.5 + std::max(0, force - 3) * 0.5 + r.range(0, 0.4);
    // A mean air temperature of 25 gives 0.6 * 25 + 11 = 26, plus 0 or 1, and so "26-28℃" or
    // "27-29℃".
    const int water = static_cast<int>(std::lround(0.6 * w.mean + 11)) + r.between(0, 1);
    const std::string direction = w.windDirection.empty() ? std::string(kDirections[r.between(0, 7)]) + "风" : w.windDirection;
    return SeaDay{weatherText(w.dayCode, w.nightCode), w.dayCode,
                  direction + std::to_string(force) + "-" + std::to_string(force + 1) + "级",
                  fixed(wave, 1) + "-" + fixed(wave + 1, 1) + "米", std::to_string(water) + "-" + std::to_string(water + 2) + "℃"};
}

Json seaEntries(const SeaArea* areas, size_t count, const std::string& gdt, long day) {
    Json list = Json::array();
    for (size_t i = 0; i < count; ++i) {
        const SeaDay d = seaDayOf(areas[i], day);
        list.push_back(Json{{"area", areas[i].name},
                            {"gdt", gdt},
                            // As the client reads them: "latitude" carries the longitude and
                            // "longitude" the latitude.
                            {"latitude", fixed(areas[i].lon, 1)},
                            {"longitude", fixed(areas[i].lat, 1)},
                            {"waterT", d.water},
                            {"waveHeight", d.waves},
                            {"wd", d.weather},
                            {"wd_ico", d.code},
                            {"wind", d.wind}});
    }
    return list;
}

// ---- wind stations

Json windStations(const PlaceDirectory& places, double now) {
    Json list = Json::array();
    // All stations report for the last full hour, so replies within one hour carry the same values
    // and time.
    const double hour = std::floor((now + kChinaOffset) / 3600) * 3600 - kChinaOffset;
    std::tm tm = chinaTm(hour);
    std::string time = std::to_string(tm.tm_year + 1900) + "-" + two(tm.tm_mon + 1) + "-" + two(tm.tm_mday) + " " +
                       two(tm.tm_hour) + ":00";
    int i = 0;
    for (const PlaceRecord* c : StatsReplies::windStationsOf(places, "福建")) {
        const WeatherSynth::Wind w = WeatherSynth(*c).windAt(hour);
        // The map shows the direction followed by 风.
        std::string direction = w.direction;
        // 风 takes three bytes in UTF-8, hence the 3; a text that is just 风 is left as it is rather
        // than emptied.
        if (direction.size() > 3 && direction.compare(direction.size() - 3, 3, "风") == 0) direction.resize(direction.size() - 3);
        Json s{{"area_name", c->name}, {"windpower", fixed(w.speed, 1)}, {"winddirection", direction}, {"time", time}};
        // Some stations send numbers where most send texts.
        if (i % 3 == 1) {
            s["windscale"] = w.force;
            // Rounded to four decimals, the same precision as the text form in the other branch.
            s["latitude"] = std::round(c->lat * 10000) / 10000;
            s["longitude"] = std::round(c->lon * 10000) / 10000;
        } else {
            s["windscale"] = std::to_string(w.force);
            s["latitude"] = fixed(c->lat, 4);
            s["longitude"] = fixed(c->lon, 4);
        }
        list.push_back(s);
        ++i;
    }
    return list;
}

} // namespace

namespace TyphoonReplies {

const std::vector<std::string>& names() {
    // These names must match the branches of build, which returns nothing for any other.
    static const std::vector<std::string> n = {"tf_list", "tf_points", "hy", "fk"};
    return n;
}

std::optional<ReplyResult> build(const std::string& name, const Json& body, const ReplyContext& ctx,
                                 const PlaceDirectory& places) {
    ReplyResult out;
    long day = chinaDay(ctx.now);
    if (name == "tf_list") {
        Json list = Json::array();
        for (auto& e : typhoonsOf(day)) list.push_back(Json{{"name", e.name}, {"code", e.code}, {"date", e.date}});
        out.payload = Json{{"typhoons", list}};
        return out;
    }
    if (name == "tf_points") {
        std::string code = textOf(body, "code");
        // Searches today's three entries only, so a code drops out once the day's list no longer
        // holds it.
        for (auto& e : typhoonsOf(day))
            if (e.code == code) {
                out.payload = Json{{"typhoon", typhoonPoints(e, ctx.now)}};
                return out;
            }
        out.payload = Json::object(); // an unknown typhoon has no track
        return out;
    }
    if (name == "hy") {
        std::tm tm = chinaTm(double(day) * 86400);
        std::string gdt = std::to_string(tm.tm_year + 1900) + "-" + two(tm.tm_mon + 1) + "-" + two(tm.tm_mday) + " 06:00";
        // The plug in the request header selects the province's tables: 201 for Hainan, 200 for
        // Fujian. Any other value gets both lists, but empty.
        if (ctx.plug == "201")
            out.payload = Json{{"seas", seaEntries(kHainanSeas, std::size(kHainanSeas), gdt, day)},
                               {"fishing", seaEntries(kHainanFishing, std::size(kHainanFishing), gdt, day)}};
        else if (ctx.plug == "200")
            out.payload = Json{{"seas", seaEntries(kFujianSeas, std::size(kFujianSeas), gdt, day)},
                               {"fishing", seaEntries(kFujianFishing, std::size(kFujianFishing), gdt, day)}};
        else
            out.payload = Json{{"seas", Json::array()}, {"fishing", Json::array()}};
        return out;
    }
    if (name == "fk") {
        out.payload = Json{{"stations", ctx.plug == "200" ? windStations(places, ctx.now) : Json::array()}};
        return out;
    }
    return std::nullopt;
}

std::string seaForecast(const std::string& area, long dayNumber) {
    // Making pairs turns the arrays into pointers, so tables of different lengths fit one list.
    // Fishing grounds are not searched and give "".
    for (const auto& [areas, count] : {std::pair{kHainanSeas, std::size(kHainanSeas)}, std::pair{kFujianSeas, std::size(kFujianSeas)}})
        for (std::size_t i = 0; i < count; ++i)
            if (area == areas[i].name) {
                const SeaDay d = seaDayOf(areas[i], dayNumber);
                return d.weather + "，" + d.wind + "，浪高" + d.waves;
            }
    return "";
}

} // namespace TyphoonReplies
