/*
 * Builds the request JSON in make; plugged and index only choose fields and pass through it, so
 * one function decides what an envelope holds.
 */
#include "RequestEnvelope.h"

#include "setting.h"

namespace RequestEnvelope {

Json make(const std::string& name, Json body, const EnvelopeFields& fields) {
    Json h{{"pt", name}};
    if (fields.key) h["p"] = setting::sharedSetting()->app();
    if (fields.dt) h["dt"] = "1";
    if (fields.n) h["n"] = "0";
    if (!fields.plug.empty()) h["plug"] = fields.plug;
    return Json{{"h", std::move(h)}, {"b", std::move(body)}};
}

Json plugged(const std::string& name, const std::string& plug, Json body) {
    // The fields not named keep their defaults, so dt, n and the key stay on.
    return make(name, std::move(body), {.plug = plug});
}

Json plugged(const std::string& name, int plug, Json body) { return plugged(name, std::to_string(plug), std::move(body)); }

Json index(const std::string& area) { return make("index", Json{{"area", area}}, {.n = false}); }

} // namespace RequestEnvelope
