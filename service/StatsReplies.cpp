/*
 * Builds five kinds of weather statistics reply as JSON, with figures worked out per place by
 * WeatherSynth. build picks the builder by request name. A builder that needs a place resolves it
 * from the body first and returns the failure reply if that does not succeed, then samples rain,
 * wind or temperature back from hourStart(ctx.now) and turns the figures into text cells. The
 * functions in StatsReplies hold the shared rules for rain and temperature classes, province
 * maxima and wind stations, and the builders call several of them. No results are kept between
 * calls, so builders can run in any order.
 */
#include "StatsReplies.h"

#include "RainChart.h"
#include "ReplyHelpers.h"
#include "WeatherSynth.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace replies;

// A row: the cells joined with "$$" after each; "len" alternates between a number and text.
Json row(const std::vector<std::string>& cells, bool lenAsText) {
    // The last cell gets its "$$" too, so {"a", "b"} becomes "a$$b$$" with a len of 2 or "2".
    std::string tds;
    for (const auto& c : cells) tds += c + "$$";
    const int n = static_cast<int>(cells.size());
    return Json{{"len", lenAsText ? Json(std::to_string(n)) : Json(n)}, {"tds", tds}};
}

// Rows with an odd index carry len as text. A header of three cells has 3, the first data row "3",
// the next one 3 again, so a reader must accept both forms.
Json table(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
    Json tab = Json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) tab.push_back(row(rows[i], i % 2 == 1));
    return Json{{"tab_name", name}, {"tab", tab}};
}

// The prefecture an area belongs to, and its places (the prefecture first).
const PlaceRecord* prefectureOf(const PlaceDirectory& places, const PlaceRecord& area) {
    // A place without a parent, or named as its own parent, is its own prefecture. If the
    // directory lacks the parent, the area itself is returned, so the result is never null.
    if (area.parentCity.empty() || area.parentCity == area.name) return &area;
    const PlaceRecord* p = places.find(area.province + "-" + area.parentCity);
    return p ? p : &area;
}

// The prefecture is at index 0, and callers rely on that to skip it or to list it first. The loop
// leaves it out by name, since a prefecture that is its own parent would otherwise appear twice.
// The pointers refer to directory entries or to area itself and are good only as long as those
// live.
std::vector<const PlaceRecord*> groupOf(const PlaceDirectory& places, const PlaceRecord& area) {
    const PlaceRecord* top = prefectureOf(places, area);
    std::vector<const PlaceRecord*> out{top};
    for (const auto& c : places.cities())
        if (c.name != top->name && c.parentCity == top->name && sameProvince(c.province, top->province)) out.push_back(&c);
    return out;
}

// Rain of a place in the hours [from, to) of its synthetic weather, in millimetres.
double rainBetween(const WeatherSynth& synth, double from, double to) { return synth.rainBetween(from, to); }

std::string mm(double v) { return fixed1(v); }

// ---------------------------------------------------------------- yqwd

