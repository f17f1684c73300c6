/*
 * Reads lists and texts out of a reply, answering nullopt where its shape is wrong.
 */
#include "LoopModels.h"

namespace LoopReplies {

// An empty array gives an empty vector, not nullopt, while a single entry that is no object
// rejects the whole list.
std::optional<std::vector<Json>> entries(const Json& reply, const std::string& name, const std::string& key) {
    const Json* b = jsonMember(reply, "b");
    const Json* payload = b && b->is_object() ? jsonMember(*b, name) : nullptr;
    const Json* list = payload && payload->is_object() ? jsonMember(*payload, key) : nullptr;
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<Json> out;
    for (const Json& e : *list) {
        if (!e.is_object()) return std::nullopt;
        out.push_back(e);
    }
    return out;
}

std::optional<std::string> text(const Json& entry, const char* key) {
    const Json* v = jsonMember(entry, key);
    if (!v || !(v->is_string() || v->is_number())) return std::nullopt;
    return jsonString(entry, key);
}

} // namespace LoopReplies
