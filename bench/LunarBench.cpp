// Calendar engine: every day of 1900-01-31 .. 2049-12-31 with all fields, and the solar terms.
#include <benchmark/benchmark.h>

#include "CivilDate.h"
#include "LunarDB.h"
#include "NSDate.h"
#include "SolarTerms.h"

namespace {

// Sets the process-wide default time zone to UTC+8 and leaves it so, because the time stamps below
// are chosen for that zone.
std::vector<NSDate> everyDay() {
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(8 * 3600));
    std::vector<NSDate> days;
    // Both end dates are included, 54,757 days in all. Day number 0 gives 28,800 s, which is 08:00
    // UTC and 16:00 in UTC+8, so the date is the same in both zones.
    for (std::int32_t n = lunarcal::dayNumber(1900, 1, 31); n <= lunarcal::dayNumber(2049, 12, 31); ++n)
        days.push_back(NSDate::dateWithTimeIntervalSince1970(n * 86400.0 + 8 * 3600.0)); // 16:00 in UTC+8
    return days;
}

void BM_ConvertEveryDayAllFields(benchmark::State& state) {
    const std::vector<NSDate> days = everyDay();
    auto db = make<LunarDB>();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const NSDate& d : days) {
            // The accessors below take no date: they answer for the one set here, so this call has
            // to come first.
            db->setSolarDate(d);
            bytes += db->SolorDateString().size() + db->SolorWeekDayString().size() + db->SolorDayString().size();
            bytes += db->ChineseDateString().size() + db->GanZhiDateString().size();
            bytes += db->ChineseTwentyFourDay().size();
            bytes += db->GetDayYi().size() + db->GetDayJi().size() + db->GetShengxiaoChong().size();
            bytes += db->GetDayRijian().size() + db->GetPengZuBaiJi().size() + db->ChineseConstellation().size();
            bytes += db->GetTaiSheng().size() + db->Constellation().size();
        }
        // The summed lengths depend on each string, which keeps the accessor calls from being
        // dropped as unused.
        benchmark::DoNotOptimize(bytes);
    }
    // The reported time is for one pass over the whole range; the item rate is per day.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(days.size()));
}
BENCHMARK(BM_ConvertEveryDayAllFields)->Unit(benchmark::kMillisecond);

// One year's 24 terms from scratch (what the cache saves on every later read).
void BM_ComputeSolarTermsOfOneYear(benchmark::State& state) {
    int year = SolarTerms::kFirstYear;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SolarTerms::compute(year));
        // Steps through the years and wraps after the last, so the argument stays in range however
        // many iterations run.
        year = year == SolarTerms::kLastYear ? SolarTerms::kFirstYear : year + 1;
    }
}
BENCHMARK(BM_ComputeSolarTermsOfOneYear)->Unit(benchmark::kMicrosecond);

} // namespace