ReplyResult yqwd(const Json& body, const ReplyContext& ctx, const PlaceDirectory& places) {
    // Holds the reply to send when placeField returns null; it is not used on any other path.
    ReplyResult failure;
    const PlaceRecord* place = replies::placeField(body, "areaName", places, failure);
    if (!place) return failure;
    const LocalTime now = localTimeOf(ctx.now);
    const long today = now.day.number;
    // Rain windows and winds are all anchored to this one moment, so the tables of a reply agree
    // with each other.
    const double hourNow = hourStart(ctx.now);
    const auto group = groupOf(places, *place);

    // Rain of the last 24 hours, one row per place of the prefecture.
    struct Rain {
        std::string name;
        // In millimetres: day is the last 24 hours, hour the last one, and max the wettest single
        // hour of those 24.
        double day = 0, hour = 0, max = 0;
    };
    std::vector<Rain> rains;
    for (const PlaceRecord* p : group) {
        const WeatherSynth s(*p);
        Rain r{p->name, rainBetween(s, hourNow - 86400, hourNow), rainBetween(s, hourNow - 3600, hourNow), 0};
        // Hour h runs from h + 1 to h hours before hourNow: h = 0 is the last hour and h = 23 the
        // one that began 24 hours back. The windows meet without overlap and cover the same span
        // as day.
        for (int h = 0; h < 24; ++h) r.max = std::max(r.max, rainBetween(s, hourNow - 3600.0 * (h + 1), hourNow - 3600.0 * h));
        rains.push_back(r);
    }
    std::vector<std::vector<std::string>> jyl{{"站点", "1小时(mm)", "24小时(mm)"}};
    for (const auto& r : rains) jyl.push_back({r.name, mm(r.hour), mm(r.day)});
    // Sorted as a copy, because yqwd_tab-style rows in jyl keep the group's order. The stable sort
    // leaves ties in that order, so on a dry day the prefecture ranks first.
    std::vector<Rain> ranked = rains;
    std::stable_sort(ranked.begin(), ranked.end(), [](const Rain& a, const Rain& b) { return a.max > b.max; });
    std::vector<std::vector<std::string>> jylMax{{"排名", "站点", "雨强", "24小时"}};
    for (std::size_t i = 0; i < ranked.size() && i < 5; ++i)
        jylMax.push_back({std::to_string(i + 1), ranked[i].name, mm(ranked[i].max), mm(ranked[i].day)});

    // Wind of the hour: the strongest of the province's stations (those of the wind map) and
    // each prefecture.
    const std::string province = place->province.empty() ? "福建" : place->province;
    const auto prefectures = places.prefecturesOf(province);
    struct Wind {
        std::string name, direction;
        int force = 0;
        double speed = 0;
    };
    // Both wind tables go through this, so they read the same hour and the same fields of the
    // synthetic wind.
    auto windOf = [&](const PlaceRecord& p) {
        const WeatherSynth::Wind w = WeatherSynth(p).windAt(hourNow);
        return Wind{p.name, w.direction, w.force, w.speed};
    };
    std::vector<Wind> strongest;
    // These are normally the places below the prefectures, so a name here need not occur in the
    // table of prefectures below.
    for (const PlaceRecord* p : StatsReplies::windStationsOf(places, province)) strongest.push_back(windOf(*p));
    std::stable_sort(strongest.begin(), strongest.end(), [](const Wind& a, const Wind& b) { return a.speed > b.speed; });
    std::vector<std::vector<std::string>> fkMax{{"站点", "风速", "风向", "风力", "时间"}};
    for (std::size_t i = 0; i < strongest.size() && i < 5; ++i)
        fkMax.push_back({strongest[i].name, fixed1(strongest[i].speed), strongest[i].direction, std::to_string(strongest[i].force) + "级",
                         two(static_cast<int>(now.hours)) + ":00"});
    std::vector<std::vector<std::string>> fk{{"站点", "风速(m/s)", "风向", "风力"}};
    for (const PlaceRecord* p : prefectures) {
        const Wind w = windOf(*p);
        fk.push_back({w.name, fixed1(w.speed), w.direction, std::to_string(w.force) + "级"});
    }

    // Temperatures: today's extremes of the prefectures and the last six days of the area's group.
    struct Temp {
        std::string name;
        int high = 0, low = 0;
    };
    std::vector<Temp> temps;
    for (const PlaceRecord* p : prefectures) {
        const DayWeather d = WeatherSynth(*p).day(today);
        temps.push_back({p->name, d.high, d.low});
    }
    // byHigh runs from the warmest high down and byLow from the coldest low up. Either way front()
    // is the extreme that was asked for and back() its opposite.
    auto byHigh = temps, byLow = temps;
    std::stable_sort(byHigh.begin(), byHigh.end(), [](const Temp& a, const Temp& b) { return a.high > b.high; });
    std::stable_sort(byLow.begin(), byLow.end(), [](const Temp& a, const Temp& b) { return a.low < b.low; });
    auto extremes = [&](bool high) {
        const auto& list = high ? byHigh : byLow;
        std::vector<std::vector<std::string>> rows{{"项目", "站点", "气温(℃)"}};
        // Both rows come from the same daily figure. With highs of 31, 28 and 25 the high table
        // shows 31 as "全省最高" and 25 as "全省最低", which is the lowest high and not a night
        // temperature. Without prefectures only the header remains, as front() and back() need an
        // element.
        if (!list.empty()) {
            rows.push_back({high ? "全省最高" : "全省最低", list.front().name, std::to_string(high ? list.front().high : list.front().low)});
            rows.push_back({high ? "全省最低" : "全省最高", list.back().name, std::to_string(high ? list.back().high : list.back().low)});
        }
        return rows;
    };
    auto days = [&](bool high) {
        std::vector<std::string> head{"站点"};
        // Counts down so that the oldest day comes first and today last. The cell loop below must
        // run the same way or figures land under the wrong date. Subtracting from the day number
        // carries over month ends.
        for (int k = 5; k >= 0; --k) {
            const LocalDay d = localDayFromNumber(today - k);
            head.push_back(two(d.month) + "/" + two(d.day));
        }
        std::vector<std::vector<std::string>> rows{head};
        for (const PlaceRecord* p : group) {
            const WeatherSynth s(*p);
            std::vector<std::string> r{p->name};
            for (int k = 5; k >= 0; --k) {
                const DayWeather d = s.day(today - k);
                r.push_back(std::to_string(high ? d.high : d.low));
            }
            rows.push_back(r);
        }
        return rows;
    };
    auto rank = [&](bool high) {
        const auto& list = high ? byHigh : byLow;
        std::vector<std::vector<std::string>> rows{{"站点", "气温(℃)"}};
        for (std::size_t i = 0; i < list.size() && i < 6; ++i) rows.push_back({list[i].name, std::to_string(high ? list[i].high : list[i].low)});
        // The whole ranking in one line of eight: the first three show.
        std::vector<std::string> line{"前八"};
        // The label counts as a cell and the line is always eight long: three prefectures give the
        // label, three names and four "-".
        for (std::size_t i = 0; i < list.size() && line.size() < 8; ++i) line.push_back(list[i].name);
        while (line.size() < 8) line.push_back("-");
        rows.push_back(line);
        return rows;
    };

    const std::string label = chineseDay(now.day);
    return answer(Json{{"jyl_tab", table(place->name + "降雨量 " + two(static_cast<int>(now.hours)) + "时", jyl)},
                       {"jylMax_tab", table("24小时最大雨强前五位", jylMax)},
                       {"citys", StatsReplies::countiesOf(places, *place)},
                       {"fkMax_tab", table("全省最大风速前五位 " + label, fkMax)},
                       {"fk_tab", table("全省各地风况", fk)},
                       {"wdMax_tab", table("全省最高气温 " + label, extremes(true))},
                       {"wdMaxArea_tab", table(place->name + "地区近六日最高气温", days(true))},
                       {"wdMaxAreaRank_tab", table("最高气温排名", rank(true))},
                       {"wdMin_tab", table("全省最低气温 " + label, extremes(false))},
                       {"wdMinArea_tab", table(place->name + "地区近六日最低气温", days(false))},
                       {"wdMinAreaRank_tab", table("最低气温排名", rank(false))}});
}

