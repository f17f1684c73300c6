/*
 * Makes up repeatable weather for a place: a number drawn for a day comes from hashing a seed, the
 * day number and a salt, so the same question gets the same answer without storing anything. raw()
 * draws a day, and day() settles its high and low against the days that follow and adds sunrise
 * and sunset. Temperature, codes, rain, wind, warnings and air quality at a moment are then read
 * from day(). The const day() fills the caches m_days and m_raws without taking a lock, so one
 * object serves one thread at a time.
 */
#include "WeatherSynth.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLocalOffset = 8 * 3600.0; // China time
// The local hour at which temperatureAt reaches the day's high. It has to stay later than the
// latest sunrise day() allows (11.5), or the divisors there reach zero.
constexpr double kPeakHour = 14.5;
// The most a night's low lies below the next night's.
constexpr int kNightDrop = 4;

// Scrambles the bits of a finished hash. The last characters fed to fnv hardly reach its top bits,
// and unitOfHash keeps just the top ones, so without this step neighbouring days could draw
// similar numbers.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Passing a former result as h continues that hash over another string, which is how unitOfHash
// chains day, salt and suffix. Another starting value or multiplier would change the weather of
// all places.
std::uint64_t fnv(std::string_view s, std::uint64_t h = 1469598103934665603ULL) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Matches by prefix, so a short name also finds the full one: "内蒙古" matches "内蒙古自治区".
bool provinceIn(const std::string& province, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (province.rfind(n, 0) == 0) return true;
    return false;
}

// Eases from one value to the other along half a cosine, flat at both ends so that joined pieces
// show no kink. From 10 to 20, a frac of 0.25 gives about 11.5 and 0.5 gives 15. Outside 0 to 1 it
// holds the end value.
double cosineStep(double from, double to, double frac) {
    frac = std::clamp(frac, 0.0, 1.0);
    return from + (to - from) * (1 - std::cos(kPi * frac)) / 2;
}

// Linear sub-index over a breakpoint table (concentration -> index).
int subIndex(double c, const double* conc, const double* index, int n) {
    // The concentrations must rise strictly, since their differences are divisors. With the PM2.5
    // table, 55 lies between 35 and 75, so the index is 50 + 50 * 20 / 40 = 75.
    if (c <= conc[0]) return 0;
    for (int i = 1; i < n; ++i)
        if (c <= conc[i])
            return static_cast<int>(std::lround(index[i - 1] + (index[i] - index[i - 1]) * (c - conc[i - 1]) / (conc[i] - conc[i - 1])));
    // Beyond the last breakpoint the index stays at the table's maximum.
    return static_cast<int>(index[n - 1]);
}

} // namespace

// The number counts days from 1970-01-01, which is day 0.
LocalDay localDayFromNumber(long number) {
    using namespace std::chrono;
    const sys_days sd{days{number}};
    const year_month_day ymd{sd};
    LocalDay d;
    d.number = number;
    d.year = static_cast<int>(ymd.year());
    d.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    d.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    // c_encoding counts from Sunday = 0, so weekday runs from 1 for Sunday to 7 for Saturday.
    d.weekday = static_cast<int>(weekday{sd}.c_encoding()) + 1;
    const sys_days jan1{year_month_day{ymd.year(), January, 1d}};
    d.dayOfYear = static_cast<int>((sd - jan1).count()) + 1;
    return d;
}

// Moves the time to the local clock first and splits it into day and hours afterwards. 57600
// (16:00 UTC) becomes 86400 local seconds, which is day 1 at hour 0.
LocalTime localTimeOf(double secondsSince1970) {
    const double local = secondsSince1970 + kLocalOffset;
    // floor, not a plain cast, keeps the hours within 0 to 24 for times before 1970 too.
    const long number = static_cast<long>(std::floor(local / 86400.0));
    LocalTime t;
    t.day = localDayFromNumber(number);
    t.hours = (local - number * 86400.0) / 3600.0;
    return t;
}

// The inverse of localTimeOf: day 1 at hour 0 gives 86400 - 28800 = 57600.
double secondsOfLocal(long dayNumber, double hours) { return dayNumber * 86400.0 + hours * 3600.0 - kLocalOffset; }

// One day as drawn, before day() compares it with its neighbours; high and low are first guesses
// that may still contradict the next day's.
struct WeatherSynth::Raw {
    LocalDay date;
    double mean = 0, range = 8;
    std::string dayCode, nightCode;
    int high = 0, low = 0;
    std::string windDirection;
    int windForce = 2;
    int humidity = 60;
    double pm25 = 30;
    bool convective = false;
};

