#pragma once
// Reading service replies defensively, the one reader of reply fields: a payload is b.<name>
// only when "b" is an object that holds it; a text field takes strings, and whole numbers as
// the service writes them; any other value (false, null, a list, an object, a fraction) is a
// missing value and reads as empty text; a list or object field of the wrong type reads as
// empty.
#include "Json.h"

#include <initializer_list>
#include <optional>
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

// The longest text a field gives, in bytes: far past any text a screen shows, so that a
// hostile reply cannot hand a screen megabytes to lay out.
constexpr std::size_t kMaxTextBytes = 64 * 1024;

// `text` cut to at most kMaxTextBytes, at a character boundary.
inline std::string bounded(const std::string& text) {
    if (text.size() <= kMaxTextBytes) return text;
    std::size_t end = kMaxTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A text field: a string, or a whole number written as the service writes it; "" otherwise.
inline std::string text(const Json& dict, const std::string& key) {
    if (!dict.is_object()) return "";
    auto it = dict.find(key);
    if (it == dict.end()) return "";
    if (it->is_string()) return bounded(it->get_ref<const std::string&>());
    if (it->is_number_integer()) return it->dump();
    return "";
}

// A text field told apart from a missing one: nullopt when absent or of another kind.
inline std::optional<std::string> optionalText(const Json& dict, const std::string& key) {
    if (!dict.is_object()) return std::nullopt;
    auto it = dict.find(key);
    if (it == dict.end() || !(it->is_string() || it->is_number_integer())) return std::nullopt;
    return text(dict, key);
}

// The value at a path of object keys ({"b", "load_img"}), or null.
inline const Json* find(const Json& j, std::initializer_list<const char*> path) {
    const Json* at = &j;
    for (const char* key : path) {
        if (!at->is_object()) return nullptr;
        auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

// The text field `key` of the object at `path`.
inline std::string text(const Json& j, std::initializer_list<const char*> path, const std::string& key) {
    const Json* at = find(j, path);
    return at ? text(*at, key) : "";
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

// An object field, or an empty object.
inline const Json& objectOrEmpty(const Json& dict, const std::string& key) {
    static const Json empty = Json::object();
    const Json* o = object(dict, key);
    return o ? *o : empty;
}

} // namespace ReplyFields