// ---------------------------------------------------------------- yltj_station

ReplyResult yltjStation(const Json& body, const ReplyContext& ctx, const PlaceDirectory& places) {
    ReplyResult failure;
    const PlaceRecord* place = replies::placeField(body, "area", places, failure);
    if (!place) return failure;
    const WeatherSynth s(*place);
    const double hourNow = hourStart(ctx.now);
    std::vector<std::vector<std::string>> rows{{"时段", "降雨量(mm)", "累计(mm)"}};
    double total = 0, last = 0;
    for (int h : {1, 3, 6, 12, 24, 48, 72}) {
        // v is all the rain of the last h hours, and v - last is the part that fell before the
        // previous, shorter window. With 2.0 mm in 1 hour and 5.0 mm in 3, the second row reads
        // 3.0 and 5.0. This needs the hours in ascending order.
        const double v = rainBetween(s, hourNow - 3600.0 * h, hourNow);
        total = v;
        rows.push_back({std::to_string(h) + "小时", mm(v - last), mm(total)});
        last = v;
    }
    // These rows carry only tds, without len or a table name, so table() does not fit here.
    Json tab = Json::array();
    for (const auto& r : rows) {
        std::string tds;
        for (const auto& c : r) tds += c + "$$";
        tab.push_back(Json{{"tds", tds}});
    }
    // One county in four has no chart; the others' chart is drawn from the same hours.
    const std::uint64_t h = hashOf(place->name + "/chart");
    // The hash depends on the place's name alone, so a place without a chart stays without one
    // from hour to hour. Its img is then an empty string.
    return answer(Json{{"title", place->name + "雨量统计"},
                       {"img", h % 4 == 0 ? std::string() : RainChart::pathFor(place->name, hourNow)},
                       {"jyl_tab", Json{{"tab", tab}}}});
}