// A county or a scenic spot shares the day's weather of its prefecture city (its own place
// still gives the climate, the sun's hours, the amounts and the names), so neighbouring places
// stay close.
WeatherSynth::WeatherSynth(const PlaceRecord& place)
    : m_place(place), m_seed(place.name + "|" + place.province),
      m_regionSeed((place.parentCity.empty() ? place.name : place.parentCity) + "|" + place.province) {
    // A region's position goes before the place's own, so places given the same region position
    // get the same nodes and weights, and hence the same regional draws.
    if (place.hasRegion || place.hasCoordinates) {
        // The field's nodes lie 3 degrees apart; a place blends the four around it smoothly.
        constexpr double kCell = 3.0;
        m_field = true;
        const double x = (place.hasRegion ? place.regionLon : place.lon) / kCell, y = (place.hasRegion ? place.regionLat : place.lat) / kCell;
        const double fx = std::floor(x), fy = std::floor(y);
        // The slope is zero at both ends, so the weights change without a kink where one cell
        // meets the next.
        auto smooth = [](double t) { return t * t * (3 - 2 * t); };
        const double sx = smooth(x - fx), sy = smooth(y - fy);
        double norm = 0;
        // Bit 0 of k picks the western or eastern node, bit 1 the southern or northern. Seeds are
        // made from whole node numbers, so adjoining cells share the nodes on their common edge.
        // Longitude 116.4 gives x = 38.8, so nodes 38 and 39, the eastern one weighing about 0.9.
        for (int k = 0; k < 4; ++k) {
            const int i = k & 1, j = k >> 1;
            m_nodeWeight[k] = (i ? sx : 1 - sx) * (j ? sy : 1 - sy);
            m_nodeSeed[k] = fnv("node|" + std::to_string(static_cast<long>(fx) + i) + "|" + std::to_string(static_cast<long>(fy) + j));
            norm += m_nodeWeight[k] * m_nodeWeight[k];
        }
        // A weighted sum of independent unit normals has the sum of the squared weights as its
        // variance. In the middle of a cell the weights are 0.25 each and the root is 0.5; without
        // dividing by it, places there would get tamer weather than places on a node.
        m_nodeNorm = std::sqrt(norm);
    }
    m_arid = provinceIn(place.province, {"新疆", "内蒙古", "甘肃", "宁夏", "青海"}) || (place.lon < 106 && place.lat > 35);
    m_coastal = provinceIn(place.province, {"广东", "福建", "浙江", "海南", "广西", "台湾", "上海", "江苏", "山东", "香港", "澳门"});
}

// A draw of this place alone, for what may differ between neighbours, such as an hour's rain
// amount, its gusts or a warning's minute. Draws that shape the day itself go through regionUnit.
double WeatherSynth::unit(long dayNumber, const char* salt) const { return unitOf(m_seed, dayNumber, salt); }

// A field over the map: independent normal values on the nodes, blended (and scaled back to a
// unit normal) in between, then turned into a uniform value. Places a few tens of kilometres
// apart get nearly the same value; a place without a position falls back on its city's own
// draw.
double WeatherSynth::regionUnit(long dayNumber, const char* salt) const {
    if (!m_field) return unitOf(m_regionSeed, dayNumber, salt);
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
        // A place exactly on a grid line gives some nodes no weight, and their draws can be
        // skipped.
        if (m_nodeWeight[k] <= 0) continue;
        // Two uniform draws make one normal value (Box-Muller). A draw can be exactly 0, so the
        // lower bound keeps the logarithm finite.
        const double u1 = std::max(unitOfHash(m_nodeSeed[k], dayNumber, salt), 1e-12), u2 = unitOfHash(m_nodeSeed[k], dayNumber, salt, "#");
        sum += m_nodeWeight[k] * std::sqrt(-2 * std::log(u1)) * std::cos(2 * kPi * u2);
    }
    const double z = sum / m_nodeNorm;
    // The normal distribution function turns z back into a uniform value, z = 0 giving 0.5. The
    // upper bound stays below 1 so that callers can scale the result into an array index.
    return std::clamp(0.5 * std::erfc(-z / std::sqrt(2.0)), 0.0, 1 - 1e-12);
}

double WeatherSynth::unitOf(const std::string& seed, long dayNumber, const char* salt) { return unitOfHash(fnv(seed), dayNumber, salt); }

double WeatherSynth::unitOfHash(std::uint64_t seedHash, long dayNumber, const char* salt, const char* more) {
    std::uint64_t h = fnv(std::to_string(dayNumber), seedHash ^ 0x5bd1e995ULL);
    h = fnv(more, fnv(salt, h));
    // The top 53 bits, as many as a double holds exactly, divided by 2 to the 53rd: the result is
    // at least 0 and below 1.
    return static_cast<double>(mix(h) >> 11) * (1.0 / 9007199254740992.0);
}

