/*
 * Answers nine requests for forecast products, statistics images, special forecasts, hourly
 * trends, a weather summary and article channels. build() picks a function by request name, and
 * the answer is worked out afresh from the request, the time in the context, the tables here and,
 * where weather is told, WeatherSynth. No list of issued ids is kept, which matters for the
 * requests that list first and open later: ztybTitle() with ztybContent(), and artTitle() with
 * artTxt(), must derive id, title and date by the same rule on both sides.
 */
#include "ArticleReplies.h"

#include "LunarCalendar.h"
#include "ReplyHelpers.h"
#include "TyphoonReplies.h"
#include "StatsReplies.h"
#include "WeatherSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace replies;

struct Edition {
    const char* plug;
    const char* province;
    const char* capital;
    const char* observatory;
};
const Edition kEditions[] = {
    {"200", "福建", "福州", "福建省气象台"},
    {"201", "海南", "海口", "海南省气象台"},
    {"202", "江西", "南昌", "江西省气象台"},
    {"203", "吉林", "长春", "吉林省气象台"},
};
// Returns a pointer into kEditions, or null for an unknown plug. szyb() and qs() refuse such a
// request, while yqwdImg() falls back to 福建.
const Edition* editionOf(const std::string& plug) {
    for (const auto& e : kEditions)
        if (plug == e.plug) return &e;
    return nullptr;
}

// ---------------------------------------------------------------- numerical products

struct Column {
    const char* id;
    const char* section; // title of its section ("" for the observatory's)
    const char* name;
    // Text products carry their words in "str" and are sent with content_type "1"; the others
    // carry an image and are sent with "2".
    bool text;
};
// The ids are unique. The group id "102" is not listed here, because szyb() builds its three
// columns itself.
const Column kColumns[] = {
    {"10301", "中央气象台指导预报", "雨量预报", false},
    {"10302", "中央气象台指导预报", "十天天气趋势", true},
    {"10303", "中央气象台指导预报", "重要天气预警", true},
    {"10304", "中央气象台指导预报", "国内天气公报", true},
    {"10506", "", "雨量预报", false},
    {"10501", "", "短期天气形势分析", true},
    {"10502", "", "中期天气形势分析", true},
    {"10503", "", "重要天气信息", true},
    {"10505", "", "临近预报", true},
    {"10504", "", "短时预报", true},
    {"10601", "", "短期天气形势分析", true},
    {"10602", "", "中期天气形势分析", true},
    {"10603", "", "重要天气信息", true},
    {"10401", "T639(9210)预报产品", "高度", false},
    {"10402", "T639(9210)预报产品", "温度", false},
    {"10403", "T639(9210)预报产品", "湿度", false},
    {"10404", "T639(9210)预报产品", "风场", false},
    {"10405", "T639(9210)预报产品", "海平面气压", false},
    {"10406", "T639(9210)预报产品", "地面风场", false},
    {"10407", "T639(9210)预报产品", "地面气温", false},
    {"10408", "T639(9210)预报产品", "雨量预报", false},
    {"10101", "欧洲中心预报产品", "高度", false},
    {"10102", "欧洲中心预报产品", "温度", false},
    {"10103", "欧洲中心预报产品", "湿度", false},
    {"10104", "欧洲中心预报产品", "风场", false},
    {"10105", "欧洲中心预报产品", "水平流场", false},
    {"10106", "欧洲中心预报产品", "海平面气压", false},
};

