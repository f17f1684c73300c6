/*
 * Answers the image-loop requests with JSON lists of frame addresses, turns such an address back
 * into a picture file, and builds the plug-in pages and catalogue. build checks the edition, then
 * the count where one is needed, and lets frameList work out stamps and places from the clock in
 * the context. frameFile later reads them out of the path again, so the two must agree on the
 * path's shape, the series names and the highest place. Both use the same station and cloud-type
 * tables. pluginPage and catalogue stand apart and assemble fixed content around a base address.
 */
#include "ProductReplies.h"

#include "ReplyHelpers.h"
#include "WeatherSynth.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// frameFile refuses a place above this, and countOf carries the same limit as a plain 20, so both
// have to change together.
constexpr int kFramesPerSeries = 20; // the most frames a list holds
constexpr int kCloudStep = 30; // minutes
constexpr int kRadarStep = 6;

struct Station {
    const char* id;
    const char* name;
};

// Radar stations by edition.
const std::vector<Station>& stationsOf(const std::string& plug) {
    static const std::vector<Station> fujian = {{"9591", "福州"}, {"9592", "厦门"}, {"9599", "建阳"}, {"9597", "龙岩"}};
    static const std::vector<Station> hainan = {{"9898", "海口"}, {"9899", "三亚"}, {"9894", "东方"}};
    static const std::vector<Station> jiangxi = {{"9791", "南昌"}, {"9797", "赣州"}, {"9792", "九江"}};
    static const std::vector<Station> jilin = {{"9431", "长春"}, {"9432", "吉林"}, {"9436", "白城"}};
    // An unknown plug gets this empty list, which build and frameFile take as the sign of an
    // unknown edition; a new edition therefore needs at least one station.
    static const std::vector<Station> none;
    if (plug == "200") return fujian;
    if (plug == "201") return hainan;
    if (plug == "202") return jiangxi;
    if (plug == "203") return jilin;
    return none;
}

// id is what a request sends and what follows "type" in a frame path; series is the folder under
// frames/ that frameFile picks for it.
struct CloudType {
    const char* id;
    const char* name;
    const char* series;
};

const std::vector<CloudType>& cloudTypes() {
    static const std::vector<CloudType> types = {
        {"1", "红外云图", "infrared"}, {"2", "可见光云图", "visible"}, {"3", "水汽云图", "vapour"}};
    return types;
}

using replies::error;
using replies::two;

// Numbers pass as well as strings, while an absent member, null, a list or an object gives
// nullopt.
std::optional<std::string> text(const Json& object, const char* key) {
    const Json* v = jsonMember(object, key);
    if (!v || !(v->is_string() || v->is_number())) return std::nullopt;
    return jsonString(object, key);
}