// The yearly curve is lowest on day 15 and highest half a year later. At latitude 40, sea level
// and not arid, the mean is 24 - 8 - 6 = 10 and the amplitude 15.5, so it runs from -5.5 to 25.5.
double WeatherSynth::climateMean(int dayOfYear) const {
    const double lat = m_place.lat;
    const double x = lat - 20;
    double mean = x > 0 ? 24 - 0.4 * x - 0.015 * x * x : 24 - 0.2 * x;
    double amplitude = std::max(3.0, 4.5 + 0.55 * x) + (m_arid ? 2 : 0);
    // High plateaus are warmer than the free-air lapse rate would make them.
    mean -= 0.003 * m_place.altitude.value_or(0);
    return mean - amplitude * std::cos(2 * kPi * (dayOfYear - 15) / 365.25);
}

// Draws from the given day alone, apart from a share of the day before in the mean, and never
// looks at another day's result. So days can be asked for in any order.
WeatherSynth::Raw WeatherSynth::raw(long d) const {
    Raw r;
    r.date = localDayFromNumber(d);
    // Runs from 0 on day 15 to 1 half a year later, in step with climateMean; winter is its
    // complement.
    const double summer = 0.5 * (1 - std::cos(2 * kPi * (r.date.dayOfYear - 15) / 365.25));
    const double winter = 1 - summer;
    const double lat = m_place.lat;
    const bool south = lat < 28, north = lat >= 34;

    // A normal value built from two regional draws, so neighbouring places depart from the climate
    // together. The weights 0.8 and 0.6 used for the mean have squares that add up to 1, so mixing
    // in the day before does not widen the spread.
    auto normal = [&](long day, const char* salt) {
        const double u1 = std::max(regionUnit(day, salt), 1e-12);
        const double u2 = regionUnit(day, (std::string(salt) + "#").c_str());
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * kPi * u2);
    };
    // Neighbouring days share part of their departure from the climate.
    r.mean = climateMean(r.date.dayOfYear) + 2.2 * (0.8 * normal(d, "t") + 0.6 * normal(d - 1, "t"));

    // The chance of a wet day by latitude band and season. In the north at the height of summer it
    // is 0.35, and in an arid place 0.35 * 0.35, about 0.12.
    double p = south ? 0.22 + 0.28 * summer + (r.date.month >= 3 && r.date.month <= 6 ? 0.08 : 0)
               : north ? 0.05 + 0.30 * summer
                       : 0.16 + 0.26 * summer;
    if (m_arid) p *= 0.35;
    // The deeper a place lies inside the day's rain area, the heavier its rain.
    const double wet = regionUnit(d, "wet"), wetNight = regionUnit(d, "wetn");
    const bool dayWet = wet < p;
    // A night after a wet day is wet six times in ten; after a dry day it gets only 0.6 of the
    // day's chance, so wet spells hold together.
    const double pNight = dayWet ? 0.6 : p * 0.6;
    const bool nightWet = wetNight < pNight;
    const double heavy = summer * (north ? 0.6 : 1.0);
    r.convective = r.mean > 20 && regionUnit(d, "conv") < 0.35 + 0.3 * summer;

    // Turns the temperature and an intensity v, 0 for the weakest and 1 for the strongest, into a
    // code that weatherName can name. Temperature is tested first: snow up to 0 degrees, sleet or
    // freezing rain up to 2.5, then showers or steady rain. The limits are tried in rising order,
    // so the lines cannot be swapped.
    auto wetCode = [&](double temperature, double v, bool convective) -> std::string {
        if (temperature <= 0) {
            if (v < 0.12) return "13";
            if (v < 0.55) return "14";
            if (v < 0.72) return "26";
            if (v < 0.86) return "15";
            if (v < 0.93) return "27";
            if (v < 0.975) return "16";
            return v < 0.992 ? "17" : "28";
        }
        if (temperature <= 2.5) return v > 0.95 ? "19" : "06";
        if (convective) return v > 0.985 ? "05" : v < 0.55 ? "04" : "03";
        // Rain on the high plateaus is light.
        if (m_place.altitude.value_or(0) > 2500) return v < 0.6 ? "07" : v < 0.8 ? "21" : "08";
        // heavy lowers the limits, so the same v means more rain in summer. With v = 0.4, heavy =
        // 1 (south of 34 degrees at midsummer) gives "21", while the north's 0.6 moves the first
        // limit to 0.43 and gives "07".
        if (v < 0.55 - 0.2 * heavy) return "07";
        if (v < 0.65 - 0.2 * heavy) return "21";
        if (v < 0.80 - 0.2 * heavy) return "08";
        if (v < 0.86 - 0.15 * heavy) return "22";
        if (v < 0.93 - 0.1 * heavy) return "09";
        if (v < 0.97 - 0.05 * heavy) return "10";
        // Codes "23", "11" and "12" are thus left to the warm season.
        if (heavy < 0.5) return "10";
        if (v < 0.985) return "23";
        return v < 0.995 ? "11" : "12";
    };
    auto dryCode = [&](double c, bool night) -> std::string {
        const double sunny = 0.38 + (north ? 0.12 : 0) - (south && winter > 0.6 ? 0.15 : 0) + (night ? 0.05 : 0);
        if (c < sunny) return "00";
        return c < 0.78 ? "01" : "02";
    };

    // A first guess of the range decides the temperatures the codes are chosen at.
    const double sky = regionUnit(d, "sky");
    // Uses the same 0.78 at which dryCode turns to "02", so the narrower range falls on the
    // overcast days; the two limits have to change together.
    const bool overcast = !dayWet && sky >= 0.78;
    r.range = 7 + (north ? 2.5 : 0) + (m_arid ? 3 : 0) + 2 * regionUnit(d, "range") - (dayWet ? 3.5 : 0) - (overcast ? 2 : 0);
    // The lower bound keeps the rounded high above the rounded low on wet or overcast days too.
    r.range = std::max(3.0, r.range);
    r.high = static_cast<int>(std::lround(r.mean + r.range / 2));
    r.low = static_cast<int>(std::lround(r.mean - r.range / 2));

    if (dayWet) {
        // Judged between the mean and the high, as fits the daytime. A draw far below the chance
        // means strong rain: wet = 0.05 with p = 0.5 gives v = 0.9.
        r.dayCode = wetCode(r.mean + r.range / 4, 1 - wet / p, r.convective);
    } else {
        r.dayCode = dryCode(sky, false);
        const bool humidWinter = winter > 0.6 && !m_arid;
        // Fog and then dust replace the sky's code, on dry days only; dust comes last and so wins
        // over fog.
        if (regionUnit(d, "fog") < (humidWinter ? 0.06 : 0.01)) r.dayCode = "18";
        if (m_arid && r.date.month >= 3 && r.date.month <= 5) {
            const double dust = regionUnit(d, "dust");
            if (dust < 0.03) r.dayCode = "20";
            else if (dust < 0.12) r.dayCode = "29";
        }
    }
    if (nightWet) {
        const double v = 1 - wetNight / pNight;
        // Night rain is held back, more so after a dry day: v is then at most 0.7, which gives no
        // more than "22" even when heavy is 1. It is never convective, so no thunderstorm is drawn
        // for a night.
        r.nightCode = wetCode(r.low, dayWet ? std::max(0.0, v * 0.9) : v * 0.7, false);
    } else {
        r.nightCode = dryCode(regionUnit(d, "skyn"), true);
    }

    static const char* northWinds[] = {"北风", "西北风", "东北风"};
    static const char* southWinds[] = {"南风", "东南风", "西南风"};
    static const char* allWinds[] = {"北风", "东北风", "东风", "东南风", "南风", "西南风", "西风", "西北风"};
    const double wd = regionUnit(d, "wdir");
    // Six days in ten follow the season, northerly in the cold half and southerly in the warm; the
    // others take any of the eight directions.
    if (wd < 0.6) {
        const int i = std::min(2, static_cast<int>(regionUnit(d, "wdir2") * 3));
        r.windDirection = winter > 0.5 ? northWinds[i] : southWinds[i];
    } else {
        r.windDirection = allWinds[std::min(7, static_cast<int>(regionUnit(d, "wdir2") * 8))];
    }
    // The draw alone gives 1 to 4, with 4 only from 0.9375 upwards. Dry land, storms, coastal
    // gales and sandstorms add to it, and the clamp below caps the total at 8.
    r.windForce = 1 + static_cast<int>(regionUnit(d, "wf") * 3.2) + (m_arid ? 1 : 0) + (r.convective && dayWet ? 1 : 0) +
                  (m_coastal && regionUnit(d, "gale") < 0.08 ? 2 : 0);
    if (r.dayCode == "20") r.windForce += 2;
    r.windForce = std::clamp(r.windForce, 1, 8);

    double humidity = 72 - (lat - 25) * 0.8 - (m_arid ? 25 : 0) + 12 * summer + (regionUnit(d, "hum") - 0.5) * 16;
    if (dayWet) humidity += 15;
    else if (r.dayCode == "00") humidity -= 8;
    // Comes after the other adjustments so that fog keeps at least 90 percent.
    if (r.dayCode == "18") humidity = std::max(humidity, 90.0);
    r.humidity = std::clamp(static_cast<int>(std::lround(humidity)), 12, 97);

    double pm = north ? 30 + 70 * winter : 18 + 30 * winter;
    // The factor runs from 0.55 to 1.45 around the seasonal level. A northern midwinter level of
    // 100 with a draw of 0.5 stays at 100, and rain then halves it to 50.
    pm *= 0.55 + 0.9 * regionUnit(d, "pm");
    if (dayWet) pm *= 0.5;
    if (r.windForce >= 4) pm *= 0.65;
    if (r.dayCode == "20" || r.dayCode == "29") pm *= 2.5;
    r.pm25 = std::max(5.0, pm);
    return r;
}

