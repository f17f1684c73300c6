/*
 * Turns a request name and its JSON body into a reply. ReplyBuilder::build offers the name to the
 * product and settings modules, then to the handlers below, then to the four sibling modules, and
 * last to simple, which rejects what nobody took. The handlers for a place read its name from the
 * body, look up its record, and compute the answer from a WeatherSynth of that record at ctx.now.
 * The unnamed namespace holds the functions that turn days, times and warnings into reply text.
 * Version strings, the standing warning and the cached air values are shared between calls, so
 * each access to them takes m_mutex, in const methods too.
 */
#include "ReplyBuilder.h"

#include "AirReplies.h"
#include "ArticleReplies.h"
#include "StatsReplies.h"
#include "TyphoonReplies.h"

#include "LunarCalendar.h"
#include "ProductReplies.h"
#include "ReplyHelpers.h"
#include "WeatherSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_set>

namespace {

using replies::error;
using replies::two;

// Adding 1e-6 of a minute before flooring stops a rounding error from showing the minute before:
// 7.999999999 hours is 479.99999994 minutes, which becomes 480 and so 8 o'clock, not 7:59.
std::string ymdhm(double t) {
    const LocalTime lt = localTimeOf(t);
    const int minutes = static_cast<int>(std::floor(lt.hours * 60 + 1e-6));
    return std::to_string(lt.day.year) + "-" + two(lt.day.month) + "-" + two(lt.day.day) + " " + two(minutes / 60) + ":" +
           two(minutes % 60);
}

// Rounds exactly as ymdhm does, so the "pt" and "put_str" of one warning name the same minute.
std::string chineseTime(double t) {
    const LocalTime lt = localTimeOf(t);
    const int minutes = static_cast<int>(std::floor(lt.hours * 60 + 1e-6));
    return std::to_string(lt.day.year) + "年" + std::to_string(lt.day.month) + "月" + std::to_string(lt.day.day) + "日" +
           two(minutes / 60) + "时" + two(minutes % 60) + "分";
}

std::string monthDay(const LocalDay& d) { return two(d.month) + "/" + two(d.day); }

// Weekdays count from 1 for Sunday, so 1 picks the first name and 7 the last. The value must be at
// least 1, because 0 would give a negative index.
std::string weekName(const LocalDay& d) {
    static const char* names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    return names[(d.weekday - 1) % 7];
}

std::string str(int v) { return std::to_string(v); }

// A text member of the body; nullopt when missing or not text.
std::optional<std::string> textField(const Json& body, const char* key) {
    const Json* v = jsonMember(body, key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    // A number is taken as text too, so a caller such as lx can read days sent as 7 or as "7" in
    // the same way.
    if (v->is_number()) return jsonString(body, key);
    return std::nullopt;
}

// Completes a short province name by the first rule that fits, so the order matters:
// municipalities, names already complete, the two groups with special endings, and 省 for the rest.
// An empty name stays empty, which yjxx uses to tell that there is no province.
std::string provinceFullName(const std::string& p) {
    if (p.empty()) return p;
    // The match is on the start of the name and the result is built from the short form, so both
    // "北京" and "北京市" give "北京市".
    for (const char* m : {"北京", "天津", "上海", "重庆"})
        if (p.rfind(m, 0) == 0) return std::string(m) + "市";
    // Lengths are in bytes, which works because whole suffixes are compared. The size test has to
    // come first: for a name shorter than the suffix the subtraction would wrap around.
    for (const char* suffix : {"省", "市", "自治区", "特别行政区"})
        if (p.size() >= std::string(suffix).size() && p.compare(p.size() - std::string(suffix).size(), std::string::npos, suffix) == 0)
            return p;
    for (const char* r : {"内蒙古", "广西", "西藏", "宁夏", "新疆"})
        if (p.rfind(r, 0) == 0) return p + "自治区";
    for (const char* r : {"香港", "澳门"})
        if (p.rfind(r, 0) == 0) return p + "特别行政区";
    return p + "省";
}

// Gives the column of a warning level in the table of warningMeaning. Whatever is not B, Y or O
// lands on 3, so the result always fits the four texts.
int levelIndex(char level) {
    switch (level) {
    case 'B': return 0;
    case 'Y': return 1;
    case 'O': return 2;
    default: return 3;
    }
}

// Finds the row whose type equals the warning's type exactly and takes the text of its level. A
// type without a row gives an empty text, and the sentence in warningJson then has no description.
std::string warningMeaning(const Warning& w) {
    struct Row {
        const char* type;
        const char* text[4];
    };
    // Each row needs all four texts, in the order of levelIndex. A text left out would be a null
    // pointer, from which no std::string can be made, so rows repeat a text where two levels share
    // it.
    static const Row rows[] = {
        {"台风", {"24小时内可能受热带气旋影响，平均风力可达6级以上，或者阵风8级以上。", "24小时内可能受热带气旋影响，平均风力可达8级以上，或者阵风10级以上。",
                  "12小时内可能受热带气旋影响，平均风力可达10级以上，或者阵风12级以上。", "6小时内可能受热带气旋影响，平均风力可达12级以上，或者阵风14级以上。"}},
        {"暴雨", {"12小时内降雨量将达50毫米以上，或者已达50毫米以上且降雨可能持续。", "6小时内降雨量将达50毫米以上，或者已达50毫米以上且降雨可能持续。",
                  "3小时内降雨量将达50毫米以上，或者已达50毫米以上且降雨可能持续。", "3小时内降雨量将达100毫米以上，或者已达100毫米以上且降雨可能持续。"}},
        {"暴雪", {"12小时内降雪量将达4毫米以上，或者已达4毫米以上且降雪持续，可能对交通或者农牧业有影响。", "12小时内降雪量将达6毫米以上，或者已达6毫米以上且降雪持续，可能对交通或者农牧业有影响。",
                  "6小时内降雪量将达10毫米以上，或者已达10毫米以上且降雪持续，可能或者已经对交通或者农牧业有较大影响。", "6小时内降雪量将达15毫米以上，或者已达15毫米以上且降雪持续，可能或者已经对交通或者农牧业有较大影响。"}},
        {"寒潮", {"48小时内最低气温将要下降8℃以上，最低气温小于等于4℃，陆地平均风力可达5级以上。", "24小时内最低气温将要下降10℃以上，最低气温小于等于4℃，陆地平均风力可达6级以上。",
                  "24小时内最低气温将要下降12℃以上，最低气温小于等于0℃，陆地平均风力可达6级以上。", "24小时内最低气温将要下降16℃以上，最低气温小于等于0℃，陆地平均风力可达6级以上。"}},
        {"大风", {"24小时内可能受大风影响，平均风力可达6级以上，或者阵风7级以上。", "12小时内可能受大风影响，平均风力可达8级以上，或者阵风9级以上。",
                  "6小时内可能受大风影响，平均风力可达10级以上，或者阵风11级以上。", "6小时内可能受大风影响，平均风力可达12级以上，或者阵风13级以上。"}},
        {"沙尘暴", {"12小时内可能出现沙尘天气。", "12小时内可能出现沙尘暴天气（能见度小于1000米），或者已经出现沙尘暴天气并可能持续。",
                    "6小时内可能出现强沙尘暴天气（能见度小于500米），或者已经出现强沙尘暴天气并可能持续。", "6小时内可能出现特强沙尘暴天气（能见度小于50米），或者已经出现特强沙尘暴天气并可能持续。"}},
        {"高温", {"连续三天日最高气温将在35℃以上。", "连续三天日最高气温将在35℃以上。", "24小时内最高气温将升至37℃以上。", "24小时内最高气温将升至40℃以上。"}},
        {"雷电", {"6小时内可能发生雷电活动，可能会造成雷电灾害事故。", "6小时内可能发生雷电活动，可能会造成雷电灾害事故。",
                  "2小时内发生雷电活动的可能性很大，或者已经受雷电活动影响，且可能持续，出现雷电灾害事故的可能性比较大。", "2小时内发生雷电活动的可能性非常大，或者已经有强烈的雷电活动发生，且可能持续，出现雷电灾害事故的可能性非常大。"}},
        {"冰雹", {"6小时内可能出现冰雹天气，并可能造成雹灾。", "6小时内可能出现冰雹天气，并可能造成雹灾。", "6小时内可能出现冰雹天气，并可能造成雹灾。", "2小时内出现冰雹可能性极大，并可能造成重雹灾。"}},
        {"霜冻", {"48小时内地面最低温度将要下降到0℃以下，对农业将产生影响。", "24小时内地面最低温度将要下降到零下3℃以下，对农业将产生严重影响。",
                  "24小时内地面最低温度将要下降到零下5℃以下，对农业将产生严重影响。", "24小时内地面最低温度将要下降到零下5℃以下，对农业将产生严重影响。"}},
        {"大雾", {"12小时内可能出现能见度小于500米的雾。", "12小时内可能出现能见度小于500米的雾，或者已经出现能见度小于500米、大于等于200米的雾并将持续。",
                  "6小时内可能出现能见度小于200米的雾，或者已经出现能见度小于200米、大于等于50米的雾并将持续。", "2小时内可能出现能见度小于50米的雾，或者已经出现能见度小于50米的雾并将持续。"}},
        {"霾", {"预计未来24小时内可能出现中度霾，易形成中度空气污染。", "预计未来24小时内可能出现中度霾，易形成中度空气污染。",
                "预计未来24小时内可能出现重度霾，易形成重度空气污染。", "预计未来24小时内可能出现严重霾，易形成严重空气污染。"}},
        {"道路结冰", {"当路表温度低于0℃，出现降水，12小时内可能出现对交通有影响的道路结冰。", "当路表温度低于0℃，出现降水，12小时内可能出现对交通有影响的道路结冰。",
                      "当路表温度低于0℃，出现降水，6小时内可能出现对交通有较大影响的道路结冰。", "当路表温度低于0℃，出现降水，2小时内可能出现或者已经出现对交通有很大影响的道路结冰。"}},
    };
    for (const auto& r : rows)
        if (w.type == r.type) return r.text[levelIndex(w.level)];
    return "";
}

// The end time "et" is always 24 hours after the issue time. The icon name joins type id and
// level, so typeId "05" at level B gives "05_B".
Json warningJson(const Warning& w) {
    const std::string name = w.type + levelName(w.level) + "预警";
    const std::string ico = w.typeId + "_" + std::string(1, w.level);
    return Json{
        {"color", std::string(1, w.level)},
        {"desc", w.issuer + "发布：" + name + "（" + levelGrade(w.level) + "）"},
        {"et", ymdhm(w.issued + 24 * 3600)},
        {"ico", ico},
        {"info", w.issuer + chineseTime(w.issued) + "发布" + name + "信号：预计" + warningMeaning(w) + "请注意防范。"},
        {"pt", ymdhm(w.issued)},
        {"put_str", chineseTime(w.issued) + "发布"},
    };
}

// The current conditions of a place at a moment.
Json currentConditions(const WeatherSynth& synth, double now, bool sixHour) {
    const LocalTime lt = localTimeOf(now);
    const long n = lt.day.number;
    const DayWeather today = synth.day(n);
    // Three parts of the day follow from these two flags: before sunrise, daytime, and from the
    // moment of sunset on. They can't both be true as long as sunrise comes before sunset.
    const bool early = lt.hours < today.sunrise;
    const bool evening = lt.hours >= today.sunset;
    // Early hours belong to the night that began the day before; the evening looks on to
    // tomorrow's daytime.
    const DayWeather night = early ? synth.day(n - 1) : today;
    // At 21:00 on the 5th the high comes from the 6th and the low from the 5th. At 02:00 on the
    // 6th the high is that of the 6th, but the low is still that of the 5th.
    const DayWeather daytime = evening ? synth.day(n + 1) : today;
    const int hour = static_cast<int>(lt.hours);
    // The publishing time is the start of the running hour, so at 14:37 the reply says 14:00.
    const double published = secondsOfLocal(n, hour);
    const int ct = static_cast<int>(std::lround(synth.temperatureAt(now)));

    // The day's humidity swings by 8 points, highest at 5:00 and lowest at 17:00. A daily value of
    // 60 reads 68 at 5:00 and 52 at 17:00. The clamp is needed because the swing can push a very
    // damp day above 100.
    double humidity = today.humidity + 8 * std::cos(2 * 3.14159265358979 * (lt.hours - 5) / 24);
    humidity = std::clamp(humidity, 10.0, 100.0);

    Json cc;
    cc["ct"] = str(ct);
    cc["gdt"] = monthDay(lt.day);
    cc["ldt"] = lunarDateText(lt.day.year, lt.day.month, lt.day.day);
    cc["week"] = weekName(lt.day);
    cc["upt"] = ymdhm(published);
    cc["higt"] = str(daytime.high);
    cc["lowt"] = str(night.low);
    cc["wd_daytime"] = weatherName(daytime.dayCode);
    cc["wd_night"] = weatherName(night.nightCode);
    // Night replies carry the "n" icon of the night's code. In the evening the text leads from
    // tonight's weather to tomorrow's daytime.
    if (early || evening) {
        cc["is_night"] = "1";
        cc["is_early"] = early ? "1" : "0";
        cc["wd_ico"] = "n" + night.nightCode;
        cc["wd"] = weatherText(night.nightCode, daytime.dayCode);
        // Before sunrise the text set just above is replaced by the night's weather alone, so this
        // line must come after it.
        if (early) cc["wd"] = weatherName(night.nightCode);
    } else {
        cc["is_night"] = "0";
        cc["is_early"] = "0";
        cc["wd_ico"] = today.dayCode;
        cc["wd"] = weatherText(today.dayCode, today.nightCode);
    }
    cc["wind"] = windText(early ? night : today);
    cc["humidity"] = str(static_cast<int>(std::lround(humidity))) + "%";
    // index asks for this flag for places that are not scenic spots; lx passes false throughout.
    cc["sixhtq"] = sixHour ? "1" : "0";
    return cc;
}

// The first entry is today, so 6 days means today and the five days after it. Adding to the
// running day number carries over month and year ends without extra work.
Json forecastDays(const WeatherSynth& synth, double now, int days) {
    const long n = localTimeOf(now).day.number;
    Json fc = Json::array();
    for (int i = 0; i < days; ++i) {
        const DayWeather d = synth.day(n + i);
        fc.push_back(Json{
            {"gdt", monthDay(d.date)},
            {"week", weekName(d.date)},
            {"wd_ico", d.dayCode},
            {"wd", weatherText(d.dayCode, d.nightCode)},
            {"higt", str(d.high)},
            {"lowt", str(d.low)},
            {"wd_daytime", weatherName(d.dayCode)},
            {"wd_daytime_ico", d.dayCode},
            {"wd_night", weatherName(d.nightCode)},
            {"wd_night_ico", d.nightCode},
            {"wind", windText(d)},
        });
    }
    return fc;
}

struct IndexRow {
    const char* path;
    const char* name;
};

// Gives all life indices the same members; the level goes out as text, like the other numbers of
// the reply.
Json lifeIndex(const char* type, const std::string& path, const char* name, int level, const std::string& verdict,
               const std::string& advice) {
    return Json{{"type", type}, {"ico", path}, {"nm", name}, {"lv", str(level)}, {"desc", verdict}, {"info", advice}};
}

// Judges today's weather only. Each block tests its rules in order and takes the first that fits,
// so a later rule may rely on the earlier ones having failed, and reordering them changes the
// levels.
Json lifeIndices(const WeatherSynth& synth, double now, bool withColdIndex) {
    const long n = localTimeOf(now).day.number;
    const DayWeather d = synth.day(n);
    const bool wet = isPrecipitation(d.dayCode);
    static const std::vector<std::string> snowCodes = {"13", "14", "15", "16", "17", "26", "27", "28"};
    const bool snow = std::find(snowCodes.begin(), snowCodes.end(), d.dayCode) != snowCodes.end();
    // Dividing by 2.0 keeps the half degree: a high of 25 and a low of 18 give 21.5.
    const double mean = (d.high + d.low) / 2.0;
    // A yearly wave that is 0 on day 15 of the year and reaches 1 half a year later, around day
    // 198. Only the ultraviolet index uses it.
    const double summer = 0.5 * (1 - std::cos(2 * 3.14159265358979 * (d.date.dayOfYear - 15) / 365.25));
    Json out = Json::array();

    // Comfort.
    {
        int lv;
        std::string v, a;
        // The level rises with the distance from mild weather on either side, and the advice then
        // says whether heat or cold is the cause. A mean of 24 passes the first two tests and gets
        // level 2; level 1 needs a mean between 12 and 22 and a humidity of at most 85.
        if (mean >= 30 || mean <= -5) lv = 4, v = "很不舒适", a = mean >= 30 ? "天气炎热，体感很不舒适，请注意防暑降温。" : "天气寒冷，体感很不舒适，请注意防寒保暖。";
        else if (mean >= 26 || mean <= 5) lv = 3, v = "不舒适", a = mean >= 26 ? "天气较热，体感不舒适，午后尽量减少户外活动。" : "天气较冷，体感不舒适，外出请多穿衣物。";
        else if ((mean >= 22 || mean <= 12) || d.humidity > 85) lv = 2, v = "较舒适", a = "白天体感较为舒适，早晚温差较大，请适当增减衣物。";
        else lv = 1, v = "舒适", a = "温度适宜，体感舒适，适合户外活动。";
        out.push_back(lifeIndex("1", "/ico/shzs/ssdzs.png", "舒适度指数", lv, v, a));
    }
    // Morning exercise.
    {
        int lv;
        std::string v, a;
        // Rain and heavy pollution both give level 4, and rain decides the advice when both apply.
        // A PM2.5 of 80 on a mild, calm, dry day gives level 3.
        if (wet || d.pm25 > 115) lv = 4, v = "不宜", a = wet ? "有降水，不宜晨练，可在室内适当活动。" : "空气污染较重，不宜晨练，请在室内锻炼。";
        else if (d.low < 0 || d.windForce >= 5 || d.pm25 > 75) lv = 3, v = "较不宜", a = "早晨气温低或风力较大，晨练请注意保暖，减少运动量。";
        else if (d.low < 8) lv = 2, v = "较适宜", a = "早晨天气较凉，晨练时请注意保暖。";
        else lv = 1, v = "适宜", a = "早晨天气不错，空气清新，适宜晨练。";
        out.push_back(lifeIndex("2", "/ico/shzs/life_run.png", "晨练指数", lv, v, a));
    }
    // Clothing.
    {
        // The lower bounds must fall from row to row, because the first one that the mean reaches
        // wins. The last row, at -100, catches all real temperatures, so an entry is added for
        // each day.
        static const struct { double from; const char* v; const char* a; } rows[] = {
            {28, "炎热", "天气炎热，宜穿短衫、短裙、短裤等清凉夏季服装。"},
            {23, "热", "天气热，宜穿短袖衬衫、薄长裙、薄T恤等夏季服装。"},
            {18, "舒适", "建议穿长袖衬衫、单裤等服装，年老体弱者宜加薄外套。"},
            {13, "较舒适", "建议穿薄外套、开衫牛仔衫裤等服装，早晚可加件外套。"},
            {8, "较冷", "建议穿夹克衫、毛衣、风衣等服装，体弱者宜穿厚外套。"},
            {2, "冷", "天气冷，建议穿棉衣、羽绒服、毛衣等冬季服装。"},
            {-100, "寒冷", "天气寒冷，建议穿厚羽绒服、棉衣、冬大衣、皮夹克，并戴好帽子和手套。"},
        };
        // The level is the row's position counted from 1: a mean of 21.5 misses 28 and 23, meets
        // 18, and gets level 3.
        int lv = 1;
        for (const auto& r : rows) {
            if (mean >= r.from) {
                out.push_back(lifeIndex("3", "/ico/shzs/life_clothes.png", "穿衣指数", lv, r.v, r.a));
                break;
            }
            ++lv;
        }
    }
    // Fire danger.
    {
        int lv;
        std::string v, a;
        // Humidity decides first, and wind counts only below 35 percent: at 30 percent, force 3
        // gives level 3 and force 4 gives level 4.
        if (wet || d.humidity >= 70) lv = 1, v = "低", a = "空气湿润，森林火险等级低，但仍需注意野外用火安全。";
        else if (d.humidity >= 50) lv = 2, v = "较低", a = "森林火险等级较低，进入林区请勿携带火种。";
        else if (d.humidity >= 35 || d.windForce < 4) lv = 3, v = "较高", a = "天气干燥，森林火险等级较高，严禁野外用火。";
        else lv = 4, v = "高", a = "天气干燥且风力较大，森林火险等级高，林区严禁一切野外用火。";
        out.push_back(lifeIndex("4", "/ico/shzs/life_fire.png", "森林火险", lv, v, a));
    }
    // Mould.
    {
        int lv;
        std::string v, a;
        // The two upper levels need warmth as well as damp. A humidity of 90 with a mean of 10
        // fails both and falls to level 2.
        if (d.humidity >= 85 && mean >= 20) lv = 4, v = "极易发", a = "天气潮湿闷热，物品极易霉变，请注意通风除湿，食物不宜久放。";
        else if (d.humidity >= 75 && mean >= 15) lv = 3, v = "易发", a = "空气湿度大，物品易发霉，请注意通风防潮。";
        else if (d.humidity >= 60) lv = 2, v = "较易发", a = "湿度适中，注意衣物食品的防潮存放。";
        else lv = 1, v = "不易发", a = "天气干燥，物品不易霉变。";
        out.push_back(lifeIndex("5", "/ico/shzs/mbzs.png", "霉变指数", lv, v, a));
    }
    // Ultraviolet.
    {
        // At the height of summer, north of latitude 25 and with no altitude known, this gives 5.
        // Code "01" lowers it to 4 and the codes other than "00" to 2.5. An altitude of 3000 adds
        // 2.
        double uv = 1 + 4 * summer + (synth.place().lat < 25 ? 1 : 0) + synth.place().altitude.value_or(0) / 1500;
        if (d.dayCode == "01") uv -= 1;
        else if (d.dayCode != "00") uv -= 2.5;
        static const char* names[] = {"最弱", "弱", "中等", "强", "很强"};
        static const char* advice[] = {"紫外线辐射最弱，无需特别防护。", "紫外线强度弱，外出可涂抹低倍数防晒霜。",
                                       "紫外线强度中等，外出请涂抹防晒霜，戴遮阳帽。", "紫外线强，外出请涂抹SPF15以上的防晒霜，避免强光下暴晒。",
                                       "紫外线很强，尽量避免在10时至14时外出，必须外出时请做好防晒措施。"};
        // The clamp keeps lv - 1 inside the two arrays of five. In midwinter a value such as 1 -
        // 2.5 rounds to -2 and would otherwise index before them.
        const int lv = std::clamp(static_cast<int>(std::lround(uv)), 1, 5);
        out.push_back(lifeIndex("7", "/ico/shzs/zwxzs.png", "紫外线指数", lv, names[lv - 1], advice[lv - 1]));
    }
    // Rain.
    {
        int lv;
        std::string v, a;
        // Snow is tested before rain, since snow codes may count as precipitation too. The levels
        // here are kinds of weather, not a scale: snow is 3 and strong rain is 4.
        if (snow) lv = 3, v = "有降雪", a = "有降雪，出行请注意防滑保暖，驾车减速慢行。";
        else if (wet && (d.dayCode >= "08")) lv = 4, v = "有较强降雨", a = "有较强降雨，外出请带好雨具，避开低洼积水路段。";
        else if (wet || isPrecipitation(d.nightCode)) lv = 2, v = "有雨", a = "有降雨，出门请记得带伞。";
        else lv = 1, v = "无雨", a = "天气较好，无需带伞。";
        out.push_back(lifeIndex("8", "/ico/shzs/jyzs.png", "降雨指数", lv, v, a));
    }
    // Heatstroke.
    {
        int lv;
        std::string v, a;
        if (d.high >= 37) lv = 4, v = "极易发", a = "天气酷热，极易中暑，请避免在高温时段外出，多饮水。";
        else if (d.high >= 35) lv = 3, v = "易发", a = "天气炎热，容易中暑，午后请减少户外活动。";
        else if (d.high >= 30) lv = 2, v = "较易发", a = "天气较热，户外活动时请注意防暑。";
        else lv = 1, v = "不易发", a = "气温适宜，不易中暑。";
        out.push_back(lifeIndex("9", "/ico/shzs/zszs.png", "中暑指数", lv, v, a));
    }
    // index asks for this entry only when its picture exists among the files, so that the reply
    // does not point to a missing icon.
    if (withColdIndex) {
        const int diff = d.high - d.low;
        int lv;
        std::string v, a;
        // A daily range of 12 degrees or more gives level 3 even in warm weather, and one of 9 to
        // 11 gives at least level 2.
        if (mean < 5 || diff >= 12) lv = 3, v = "易发", a = "天气寒冷或昼夜温差大，易发感冒，请注意增减衣物。";
        else if (mean < 12 || diff >= 9 || wet) lv = 2, v = "较易发", a = "天气转凉，较易发生感冒，体弱者请注意防护。";
        else lv = 1, v = "少发", a = "各项气象条件适宜，感冒机率较低。";
        out.push_back(lifeIndex("6", "/ico/shzs/gmzs.png", "感冒指数", lv, v, a));
    }
    return out;
}

// A tip of the day, from the day's weather.
Json dayTip(const WeatherSynth& synth, double now) {
    const DayWeather d = synth.day(localTimeOf(now).day.number);
    std::string text;
    // The first rule that fits wins. Rain comes first and names the day's weather, or the night's
    // when only the night is wet. The range comes before heat, so a day of 35 over 22 gets the tip
    // about the range, not the one about heat.
    if (isPrecipitation(d.dayCode) || isPrecipitation(d.nightCode)) text = "今天有" + weatherName(isPrecipitation(d.dayCode) ? d.dayCode : d.nightCode) + "，出门请带好雨具。";
    else if (d.high - d.low >= 10) text = "今天昼夜温差较大，请注意适时增减衣物。";
    else if (d.high >= 33) text = "今天天气炎热，请注意防暑降温。";
    else if (d.low <= 0) text = "今天夜间气温较低，请注意防寒保暖。";
    else text = "今天天气不错，适宜外出活动。";
    // The unused members are sent empty, so that this tip has the same nine members as one from
    // tipFromWarning. The type tells them apart: "2" here, "1" for a warning.
    return Json{{"desc", "温馨提示"}, {"info", text}, {"ico", ""}, {"color", ""}, {"url", ""}, {"pt", ""},
                {"et", ""}, {"type", "2"}, {"put_str", ""}};
}

// Takes over the members of warningJson, adds the two that only tips have, and shortens "desc" to
// the warning's name without issuer and grade.
Json tipFromWarning(const Warning& w) {
    Json t = warningJson(w);
    t["type"] = "1";
    t["url"] = "";
    const std::string name = w.type + levelName(w.level) + "预警";
    t["desc"] = name;
    return t;
}

int pubHour(double hours) {
    // Six-hour forecasts are published at 02, 08, 14 and 20 o'clock.
    int h = static_cast<int>(hours);
    int p = 2;
    for (int c : {2, 8, 14, 20})
        if (h >= c) p = c;
    // Before 2 o'clock the latest forecast is that of 20:00 the day before, which is hour -4
    // counted from today's midnight. So 1.5 gives -4, 13.9 gives 8 and 14 gives 14.
    return h < 2 ? -4 : p;
}

} // namespace

ReplyBuilder::ReplyBuilder(const PlaceDirectory& places, std::string filesDir)
    : m_places(places), m_filesDir(std::move(filesDir)) {}

// Lists this class's own request names followed by those of the four sibling modules, joined once
// on the first call. Product names are not in it, so use knows to test a name.
const std::vector<std::string>& ReplyBuilder::requestNames() {
    static const std::vector<std::string> names = {"init", "load_img", "check", "checkInfo", "index_img", "index", "yjxx",
                                                   "static_info", "setCity", "sixhyb", "yuyin", "lx", "airIndex",
                                                   "pushStatus", "sugg", "plug"};
    // Must stay below names, because its initialiser copies that list.
    static const std::vector<std::string> all = [] {
        auto n = names;
        for (auto& more : {TyphoonReplies::names(), ArticleReplies::names(), StatsReplies::names(), AirReplies::names()})
            n.insert(n.end(), more.begin(), more.end());
        return n;
    }();
    return all;
}

// The set is filled from requestNames on the first call and kept. Product names are asked for
// separately, since that list leaves them out.
bool ReplyBuilder::knows(const std::string& name) {
    static const std::unordered_set<std::string> names(requestNames().begin(), requestNames().end());
    return names.count(name) > 0 || ProductReplies::knows(name);
}

// The "check" reply reads this text under the same lock and compares the number at its start with
// 10007.
void ReplyBuilder::setNewestVersion(const std::string& v) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_newestVersion = v;
}