// The text products tell the days of the edition's capital, as its forecast shows them.
std::string textProduct(const Edition& e, const std::string& name, const LocalDay& d, const PlaceDirectory& places) {
    const std::string area = e.province;
    const PlaceRecord* capital = places.find(e.capital);
    if (!capital) return e.observatory + chineseDay(d) + name + "：暂无内容。";
    const WeatherSynth s(*capital);
    std::vector<DayWeather> days;
    // Ten days starting with d itself, so days[0] is d and days[2] the day after tomorrow as seen
    // from d.
    for (int k = 0; k < 10; ++k) days.push_back(s.day(d.number + k));
    auto wet = [](const DayWeather& w) { return isPrecipitation(w.dayCode) || isPrecipitation(w.nightCode); };
    // The sky of the dry days: the two kinds seen most, from the clearest.
    const char* const kinds[] = {"00", "01", "02"};
    int counts[3] = {0, 0, 0};
    for (const DayWeather& w : days)
        for (int i = 0; i < 3; ++i) counts[i] += w.dayCode == kinds[i];
    // The strict comparison leaves ties to the clearer kind: with counts {4, 4, 1} first is 0 and
    // second becomes 1. If no day matches a kind, first stays 0.
    int first = 0;
    for (int i = 1; i < 3; ++i)
        if (counts[i] > counts[first]) first = i;
    // Stays -1 when at most one kind was seen, and the text then names a single sky.
    int second = -1;
    for (int i = 0; i < 3; ++i)
        if (i != first && counts[i] > 0 && (second < 0 || counts[i] > counts[second])) second = i;
    // The lower index is named first, so counts {1, 3, 5}, which give first = 2 and second = 1,
    // read as kind 1 to kind 2.
    std::string sky = weatherName(kinds[std::min(first, second < 0 ? first : second)]);
    if (second >= 0) sky += "到" + weatherName(kinds[std::max(first, second)]);
    std::string rain = "，无明显降水过程。";
    bool rainy = false;
    // Finds the first unbroken run of wet days and stops there. If entries 2, 3, 4 and 8 are wet,
    // the text names the dates of 2 and 4; a run of one day names a single date.
    for (std::size_t k = 0; k < days.size() && !rainy; ++k) {
        if (!wet(days[k])) continue;
        rainy = true;
        std::size_t j = k;
        while (j + 1 < days.size() && wet(days[j + 1])) ++j;
        rain = "，" + chineseDay(days[k].date) + (j > k ? "到" + chineseDay(days[j].date) : std::string()) + "有一次降水过程。";
    }
    // Compares the highs of the first and third day: 31 to 27 is a drop of 4 and is told as
    // colder, while a change of 2 either way counts as steady.
    const int change = days[2].high - days[0].high;
    const std::string temperature = change <= -3 ? "受冷空气影响，气温下降" + std::to_string(-change) + "℃左右"
                                    : change >= 3 ? "气温回升" + std::to_string(change) + "℃左右"
                                                  : "气温变化不大";
    if (name == "十天天气趋势" || name == "中期天气形势分析")
        return "未来十天，" + area + "大部地区以" + sky + "天气为主" + rain + "\n" + chineseDay(d) + "到后天" + temperature + "，" +
               windText(days[0]) + "。\n" + (rainy ? "请注意防范降水对交通、农业生产的不利影响。" : "请注意天气变化，合理安排出行。");
    if (name == "重要天气预警" || name == "重要天气信息") {
        // One of the first three days is enough for the warning: wind of force 6 or more, or a
        // precipitation rate of at least 2 by day or by night.
        const bool heavy = std::any_of(days.begin(), days.begin() + 3, [](const DayWeather& w) {
            return w.windForce >= 6 || precipitationRate(w.dayCode) >= 2 || precipitationRate(w.nightCode) >= 2;
        });
        return e.observatory + std::string("") + chineseDay(d) + "发布：预计今天夜里到明天" + area + "以" +
               weatherText(days[0].nightCode, days[1].dayCode) + "天气为主，" + windText(days[1]) + "。\n" +
               (heavy ? "请有关部门和公众注意防范。" : "未来三天无重要天气。");
    }
    if (name == "国内天气公报")
        return "全国天气公报（" + chineseDay(d) + "）\n一、天气实况：过去24小时，" + area + weatherName(days[0].dayCode) + "。\n"
               "二、天气预报：今天白天到夜间，" + area + weatherText(days[0].dayCode, days[0].nightCode) + "。";
    // Text columns not matched above, such as 短时预报 or 临近预报, land here and put their own name in
    // front of a two-day forecast.
    return e.observatory + std::string("") + chineseDay(d) + name + "：今天" + area + weatherText(days[0].dayCode, days[0].nightCode) + "；明天" +
           weatherText(days[1].dayCode, days[1].nightCode) + "，" + temperature + "。\n风向风力：" + windText(days[0]) + "。";
}

