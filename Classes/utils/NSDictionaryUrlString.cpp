/*
 * Writes a Json object out as text, either whole or as form pairs: {"a":"x","n":5} gives a=x&n=5.
 */
#include "NSDictionaryUrlString.h"

#include "NSString.h"

std::string urlEncodedStringCustom(const Json& dictionary) { return JSONWrite(dictionary); }

std::string urlEncodedString(const Json& dictionary) {
    std::string out;
    if (!dictionary.is_object()) return out;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        // Strings go in bare, since JSONWrite would put quotes around them.
        const std::string value = it->is_string() ? it->get<std::string>() : JSONWrite(*it);
        if (!out.empty()) out += "&";
        out += percentEscape(it.key()) + "=" + percentEscape(value);
    }
    return out;
}