void ReplyBuilder::setVoicePackVersion(const std::string& v) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voicePackVersion = v;
}

FileList ReplyBuilder::filesLike(const std::string& dir, const std::string& prefix, const std::string& suffix) const {
    return replies::filesLike(m_filesDir, dir, prefix, suffix);
}

// The path is joined directly to the files directory, so it must begin with a slash. With the
// error code passed in, a failed lookup counts as "no such file" and does not throw.
bool ReplyBuilder::fileExists(const std::string& path) const {
    std::error_code ec;
    return std::filesystem::is_regular_file(m_filesDir + path, ec);
}

// Each test sees only the names that those above it left, so a product name wins over all others.
// The names tested by hand are mapped straight to a handler; the rest go through the modules.
ReplyResult ReplyBuilder::build(const std::string& name, const Json& body, const ReplyContext& ctx) const {
    if (ProductReplies::knows(name)) return ProductReplies::build(name, ctx.header, body, ctx);
    if (name == "plug") return ProductReplies::catalogue(ctx.serverBase);
    if (SettingsReplies::handles(name)) return m_settings.build(name, Json{{"plug", ctx.plug}}, body);
    if (name == "index") return index(body, ctx);
    if (name == "yjxx") return yjxx(body, ctx);
    if (name == "sixhyb") return sixhyb(body, ctx);
    if (name == "lx") return lx(body, ctx);
    if (name == "airIndex") return airIndex(body, ctx);
    if (name == "static_info") return staticInfo(body);
    // An empty result means that the module does not know the name, and the next one is asked.
    if (auto r = TyphoonReplies::build(name, body, ctx, m_places)) return *r;
    if (auto r = ArticleReplies::build(name, body, ctx, m_places, m_filesDir)) return *r;
    if (auto r = StatsReplies::build(name, body, ctx, m_places, m_filesDir)) return *r;
    if (auto r = AirReplies::build(name, body, ctx, m_places)) return *r;
    return simple(name, body, ctx);
}