DayWeather WeatherSynth::day(long dayNumber) const {
    if (auto it = m_days.find(dayNumber); it != m_days.end()) return it->second;
    // Dropping a whole cache loses nothing but time, as the same days come out again. Results are
    // returned by value, so a clear leaves no caller with a dangling reference.
    if (m_days.size() > 64) m_days.clear();
    if (m_raws.size() > 64) m_raws.clear();
    // The night's low stays below the highs on either side of it, and not far below the next
    // night's, so that a morning's temperature agrees with the day's forecast; the nights of
    // the next few days are settled first, latest first, and a high rises with its night's low
    // where it must.
    constexpr int kAhead = 4;
    // Five nights are settled, and the last one still needs the high of the day after it, hence
    // six days.
    Raw days[kAhead + 2];
    for (int i = 0; i <= kAhead + 1; ++i) {
        auto& cached = m_raws[dayNumber + i];
        if (!cached) cached = std::make_shared<const Raw>(raw(dayNumber + i));
        days[i] = *cached;
    }
    int low = 0;
    for (int i = kAhead; i >= 0; --i) {
        // A night's low stays two degrees under the high before it and the high after it.
        const int own = std::min({days[i].low, days[i].high - 2, days[i + 1].high - 2});
        // Going backwards, the next night's low is already known. If that is 10 and this night's
        // own is 3, this one rises to 10 - 4 = 6; a day's high of 5 then becomes 8 through the max
        // below.
        low = i == kAhead ? own : std::max(own, low - kNightDrop);
    }
    const Raw& r = days[0];
    DayWeather d;
    d.date = r.date;
    d.dayCode = r.dayCode;
    d.nightCode = r.nightCode;
    d.low = low;
    d.high = std::max(r.high, d.low + 2);
    d.mean = r.mean;
    d.windDirection = r.windDirection;
    d.windForce = r.windForce;
    d.humidity = r.humidity;
    d.pm25 = r.pm25;

    // Sunrise and sunset from the latitude, longitude and the day of the year.
    const double phi = m_place.lat * kPi / 180;
    const double decl = 23.44 * kPi / 180 * std::sin(2 * kPi * (284 + d.date.dayOfYear) / 365.0);
    // The sun counts as risen with its centre 0.833 degrees below the horizon, which allows for
    // refraction and the size of its disc.
    const double cosOmega = (std::sin(-0.833 * kPi / 180) - std::sin(phi) * std::sin(decl)) / (std::cos(phi) * std::cos(decl));
    // At extreme latitudes the sun may not rise or set and the cosine leaves -1 to 1; the clamp
    // keeps acos from returning NaN.
    const double omega = std::acos(std::clamp(cosOmega, -1.0, 1.0));
    const double b = 2 * kPi * (d.date.dayOfYear - 81) / 364.0;
    const double equationOfTime = 9.87 * std::sin(2 * b) - 7.53 * std::cos(b) - 1.5 * std::sin(b); // minutes
    // Clocks follow the meridian of 120 degrees east, and the sun takes an hour for 15 degrees, so
    // at longitude 90 noon comes two hours later, around 14:00.
    const double noon = 12 + (120 - m_place.lon) / 15 - equationOfTime / 60;
    const double half = omega * 180 / kPi / 15;
    // These limits keep sunrise before noon and sunset after it, which the divisions in
    // temperatureAt and the order of tests in codeAt rely on.
    d.sunrise = std::clamp(noon - half, 0.5, 11.5);
    d.sunset = std::clamp(noon + half, 12.5, 23.5);
    m_days[dayNumber] = d;
    return d;
}

