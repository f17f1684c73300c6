/*
 * Computes when the Sun reaches each of the 24 solar-term longitudes in a year, and the China
 * civil day on which each falls. A year is worked out on first request and then kept: for each
 * term a target longitude and a rough date go to an iterative solver, which evaluates the Sun's
 * apparent longitude from the series tables until the two agree. The solver works in dynamical
 * time, so the result is corrected by ΔT before it becomes Unix seconds and a day number. Apart
 * from the per-year cache there is no mutable state, so years can be requested in any order.
 */
#include "SolarTerms.h"

#include <cmath>
#include <mutex>

#include "CivilDate.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kJ2000 = 2451545.0;
// Julian date of 1970-01-01 00:00 UT. The half is there because Julian days begin at noon.
constexpr double kUnixEpochJd = 2440587.5;

struct Term {
    double a, b, c;
};

// Truncated VSOP87 series of the Earth's heliocentric longitude (L0-L5) and radius vector
// (R0-R4), in units of 1e-8 rad and 1e-8 AU: sum of A·cos(B + C·τ), τ in Julian millennia
// from J2000.0.
const Term L0[] = {
    {175347046, 0, 0}, {3341656, 4.6692568, 6283.0758500}, {34894, 4.62610, 12566.15170},
    {3497, 2.7441, 5753.3849}, {3418, 2.8289, 3.5231}, {3136, 3.6277, 77713.7715},
    {2676, 4.4181, 7860.4194}, {2343, 6.1352, 3930.2097}, {1324, 0.7425, 11506.7698},
    {1273, 2.0371, 529.6910}, {1199, 1.1096, 1577.3435}, {990, 5.233, 5884.927},
    {902, 2.045, 26.298}, {857, 3.508, 398.149}, {780, 1.179, 5223.694},
    {753, 2.533, 5507.553}, {505, 4.583, 18849.228}, {492, 4.205, 775.523},
    {357, 2.920, 0.067}, {317, 5.849, 11790.629}, {284, 1.899, 796.298},
    {271, 0.315, 10977.079}, {243, 0.345, 5486.778}, {206, 4.806, 2544.314},
    {205, 1.869, 5573.143}, {202, 2.458, 6069.777}, {156, 0.833, 213.299},
    {132, 3.411, 2942.463}, {126, 1.083, 20.775}, {115, 0.645, 0.980},
    {103, 0.636, 4694.003}, {102, 0.976, 15720.839}, {102, 4.267, 7.114},
    {99, 6.21, 2146.17}, {98, 0.68, 155.42}, {86, 5.98, 161000.69},
    {85, 1.30, 6275.96}, {85, 3.67, 71430.70}, {80, 1.81, 17260.15},
    {79, 3.04, 12036.46}, {75, 1.76, 5088.63}, {74, 3.50, 3154.69},
    {74, 4.68, 801.82}, {70, 0.83, 9437.76}, {62, 3.98, 8827.39},
    {61, 1.82, 7084.90}, {57, 2.78, 6286.60}, {56, 4.39, 14143.50},
    {56, 3.47, 6279.55}, {52, 0.19, 12139.55}, {52, 1.33, 1748.02},
    {51, 0.28, 5856.48}, {49, 0.49, 1194.45}, {41, 5.37, 8429.24},
    {41, 2.40, 19651.05}, {39, 6.17, 10447.39}, {37, 6.04, 10213.29},
    {37, 2.57, 1059.38}, {36, 1.71, 2352.87}, {36, 1.78, 6812.77},
    {33, 0.59, 17789.85}, {30, 0.44, 83996.85}, {30, 2.74, 1349.87},
    {25, 3.16, 4690.48},
};
// Multiplied by τ. The first term is the mean motion, about 6283.32 rad per millennium or roughly
// 1000 turns, so the summed longitude is far outside one circle until it is normalized.
const Term L1[] = {
    {628331966747.0, 0, 0}, {206059, 2.678235, 6283.075850}, {4303, 2.6351, 12566.1517},
    {425, 1.590, 3.523}, {119, 5.796, 26.298}, {109, 2.966, 1577.344},
    {93, 2.59, 18849.23}, {72, 1.14, 529.69}, {68, 1.87, 398.15},
    {67, 4.41, 5507.55}, {59, 2.89, 5223.69}, {56, 2.17, 155.42},
    {45, 0.40, 796.30}, {36, 0.47, 775.52}, {29, 2.65, 7.11},
    {21, 5.34, 0.98}, {19, 1.85, 5486.78}, {19, 4.97, 213.30},
    {17, 2.99, 6275.96}, {16, 0.03, 2544.31}, {16, 1.43, 2146.17},
    {15, 1.21, 10977.08}, {12, 2.83, 1748.02}, {12, 3.26, 5088.63},
    {12, 5.27, 1194.45}, {12, 2.08, 4694.00}, {11, 0.77, 553.57},
    {10, 1.30, 6286.60}, {10, 4.24, 1349.87}, {9, 2.70, 242.73},
    {9, 5.64, 951.72}, {8, 5.30, 2352.87}, {6, 2.65, 9437.76},
    {6, 4.67, 4690.48},
};
// Multiplied by τ². In 1900 τ is -0.1, so these terms are scaled by 0.01 and each higher table by
// a further factor of ten.
const Term L2[] = {
    {52919, 0, 0}, {8720, 1.0721, 6283.0758}, {309, 0.867, 12566.152},
    {27, 0.05, 3.52}, {16, 5.19, 26.30}, {16, 3.68, 155.42},
    {10, 0.76, 18849.23}, {9, 2.06, 77713.77}, {7, 0.83, 775.52},
    {5, 4.66, 1577.34}, {4, 1.03, 7.11}, {4, 3.44, 5573.14},
    {3, 5.14, 796.30}, {3, 6.05, 5507.55}, {3, 1.19, 242.73},
    {3, 6.12, 529.69}, {3, 0.31, 398.15}, {3, 2.28, 553.57},
    {2, 4.38, 5223.69}, {2, 3.75, 0.98},
};
const Term L3[] = {
    {289, 5.844, 6283.076}, {35, 0, 0}, {17, 5.49, 12566.15}, {3, 5.20, 155.42},
    {1, 4.72, 3.52}, {1, 5.30, 18849.23}, {1, 5.97, 242.73},
};
const Term L4[] = {{114, 3.142, 0}, {8, 4.13, 6283.08}, {1, 3.84, 12566.15}};
const Term L5[] = {{1, 3.14, 0}};

