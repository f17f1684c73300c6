#pragma once
// Pieces the reply builders share: the good and the error reply, the body's text fields, the
// number and date texts of the payloads, and the file-server pictures they point at.
#include "FileList.h"
#include "PlaceDirectory.h"
#include "ReplyTypes.h"
#include "WeatherSynth.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace replies {

// A reply with an error code and why; no payload.
ReplyResult error(const char* code, std::string message);
// A good reply (code ok) with the payload.
ReplyResult answer(Json payload);

// A member of the body as text: a string as it is, a whole number in decimal digits; nothing
// when the body is no object, the member is missing or is of another kind.
std::optional<std::string> textField(const Json& body, const char* key);

// The place a member of the body names. Null, with the error reply in failure, when the member
// is missing or empty (a bad field) or names no known place (an unknown area).
const PlaceRecord* placeField(const Json& body, const char* key, const PlaceDirectory& places, ReplyResult& failure);

// The start of the hour a moment lies in (seconds since the epoch).
double hourStart(double now);

// Two digits at least, zero-padded ("07").
std::string two(int v);
// One decimal ("3.0").
std::string fixed1(double v);
// "2024-03-07", "2024-03-07 08:00", "3月7日".
std::string ymd(const LocalDay& d);
std::string ymdh(const LocalDay& d, int hour);
std::string chineseDay(const LocalDay& d);

// "yyyyMMddHH" as a moment in China time; nothing for another form or a date that does not exist.
std::optional<double> momentOf(const std::string& text);

// FNV-1a: a stable number for a key.
std::uint64_t hashOf(const std::string& key);

// Pictures of the file server under dir, named prefix*suffix, as "/dir/name", sorted; none
// when the folder is missing. The folder is read again only when it has changed.
FileList filesLike(const std::string& filesDir, const std::string& dir, const std::string& prefix,
                                   const std::string& suffix);
// The nth of the files, round and round; the fallback when there are none.
std::string pick(const std::vector<std::string>& files, std::uint64_t n, const std::string& fallback);

} // namespace replies