// One hash of the key fixes the number of entries and where the charts start, so the same key
// gives the same list while the chart files stay the same. With h % 4 = 3 there are six entries,
// from +24 to +144 hours.
Json imageProducts(const std::string& filesDir, const std::string& key, const LocalDay& d, const std::string& lm) {
    const auto charts = filesLike(filesDir, "img/szyb", "chart_", ".png");
    const std::uint64_t h = hashOf(key);
    const int n = 3 + static_cast<int>(h % 4); // 3 to 6 forecast times
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        const int hours = 24 * (i + 1);
        list.push_back(Json{{"id", lm + "-" + std::to_string(i + 1)},
                            {"title", chineseDay(d) + "08时 +" + std::to_string(hours) + "小时"},
                            {"time", ymdh(d, 8)},
                            {"img", pick(charts, h / 7 + static_cast<std::uint64_t>(i), "/img/szyb/chart_1.png")},
                            {"str", ""},
                            {"lm", lm}});
    }
    return list;
}

ReplyResult szyb(const Json& body, const ReplyContext& ctx, const PlaceDirectory& places, const std::string& filesDir) {
    const Edition* e = editionOf(ctx.plug);
    if (!e) return error(ReplyCode::badField, "未知的版本 plug");
    const auto lm = textField(body, "lm");
    if (!lm) return error(ReplyCode::badField, "缺少字段 lm");
    const LocalDay d = localTimeOf(ctx.now).day;
    // The key holds edition, column and date, so the charts stay put within a day and can change
    // with the next.
    const std::string key = std::string(e->plug) + "/" + *lm + "/" + ymd(d);
    // The two arrays run in parallel: titles[i] is the list of entries for columns[i].
    Json columns = Json::array(), titles = Json::array();
    if (*lm == "102") {
        const char* names[] = {"高度", "温度", "海平面气压"};
        for (int i = 0; i < 3; ++i) {
            const std::string id = "102" + two(i + 1);
            columns.push_back(Json{{"content_type", "2"}, {"id", id}, {"name", names[i]},
                                   {"pName", std::string("日本(9210)预报产品->") + names[i]}, {"leve", "2"}});
            titles.push_back(imageProducts(filesDir, key + "/" + id, d, id));
        }
    } else {
        const Column* c = nullptr;
        for (const auto& col : kColumns)
            if (*lm == col.id) c = &col;
        if (!c) return error(ReplyCode::badField, "未知栏目：" + *lm);
        // An empty section stands for the edition's own. For "10506" under plug "200" the path
        // reads 福建省气象台指导预报->福建雨量预报, while the "name" field stays 雨量预报.
        const std::string section = *c->section ? c->section : std::string(e->observatory) + "指导预报";
        const std::string name = *c->section ? c->name : std::string(e->province) + c->name;
        columns.push_back(Json{{"content_type", c->text ? "1" : "2"}, {"id", c->id}, {"name", c->name},
                               {"pName", section + "->" + name}, {"leve", "2"}});
        // textProduct() must get c->name and not the name with the province in front, since it
        // picks the wording by comparing that name.
        if (c->text)
            titles.push_back(Json::array({Json{{"id", std::string(c->id) + "-1"}, {"title", name}, {"time", ymdh(d, 8)},
                                               {"img", ""}, {"str", textProduct(*e, c->name, d, places)}, {"lm", c->id}}}));
        else
            titles.push_back(imageProducts(filesDir, key, d, c->id));
    }
    return answer(Json{{"lmArr", columns}, {"titleArr", titles}});
}