void ReplyBuilder::setStandingWarning(const std::string& area) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_standingWarning = area;
}

// Returns a copy made under the lock, so that the caller can go on without holding it.
std::string ReplyBuilder::standingWarning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_standingWarning;
}

std::vector<Warning> ReplyBuilder::warningsOf(const PlaceRecord& place, double now) const {
    std::vector<Warning> out = WeatherSynth(place).warningsAt(now);
    const std::string standing = standingWarning();
    // The standing warning only fills a gap: it is added when the place has no warning of its own.
    // The records are compared by address, so place must be the record that m_places returned; a
    // copy of it would not match.
    if (!out.empty() || standing.empty() || m_places.find(standing) != &place) return out;
    // A gale warning suits any weather and any season.
    Warning w;
    w.type = "大风";
    w.typeId = "05";
    w.level = 'B';
    w.issuer = place.name + "气象台";
    const long day = localTimeOf(now).day.number;
    // Issued at 6:00 today, or at the current whole minute when it is earlier than that, so the
    // time never lies in the future. At 03:20:45 it is 03:20, at 15:00 it is 06:00.
    w.issued = std::min(secondsOfLocal(day, 6), std::floor(now / 60) * 60);
    out.push_back(w);
    return out;
}

ReplyResult ReplyBuilder::index(const Json& body, const ReplyContext& ctx) const {
    const auto area = textField(body, "area");
    if (!area) return error(ReplyCode::badField, "缺少字段 area");
    const PlaceRecord* place = m_places.find(*area);
    if (!place) return error(ReplyCode::unknownArea, "未知地区：" + *area);
    const WeatherSynth synth(*place);
    const long today = localTimeOf(ctx.now).day.number;
    Json e;
    e["nm"] = place->name;
    e["cc"] = currentConditions(synth, ctx.now, !place->isSpot);
    e["fc"] = forecastDays(synth, ctx.now, 6);
    Json tips = Json::array();
    // The tip of the day always comes first, and the warnings of the place follow it.
    tips.push_back(dayTip(synth, ctx.now));
    for (const auto& w : warningsOf(*place, ctx.now)) tips.push_back(tipFromWarning(w));
    e["tip"] = tips;
    e["idx"] = lifeIndices(synth, ctx.now, fileExists("/ico/shzs/gmzs.png"));
    e["pm25"] = str(synth.airQuality(today).pm25);
    ReplyResult r;
    r.payload = Json{{"cts", Json::array({e})}};
    return r;
}

