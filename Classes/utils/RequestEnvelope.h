#pragma once
// The request envelope of the weather service: {"h":{"pt","p","dt"[,"n"][,"plug"]},"b":body}.
// "pt" names the request, "p" is the client key of the settings. Its JSON text is both the
// request body and the reply cache's key, so every request is built here and equal requests
// give equal text.
#include "Json.h"

#include <string>

struct EnvelopeFields {
    bool dt = true;   // "dt":"1"
    bool n = true;    // "n":"0"
    bool key = true;  // "p": the client key
    std::string plug; // "plug", when not empty
};

namespace RequestEnvelope {

Json make(const std::string& name, Json body = Json::object(), const EnvelopeFields& fields = {});

// The same with "plug": the product that asks.
Json plugged(const std::string& name, const std::string& plug, Json body = Json::object());
Json plugged(const std::string& name, int plug, Json body = Json::object());

// The current weather of one place, as the home, place and share screens ask for it.
Json index(const std::string& area);

} // namespace RequestEnvelope