// A day's low belongs to the night that follows it and is reached at the next sunrise. The curve
// falls to yesterday's low until sunrise, climbs to today's high at kPeakHour, then falls towards
// today's low.
double WeatherSynth::temperatureAt(double t) const {
    const LocalTime lt = localTimeOf(t);
    const long n = lt.day.number;
    const double h = lt.hours;
    const DayWeather today = day(n);
    if (h < today.sunrise) {
        const DayWeather prev = day(n - 1);
        // Hours are counted on from yesterday, hence the 24. With sunrise at 6, midnight gives 9.5
        // / 15.5, the same fraction the last branch reaches at 24:00, so the curve does not jump
        // at midnight.
        return cosineStep(prev.high, prev.low, (h + 24 - kPeakHour) / (today.sunrise + 24 - kPeakHour));
    }
    if (h < kPeakHour) {
        const DayWeather prev = day(n - 1);
        return cosineStep(prev.low, today.high, (h - today.sunrise) / (kPeakHour - today.sunrise));
    }
    const DayWeather next = day(n + 1);
    return cosineStep(today.high, today.low, (h - kPeakHour) / (24 + next.sunrise - kPeakHour));
}

std::string WeatherSynth::codeAt(double t) const {
    const LocalTime lt = localTimeOf(t);
    const DayWeather today = day(lt.day.number);
    // The night runs past midnight, so the hours before sunrise still belong to yesterday's night
    // code.
    if (lt.hours < today.sunrise) return day(lt.day.number - 1).nightCode;
    return lt.hours < today.sunset ? today.dayCode : today.nightCode;
}

