#pragma once
// Reads the request envelope out of a POST body. The client posts "p=" followed by the JSON
// text as it is (not escaped), so a body starting with "p=" is first read whole as JSON;
// otherwise the body is read as a form and the field "p" is percent-decoded ("+" is a blank).
#include "Json.h"

#include <optional>
#include <string>

std::optional<Json> decodeEnvelopeBody(const std::string& body);
