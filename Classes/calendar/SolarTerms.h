#pragma once
// The 24 solar terms computed astronomically: the instant the Sun's apparent ecliptic
// longitude reaches 285° + 15°·i (i = 0 is 小寒, 23 is 冬至), from a truncated VSOP87
// series for the Earth with nutation, aberration and ΔT. Good to well under a minute for
// 1900-2049. Each year is computed once and kept.
#include <array>
#include <cstdint>

class SolarTerms {
public:
    static constexpr int kFirstYear = 1900;
    static constexpr int kLastYear = 2049;

    struct Year {
        // Unix seconds (UTC) of each term instant, index 0 = 小寒 ... 23 = 冬至.
        std::array<double, 24> instant{};
        // Civil day number (days since 1970-01-01) of each term's date in UTC+8.
        std::array<std::int32_t, 24> chinaDay{};
    };

    // The terms of a Gregorian year in kFirstYear..kLastYear, computed on first use and reused
    // (thread-safe); nullptr for a year outside that range.
    static const Year* ofYear(int year);
    // Computes the terms of any year from scratch (no cache).
    static Year compute(int year);

    // The Sun's apparent geocentric ecliptic longitude in degrees [0, 360) at Julian
    // Ephemeris Day jde.
    static double apparentSolarLongitude(double jde);
    // ΔT = TT − UT in seconds for a decimal year (polynomial fits to the historical record and
    // its extrapolation).
    static double deltaT(double decimalYear);
    // Julian Ephemeris Day at which the apparent longitude reaches `degrees`, starting the
    // search from `guessJde` (within about ten days).
    static double instantOfLongitude(double degrees, double guessJde);
};