// ---------------------------------------------------------------- statistics images

ReplyResult yqwdImg(const Json& body, const ReplyContext& ctx, const PlaceDirectory& places) {
    const auto type = textField(body, "type");
    if (!type || (*type != "R" && *type != "T")) return error(ReplyCode::badField, "字段 type 应为 R 或 T");
    const LocalTime now = localTimeOf(ctx.now);
    const bool rain = *type == "R";
    const double end = hourStart(ctx.now);
    Json list = Json::array();
    if (rain) {
        // Each map shows the rain bands the edition's province reached in its period, up to
        // the current hour, as the statistics add it up.
        const Edition* e = editionOf(ctx.plug);
        // Periods, labels and the maxima in most share one index; the last period is 168 hours,
        // which is seven days.
        const std::vector<int> hours{24, 48, 72, 168};
        const char* names[] = {"24小时雨量分布", "48小时雨量分布", "72小时雨量分布", "本周雨量分布"};
        const auto most = StatsReplies::provinceRainMax(places, e ? e->province : "福建", end, hours);
        for (std::size_t i = 0; i < hours.size(); ++i)
            list.push_back(Json{{"time", ymdh(now.day, static_cast<int>(now.hours))},
                                {"img", "/img/yqwd/rain_" + std::to_string(StatsReplies::rainClass(most[i])) + ".jpg"},
                                {"channel_des", names[i]}});
        return answer(Json{{"yqwd_list", list}});
    }
    // Each map shows the temperature bands the province's places span that day.
    const Edition* e = editionOf(ctx.plug);
    const std::pair<const char*, StatsReplies::DayTemperature> maps[] = {{"日最高气温", StatsReplies::DayTemperature::High},
                                                                         {"日最低气温", StatsReplies::DayTemperature::Low},
                                                                         {"日平均气温", StatsReplies::DayTemperature::Mean}};
    for (const auto& [name, which] : maps)
        list.push_back(Json{{"time", ymdh(now.day, 8)},
                            {"img", StatsReplies::temperatureMap(StatsReplies::provinceTemperatureRange(places, e ? e->province : "福建", now.day.number, which))},
                            {"channel_des", name}});
    return answer(Json{{"yqwd_list", list}});
}

// ---------------------------------------------------------------- special forecasts

struct Special {
    const char* title;
    const char* type;
    // In season from (month, day) to (month, day), both included; a range may run over the new
    // year. {0, 0} to {0, 0}: all year. Spring Festival travel follows the lunar calendar.
    int fromMonth, fromDay, toMonth, toDay;
    // Takes precedence over the four dates above, which stay 0 for such an entry.
    bool springTravel = false;
};
// The order matters: a forecast's place among those in season becomes the number in its tid.
const Special kSpecials[] = {
    {"春运期间天气专题预报", "0", 0, 0, 0, 0, true},
    {"元旦假期天气预报", "0", 12, 20, 1, 3},
    {"清明节天气预报", "0", 3, 28, 4, 6},
    {"五一假期天气预报", "0", 4, 24, 5, 5},
    {"国庆假期天气预报", "0", 9, 24, 10, 8},
    {"海上交通气象专报", "1", 0, 0, 0, 0},
    {"冬季森林防火气象服务", "0", 11, 1, 3, 31},
    {"汛期天气趋势预测", "0", 4, 1, 6, 30},
    {"高温天气专题预报", "0", 6, 15, 9, 10},
    {"热带气旋活动展望", "2", 5, 1, 11, 30},
    {"冷空气活动展望", "2", 12, 1, 4, 30},
    {"农业气象周报", "0", 0, 0, 0, 0},
};

// Spring Festival travel: from 15 days before the lunar new year to 25 days after it.
bool inSpringTravel(const LocalDay& d) {
    // The day is inside when a lunar new year lies between d - 25 and d + 15. For a new year on
    // day 100 that holds from day 85 to day 125.
    for (long n = d.number - 25; n <= d.number + 15; ++n) {
        const LocalDay c = localDayFromNumber(n);
        if (lunarDateText(c.year, c.month, c.day) == "正月初一") return true;
    }
    return false;
}