// The radius is needed only to scale the aberration. Its constant term is 1.00013989 AU.
const Term R0[] = {
    {100013989, 0, 0}, {1670700, 3.0984635, 6283.0758500}, {13956, 3.05525, 12566.15170},
    {3084, 5.1985, 77713.7715}, {1628, 1.1739, 5753.3849}, {1576, 2.8469, 7860.4194},
    {925, 5.453, 11506.770}, {542, 4.564, 3930.210}, {472, 3.661, 5884.927},
    {346, 0.964, 5507.553}, {329, 5.900, 5223.694}, {307, 0.299, 5573.143},
    {243, 4.273, 11790.629}, {212, 5.847, 1577.344}, {186, 5.022, 10977.079},
    {175, 3.012, 18849.228}, {110, 5.055, 5486.778}, {98, 0.89, 6069.78},
    {86, 5.69, 15720.84}, {86, 1.27, 161000.69}, {65, 0.27, 17260.15},
    {63, 0.92, 529.69}, {57, 2.01, 83996.85}, {56, 5.24, 71430.70},
    {49, 3.25, 2544.31}, {47, 2.58, 775.52}, {45, 5.54, 9437.76},
    {43, 6.01, 6275.96}, {39, 5.36, 4694.00}, {38, 2.39, 8827.39},
    {37, 0.83, 19651.05}, {37, 4.90, 12139.55}, {36, 1.67, 12036.46},
    {35, 1.84, 2942.46}, {33, 0.24, 7084.90}, {32, 0.18, 5088.63},
    {32, 1.78, 398.15}, {28, 1.21, 6286.60}, {28, 1.90, 6279.55},
    {26, 4.59, 10447.39},
};
const Term R1[] = {
    {103019, 1.107490, 6283.075850}, {1721, 1.0644, 12566.1517}, {702, 3.142, 0},
    {32, 1.02, 18849.23}, {31, 2.84, 5507.55}, {25, 1.32, 5223.69},
    {18, 1.42, 1577.34}, {10, 5.91, 10977.08}, {9, 1.42, 6275.96},
    {9, 0.27, 5486.78},
};
const Term R2[] = {
    {4359, 5.7846, 6283.0758}, {124, 5.579, 12566.152}, {12, 3.14, 0},
    {9, 3.63, 77713.77}, {6, 1.87, 5573.14}, {3, 5.47, 18849.23},
};
const Term R3[] = {{145, 4.273, 6283.076}, {7, 3.92, 12566.15}};
const Term R4[] = {{4, 2.56, 6283.08}};