// ---------------------------------------------------------------- jsl

ReplyResult jsl(const Json& body, const ReplyContext& ctx, const PlaceDirectory& places) {
    ReplyResult failure;
    const PlaceRecord* place = replies::placeField(body, "area", places, failure);
    if (!place) return failure;
    const WeatherSynth s(*place);
    const LocalTime now = localTimeOf(ctx.now);
    const double hourNow = hourStart(ctx.now);
    // The rain day starts at 08:00. At 07:30 on the 10th today's start is still ahead, so the 9th
    // at 08:00 is taken; from 08:00 sharp it is the 10th.
    const double dayStart = secondsOfLocal(now.day.number, 8) <= ctx.now ? secondsOfLocal(now.day.number, 8)
                                                                           : secondsOfLocal(now.day.number - 1, 8);
    std::vector<std::vector<std::string>> times{{"统计时段", "降雨量(mm)"}};
    times.push_back({"今日08时至" + two(static_cast<int>(now.hours)) + "时", mm(rainBetween(s, dayStart, hourNow))});
    times.push_back({"过去24小时", mm(rainBetween(s, hourNow - 86400, hourNow))});
    times.push_back({"过去72小时", mm(rainBetween(s, hourNow - 3 * 86400.0, hourNow))});
    // The month so far against last year and the usual month, from the place's climate.
    const double month = rainBetween(s, secondsOfLocal(now.day.number - (now.day.day - 1), 0), hourNow);
    // Keyed by the month alone, so a place has the same usual figure every year. A unit value of
    // 0.5 gives 40 + 80 = 120 mm.
    const double usual = 40 + 160 * s.unit(now.day.month, "month-rain");
    // year * 12 + month numbers each month of each year differently, so this figure varies by year
    // while the usual one does not.
    const double lastYear = usual * (0.5 + s.unit(now.day.year * 12 + now.day.month, "last-year"));
    // Percent of the usual amount; the table shows the difference from 100. With 60 mm against a
    // usual 120 the share is 50 and the cell reads -50.
    const double share = usual > 0 ? month / usual * 100 : 0;
    std::vector<std::vector<std::string>> months{{"站点", "本月", "去年同期", "常年", "距平(%)", "上月", "今年累计"}};
    // The last two cells are estimates scaled from this month's usual amount, not sums of
    // synthetic rain. The year so far counts the current month as half: in March a usual 120 mm
    // gives 120 * 2.5 = 300.
    months.push_back({place->name, mm(month), mm(lastYear), mm(usual), std::to_string(static_cast<int>(std::lround(share - 100))),
                      mm(usual * (0.6 + 0.8 * s.unit(now.day.month - 1, "month-rain"))), mm(usual * (now.day.month - 0.5))});
    return answer(Json{{"jyl_time_tab", table(place->name + "降雨量统计 " + chineseDay(now.day), times)},
                       {"jyl_month_tab", table(place->name + "月降雨量对比", months)}});
}

// ---------------------------------------------------------------- rainSum