bool inSeason(const Special& s, const LocalDay& d) {
    // Tested before fromMonth, because the entry's zero dates would otherwise mean all year. From
    // April on, the month test spares the search through 41 lunar dates.
    if (s.springTravel) return d.month <= 3 && inSpringTravel(d);
    if (s.fromMonth == 0) return true;
    // Dates become numbers, such as 1220 for 20 December and 103 for 3 January. When from is
    // larger than to, the range runs over the new year, so 25 December (1225) and 2 January (102)
    // both match while 1 May (501) does not.
    const int at = d.month * 100 + d.day, from = s.fromMonth * 100 + s.fromDay, to = s.toMonth * 100 + s.toDay;
    return from <= to ? at >= from && at <= to : at >= from || at <= to;
}

// The special forecasts of a day, in list order.
std::vector<const Special*> specialsOn(const LocalDay& d) {
    std::vector<const Special*> out;
    for (const auto& s : kSpecials)
        if (inSeason(s, d)) out.push_back(&s);
    return out;
}

// A special forecast tells the coming three days of 海口 and 琼州海峡 as their forecasts do.
std::string specialText(const std::string& title, const LocalDay& d, const PlaceDirectory& places) {
    const PlaceRecord* haikou = places.find("海口");
    if (!haikou)
        return title + "（" + chineseDay(d) + "）\n<-img->\n服务建议：出行请留意航班和轮渡信息，海上作业注意安全 & 防范风浪；气温<30℃时体感舒适。";
    const WeatherSynth s(*haikou);
    const DayWeather first = s.day(d.number);
    // The range starts from the first day and is widened by the next two; the sky and wind in the
    // text are the first day's.
    int low = first.low, high = first.high;
    for (int k = 1; k < 3; ++k) {
        const DayWeather w = s.day(d.number + k);
        low = std::min(low, w.low);
        high = std::max(high, w.high);
    }
    return title + "（" + chineseDay(d) + "）\n<-img->\n一、天气概况：今天海南岛北部" + weatherText(first.dayCode, first.nightCode) +
           "。\n二、具体预报：未来三天气温" + std::to_string(low) + "～" + std::to_string(high) + "℃，" + windText(first) +
           "；琼州海峡" + TyphoonReplies::seaForecast("琼州海峡", d.number) +
           "。\n三、服务建议：出行请留意航班和轮渡信息，海上作业注意安全 & 防范风浪；" +
           (high >= 30 ? "日最高气温≥30℃，注意防暑。" : "日最高气温<30℃，体感舒适。");
}

ReplyResult ztybTitle(const ReplyContext& ctx) {
    const LocalDay d = localTimeOf(ctx.now).day;
    Json list = Json::array();
    int i = 0;
    for (const Special* s : specialsOn(d)) {
        // Each entry is dated one day earlier than the one before it, the first being today.
        // ztybContent() must repeat this sum.
        const LocalDay day = localDayFromNumber(d.number - i);
        const std::string tid = "ztyb" + std::to_string(d.number) + "-" + std::to_string(i + 1);
        list.push_back(Json{{"tid", tid}, {"title", s->title}, {"type", s->type}, {"desc", std::string(s->title) + "。"},
                            {"pubt", ymd(day)}, {"ico", ""},
                            {"url", std::string(s->type) == "1" ? ctx.serverBase + "/sh/ztyb.html" : ""}});
        ++i;
    }
    return answer(Json{{"titles", list}});
}