// 1 to 20 in decimal digits, else 0.
int countOf(const Json& body) {
    const auto t = text(body, "count");
    // The length is checked before stoi runs, so the conversion cannot overflow. The texts "5" and
    // "05" both give 5, while "0", "21" and "+5" give 0.
    if (!t || t->empty() || t->size() > 2 || !std::all_of(t->begin(), t->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int n = std::stoi(*t);
    return n >= 1 && n <= 20 ? n : 0;
}

// The frames of a series: oldest first, the newest at the last step at or before now.
Json frameList(const ReplyContext& ctx, const std::string& dir, int stepMinutes, int count) {
    const double step = stepMinutes * 60.0;
    // Whole steps are counted from the epoch: at 10:47 the newest cloud frame is that of 10:30 and
    // the newest radar frame that of 10:42.
    const double newest = std::floor(ctx.now / step) * step;
    Json list = Json::array();
    // With a count of 5, i runs from 4 down to 0 and the place count - i from 1 up to 5.
    for (int i = count - 1; i >= 0; --i) {
        const LocalTime lt = localTimeOf(newest - i * step);
        // The tiny addend keeps a time such as 9.1 hours, which may come out a hair under 546
        // minutes, from dropping to 545.
        const int minutes = static_cast<int>(std::floor(lt.hours * 60 + 1e-6));
        const std::string hm = two(minutes / 60) + two(minutes % 60);
        const std::string stamp = std::to_string(lt.day.year) + two(lt.day.month) + two(lt.day.day) + hm;
        // The path carries the frame's time and its place in the loop as the player counts it
        // (1 the oldest), which the picture served for it shows.
        list.push_back(Json{{"time", two(lt.day.month) + "-" + two(lt.day.day) + " " + two(minutes / 60) + ":" + two(minutes % 60)},
                            {"url", "/" + dir + "/" + stamp + "-" + std::to_string(count - i) + ".jpg"}});
    }
    return list;
}

} // namespace

namespace ProductReplies {

// Given a valid plug and count, build answers a name outside this list with an empty imgList
// rather than an error, so this test belongs before the call.
bool knows(const std::string& name) {
    static const std::vector<std::string> names = {"wxyt", "wxyt_hw", "wxyt_type", "wxyt_by_type", "leida_station", "leida"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

ReplyResult build(const std::string& name, const Json& header, const Json& body, const ReplyContext& ctx) {
    const std::string plug = text(header, "plug").value_or("");
    // The edition is checked before everything else, so the two requests that need no count are
    // refused for an unknown plug as well.
    if (stationsOf(plug).empty()) return error(ReplyCode::badField, "未知的产品版本：" + plug);
    ReplyResult r;
    if (name == "leida_station") {
        Json stations = Json::array();
        for (const Station& s : stationsOf(plug)) stations.push_back(Json{{"station_id", s.id}, {"station_name", s.name}});
        r.payload = Json{{"stations", stations}};
        return r;
    }
    if (name == "wxyt_type") {
        Json types = Json::array();
        for (const CloudType& t : cloudTypes()) types.push_back(Json{{"type_id", t.id}, {"type_name", t.name}});
        r.payload = Json{{"stations", types}};
        return r;
    }
    const int count = countOf(body);
    if (count == 0) return error(ReplyCode::badField, "count 应为 1 到 20");
    // Starting as an array means that an unknown type or station is answered with an empty list,
    // not an error.
    Json list = Json::array();
    if (name == "wxyt") {
        list = frameList(ctx, "yt/" + plug + "/colour", kCloudStep, count);
    } else if (name == "wxyt_hw") {
        list = frameList(ctx, "yt/" + plug + "/infrared", kCloudStep, count);
    } else if (name == "wxyt_by_type") {
        // The request's text reaches the path only once it equals a known id; with plug 200, type
        // "2" gives paths under yt/200/type2.
        const std::string type = text(body, "type").value_or("");
        for (const CloudType& t : cloudTypes())
            if (type == t.id) list = frameList(ctx, "yt/" + plug + "/type" + type, kCloudStep, count);
    } else if (name == "leida") {
        const std::string station = text(body, "station_id").value_or("");
        for (const Station& s : stationsOf(plug))
            if (station == s.id) list = frameList(ctx, "leida/" + plug + "/" + station, kRadarStep, count);
    }
    r.payload = Json{{"imgList", list}};
    return r;
}

// Takes the path without its leading slash, unlike the url that frameList writes, because that
// slash would add an empty fifth part. For example yt/200/type2/202607150930-5.jpg becomes
// frames/visible/04.jpg.
std::string frameFile(const std::string& path, const RainAt& rainAt) {
    // yt/<plug>/<colour|infrared|type<id>>/<frame>.jpg or leida/<plug>/<station>/<frame>.jpg
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = path.find('/', from);
        parts.push_back(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    if (parts.size() != 4 || stationsOf(parts[1]).empty()) return "";
    // <yyyyMMddHHmm>-<place in the loop, 1 to 20>.jpg
    const std::string& file = parts[3];
    // Twelve digits, the dash, one or two digits of place and ".jpg" make 18 or 19 characters. The
    // place is what remains after taking off the other 17.
    const std::size_t dash = file.find('-');
    if (dash != 12 || file.size() < 18 || file.size() > 19 || file.compare(file.size() - 4, 4, ".jpg") != 0 ||
        !std::all_of(file.begin(), file.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }))
        return "";
    const std::string place = file.substr(13, file.size() - 17);
    // A leading zero is refused, so a place has one spelling: "5" passes and "05" does not.
    if (!std::all_of(place.begin(), place.end(), [](char c) { return c >= '0' && c <= '9'; }) || place[0] == '0') return "";
    const int position = std::stoi(place);
    if (position < 1 || position > kFramesPerSeries) return "";
    std::string series;
    if (parts[0] == "yt") {
        if (parts[2] == "colour" || parts[2] == "infrared") series = parts[2];
        for (const CloudType& t : cloudTypes())
            if (parts[2] == std::string("type") + t.id) series = t.series;
    } else if (parts[0] == "leida") {
        for (const Station& s : stationsOf(parts[1])) {
            if (parts[2] != s.id) continue;
            series = "radar";
            // The first ten digits give the frame's hour, and the question goes to the hour
            // before: a frame of 09:36 asks about the moment 08:00. Without rainAt, or when the
            // hour cannot be read, the picture with echoes stays.
            const auto hour = replies::momentOf(file.substr(0, 10));
            if (rainAt && hour && !rainAt(s.name, *hour - 3600)) series = "radar-clear";
        }
    }
    if (series.empty()) return "";
    // Places count from 1, picture files from 00.
    const int index = position - 1;
    return "frames/" + series + "/" + two(index) + ".jpg";
}

} // namespace ProductReplies

namespace ProductReplies {

namespace {

// The page side of the app's bridge: events from the app arrive through jsBridge.trigger;
// events to the app wait in a list that the app empties with popNotificationObject(id) after
// the page has loaded "jsbridge://PostNotificationWithId-<id>".
const char* kBridgeScript = R"JS(
(function () {
  var handlers = {};
  var posted = [];
  window.jsBridge = {
    on: function (name, f) { handlers[name] = f; },
    trigger: function (name, details) { var f = handlers[name]; if (f) f(details); },
    post: function (name, details) {
      posted.push({ name: name, userInfo: details });
      window.location.href = 'jsbridge://PostNotificationWithId-' + (posted.length - 1);
    },
    popNotificationObject: function (id) {
      var o = posted[id];
      posted[id] = null;
      return o ? JSON.stringify(o) : '';
    }
  };
  jsBridge.on('sendHardware', function (details) {
    // The client hands over a fixed stand-in for its device; the page only says it is linked.
    var m = details && details.message ? details.message : '';
    document.getElementById('hardware').innerHTML = m ? '已连接晴屿客户端' : '未收到客户端信息';
    jsBridge.post('hardwareReceived', { message: m });
  });
  window.location.href = 'jsbridge://NotificationReady';
})();
)JS";

// The title and body go in as markup, so text holding special characters must come already
// escaped. The script stands after the hardware paragraph, so the element its handler looks up
// exists by the time a message arrives.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
           "<title>" + title + "</title><style>body{color:#ececec} h2,b{color:#ffffff} a{color:#8ec5ff}</style></head>"
           "<body style=\"font-family:sans-serif;padding:12px\"><h2>" + title + "</h2>" +
           body + "<p id=\"hardware\" style=\"color:#b0b0b0\">正在连接客户端…</p><script>" + kBridgeScript +
           "</script></body></html>";
}

} // namespace

std::string pluginPage(const std::string& name, const std::string& base) {
    // One link is over https: the page shows both kinds of address it may hand on.
    const std::string secure = base.rfind("http://", 0) == 0 ? "https://" + base.substr(7) : base;
    if (name == "qxwb")
        return page("气象微博",
                    // Posts that hold whatever the weather of the day: the tables and maps tell it.
                    "<p><b>福建气象</b>：每日天气提醒、灾害预警和气象科普，欢迎关注。</p>"
                    "<p><b>福建气象</b>：收到预警信号后，请关注当地气象台发布的最新信息，按照预警级别做好防御准备。</p>"
                    "<p><a href=\"" + base + "/sh/fyzn.html\">气象灾害防御指南</a></p>");
    if (name == "fwzq")
        return page("服务专区",
                    "<p>农业气象、交通气象、海洋气象等专项服务，请选择需要的服务。</p>"
                    "<p><a href=\"" + base + "/sh/jtqx.html\">交通气象专项服务</a></p>"
                    "<p><a href=\"" + secure + "/sh/fyzn.html\">气象灾害防御指南</a></p>");
    return "";
}

} // namespace ProductReplies

namespace ProductReplies {

ReplyResult catalogue(const std::string& base) {
    struct Entry {
        const char* id;
        const char* name;
        const char* ico;
        std::string url;
    };
    // The entries are copied into JSON before the call returns, so addresses built from base need
    // not outlive it.
    auto list = [](std::initializer_list<Entry> entries) {
        Json out = Json::array();
        for (const Entry& e : entries) out.push_back(Json{{"id", e.id}, {"name", e.name}, {"url", e.url}, {"ico", e.ico}});
        return out;
    };
    // Gives the four sets the same keys, with the same fixed values for file, file_size, des,
    // version and title2.
    auto set = [](const char* id, const char* name, const char* title, Json channels, Json other) {
        return Json{{"id", id},         {"name", name},         {"file", ""},         {"file_size", "0"},
                    {"des", ""},        {"version", "1"},       {"title", title},     {"title2", "专业服务"},
                    {"channels", std::move(channels)}, {"channels_other", std::move(other)}};
    };
    Json sets = Json::array();
    sets.push_back(set("35", "福建省", "福建气象产品",
                       list({{"5000", "气象雷达", "plug_leida.png", ""}, {"5001", "卫星云图", "plug_yuntu.png", ""},
                             {"5002", "海洋天气", "plug_hy.png", ""}, {"5003", "整点实况", "plug_zdsk.png", ""},
                             {"5004", "台风路径", "plug_tf.png", ""}, {"5005", "天气综述", "plug_tqzs.png", ""},
                             {"5006", "雨情温度", "plug_yqwd.png", ""}, {"5007", "数值预报", "plug_szyb.png", ""}}),
                       list({{"5008", "气象服务", "plug_qxfw.png", ""},
                             {"5010", "气象微博", "plug_wb.png", base + "/sh/qxwb.html"}})));
    sets.push_back(set("46", "海南省", "气象产品",
                       list({{"6001", "气象雷达", "plug_leida.png", ""}, {"6002", "卫星云图", "plug_yuntu.png", ""},
                             {"6003", "海洋天气", "plug_hy.png", ""}, {"6005", "台风路径", "plug_tf.png", ""}}),
                       list({{"6008", "专题预报", "plug_ztyb.png", ""}})));
    sets.push_back(set("36", "江西省", "江西气象产品",
                       list({{"4001", "气象雷达", "plug_leida.png", ""}, {"4002", "卫星云图", "plug_yuntu.png", ""},
                             {"4004", "天气综述", "plug_tqzs.png", ""}}),
                       list({{"4006", "雨量分布", "plug_ylfb.png", ""}})));
    // This set has no other channels and passes an empty array, so that channels_other is present
    // here too.
    sets.push_back(set("22", "吉林省", "吉林气象产品",
                       list({{"3001", "气象雷达", "plug_leida.png", ""}, {"3002", "卫星云图", "plug_yuntu.png", ""},
                             {"3003", "整点实况", "plug_zdsk.png", ""}}),
                       Json::array()));
    ReplyResult r;
    r.payload = Json{{"provincePlugs", sets}};
    return r;
}

} // namespace ProductReplies
