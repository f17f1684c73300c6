#pragma once
// Deterministic synthetic weather. Everything of a day is a function of the place and the date
// alone, so an area gives the same day all day; the hour only moves the current temperature,
// day and night, the wind, the rain of each hour and the six-hour windows. The day's weather
// is drawn from fields that vary smoothly over the map, so neighbouring cities read alike and
// a downpour lies inside a rain area. Local time is China time (UTC+8).
#include "PlaceDirectory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A local calendar day.
struct LocalDay {
    long number = 0; // days since 1970-01-01 in local time
    int year = 1970, month = 1, day = 1;
    int weekday = 5; // 1 = Sunday ... 7 = Saturday
    int dayOfYear = 1;
};

// Local time of a moment (seconds since 1970).
struct LocalTime {
    LocalDay day;
    double hours = 0; // 0 <= hours < 24
};

LocalDay localDayFromNumber(long number);
LocalTime localTimeOf(double secondsSince1970);
double secondsOfLocal(long dayNumber, double hours);

struct DayWeather {
    LocalDay date;
    std::string dayCode, nightCode; // weather codes "00" ... "29"
    int high = 0;                   // the day's highest temperature
    int low = 0;                    // the coming night's lowest temperature
    double mean = 0;                // the day's mean temperature
    std::string windDirection;      // "北风" ... ; windForce <= 2 reads "微风"
    int windForce = 2;
    int humidity = 60;              // daily mean, percent
    double pm25 = 30;               // daily mean, µg/m³
    double sunrise = 6.5, sunset = 18.5; // local hours
};

struct Warning {
    std::string type;     // "暴雨"
    std::string typeId;   // "02"
    char level = 'B';     // B, Y, O or R
    std::string issuer;   // "福州气象台"
    double issued = 0;    // seconds since 1970
};

struct AirQuality {
    int aqi = 0;
    int pm25 = 0, pm10 = 0, so2 = 0, no2 = 0, o3 = 0, o3_8h = 0;
    double co = 0;
};

// One instance serves one thread: it keeps the days it has worked out.
class WeatherSynth {
public:
    explicit WeatherSynth(const PlaceRecord& place);

    DayWeather day(long dayNumber) const;
    // The temperature at a moment, on the day curves of the surrounding days.
    double temperatureAt(double secondsSince1970) const;
    // The weather code at a moment: the day's code by day, the night's after sunset.
    std::string codeAt(double secondsSince1970) const;
    bool isNightAt(double secondsSince1970) const;
    // Rain or snow in millimetres in the hour from a moment; every other amount of the
    // service adds these up.
    double rainInHour(double secondsSince1970) const;
    // The sum of the hours from `from` to `to` (whole hours from `from`).
    double rainBetween(double from, double to) const;
    // Rain or snow in millimetres expected in the six hours from a moment, to 0.1 mm.
    double precipitationFrom(double secondsSince1970) const;
    // The weather code of the six hours from a moment: the heaviest precipitation of its hours,
    // else the sky at its middle.
    std::string windowCode(double secondsSince1970) const;
    // The wind of the hour a moment lies in: within the day's force and the next level.
    struct Wind {
        double speed = 0; // m/s
        int force = 0;    // Beaufort level of the speed
        std::string direction; // "北风"
    };
    Wind windAt(double secondsSince1970) const;
    // The warnings in force at a moment (issued on that local day, before the moment).
    std::vector<Warning> warningsAt(double secondsSince1970) const;
    AirQuality airQuality(long dayNumber) const;

    const PlaceRecord& place() const { return m_place; }

    // Deterministic unit value in [0, 1) for a key of this place.
    double unit(long dayNumber, const char* salt) const;
    // The same for the place's city (itself when it has no parent city): the day's weather.
    double regionUnit(long dayNumber, const char* salt) const;

private:
    struct Raw;
    Raw raw(long dayNumber) const;
    double climateMean(int dayOfYear) const;
    static double unitOf(const std::string& seed, long dayNumber, const char* salt);
    static double unitOfHash(std::uint64_t seedHash, long dayNumber, const char* salt, const char* more = "");

    PlaceRecord m_place;
    std::string m_seed, m_regionSeed;
    bool m_field = false; // the day's weather from the map's fields
    std::uint64_t m_nodeSeed[4] = {};     // the field's four nodes around the place
    double m_nodeWeight[4] = {}, m_nodeNorm = 1;
    bool m_arid = false;
    bool m_coastal = false;
    mutable std::unordered_map<long, DayWeather> m_days;
    mutable std::unordered_map<long, std::shared_ptr<const Raw>> m_raws;
};

// Texts of weather codes, winds and levels.
std::string weatherName(const std::string& code);
std::string weatherText(const std::string& dayCode, const std::string& nightCode); // "多云转小雨"
std::string windText(const DayWeather& d);
std::string levelName(char level);          // "黄色"
std::string levelGrade(char level);         // "Ⅲ级/较重"
bool isPrecipitation(const std::string& code);
std::string airQualityName(int aqi);         // "良"
// Millimetres an hour while a code's precipitation falls (0 for a dry code).
double precipitationRate(const std::string& code);
// The Beaufort level of a wind speed in m/s.
int windForceOf(double speed);