ReplyResult ztybContent(const Json& body, const ReplyContext& ctx, const PlaceDirectory& places, const std::string& filesDir) {
    const auto tid = textField(body, "tid");
    if (!tid) return error(ReplyCode::badField, "缺少字段 tid");
    const LocalDay d = localTimeOf(ctx.now).day;
    // The day number in the prefix must be today's, so a tid opens only on the day it was listed.
    const std::string prefix = "ztyb" + std::to_string(d.number) + "-";
    if (tid->rfind(prefix, 0) != 0) return error(ReplyCode::badField, "未知专题：" + *tid);
    // std::atoi gives 0 when no number follows, which makes index -1 and is refused by the range
    // test below.
    const int index = std::atoi(tid->c_str() + prefix.size()) - 1;
    const auto specials = specialsOn(d);
    if (index < 0 || index >= static_cast<int>(specials.size())) return error(ReplyCode::badField, "未知专题：" + *tid);
    const auto pictures = filesLike(filesDir, "img/article", "", ".jpg");
    // The text is told for the entry's own date, so the third entry (index 2) describes three days
    // that begin two days ago.
    const LocalDay day = localDayFromNumber(d.number - index);
    return answer(Json{{"title", specials[size_t(index)]->title},
                       {"txt", specialText(specials[size_t(index)]->title, day, places)},
                       {"pubt", ymd(day)},
                       {"icos", Json::array({Json{{"src", pick(pictures, static_cast<std::uint64_t>(index), "/img/article/1.jpg")}}})}});
}

// ---------------------------------------------------------------- hourly trends

ReplyResult qst(const Json& body, const ReplyContext& ctx, const PlaceDirectory& places) {
    ReplyResult failure;
    const PlaceRecord* place = replies::placeField(body, "areaName", places, failure);
    if (!place) return failure;
    const WeatherSynth synth(*place);
    const double hourNow = hourStart(ctx.now);
    // The four series cover the same 24 hours, oldest first, and are filled in one pass so that
    // their points line up.
    Json ct = Json::array(), wind = Json::array(), rain = Json::array(), humidity = Json::array();
    for (int i = 23; i >= 0; --i) {
        // Steps back in time, not by hour number, so localTimeOf() supplies the right day when the
        // series crosses midnight.
        const double t = hourNow - i * 3600.0;
        const LocalTime lt = localTimeOf(t);
        const DayWeather dw = synth.day(lt.day.number);
        const std::string x = two(static_cast<int>(lt.hours));
        const double temp = synth.temperatureAt(t);
        const double w = synth.windAt(t).speed;
        // The rain of the hour that ends at the point.
        const double mm = synth.rainInHour(t - 3600);
        // Humidity swings by 12 around the day's value, highest at 05:00 and lowest at 17:00. A
        // day at 95 would reach 107 at 05:00 and is held at 100.
        const double hum = std::clamp(dw.humidity + 12 * std::cos((lt.hours - 5) / 24.0 * 2 * M_PI), 15.0, 100.0);
        ct.push_back(Json{{"x", x}, {"y", fixed1(temp)}});
        wind.push_back(Json{{"x", x}, {"y", fixed1(w)}});
        rain.push_back(Json{{"x", x}, {"y", fixed1(mm)}});
        humidity.push_back(Json{{"x", x}, {"y", std::to_string(static_cast<int>(std::lround(hum)))}});
    }
    return answer(Json{{"ct", ct}, {"windpower", wind}, {"rainfall", rain}, {"humidity", humidity}});
}

// ---------------------------------------------------------------- weather summary

