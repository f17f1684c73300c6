#pragma once
// Reading the map products' replies: a field is text whether the service sent it as text or
// as a number; anything else (absent, null, a list, an object) is no value.
#include "Json.h"

#include <string>

// The member as text ("" when it has no value).
std::string mapReplyText(const Json& object, const char* key);
// The member when it is a list of the right kind, else null.
const Json* mapReplyList(const Json& object, const char* key);
// Payload b.<name> of a reply when it is an object, else null.
const Json* mapReplyPayload(const Json* reply, const char* name);
