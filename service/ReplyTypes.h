#pragma once
// What every reply family builds with: the reply codes, the request's context and the result
// of one reply.
#include "Json.h"

#include <string>

// Reply codes ("h"."is"); see README.md.
namespace ReplyCode {
inline const char* const ok = "1";
inline const char* const badEnvelope = "-1";
inline const char* const unknownRequest = "-2";
inline const char* const badField = "-3";
inline const char* const unknownArea = "-4";
inline const char* const internalError = "-5";
inline const char* const unknownKey = "-101";
} // namespace ReplyCode

struct ReplyContext {
    double now = 0;          // seconds since 1970
    std::string fileBase;    // "http://127.0.0.1:8099/files"
    std::string serverBase;  // "http://127.0.0.1:8099"
    Json header = Json::object(); // the request's "h"
    std::string plug;        // the header's "plug" ("" when none)
};

struct ReplyResult {
    std::string code = ReplyCode::ok;
    std::string message; // why, for error codes
    Json payload = Json::object();
};