ReplyResult ReplyBuilder::yjxx(const Json& body, const ReplyContext& ctx) const {
    const auto area = textField(body, "area");
    if (!area) return error(ReplyCode::badField, "缺少字段 area");
    const PlaceRecord* place = m_places.find(*area);
    if (!place) return error(ReplyCode::unknownArea, "未知地区：" + *area);
    // Accepts "1" as text or as a number. With it the reply has only the city list and the place's
    // own warnings.
    const bool onlyCity = textField(body, "onlyCity").value_or("") == "1";

    Json y;
    std::string citys;
    // A semicolon follows each name, the last one included.
    for (const PlaceRecord* c : m_places.prefecturesOf(place->province)) citys += c->name + ";";
    y["citys"] = citys;

    Json cityWarnings = Json::array();
    for (const auto& w : warningsOf(*place, ctx.now)) cityWarnings.push_back(warningJson(w));
    y["dws_city"] = Json{{"dws_name", place->name + "预警信息"}, {"dws", cityWarnings}};
    if (!onlyCity) {
        // The provincial observatory speaks for the province as a whole.
        const std::string full = provinceFullName(place->province);
        Json provinceWarnings = Json::array();
        if (!full.empty()) {
            // The province is treated as one more place: a temporary record at the average
            // position of its prefectures, with the altitude of the place asked for. It is not in
            // m_places, so its warnings come straight from WeatherSynth and the standing warning
            // does not apply.
            PlaceRecord whole;
            whole.name = full;
            whole.province = place->province;
            const auto members = m_places.prefecturesOf(place->province);
            double lat = 0, lon = 0;
            for (const PlaceRecord* m : members) lat += m->lat, lon += m->lon;
            // Without prefectures the division would be by zero, so the record is then left
            // without coordinates.
            if (!members.empty()) whole.lat = lat / members.size(), whole.lon = lon / members.size(), whole.hasCoordinates = true;
            whole.altitude = place->altitude;
            for (const auto& w : WeatherSynth(whole).warningsAt(ctx.now)) provinceWarnings.push_back(warningJson(w));
        }
        // When the place has no province, the heading falls back to a general name and the list of
        // warnings stays empty.
        y["dws_province"] = Json{{"dws_name", (full.empty() ? std::string("全省") : full) + "预警信息"}, {"dws", provinceWarnings}};
        y["dws_sh"] = Json{{"dws_name", "防御与专项服务"},
                           {"dws", Json::array({Json{{"desc", "气象灾害防御指南"}, {"type", "1"}, {"url", ctx.serverBase + "/sh/fyzn.html"}},
                                                Json{{"desc", "交通气象专项服务"}, {"type", "2"}, {"url", ctx.serverBase + "/sh/jtqx.html"}}})}};
    }
    ReplyResult r;
    r.payload = y;
    return r;
}

