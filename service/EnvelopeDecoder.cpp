/*
 * Turns a POST body into a JSON object, falling through from the raw reading to the form reading
 * when the raw text does not parse to an object.
 */
#include "EnvelopeDecoder.h"

#include "NSString.h"

std::optional<Json> decodeEnvelopeBody(const std::string& body) {
    if (body.rfind("p=", 0) == 0)
        if (auto json = JSONParse(body.substr(2)); json && json->is_object()) return json;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        const auto eq = pair.find('=');
        const std::string key = percentDecode(pair.substr(0, eq));
        // The first field p decides: if its value is not an object, later fields are not tried.
        if (key == "p" && eq != std::string::npos) {
            auto json = JSONParse(percentDecode(pair.substr(eq + 1)));
            if (json && json->is_object()) return json;
            return std::nullopt;
        }
        start = end + 1;
    }
    return std::nullopt;
}
