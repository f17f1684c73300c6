/*
 * Looks up members of a reply without throwing on a wrong shape: each step checks the type first
 * and falls back to "" or null.
 */
#include "MapReplyText.h"

std::string mapReplyText(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    auto it = object.find(key);
    if (it == object.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return JSONWrite(*it);
    return "";
}

const Json* mapReplyList(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    // The pointer leads into the caller's object, so it is good only while that object lives
    // unchanged.
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

const Json* mapReplyPayload(const Json* reply, const char* name) {
    if (!reply || !reply->is_object()) return nullptr;
    auto b = reply->find("b");
    if (b == reply->end() || !b->is_object()) return nullptr;
    auto p = b->find(name);
    return p != b->end() && p->is_object() ? &*p : nullptr;
}