ReplyResult rainSum(const Json& body, const ReplyContext& ctx, const PlaceDirectory& places) {
    const auto beg = textField(body, "begTime"), end = textField(body, "endTime");
    // Missing times are reported before the place is looked at; their values are checked only
    // after the place is known.
    if (!beg || !end) return error(ReplyCode::badField, "缺少字段 begTime 或 endTime");
    ReplyResult failure;
    const PlaceRecord* place = replies::placeField(body, "city", places, failure);
    if (!place) return failure;
    const auto from = momentOf(*beg), to = momentOf(*end);
    const long today = localTimeOf(ctx.now).day.number;
    // On the 10th the times may lie from the 7th at 00:00 to the 10th at 23:00, both included.
    const double earliest = secondsOfLocal(today - 3, 0), latest = secondsOfLocal(today, 23);
    // The empty checks must come first, since the comparisons after them dereference both values.
    // Equal times are accepted and mean one hour.
    if (!from || !to || *from > *to || *from < earliest || *to > latest)
        return error(ReplyCode::badField, "时段不在最近四天内");
    const WeatherSynth s(*place);
    // The sum runs to the end of the last hour, but not past now.
    const double stop = std::min(*to + 3600, hourStart(ctx.now));
    const LocalTime a = localTimeOf(*from), b = localTimeOf(*to);
    // The title repeats the times asked for, even when the sum stops earlier. A period that has
    // not begun has stop at or before its start and gives 0.0 instead of a reversed window.
    return answer(Json{{"tjsd", chineseDay(a.day) + two(static_cast<int>(a.hours)) + "时至" + chineseDay(b.day) + two(static_cast<int>(b.hours)) + "时"},
                       {"jyzl", mm(stop > *from ? rainBetween(s, *from, stop) : 0.0) + "mm"}});
}

// ---------------------------------------------------------------- ylfb_img

ReplyResult ylfbImg(const ReplyContext& ctx, const PlaceDirectory& places) {
    const double end = hourStart(ctx.now);
    // Hashing the local day number keeps the number of periods steady through a day.
    const std::uint64_t h = hashOf(std::to_string(localTimeOf(ctx.now).day.number));
    Json columns = Json::array(), titles = Json::array();
    const char* names[] = {"福建省雨量分布图", "福建省累计雨量图"};
    for (int c = 0; c < 2; ++c) {
        columns.push_back(Json{{"id", std::to_string(20 + c)}, {"name", names[c]}});
        // Each column shifts the hash by another byte. A hash of 0x0205 gives 517 % 3 = 1, so 5
        // periods, for the first column and 2 % 3 = 2, so 6, for the second.
        const int n = 4 + static_cast<int>((h >> (8 * c)) % 3); // 4 to 6 periods
        std::vector<int> periods;
        // The first column steps by 3 hours, up to 18 at most, the second by whole days, up to 144
        // hours.
        for (int k = 0; k < n; ++k) periods.push_back(c == 0 ? (k + 1) * 3 : (k + 1) * 24);
        // One call for all periods adds up each place's hours once per column; most[k] belongs to
        // periods[k].
        const auto most = StatsReplies::provinceRainMax(places, "福建", end, periods);
        Json list = Json::array();
        for (int k = 0; k < n; ++k) {
            const int hours = periods[size_t(k)];
            const LocalTime start = localTimeOf(end - hours * 3600.0);
            list.push_back(Json{{"title", (c == 0 ? std::to_string(hours) + "小时 " : std::to_string(hours / 24) + "天 ") +
                                              two(start.day.month) + "月" + two(start.day.day) + "日" + two(static_cast<int>(start.hours)) + "时起"},
                                {"img", "/img/ylfb/map_" + std::to_string(StatsReplies::rainClass(most[size_t(k)])) + ".jpg"}});
        }
        // titleArr is matched to lmArr by position, so each pass adds one entry to both.
        titles.push_back(list);
    }
    return answer(Json{{"lmArr", columns}, {"titleArr", titles}});
}

} // namespace