// The array length is deduced from the table, so rows can be added or removed without touching a
// count. The sum is still in table units; the caller applies the powers of τ and the 1e-8 factor.
template <std::size_t N> double series(const Term (&terms)[N], double tau) {
    double s = 0;
    for (const Term& t : terms) s += t.a * std::cos(t.b + t.c * tau);
    return s;
}

// Nutation in longitude, the largest terms of the IAU 1980 series: multiples of D, M, M',
// F, Ω and the coefficient (1e-4 arcsec) with its change per Julian century.
struct NutationTerm {
    int d, m, mp, f, om;
    double psi, psiT;
};
// The first row is a multiple of Ω alone: at T = 0 it gives -17.1996 arcsec times sin Ω, far more
// than any other row.
const NutationTerm kNutation[] = {
    {0, 0, 0, 0, 1, -171996, -174.2}, {-2, 0, 0, 2, 2, -13187, -1.6}, {0, 0, 0, 2, 2, -2274, -0.2},
    {0, 0, 0, 0, 2, 2062, 0.2},       {0, 1, 0, 0, 0, 1426, -3.4},    {0, 0, 1, 0, 0, 712, 0.1},
    {-2, 1, 0, 2, 2, -517, 1.2},      {0, 0, 0, 2, 1, -386, -0.4},    {0, 0, 1, 2, 2, -301, 0},
    {-2, -1, 0, 2, 2, 217, -0.5},     {-2, 0, 1, 0, 0, -158, 0},      {-2, 0, 0, 2, 1, 129, 0.1},
    {0, 0, -1, 2, 2, 123, 0},         {2, 0, 0, 0, 0, 63, 0},         {0, 0, 1, 0, 1, 63, 0.1},
    {2, 0, -1, 2, 2, -59, 0},         {0, 0, -1, 0, 1, -58, -0.1},    {0, 0, 1, 2, 1, -51, 0},
    {-2, 0, 2, 0, 0, 48, 0},          {0, 0, -2, 2, 1, 46, 0},        {2, 0, 0, 2, 2, -38, 0},
};

// Nutation in longitude in degrees at Julian centuries T from J2000.0.
double nutationInLongitude(double T) {
    const double T2 = T * T, T3 = T2 * T;
    // The polynomials give degrees, and kDeg turns them into the radians that std::sin expects.
    const double D = (297.85036 + 445267.111480 * T - 0.0019142 * T2 + T3 / 189474) * kDeg;
    const double M = (357.52772 + 35999.050340 * T - 0.0001603 * T2 - T3 / 300000) * kDeg;
    const double Mp = (134.96298 + 477198.867398 * T + 0.0086972 * T2 + T3 / 56250) * kDeg;
    const double F = (93.27191 + 483202.017538 * T - 0.0036825 * T2 + T3 / 327270) * kDeg;
    const double Om = (125.04452 - 1934.136261 * T + 0.0020708 * T2 + T3 / 450000) * kDeg;
    double psi = 0;
    for (const NutationTerm& n : kNutation) {
        const double arg = n.d * D + n.m * M + n.mp * Mp + n.f * F + n.om * Om;
        psi += (n.psi + n.psiT * T) * std::sin(arg);
    }
    // From units of 1e-4 arcsec to degrees: -171996 becomes -17.1996 arcsec, about -0.00478
    // degrees.
    return psi * 1e-4 / 3600.0;
}

// std::fmod keeps the sign of its argument, so negative results are lifted by one turn: -30 gives
// 330, while 630 gives 270.
double normalizeDegrees(double x) {
    x = std::fmod(x, 360.0);
    return x < 0 ? x + 360.0 : x;
}

} // namespace

// Takes a Julian day in dynamical time, not UT, and returns degrees of the true equinox of date.
double SolarTerms::apparentSolarLongitude(double jde) {
    const double tau = (jde - kJ2000) / 365250.0;
    // Nested multiplication gives L0 + L1·τ + L2·τ² and so on up to τ⁵, in radians after the 1e-8
    // scaling.
    const double L = (series(L0, tau) +
                      tau * (series(L1, tau) +
                             tau * (series(L2, tau) +
                                    tau * (series(L3, tau) + tau * (series(L4, tau) + tau * series(L5, tau)))))) *
                     1e-8;
    const double R =
        (series(R0, tau) +
         tau * (series(R1, tau) + tau * (series(R2, tau) + tau * (series(R3, tau) + tau * series(R4, tau))))) *
        1e-8;
    // The nutation formulas count in centuries while the series count in millennia.
    const double T = tau * 10.0;
    // Geocentric longitude of the Sun, to the FK5 frame, then nutation and annual aberration.
    double theta = L / kDeg + 180.0;
    theta += -0.09033 / 3600.0;
    theta += nutationInLongitude(T);
    // Aberration shrinks as the distance grows. At 1 AU it is about 0.0057 degrees, which the Sun
    // covers in some 8 minutes, so leaving it out would shift every term by about that much.
    theta += -20.4898 / 3600.0 / R;
    return normalizeDegrees(theta);
}

