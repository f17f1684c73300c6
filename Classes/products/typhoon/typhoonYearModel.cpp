/*
 * Builds typhoon records from parsed JSON replies and formats their time stamps. Values stay text,
 * as in the reply, and are converted to numbers where the map draws them. Elements that are not
 * objects are skipped, so one bad element does not cost the rest of its list.
 */
#include "typhoonYearModel.h"

#include "MapReplyText.h"

#include <cctype>

// Reads position and tip alone; the remaining fields keep their initial values, which is why
// forecast points must not be used as track points.
Ref<typhoonDetailModel> typhoonDetailModel::forecastPoint(const Json& e) {
    auto p = make<typhoonDetailModel>();
    p->setJd(mapReplyText(e, "jd"));
    p->setTip(mapReplyText(e, "tip"));
    p->setWd(mapReplyText(e, "wd"));
    return p;
}

Ref<typhoonDetailModel> typhoonDetailModel::trackPoint(const Json& e) {
    auto p = make<typhoonDetailModel>();
    p->setFl(mapReplyText(e, "fl"));
    p->setFl_10(mapReplyText(e, "fl_10"));
    p->setFl_7(mapReplyText(e, "fl_7"));
    p->setFs(mapReplyText(e, "fs"));
    p->setFs_max(mapReplyText(e, "fs_max"));
    p->setJd(mapReplyText(e, "jd"));
    p->setQy(mapReplyText(e, "qy"));
    p->setTime(mapReplyText(e, "time"));
    p->setTip(mapReplyText(e, "tip"));
    p->setWd(mapReplyText(e, "wd"));
    return p;
}

// Takes six digits as month, day and hour: "081514" with the form "%1-%2 %3:00:00" gives "08-15
// 14:00:00". Other input gives an empty text.
std::string typhoonTimeText(const std::string& t, const std::string& form) {
    if (t.size() != 6) return "";
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c))) return "";
    // The digit check above must come first, since std::stoi throws on text without a number.
    int month = std::stoi(t.substr(0, 2)), day = std::stoi(t.substr(2, 2)), hour = std::stoi(t.substr(4, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23) return "";
    std::string out;
    for (size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '%' && i + 1 < form.size() && form[i + 1] >= '1' && form[i + 1] <= '3') {
            // Placeholder n copies the two digits from offset (n - 1) * 2, so leading zeros
            // survive. A "%" not followed by 1 to 3 is copied as it stands.
            out += t.substr(size_t(form[i + 1] - '1') * 2, 2);
            ++i;
        } else {
            out += form[i];
        }
    }
    return out;
}

std::optional<std::vector<Ref<typhoonYearModel>>> typhoonYearModel::listFromPayload(const Json& payload) {
    const Json* list = mapReplyList(payload, "typhoons");
    // Null tells the caller that the reply had no list, as opposed to a list without entries.
    if (!list) return std::nullopt;
    std::vector<Ref<typhoonYearModel>> out;
    for (auto& e : *list) {
        if (!e.is_object()) continue;
        auto m = make<typhoonYearModel>();
        m->setName(mapReplyText(e, "name"));
        m->setCode(mapReplyText(e, "code"));
        m->setDate(mapReplyText(e, "date"));
        out.push_back(m);
    }
    return out;
}

Ref<typhoonYearModel> typhoonYearModel::typhoonFromPayload(const Json& payload) {
    auto m = make<typhoonYearModel>();
    auto t = payload.is_object() ? payload.find("typhoon") : payload.end();
    // The result is an empty record, not null, so setMapModel() accepts it and replaces the
    // previous one.
    if (!payload.is_object() || t == payload.end() || !t->is_object()) return m;
    m->setName(mapReplyText(*t, "name"));
    m->setCode(mapReplyText(*t, "code"));
    auto points = [&](const char* key, bool track) {
        typhoonPointList out;
        if (const Json* list = mapReplyList(*t, key))
            for (auto& e : *list)
                if (e.is_object()) out.push_back(track ? typhoonDetailModel::trackPoint(e) : typhoonDetailModel::forecastPoint(e));
        return out;
    };
    // In the order the screen builds them.
    m->setDotted_1_points(points("dotted_1_points", false));
    m->setDotted_2_points(points("dotted_2_points", false));
    m->setDotted_points(points("dotted_points", false));
    m->setFul_points(points("ful_points", true));
    return m;
}