bool WeatherSynth::isNightAt(double t) const {
    const LocalTime lt = localTimeOf(t);
    const DayWeather today = day(lt.day.number);
    return lt.hours < today.sunrise || lt.hours >= today.sunset;
}

double precipitationRate(const std::string& code) {
    // Roughly the day's total of each name spread over the hours it falls.
    static const std::pair<const char*, double> rates[] = {
        {"03", 0.6}, {"04", 1.5}, {"05", 2}, {"06", 0.4}, {"07", 0.4}, {"08", 1.2}, {"09", 2.5}, {"10", 5},
        {"11", 10}, {"12", 20}, {"13", 0.2}, {"14", 0.15}, {"15", 0.3}, {"16", 0.5}, {"17", 0.9}, {"19", 0.4},
        {"21", 0.8}, {"22", 1.8}, {"23", 3.5}, {"24", 7}, {"25", 14}, {"26", 0.2}, {"27", 0.4}, {"28", 0.7},
    };
    // A code not listed, dry or unknown, counts as no rain. windowCode also uses these rates to
    // rank codes by wetness.
    for (const auto& [c, rate] : rates)
        if (code == c) return rate;
    return 0;
}

double WeatherSynth::rainInHour(double t) const {
    // The hour's weather is the weather at its middle; each hour's amount is whole tenths, so
    // that the sums the statistics show add up.
    const double middle = t + 1800;
    const double rate = precipitationRate(codeAt(middle));
    if (rate <= 0) return 0;
    const LocalTime lt = localTimeOf(middle);
    // Varies the rate by a factor from 0.6 to 1.4. The day and hour together make one running
    // number, so an hour keeps its amount however often it is asked for.
    const double amount = rate * (0.6 + 0.8 * unit(lt.day.number * 24 + static_cast<long>(lt.hours), "mm"));
    // A wet hour shows at least 0.1, so a rain code never stands beside an amount of zero.
    return std::max(1.0, std::round(amount * 10)) / 10;
}

double WeatherSynth::rainBetween(double from, double to) const {
    double tenths = 0;
    // Adds whole tenths, which doubles hold exactly, instead of fractions whose errors would pile
    // up. An hour that begins before the end counts in full, and an empty span gives 0.
    for (double t = from; t < to; t += 3600) tenths += std::round(rainInHour(t) * 10);
    return tenths / 10;
}

double WeatherSynth::precipitationFrom(double t) const { return rainBetween(t, t + 6 * 3600); }

// Looks at the middles of the same six hours that precipitationFrom adds up, so the code and the
// amount agree. Between equally wet codes the earliest stays; with no rain at all, the code three
// hours in stands for the window.
std::string WeatherSynth::windowCode(double t) const {
    std::string wettest;
    double rate = 0;
    for (int h = 0; h < 6; ++h) {
        const std::string c = codeAt(t + h * 3600 + 1800);
        if (precipitationRate(c) > rate) rate = precipitationRate(c), wettest = c;
    }
    return rate > 0 ? wettest : codeAt(t + 3 * 3600);
}

namespace {
// The lowest speed (m/s) of each Beaufort level.
constexpr double kLevelFrom[] = {0.0, 0.3, 1.6, 3.4, 5.5, 8.0, 10.8, 13.9, 17.2, 20.8, 24.5, 28.5, 32.7};
} // namespace

// A level starts exactly at its lowest speed: 8.0 is already level 5 and 7.9 still level 4.
int windForceOf(double speed) {
    int level = 0;
    for (int i = 0; i < static_cast<int>(std::size(kLevelFrom)); ++i)
        if (speed >= kLevelFrom[i]) level = i;
    return level;
}