ReplyResult qs(const ReplyContext& ctx, const PlaceDirectory& places) {
    const Edition* e = editionOf(ctx.plug);
    if (!e) return error(ReplyCode::badField, "未知的版本 plug");
    const LocalDay d = localTimeOf(ctx.now).day;
    std::string txt = std::string(e->observatory) + chineseDay(d) + "天气综述\n";
    // If the capital is not in the directory, its paragraph is left out and the rest of the
    // summary is still sent.
    if (const PlaceRecord* capital = places.find(e->capital)) {
        const DayWeather w = WeatherSynth(*capital).day(d.number);
        txt += "今天" + std::string(e->province) + "大部地区" + weatherText(w.dayCode, w.nightCode) + "，" + e->capital + "气温" +
               std::to_string(w.low) + "～" + std::to_string(w.high) + "℃，" + windText(w) + "。\n";
    }
    // June to September get the heat advice and November to March the cold one, which leaves
    // April, May and October for the last.
    const char* advice = d.month >= 6 && d.month <= 9    ? "午后气温较高，请注意防暑降温。"
                         : d.month >= 11 || d.month <= 3 ? "早晚气温较低，请注意添衣保暖。"
                                                         : "早晚温差较大，请适时增减衣物。";
    txt += std::string("预计未来三天全省天气以多云为主，") + advice + "\n关注天气变化，合理安排出行。";
    return answer(Json{{"qsyb", Json{{"txt", txt}, {"pubt", ymd(d)}}}});
}

// ---------------------------------------------------------------- article channels

struct Channel {
    const char* id;
    const char* name;
    const char* topic;
};
const Channel kChannels[] = {{"1", "天气资讯", "天气"}, {"2", "科普知识", "气象科普"}, {"3", "生活气象", "生活"},
                            {"4", "农业气象", "农业"}};

const Channel* channelOf(const std::string& id) {
    for (const auto& c : kChannels)
        if (id == c.id) return &c;
    return nullptr;
}

// Adding the channel id shifts the list of twelve subjects, so channels differ for the same k: k =
// 0 is subjects[1] in channel "1" and subjects[2] in channel "2".
std::string articleTitle(const Channel& c, int k) {
    static const char* subjects[] = {"冷空气来袭 注意防寒保暖", "雾天出行安全提示", "认识天气预报中的降水概率", "冬季如何预防呼吸道疾病",
                                     "台风的生成与命名", "二十四节气里的气候密码", "雷电来临时如何避险", "紫外线指数怎么看",
                                     "霾与雾有什么区别", "春季花粉过敏早知道", "城市内涝的防范", "空气湿度与健康"};
    return std::string(c.topic) + "｜" + subjects[(k + std::atoi(c.id)) % std::size(subjects)];
}

ReplyResult artChannel() {
    Json list = Json::array();
    for (const auto& c : kChannels) list.push_back(Json{{"name", c.name}, {"id", c.id}});
    return answer(Json{{"channels", list}});
}

// Articles come out at 09:00 and 16:00: slot n is the n-th of those times since 1970 (two a
// day), and a channel's list runs back from the newest slot at or before now, so that every
// article is dated in the past and keeps its tid, title and time as newer ones push it down.
long newestSlot(double now) {
    const LocalTime lt = localTimeOf(now);
    // For day 20000, 08:30 gives 39999 (16:00 the day before), 10:00 gives 40000 and 16:00 gives
    // 40001.
    return lt.day.number * 2 + (lt.hours >= 16 ? 1 : lt.hours >= 9 ? 0 : -1);
}

// Undoes the numbering: even slots are 09:00 and odd ones 16:00. Negative slots are rounded down
// and not towards zero, so slot -1 falls on day -1 at 16:00.
std::string slotTime(long slot) {
    const long day = slot >= 0 ? slot / 2 : (slot - 1) / 2;
    return ymdh(localDayFromNumber(day), slot - day * 2 ? 16 : 9);
}

// The slot is the whole identity of an article within its channel; artTxt() reads it back from the
// digits after the dash.
std::string articleTid(const Channel& c, long slot) { return "art" + std::string(c.id) + "-" + std::to_string(slot); }

