/*
 * Turns the service's index reply into model objects. firstPlace finds the one place that is read,
 * and conditions, days, tips and indices each build models from that place's own part of the JSON.
 * record joins the conditions and the days into one object; tips and indices are not part of it
 * and are called separately with a place. Fields are passed on as text, except that the current
 * temperature is checked for form and range and the night flag becomes a bool.
 */
#include "IndexReply.h"

#include "NSString.h"
#include "ReplyFields.h"

namespace IndexReply {

using ReplyFields::text;

namespace {

// A temperature in degrees as the service writes it: a whole or decimal number within any
// temperature on earth ("28", "-3", "-0.5"); any other text ("1.5e3", "NaN", "-99999") is a
// missing value.
std::string temperature(const Json& cc, const char* key) {
    const std::string t = text(cc, key);
    std::size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    const std::size_t digitsFrom = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // At most three whole digits, so "-99999" fails here before any conversion; "" and ".5" fail
    // for having none.
    if (i == digitsFrom || i - digitsFrom > 3) return "";
    if (i < t.size() && t[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == fraction) return "";
    }
    if (i != t.size()) return "";
    // The form alone would allow "150", so the value is checked too. The original text is
    // returned, not the number: "-0.5" stays "-0.5".
    const double v = doubleValue(t);
    return v >= -100 && v <= 100 ? t : "";
}

} // namespace

const Json* firstPlace(const Json& reply, const std::string& name) {
    const Json* index = ReplyFields::payload(reply, name);
    if (!index) return nullptr;
    const Json& cts = ReplyFields::list(*index, "cts");
    // The emptiness test has to come first, since cts[0] needs an element. Later places are
    // ignored, even when the first is not an object. The pointer refers to the JSON itself, not to
    // a copy.
    return !cts.empty() && cts[0].is_object() ? &cts[0] : nullptr;
}

bool usable(const Json& reply, const std::string& name) {
    const Json* place = firstPlace(reply, name);
    return place && ReplyFields::object(*place, "cc");
}

Ref<SstqModel> conditions(const Json& place) {
    const Json* cc = ReplyFields::object(place, "cc");
    if (!cc) return nullptr;
    auto s = make<SstqModel>();
    s->setCt(temperature(*cc, "ct"));
    s->setGdt(text(*cc, "gdt"));
    s->setLdt(text(*cc, "ldt"));
    s->setHigt(text(*cc, "higt"));
    s->setLowt(text(*cc, "lowt"));
    s->setUpt(text(*cc, "upt"));
    s->setWd(text(*cc, "wd"));
    s->setWd_ico(text(*cc, "wd_ico"));
    s->setWeek(text(*cc, "week"));
    s->setWind(text(*cc, "wind"));
    s->setWd_daytime(text(*cc, "wd_daytime"));
    s->setWd_night(text(*cc, "wd_night"));
    // Night is any nonzero number: "1" gives true, "0" false.
    s->setIsNight(intValue(text(*cc, "is_night")) != 0);
    s->setHumidity(text(*cc, "humidity"));
    s->setSixhtq(text(*cc, "sixhtq"));
    s->setIs_early(text(*cc, "is_early"));
    // Read from the place itself; the other fields come from its "cc" object.
    s->setPm25(text(place, "pm25"));
    return s;
}

std::vector<Ref<FcModel>> days(const Json& place) {
    std::vector<Ref<FcModel>> out;
    for (const Json& d : ReplyFields::list(place, "fc")) {
        auto f = make<FcModel>();
        f->setGdt(text(d, "gdt"));
        f->setWeek(text(d, "week"));
        f->setWd_ico(text(d, "wd_ico"));
        f->setWd(text(d, "wd"));
        f->setHigt(text(d, "higt"));
        f->setLowt(text(d, "lowt"));
        f->setWd_daytime(text(d, "wd_daytime"));
        f->setWd_daytime_ico(text(d, "wd_daytime_ico"));
        f->setWd_night(text(d, "wd_night"));
        f->setWd_night_ico(text(d, "wd_night_ico"));
        f->setWind(text(d, "wind"));
        out.push_back(f);
    }
    return out;
}

std::vector<Ref<tipModel>> tips(const Json& place) {
    std::vector<Ref<tipModel>> out;
    for (const Json& d : ReplyFields::list(place, "tip")) {
        auto t = make<tipModel>();
        t->setDesc(text(d, "desc"));
        t->setInf(text(d, "info"));
        t->setIco(text(d, "ico"));
        t->setColo(text(d, "color"));
        t->setUrl(text(d, "url"));
        t->setPt(text(d, "pt"));
        t->setEt(text(d, "et"));
        t->setTyp(text(d, "type"));
        t->setPut_str(text(d, "put_str"));
        out.push_back(t);
    }
    return out;
}

std::vector<Ref<idexModel>> indices(const Json& place) {
    std::vector<Ref<idexModel>> out;
    for (const Json& d : ReplyFields::list(place, "idx")) {
        auto m = make<idexModel>();
        m->setTp(text(d, "type"));
        m->setIco(text(d, "ico"));
        m->setNm(text(d, "nm"));
        m->setLv(text(d, "lv"));
        m->setDesc(text(d, "desc"));
        m->setInf(text(d, "info"));
        out.push_back(m);
    }
    return out;
}

Ref<mainVCmainVModel> record(const Json& reply, const std::string& name, std::string* nm) {
    const Json* place = firstPlace(reply, name);
    if (!place) return nullptr;
    // nm is optional and is written only once a place is found, so after a null result the
    // caller's string is unchanged.
    if (nm) *nm = text(*place, "nm");
    auto r = make<mainVCmainVModel>();
    // May be null: a place without a "cc" object still gets a record here, though usable returns
    // false for it.
    r->setSstq(conditions(*place));
    r->setFcModelArray(days(*place));
    return r;
}

} // namespace IndexReply