WeatherSynth::Wind WeatherSynth::windAt(double t) const {
    const LocalTime lt = localTimeOf(t);
    const DayWeather d = day(lt.day.number);
    // Leaves room for f + 2 within the table.
    const int f = std::clamp(d.windForce, 0, static_cast<int>(std::size(kLevelFrom)) - 3);
    // Strongest in the afternoon; the hour's own gusts on top.
    const double diurnal = 0.5 + 0.4 * std::cos(2 * kPi * (lt.hours - 14) / 24);
    const double u = unit(lt.day.number * 24 + static_cast<long>(lt.hours), "wind");
    // Staying below 1 keeps the speed under the start of level f + 2, so the hour's force is f or
    // f + 1, the pair windText announces.
    const double frac = std::clamp(0.6 * diurnal + 0.4 * u, 0.0, 0.99);
    Wind w;
    // For f = 3 and frac = 0.5 this gives 3.4 + 4.6 * 0.5 = 5.7, level 4. The tiny addition stops
    // a speed such as 3.4 from being floored to 3.3 by rounding error, which would drop it a
    // level.
    w.speed = std::floor((kLevelFrom[f] + (kLevelFrom[f + 2] - kLevelFrom[f]) * frac) * 10 + 1e-6) / 10;
    w.force = windForceOf(w.speed);
    w.direction = d.windDirection;
    return w;
}

std::vector<Warning> WeatherSynth::warningsAt(double t) const {
    const LocalTime lt = localTimeOf(t);
    const long n = lt.day.number;
    const DayWeather today = day(n);
    const DayWeather prev = day(n - 1);
    std::vector<Warning> out;
    // The issue time is drawn from the day and the type's id, so repeated calls agree on it. A
    // warning shows only once that minute has come, and as only today's weather is looked at, it
    // ends at midnight.
    auto add = [&](const char* type, const char* id, char level, double fromHour, double spanHours) {
        Warning w;
        w.type = type;
        w.typeId = id;
        w.level = level;
        w.issuer = m_place.name + "气象台";
        const std::string salt = std::string("iss") + id;
        const double hour = fromHour + spanHours * unit(n, salt.c_str());
        w.issued = std::floor(secondsOfLocal(n, hour) / 60) * 60;
        if (w.issued <= t) out.push_back(w);
    };
    const std::string& c = today.dayCode;
    const double u = unit(n, "wlevel");
    if (c == "10") add("暴雨", "02", u < 0.5 ? 'B' : 'Y', 5, 4);
    else if (c == "23" || c == "11" || c == "24") add("暴雨", "02", 'O', 5, 4);
    else if (c == "12" || c == "25") add("暴雨", "02", 'R', 5, 4);
    if (c == "04" && u < 0.6) add("雷电", "09", 'Y', 9, 5);
    if (c == "05") add("冰雹", "10", 'O', 10, 4);
    if (c == "16") add("暴雪", "03", 'B', 5, 4);
    else if (c == "27") add("暴雪", "03", 'Y', 5, 4);
    else if (c == "17") add("暴雪", "03", 'O', 5, 4);
    else if (c == "28") add("暴雪", "03", 'R', 5, 4);
    if (today.high >= 35) add("高温", "07", today.high >= 40 ? 'R' : today.high >= 37 ? 'O' : 'Y', 7, 4);
    if (today.windForce >= 6) add("大风", "05", today.windForce >= 8 ? 'O' : today.windForce >= 7 ? 'Y' : 'B', 6, 4);
    if (c == "18") add("大雾", "12", u < 0.25 ? 'O' : 'Y', 4, 3);
    if (c == "20") add("沙尘暴", "06", 'Y', 6, 4);
    // Compares the drawn means of two days, which day() leaves unadjusted. A drop of 9 degrees
    // gives 'B', 10.5 gives 'Y' and 12 gives 'O', provided the low is 4 or less.
    const double drop = prev.mean - today.mean;
    if (drop >= 8 && today.low <= 4) add("寒潮", "04", drop >= 12 ? 'O' : drop >= 10 ? 'Y' : 'B', 6, 4);
    const int m = today.date.month;
    // Frost warnings serve the farms of the lowlands.
    if (today.low <= 0 && (m == 3 || m == 4 || m == 10 || m == 11) && m_place.lat < 36 && m_place.altitude.value_or(0) < 1500)
        add("霜冻", "11", today.low <= -3 ? 'Y' : 'B', 15, 4);
    // Roads ice over when rain or wet snow falls around freezing.
    if (today.low <= -1 && today.low >= -8 && (isPrecipitation(today.nightCode) || isPrecipitation(c)) && unit(n, "icing") < 0.5)
        add("道路结冰", "14", 'Y', 15, 4);
    if (today.pm25 >= 150) add("霾", "13", today.pm25 >= 250 ? 'O' : 'Y', 6, 4);
    if (m_coastal && m >= 7 && m <= 9 && unit(n, "typhoon") < 0.05) add("台风", "01", u < 0.6 ? 'B' : 'Y', 5, 6);
    // The first three added stay, so the order of the tests above is also their priority.
    if (out.size() > 3) out.resize(3);
    return out;
}