ReplyResult ReplyBuilder::sixhyb(const Json& body, const ReplyContext& ctx) const {
    const auto city = textField(body, "city");
    if (!city) return error(ReplyCode::badField, "缺少字段 city");
    const PlaceRecord* place = m_places.find(*city);
    if (!place) return error(ReplyCode::unknownArea, "未知地区：" + *city);
    const WeatherSynth synth(*place);
    const LocalTime lt = localTimeOf(ctx.now);
    // The windows start at the last publishing hour, not at the present hour. At 9:30 they run 8
    // to 14, 14 to 20, 20 to 2 and 2 to 8; at 1:00 the first began at 20:00 yesterday.
    const double start = secondsOfLocal(lt.day.number, pubHour(lt.hours));
    Json list = Json::array();
    for (int i = 0; i < 4; ++i) {
        const double from = start + i * 6 * 3600.0, to = from + 6 * 3600.0;
        // The start values lie beyond any temperature, so the first sample replaces both. Seven
        // hourly samples take in both ends of the window, and neighbouring windows therefore share
        // one.
        double lo = 1e9, hi = -1e9;
        for (int h = 0; h <= 6; ++h) {
            const double t = synth.temperatureAt(from + h * 3600.0);
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        // A window that lies in the night shows the night's art of its weather ("n00").
        const std::string code = synth.windowCode(from);
        // The middle of the window decides between day and night: the one from 20 to 2 is tested
        // at 23:00.
        const std::string icon = (synth.isNightAt(from + 3 * 3600.0) ? "n" : "") + code;
        const LocalTime a = localTimeOf(from), b = localTimeOf(to);
        std::string when = std::to_string(a.day.day) + "日" + two(static_cast<int>(a.hours + 1e-6)) + "时至";
        // The day is named again only when the window ends on another date, as the one from 20 to
        // 2 does. The small amount added to the hours keeps 13.9999999 from being shown as 13.
        if (b.day.number != a.day.number) when += std::to_string(b.day.day) + "日";
        when += two(static_cast<int>(b.hours + 1e-6)) + "时";
        char rain[32];
        std::snprintf(rain, sizeof rain, "%.1fmm", synth.precipitationFrom(from));
        list.push_back(Json{{"time_str", when},
                            {"wt", weatherName(code)},
                            {"icon", icon},
                            {"minWD", str(static_cast<int>(std::lround(lo)))},
                            {"maxWD", str(static_cast<int>(std::lround(hi)))},
                            {"rainfall", rain}});
    }
    const LocalTime p = localTimeOf(start);
    ReplyResult r;
    r.payload = Json{{"dataList", list}, {"pub_str", std::to_string(p.day.day) + "日" + two(static_cast<int>(p.hours + 1e-6)) + "时"}};
    return r;
}

ReplyResult ReplyBuilder::lx(const Json& body, const ReplyContext& ctx) const {
    const auto area = textField(body, "area");
    if (!area) return error(ReplyCode::badField, "缺少字段 area");
    int days = 6;
    if (jsonMember(body, "days")) {
        // Present, it must be a whole number of days from 1 to 7 (as text or as a number).
        const auto d = textField(body, "days");
        char* end = nullptr;
        const long v = d ? std::strtol(d->c_str(), &end, 10) : 0;
        // The missing value is tested first, because the other tests use the text and the end
        // pointer. The whole text must be a number: "3" passes, while "3a" stops early and is
        // refused. A number too large for long comes back as the largest long and fails the upper
        // limit.
        if (!d || end == d->c_str() || *end != '\0' || v < 1 || v > 7) return error(ReplyCode::badField, "字段 days 应为1到7");
        days = static_cast<int>(v);
    }
    const PlaceRecord* place = m_places.find(*area);
    if (!place) return error(ReplyCode::unknownArea, "未知地区：" + *area);
    const WeatherSynth synth(*place);
    const DayWeather today = synth.day(localTimeOf(ctx.now).day.number);

    std::string where = place->province;
    // The parent city is left out when it bears the place's own name, so that a city is not said
    // to lie in itself.
    if (!place->parentCity.empty() && place->parentCity != place->name) where += place->parentCity;
    std::string des = place->name + (where.empty() ? "" : "位于" + where) + "，是当地著名的" +
                      (place->isSpot ? std::string("旅游景点") : std::string("城市")) + "，四季景色各有特色。";
    if (isPrecipitation(today.dayCode)) des += "今天有" + weatherName(today.dayCode) + "，游览时请带好雨具，注意路面湿滑。";
    else if (today.high >= 33) des += "今天天气炎热，游览请避开正午时段，注意防晒补水。";
    else if (today.low <= 0) des += "今天气温较低，游览请注意防寒保暖。";
    else des += "今天天气适宜出游。";

    Json e;
    e["nm"] = place->name;
    e["cc"] = currentConditions(synth, ctx.now, false);
    e["fc"] = forecastDays(synth, ctx.now, days);
    e["des"] = des;
    Json imgs = Json::array();
    const auto pictures = filesLike("img/travel", "", ".jpg");
    if (!pictures.empty()) {
        // Neither argument depends on the time of the request. The remainder keeps the index
        // inside the list should the product reach its size.
        const std::size_t i = static_cast<std::size_t>(synth.unit(0, "picture") * pictures.size()) % pictures.size();
        imgs.push_back(Json{{"img", pictures[i]}});
    }
    e["imgs"] = imgs;
    ReplyResult r;
    r.payload = Json{{"cts", Json::array({e})}};
    return r;
}

// Counts the cities whose index on that day is higher than aqi. The values of a day are computed
// once and kept in m_aqiByDay, as they need a WeatherSynth for each city.
int ReplyBuilder::worseAirCount(long dayNumber, int aqi) const {
    std::vector<int> values;
    {
        // This lock ends with its block, before the slow computation and before the mutex is taken
        // again below; std::mutex must not be locked twice by one thread. Two calls may therefore
        // compute the same day at once, and the later one overwrites the entry.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_aqiByDay.find(dayNumber);
        if (it != m_aqiByDay.end()) values = it->second;
    }
    if (values.empty()) {
        // The cities of the air ranking, so that the count agrees with the list it opens.
        for (const PlaceRecord* c : m_places.airCities()) values.push_back(WeatherSynth(*c).airQuality(dayNumber).aqi);
        std::lock_guard<std::mutex> lock(m_mutex);
        // The cache is emptied once it holds five days, so it never grows beyond that.
        if (m_aqiByDay.size() > 4) m_aqiByDay.clear();
        m_aqiByDay[dayNumber] = values;
    }
    // Equal values do not count: with 50, 80 and 80, an index of 80 gives 0 and one of 50 gives 2.
    return static_cast<int>(std::count_if(values.begin(), values.end(), [&](int v) { return v > aqi; }));
}

ReplyResult ReplyBuilder::airIndex(const Json& body, const ReplyContext& ctx) const {
    const auto city = textField(body, "city");
    if (!city) return error(ReplyCode::badField, "缺少字段 city");
    const PlaceRecord* place = m_places.find(*city);
    if (!place) return error(ReplyCode::unknownArea, "未知地区：" + *city);
    const LocalTime lt = localTimeOf(ctx.now);
    const AirQuality a = WeatherSynth(*place).airQuality(lt.day.number);
    ReplyResult r;
    // This sets the whole payload, so "ranking" has to be added afterwards. That is the number of
    // cities with worse air, not a position counted from the cleanest.
    r.payload = AirReplies::cityValues(*place, ctx.now);
    r.payload["ranking"] = str(worseAirCount(lt.day.number, a.aqi));
    return r;
}

ReplyResult ReplyBuilder::staticInfo(const Json& body) const {
    const auto key = textField(body, "key");
    if (!key) return error(ReplyCode::badField, "缺少字段 key");
    // The mark -weather- in the first text is sent as it stands; nothing is put in its place here.
    static const std::pair<const char*, const char*> texts[] = {
        {"info_shareWeather", "我正在使用晴屿查看天气：-weather-。随时掌握天气变化，快来试试晴屿吧！"},
        {"info_recommend", "推荐你使用晴屿天气客户端：实况天气、六天预报、逐6小时预报、预警信息和生活指数一应俱全。"},
        {"fuv_about", "晴屿是一款面向手机用户的天气客户端，提供实况天气、天气预报、气象预警、生活指数、气象产品和语音播报等服务。"},
    };
    for (const auto& [k, v] : texts)
        if (*key == k) {
            ReplyResult r;
            r.payload = Json{{"key", k}, {"value", v}};
            return r;
        }
    return error(ReplyCode::badField, "未知的 key：" + *key);
}

ReplyResult ReplyBuilder::simple(const std::string& name, const Json& body, const ReplyContext& ctx) const {
    ReplyResult r;
    if (name == "load_img") {
        const auto area = textField(body, "area");
        if (!area) return error(ReplyCode::badField, "缺少字段 area");
        if (!m_places.find(*area)) return error(ReplyCode::unknownArea, "未知地区：" + *area);
        // The area is only checked and has no influence on the picture. The logo is preferred,
        // then the start picture, and an empty text says that there is neither.
        std::string img = fileExists("/img/logo.png") ? "/img/logo.png" : fileExists("/img/start.jpg") ? "/img/start.jpg" : "";
        r.payload = Json{{"img", img}};
    } else if (name == "check") {
        // Held for the whole reply, so that the version number, size and description all speak of
        // the same version.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only digits at the start count, and a text without them reads as 0 and is not newer.
        // 10008 is offered as an update, 10007 is not.
        const bool newer = std::strtol(m_newestVersion.c_str(), nullptr, 10) > 10007;
        r.payload = Json{{"version",
                          Json{{"nv", m_newestVersion},
                               {"file", ctx.serverBase + "/sh/update.html"},
                               {"size", newer ? "8.6M" : "0"},
                               {"des", newer ? "发现新版本" + m_newestVersion + "：改进了天气页面，修复了已知问题。" : "当前已是最新版本。"}}}};
    } else if (name == "checkInfo") {
        r.payload = Json{{"load", Json{{"file", fileExists("/img/start.jpg") ? "/img/start.jpg" : ""}}}};
    } else if (name == "index_img") {
        const auto pictures = filesLike("img", "index_", ".jpg");
        std::string url;
        // The day number walks through the pictures, one a day, and starts again at the end: with
        // 5 pictures, day 20001 takes the one at index 1. The test for an empty list also prevents
        // a remainder by zero.
        if (!pictures.empty()) url = pictures[static_cast<std::size_t>(localTimeOf(ctx.now).day.number) % pictures.size()];
        r.payload = Json{{"url", url}};
    } else if (name == "setCity") {
        const auto area = textField(body, "area");
        if (!area) return error(ReplyCode::badField, "缺少字段 area");
        if (!m_places.find(*area)) return error(ReplyCode::unknownArea, "未知地区：" + *area);
        // Nothing is stored for the caller; the reply only confirms that the place is known.
        r.payload = Json{{"rs", "1"}};
    } else if (name == "yuyin") {
        std::lock_guard<std::mutex> lock(m_mutex);
        r.payload = Json{{"file_name", "yy_ios.zip"}, {"url", "/yuyin/yy_ios.zip"}, {"version", m_voicePackVersion}};
    } else {
        // The end of the chain that began in build: a name that no module and no branch here has
        // taken is answered with an error.
        return error(ReplyCode::unknownRequest, "未知请求：" + name);
    }
    return r;
}
