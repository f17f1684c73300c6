#pragma once
// The dictionary texts of the service client: the JSON text of a request envelope (its
// request body and its cache key) and a plain form encoding.
#include "Json.h"

#include <string>

// Compact JSON with the client's escapes and keys in ascending order, so that equal
// envelopes give equal text however they were built.
std::string urlEncodedStringCustom(const Json& dictionary);

// "key=value" pairs joined by "&", keys and values percent-escaped as UTF-8 (numbers and
// booleans by their JSON text, anything else by its JSON text as well).
std::string urlEncodedString(const Json& dictionary);