namespace StatsReplies {

// Each name here needs its branch in build, which otherwise returns nothing for it. The list is
// made on first use and lives until the program ends, so the reference stays good.
const std::vector<std::string>& names() {
    static const std::vector<std::string> n = {"yqwd", "yltj_station", "jsl", "rainSum", "ylfb_img"};
    return n;
}

// Counts the thresholds reached, from 0 for under 0.1 mm to 5 from 100 mm; 30 mm passes three and
// is class 3. The small slack keeps a computed 0.1 that falls just short in floating point from
// dropping a class.
int rainClass(double mm) {
    int k = 0;
    for (double from : {0.1, 10.0, 25.0, 50.0, 100.0})
        if (mm >= from - 1e-9) ++k;
    return k;
}

// Returns one maximum per entry of hours, in the same order, and different entries may come from
// different places. The hours index an array and must not be negative. A province without
// prefectures gives zeros.
std::vector<double> provinceRainMax(const PlaceDirectory& places, const std::string& province, double end, const std::vector<int>& hours) {
    std::vector<double> most(hours.size(), 0.0);
    const int longest = hours.empty() ? 0 : *std::max_element(hours.begin(), hours.end());
    for (const PlaceRecord* top : places.prefecturesOf(province))
        for (const PlaceRecord* p : groupOf(places, *top)) {
            const WeatherSynth s(*p);
            // Tenths of each hour back from the end, added up as the tables add them.
            std::vector<double> sum(size_t(longest) + 1, 0.0);
            // sum[h] holds the tenths of the last h hours. Rounding comes before adding: 1.24 and
            // 0.38 mm become 12 + 4 tenths, or 1.6 mm. One pass up to the longest period then
            // answers all the shorter ones.
            for (int h = 1; h <= longest; ++h) sum[size_t(h)] = sum[size_t(h) - 1] + std::round(s.rainInHour(end - h * 3600.0) * 10);
            for (std::size_t i = 0; i < hours.size(); ++i) most[i] = std::max(most[i], sum[size_t(hours[i])] / 10);
        }
    return most;
}

// Runs from 0 below 5 degrees to 4 from 35; a threshold belongs to the class above it, so 25.0 is
// class 3 and 24.9 class 2.
int temperatureClass(double celsius) {
    int k = 0;
    for (double from : {5.0, 15.0, 25.0, 35.0})
        if (celsius >= from) ++k;
    return k;
}

std::pair<int, int> provinceTemperatureRange(const PlaceDirectory& places, const std::string& province, long dayNumber,
                                             DayTemperature which) {
    // Empty until the first prefecture sets both ends. Starting from zeros would pull the lower
    // end to 0 on a warm day.
    std::optional<std::pair<int, int>> range;
    for (const PlaceRecord* p : places.prefecturesOf(province)) {
        const DayWeather d = WeatherSynth(*p).day(dayNumber);
        const int t = which == DayTemperature::High ? d.high : which == DayTemperature::Low ? d.low : static_cast<int>(std::lround(d.mean));
        range = range ? std::pair{std::min(range->first, t), std::max(range->second, t)} : std::pair{t, t};
    }
    // Without prefectures a mild 15 to 15 is returned, so callers still get a usable range, here
    // class 2 at both ends.
    return range.value_or(std::pair{15, 15});
}

// Expects the lower end first: 8 to 27 degrees gives classes 1 and 3, and so temp_1_3.jpg.
std::string temperatureMap(std::pair<int, int> range) {
    return "/img/yqwd/temp_" + std::to_string(temperatureClass(range.first)) + "_" + std::to_string(temperatureClass(range.second)) + ".jpg";
}

std::vector<const PlaceRecord*> windStationsOf(const PlaceDirectory& places, const std::string& province) {
    std::vector<const PlaceRecord*> out;
    for (const auto& c : places.cities())
        if (sameProvince(c.province, province) && !c.parentCity.empty() && c.parentCity != c.name) out.push_back(&c);
    // A province with no places below its prefectures uses all its places, so the list is empty
    // only when the directory has none for it.
    if (out.empty())
        for (const auto& c : places.cities())
            if (sameProvince(c.province, province)) out.push_back(&c);
    return out;
}

std::string countiesOf(const PlaceDirectory& places, const PlaceRecord& area) {
    std::string out;
    const auto group = groupOf(places, area);
    // Starts at 1 to leave out the prefecture. Every name ends in ";", the last one too, and a
    // prefecture without counties gives an empty string.
    for (std::size_t i = 1; i < group.size(); ++i) out += group[i]->name + ";";
    return out;
}

// An empty optional means the name is not one of these replies. A bad field in the body comes back
// as a filled error reply instead, so callers can tell the two apart.
std::optional<ReplyResult> build(const std::string& name, const Json& body, const ReplyContext& ctx, const PlaceDirectory& places,
                                 const std::string& filesDir) {
    if (name == "yqwd") return yqwd(body, ctx, places);
    if (name == "yltj_station") return yltjStation(body, ctx, places);
    if (name == "jsl") return jsl(body, ctx, places);
    if (name == "rainSum") return rainSum(body, ctx, places);
    if (name == "ylfb_img") return ylfbImg(ctx, places);
    return std::nullopt;
}

} // namespace StatsReplies
