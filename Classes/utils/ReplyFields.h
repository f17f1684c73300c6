#pragma once
// Reading service replies defensively: a payload is b.<name> only when "b" is an object that
// holds it; a field of the wrong type reads as empty text, 0 or an empty list.
#include "Json.h"

#include <string>

namespace ReplyFields {

// b.<name> of a reply, or nullptr when the reply, "b" or the entry is missing.
inline const Json* payload(const Json& reply, const std::string& name) {
    if (!reply.is_object()) return nullptr;
    auto b = reply.find("b");
    if (b == reply.end() || !b->is_object()) return nullptr;
    auto it = b->find(name);
    return it == b->end() ? nullptr : &*it;
}

// Whether the reply carries an object "b".
inline bool hasBody(const Json& reply) {
    if (!reply.is_object()) return false;
    auto b = reply.find("b");
    return b != reply.end() && b->is_object();
}

// A text field; numbers are written as the service would have sent them as text.
inline std::string text(const Json& dict, const std::string& key) {
    if (!dict.is_object()) return "";
    auto it = dict.find(key);
    if (it == dict.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return "";
}

inline bool has(const Json& dict, const std::string& key) { return dict.is_object() && dict.contains(key); }

// A list field, or an empty list.
inline const Json& list(const Json& dict, const std::string& key) {
    static const Json empty = Json::array();
    if (!dict.is_object()) return empty;
    auto it = dict.find(key);
    return it != dict.end() && it->is_array() ? *it : empty;
}

// Whether a field is there but is no list.
inline bool notAList(const Json& dict, const std::string& key) {
    if (!dict.is_object()) return false;
    auto it = dict.find(key);
    return it != dict.end() && !it->is_array();
}

// An object field, or null.
inline const Json* object(const Json& dict, const std::string& key) {
    if (!dict.is_object()) return nullptr;
    auto it = dict.find(key);
    return it != dict.end() && it->is_object() ? &*it : nullptr;
}

} // namespace ReplyFields