ReplyResult artTitle(const Json& body, const ReplyContext& ctx) {
    const auto id = textField(body, "channel");
    if (!id) return error(ReplyCode::badField, "缺少字段 channel");
    const Channel* c = channelOf(*id);
    if (!c) return error(ReplyCode::badField, "未知频道：" + *id);
    const auto count = textField(body, "count");
    // Ten entries when no count is sent. Text that is not a number counts as 0 and gives an empty
    // list; artTxt() relies on the upper limit when it decides how old an article may be.
    const int n = std::clamp(count ? std::atoi(count->c_str()) : 10, 0, ArticleReplies::kChannelArticles);
    const long newest = newestSlot(ctx.now);
    Json list = Json::array();
    for (int k = 0; k < n; ++k) {
        const long slot = newest - k;
        // artTxt() must use the same slot % 12, or an article would open under another title than
        // the list showed.
        list.push_back(Json{{"title", articleTitle(*c, static_cast<int>(slot % 12))}, {"pubt", slotTime(slot)}, {"tid", articleTid(*c, slot)}});
    }
    return answer(Json{{"titles", list}});
}

ReplyResult artTxt(const Json& body, const ReplyContext& ctx, const std::string& filesDir) {
    const auto tid = textField(body, "tid");
    if (!tid) return error(ReplyCode::badField, "缺少字段 tid");
    const long newest = newestSlot(ctx.now);
    for (const auto& c : kChannels) {
        // Takes the tid of slot 0, "art1-0" for channel "1", and keeps the id's length plus 4
        // characters, which leaves "art1-".
        const std::string prefix = articleTid(c, 0).substr(0, std::strlen(c.id) + 4);
        if (tid->rfind(prefix, 0) != 0) continue;
        // At most nine digits keep std::stol within range. The loop can stop on a bad number,
        // since no other channel has this prefix.
        const std::string digits = tid->substr(prefix.size());
        if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            break;
        // Slots later than the newest are not out yet. At the other end, four slots beyond the
        // longest list, which is two days of articles, can still be opened.
        const long slot = std::stol(digits);
        // A list read just before new articles came out still opens its oldest entries.
        if (slot > newest || slot <= newest - ArticleReplies::kChannelArticles - 4) break;
        // Stays empty for one article in three, and the text then leaves out its image line as
        // well.
        Json imgs = Json::array();
        const auto pictures = filesLike(filesDir, "img/article", "", ".jpg");
        // Two articles in three have pictures; the first entry is the one shown.
        if (slot % 3 != 2)
            for (int i = 0; i < 3; ++i)
                imgs.push_back(Json{{"src", pick(pictures, static_cast<std::uint64_t>(slot + i), "/img/article/1.jpg")}});
        const std::string title = articleTitle(c, static_cast<int>(slot % 12));
        return answer(Json{{"title", title},
                           {"txt", title + "\n" + (imgs.empty() ? "" : "<-img->\n") +
                                       "近期天气多变，专家提醒公众关注天气预报，合理安排生产生活。\n"
                                       "气温<10℃时注意保暖；雨雪天气出行请减速慢行 & 保持车距。\n"
                                       "更多内容请关注晴屿天气资讯。"},
                           {"pubt", slotTime(slot)},
                           {"imgs", imgs}});
    }
    return error(ReplyCode::badField, "未知文章：" + *tid);
}

} // namespace

namespace ArticleReplies {

const std::vector<std::string>& names() {
    static const std::vector<std::string> n = {"szyb", "yqwd_img", "ztyb_title", "ztyb_content", "qst",
                                               "qs",   "art_channel", "art_title", "art_txt"};
    return n;
}

std::optional<ReplyResult> build(const std::string& name, const Json& body, const ReplyContext& ctx,
                                 const PlaceDirectory& places, const std::string& filesDir) {
    if (name == "szyb") return szyb(body, ctx, places, filesDir);
    if (name == "yqwd_img") return yqwdImg(body, ctx, places);
    if (name == "ztyb_title") return ztybTitle(ctx);
    if (name == "ztyb_content") return ztybContent(body, ctx, places, filesDir);
    if (name == "qst") return qst(body, ctx, places);
    if (name == "qs") return qs(ctx, places);
    if (name == "art_channel") return artChannel();
    if (name == "art_title") return artTitle(body, ctx);
    if (name == "art_txt") return artTxt(body, ctx, filesDir);
    return std::nullopt;
}

} // namespace ArticleReplies