// Returns dynamical time minus UT in seconds for a decimal year. Each test relies on the earlier
// ones having returned, so the order must stay ascending. Each branch measures t from its own base
// year: 1950 gives t = 0 and 29.07 s.
double SolarTerms::deltaT(double y) {
    if (y < 1900) {
        const double t = y - 1860;
        return 7.62 + 0.5737 * t - 0.251754 * t * t + 0.01680668 * t * t * t - 0.0004473624 * t * t * t * t +
               t * t * t * t * t / 233174;
    }
    if (y < 1920) {
        const double t = y - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t - 0.000197 * t * t * t * t;
    }
    if (y < 1941) {
        const double t = y - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (y < 1961) {
        const double t = y - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (y < 1986) {
        const double t = y - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (y < 2005) {
        const double t = y - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t + 0.000651814 * t * t * t * t +
               0.00002373599 * t * t * t * t * t;
    }
    const double t = y - 2000;
    return 62.92 + 0.32217 * t + 0.005589 * t * t;
}

// Finds the instant nearest the guess at which the Sun has the given longitude, in dynamical time.
// The guess must lie within half a circle of the target, or the search settles in a neighbouring
// year.
double SolarTerms::instantOfLongitude(double degrees, double guessJde) {
    double jde = guessJde;
    for (int i = 0; i < 30; ++i) {
        double diff = degrees - apparentSolarLongitude(jde);
        // Without the wrap, a target of 0 seen from 359.5 would give -359.5 and step back almost a
        // year. Wrapped, it is 0.5 degrees, a step forward of about 0.507 days.
        diff = std::remainder(diff, 360.0); // into [-180, 180]
        // The Sun moves about 360/365.24 degrees a day.
        const double step = diff * 365.2422 / 360.0;
        jde += step;
        // 1e-7 day is just under 0.01 s. If 30 rounds pass without reaching it, the last estimate
        // is returned with no signal to the caller.
        if (std::fabs(step) < 1e-7) break;
    }
    return jde;
}

SolarTerms::Year SolarTerms::compute(int year) {
    Year result;
    // The first term falls close to 6 January, so this serves as the base for all 24 guesses.
    const double jan6 = lunarcal::dayNumber(year, 1, 6) + kUnixEpochJd;
    for (int i = 0; i < 24; ++i) {
        // Index 0 is longitude 285; index 5 reaches 360, which wraps to 0, the March equinox;
        // index 23 is 270, the December solstice.
        const double target = normalizeDegrees(285.0 + 15.0 * i);
        // 15.2184 days is a 24th of the mean year. The Sun's uneven speed puts the real instants a
        // few days off at most, which the solver absorbs.
        const double jde = instantOfLongitude(target, jan6 + 15.2184 * i);
        // The 5 restores the days from 1 January to 6 January, so a term on the 6th gives about
        // year + 0.014.
        const double decimalYear = year + (jde - jan6 + 5) / 365.2425;
        const double jdUt = jde - deltaT(decimalYear) / 86400.0;
        const double unix = (jdUt - kUnixEpochJd) * 86400.0;
        result.instant[i] = unix;
        // Shifts to UTC+8 before cutting into days: 57600 s, 16:00 UTC on 1 January 1970, gives
        // day 1. The floor matters before 1970, where a plain cast would round towards zero and
        // give the following day.
        result.chinaDay[i] = static_cast<std::int32_t>(std::floor((unix + 8 * 3600.0) / 86400.0));
    }
    return result;
}

// Returns null outside the supported years. Otherwise the pointer refers to static storage that
// lasts for the whole run, so callers must not free it.
const SolarTerms::Year* SolarTerms::ofYear(int year) {
    if (year < kFirstYear || year > kLastYear) return nullptr;
    constexpr int kCount = kLastYear - kFirstYear + 1;
    // One flag per year, so a request computes only its own year, and threads asking for the same
    // year wait until its entry is filled.
    static std::once_flag flags[kCount];
    static Year years[kCount];
    const int idx = year - kFirstYear;
    std::call_once(flags[idx], [&] { years[idx] = compute(year); });
    return &years[idx];
}
