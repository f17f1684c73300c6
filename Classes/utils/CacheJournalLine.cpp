/*
 * Converts journal lines to text and back, and computes the checksum they carry. Reading has two
 * stages: a hand-written scanner settles plain lines such as appendTo produces, and whatever it is
 * unsure of goes to the full JSON parser, so a change to what counts as a valid line has to be
 * made in both. Writing keeps the members in a fixed order and encodes the key as keyText does,
 * which lets a key be found by plain text search. The fields are meaningful only after read
 * returns true, since a failed read may already have changed some of them.
 */
#include "CacheJournalLine.h"

#include "Json.h"
#include "JsonString.h"
#include "NSString.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <zlib.h>

namespace {

void appendNumber(std::string& out, unsigned long long n) {
    char digits[24];
    // The result needs no error check: a 64-bit value has at most 20 digits, so 24 characters are
    // enough, and only the digits up to the returned end are appended.
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// A JSON number of plain digits at s[i]; false for anything else (sign, fraction, exponent,
// leading zeros, more digits than 18).
bool readSimpleJsonDigits(std::string_view s, std::size_t& i, unsigned long long& value) {
    const std::size_t start = i;
    value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Stopping at 18 digits keeps value from overflowing: the largest, 999999999999999999,
        // fits even a signed 64-bit integer. A longer number is left to the JSON parser and the
        // range checks in read.
        if (i - start == 18) return false;
        value = value * 10 + static_cast<unsigned long long>(s[i] - '0');
        ++i;
    }
    if (i == start || (s[start] == '0' && i - start > 1)) return false;
    return i >= s.size() || (s[i] != '.' && s[i] != 'e' && s[i] != 'E');
}

enum class JournalRead { Line, Skip, Unsure };

// The lines this cache writes, read without building a JSON value: Line or Skip as the full
// reading would decide, or Unsure for a line only the JSON parser can read.
JournalRead readQuickly(std::string_view s, CacheJournalLine& out) {
    if (s.empty()) return JournalRead::Skip;
    if (s[0] != '{' || !isValidUTF8(s)) return JournalRead::Unsure;
    std::size_t i = 1;
    std::string name, text;
    bool haveKey = false, dropped = false, haveFile = false, haveSize = false, haveChecksum = false;
    unsigned long long file = 0, size = 0, checksum = 0, number = 0;
    // A line without "t" has no expiry, so one left from an earlier read into the same object must
    // not survive.
    out.expiry.clear();
    if (i < s.size() && s[i] == '}') {
        ++i;
    } else {
        for (;;) {
            if (!readShortJSONString(s, i, name) || i >= s.size() || s[i] != ':') return JournalRead::Unsure;
            ++i;
            if (i < s.size() && s[i] == '"') {
                if (!readShortJSONString(s, i, text)) return JournalRead::Unsure;
                if (name == "k") {
                    out.key = text;
                    haveKey = true;
                } else if (name == "t") {
                    out.expiry = text;
                } else if (name == "d") {
                    dropped = true;
                } else if (name == "f" || name == "n" || name == "c") {
                    return JournalRead::Unsure; // a number as text
                }
            } else if (readSimpleJsonDigits(s, i, number)) {
                if (name == "f") {
                    file = number;
                    haveFile = true;
                } else if (name == "n") {
                    size = number;
                    haveSize = true;
                } else if (name == "c") {
                    checksum = number;
                    haveChecksum = true;
                } else if (name == "d") {
                    dropped = true;
                } else if (name == "k" || name == "t") {
                    return JournalRead::Unsure; // a number read as text
                }
            } else {
                return JournalRead::Unsure;
            }
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == '}') {
                ++i;
                break;
            }
            return JournalRead::Unsure;
        }
    }
    if (i != s.size()) return JournalRead::Unsure;
    if (!haveKey || out.key.empty()) return JournalRead::Skip;
    out.dropped = dropped;
    // Must come before the file and size checks: a drop line such as {"d":1,"k":"a"} has neither
    // and would be skipped. file, size and checksum keep their old values.
    if (dropped) return JournalRead::Line;
    // A missing checksum is still 0 here and passes; haveChecksum tells it apart from a stored 0
    // below.
    if (!haveFile || !haveSize || size > CacheJournalLine::kLargestReply || checksum > UINT32_MAX) return JournalRead::Skip;
    out.file = file;
    out.size = static_cast<std::size_t>(size);
    out.checksum = haveChecksum ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(checksum)) : std::nullopt;
    return JournalRead::Line;
}

} // namespace

void CacheJournalLine::appendTo(std::string& out) const {
    if (dropped) {
        out += "{\"d\":1,\"k\":";
        appendJSONString(out, key);
    } else {
        out += '{';
        if (checksum) {
            out += "\"c\":";
            appendNumber(out, *checksum);
            out += ',';
        }
        out += "\"f\":";
        appendNumber(out, file);
        out += ",\"k\":";
        appendJSONString(out, key);
        out += ",\"n\":";
        appendNumber(out, size);
        if (!expiry.empty()) {
            out += ",\"t\":";
            appendJSONString(out, expiry);
        }
    }
    out += "}\n";
}

bool CacheJournalLine::read(std::string_view s) {
    const JournalRead quick = readQuickly(s, *this);
    if (quick != JournalRead::Unsure) return quick == JournalRead::Line;
    const std::optional<Json> line = JSONParse(std::string(s));
    if (!line || !line->is_object()) return false;
    key = jsonString(*line, "k");
    if (key.empty()) return false;
    dropped = jsonMember(*line, "d") != nullptr;
    if (dropped) return true;
    const std::optional<long long> f = jsonIntegerInRange(jsonMember(*line, "f"), 0, LLONG_MAX);
    const std::optional<long long> n = jsonIntegerInRange(jsonMember(*line, "n"), 0, static_cast<long long>(kLargestReply));
    if (!f || !n) return false;
    const Json* c = jsonMember(*line, "c");
    const std::optional<long long> sum = c ? jsonIntegerInRange(c, 0, UINT32_MAX) : std::nullopt;
    // An absent "c" is accepted and leaves checksum empty, but one that is present and gives no
    // integer from 0 to 4294967295 rejects the whole line.
    if (c && !sum) return false;
    file = static_cast<std::uint64_t>(*f);
    size = static_cast<std::size_t>(*n);
    checksum = sum ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*sum)) : std::nullopt;
    expiry = jsonString(*line, "t");
    return true;
}

std::string CacheJournalLine::keyText(const std::string& key) {
    std::string text = "\"k\":";
    appendJSONString(text, key);
    return text;
}

std::uint32_t CacheJournalLine::checksumOf(std::string_view bytes) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt at a time.
    while (!bytes.empty()) {
        // Large input goes through in pieces of 1 GiB, each call continuing from the crc before
        // it: 2.5 GiB takes three rounds and gives the same result as a single pass. Empty input
        // skips the loop and yields 0.
        const std::size_t part = std::min<std::size_t>(bytes.size(), 1u << 30);
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(part));
        bytes.remove_prefix(part);
    }
    return static_cast<std::uint32_t>(crc);
}
