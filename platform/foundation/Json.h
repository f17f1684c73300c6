#pragma once
// Dynamic values (envelopes, replies, defaults, property lists) are nlohmann::json.
// Objects keep their keys sorted, which gives one fixed key order for envelope texts.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

using Json = nlohmann::json;

// Arrays and objects nested deeper than this are refused by JSONParse.
constexpr int kJSONMaxDepth = 64;

// Parses JSON text; invalid JSON, invalid UTF-8 or nesting deeper than kJSONMaxDepth gives no
// result (never throws). The depth is checked before anything is built.
std::optional<Json> JSONParse(const std::string& text);

// Compact JSON text with the service client's escapes: \" \\ \b \t \n \f \r, other control
// characters as \u00xx (lower case), everything else (Chinese included) as itself; bytes that
// are not UTF-8 are written as U+FFFD so that the text stays readable.
// Equal values give equal text (a whole floating-point number is written as an integer).
std::string JSONWrite(const Json& value);

// Convenience readers that never throw: the member as text/number or a fallback.
// Strings are returned as they are; numbers and booleans as their JSON text.
std::string jsonString(const Json& object, const std::string& key, const std::string& fallback = "");
const Json* jsonMember(const Json& object, const std::string& key);
// A whole number given as a JSON number or as text (its leading number), when it lies within
// [lo, hi]; nothing when missing, not a number, not finite or out of range. A fraction is cut.
std::optional<long long> jsonIntegerInRange(const Json* value, long long lo, long long hi);