// Particles, dust and carbon monoxide follow the day's pm25 and code, so the figures agree with
// the weather shown; the place's own draws vary the rest.
AirQuality WeatherSynth::airQuality(long dayNumber) const {
    const DayWeather d = day(dayNumber);
    const double summer = 0.5 * (1 - std::cos(2 * kPi * (d.date.dayOfYear - 15) / 365.25));
    AirQuality a;
    a.pm25 = static_cast<int>(std::lround(d.pm25));
    const bool dust = d.dayCode == "20" || d.dayCode == "29";
    a.pm10 = static_cast<int>(std::lround(d.pm25 * (1.4 + 0.5 * unit(dayNumber, "pm10")) * (dust ? 2.5 : 1)));
    a.so2 = static_cast<int>(std::lround((m_place.lat >= 34 ? 10 + 30 * (1 - summer) : 5 + 10 * (1 - summer)) *
                                         (0.6 + 0.8 * unit(dayNumber, "so2"))));
    a.no2 = static_cast<int>(std::lround(15 + 40 * unit(dayNumber, "no2")));
    a.co = std::round((0.4 + d.pm25 / 120.0) * 10) / 10;
    a.o3 = static_cast<int>(std::lround((40 + 110 * summer * (d.dayCode == "00" ? 1 : 0.6)) * (0.7 + 0.6 * unit(dayNumber, "o3"))));
    a.o3_8h = static_cast<int>(std::lround(a.o3 * 0.85));
    static const double pm25c[] = {0, 35, 75, 115, 150, 250, 350, 500};
    static const double pm10c[] = {0, 50, 150, 250, 350, 420, 500, 600};
    static const double o3c[] = {0, 160, 200, 300, 400, 800, 1000, 1200};
    static const double iaqi[] = {0, 50, 100, 150, 200, 300, 400, 500};
    // The worst single pollutant sets the index. Sulphur dioxide, nitrogen dioxide and carbon
    // monoxide are reported but do not count towards it.
    a.aqi = std::max({subIndex(a.pm25, pm25c, iaqi, 8), subIndex(a.pm10, pm10c, iaqi, 8), subIndex(a.o3, o3c, iaqi, 8)});
    return a;
}

std::string weatherName(const std::string& code) {
    static const char* names[] = {"晴", "多云", "阴", "阵雨", "雷阵雨", "雷阵雨伴有冰雹", "雨夹雪", "小雨",
                                  "中雨", "大雨", "暴雨", "大暴雨", "特大暴雨", "阵雪", "小雪", "中雪",
                                  "大雪", "暴雪", "雾", "冻雨", "沙尘暴", "小到中雨", "中到大雨", "大到暴雨",
                                  "暴雨到大暴雨", "大暴雨到特大暴雨", "小到中雪", "中到大雪", "大到暴雪", "浮尘",
                                  "扬沙", "强沙尘暴"};
    // Anything but two digits gives "", which also keeps stoi from throwing.
    if (code.size() != 2 || !std::isdigit(static_cast<unsigned char>(code[0])) || !std::isdigit(static_cast<unsigned char>(code[1])))
        return "";
    const int i = std::stoi(code);
    return i < static_cast<int>(std::size(names)) ? names[i] : "";
}

// Equal names are given once; "00" by day and "01" by night read "晴转多云".
std::string weatherText(const std::string& dayCode, const std::string& nightCode) {
    const std::string a = weatherName(dayCode), b = weatherName(nightCode);
    return a == b ? a : a + "转" + b;
}

std::string windText(const DayWeather& d) {
    if (d.windForce <= 2) return "微风";
    // Force 3 reads "3-4级", the two levels between which windAt moves during the day.
    return d.windDirection + std::to_string(d.windForce) + "-" + std::to_string(d.windForce + 1) + "级";
}

std::string levelName(char level) {
    switch (level) {
    case 'B': return "蓝色";
    case 'Y': return "黄色";
    case 'O': return "橙色";
    case 'R': return "红色";
    default: return "";
    }
}

std::string levelGrade(char level) {
    switch (level) {
    case 'B': return "Ⅳ级/一般";
    case 'Y': return "Ⅲ级/较重";
    case 'O': return "Ⅱ级/严重";
    case 'R': return "Ⅰ级/特别严重";
    default: return "";
    }
}

// Lists the dry codes, so a non-empty code not named here counts as precipitation, while
// precipitationRate gives an unlisted code no rain. A new dry code has to be added here.
bool isPrecipitation(const std::string& code) {
    static const char* dry[] = {"00", "01", "02", "18", "20", "29", "30", "31"};
    for (const char* c : dry)
        if (code == c) return false;
    return !code.empty();
}

// The upper bounds are inclusive, matching the index steps in airQuality: 50 is still "优" and 51
// is "良".
std::string airQualityName(int aqi) {
    if (aqi <= 50) return "优";
    if (aqi <= 100) return "良";
    if (aqi <= 150) return "轻度污染";
    if (aqi <= 200) return "中度污染";
    if (aqi <= 300) return "重度污染";
    return "严重污染";
}
