/*
 * Text helpers over UTF-8: UTF-16 lengths and conversion, splitting, trimming, number parsing,
 * percent escapes and a printf-like formatter. Functions that need whole characters walk the text
 * with decodeAt, which consumes at least one byte even of invalid input, so those loops end on any
 * text. Number parsing rests on leadingInteger and doubleValue, and the formatter uses the same
 * parsers when a text argument meets a numeric conversion. Searching and splitting work on bytes,
 * while lengths and format widths count UTF-16 units, so offsets from the two must not be mixed.
 */
#include "NSString.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// One decoded character: its code point (U+FFFD for an invalid byte), byte length and
// whether the bytes were valid UTF-8 (shortest form, no surrogates, at most U+10FFFF).
struct Decoded {
    char32_t cp;
    std::size_t len;
    bool valid;
};

// `i` must lie inside the text. Example: C3 A9 starts with cp = 3, and the second byte makes it (3
// << 6) | 0x29 = 0xE9. Every failure consumes a single byte, so the byte that broke a sequence is
// read again: E2 41 gives U+FFFD and then "A".
Decoded decodeAt(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    if (c < 0x80) return {c, 1, true};
    std::size_t n;
    char32_t cp;
    // The smallest code point that needs this many bytes; anything below it was written in too
    // long a form.
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        // Continuation bytes without a lead byte, and bytes from F8 up, end here.
        return {0xFFFD, 1, false};
    }
    if (i + n > s.size()) return {0xFFFD, 1, false};
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return {0xFFFD, 1, false};
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // C0 80 would decode to 0, which is below 0x80, and is refused as an overlong form.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1, false};
    return {cp, n, true};
}

// Code points from 0x10000 up take a surrogate pair in UTF-16.
std::size_t unitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// Does not check for surrogates or values above 0x10FFFF; fromUTF16 and the %c conversion replace
// those before calling. Example: 0x20AC becomes E2 82 AC.
void appendUTF8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The U+FFFD that stands for an invalid byte is no space, so trim keeps such bytes.
bool isUnicodeSpace(char32_t cp) {
    if (cp < 0x80) return isAsciiSpace(static_cast<char>(cp));
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::size_t skipSpaces(std::string_view s, std::size_t i = 0) {
    while (i < s.size() && isAsciiSpace(s[i])) ++i;
    return i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading integer of the text, saturating at minValue / maxValue.
long long leadingInteger(std::string_view s, long long maxValue, long long minValue) {
    // Text without leading digits gives 0, and whatever follows the digits is ignored.
    std::size_t i = skipSpaces(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The largest magnitude allowed. Negating minValue directly would overflow, so it is raised by
    // one first: for INT_MIN that is 2147483647, and then 2147483648 as an unsigned value.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(-(minValue + 1)) + 1 : static_cast<unsigned long long>(maxValue);
    unsigned long long v = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        const unsigned digit = static_cast<unsigned>(s[i] - '0');
        // Arranged so that v * 10 + digit is never computed past the limit. With limit 2147483647
        // and v = 214748364, a digit 7 passes, as (limit - 7) / 10 is 214748364, but an 8 gives
        // 214748363 and saturates.
        if (v > (limit - digit) / 10) {
            v = limit;
            while (i < s.size() && isDigit(s[i])) ++i;
            break;
        }
        v = v * 10 + digit;
    }
    if (!negative) return static_cast<long long>(v);
    // At the limit the magnitude may not fit a long long (2^63 for LLONG_MIN), so minValue is
    // returned without negating.
    return v == limit ? minValue : -static_cast<long long>(v);
}

void appendEscaped(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    // High half first: 0xE9 becomes "%E9".
    out += hex[c >> 4];
    out += hex[c & 0xF];
}

// Gives -1 for anything but a hex digit, which percentDecode uses to recognise a malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

std::size_t utf16Length(std::string_view s) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        // An invalid byte counts as one unit, the same as the U+FFFD that toUTF16 writes for it,
        // so the two agree on length.
        units += unitsOf(d.cp);
        i += d.len;
    }
    return units;
}

std::string utf16Substring(std::string_view s, std::size_t location, std::size_t length) {
    // The sum saturates, so a huge length means "to the end" instead of wrapping round.
    const std::size_t end = length > SIZE_MAX - location ? SIZE_MAX : location + length;
    std::string out;
    std::size_t unit = 0;
    for (std::size_t i = 0; i < s.size() && unit < end;) {
        const Decoded d = decodeAt(s, i);
        const std::size_t n = unitsOf(d.cp);
        // A character is taken whole or not at all. In "a", U+1F600, "b" the middle one holds
        // units 1 and 2: location 0 with length 2 gives "a", and location 2 with length 2 gives
        // "b". Bytes are copied as they stand, invalid ones included.
        if (unit >= location && unit + n <= end) out.append(s.substr(i, d.len));
        unit += n;
        i += d.len;
    }
    return out;
}

std::u16string toUTF16(std::string_view s) {
    std::u16string out;
    // Enough for any text: one to three bytes make one unit, and four bytes make two.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        if (d.cp >= 0x10000) {
            // Example: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten
            // bits 0x200 give DE00.
            const char32_t v = d.cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(d.cp);
        }
        i += d.len;
    }
    return out;
}

std::string fromUTF16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t u = s[i];
        // A high surrogate counts only with a low one right after it; the length is checked before
        // the next unit is read.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so each one becomes U+FFFD.
            appendUTF8(out, 0xFFFD);
        } else {
            appendUTF8(out, u);
        }
    }
    return out;
}

bool isValidUTF8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        // Tests the flag and not the code point, since a properly encoded U+FFFD in the text is
        // valid.
        if (!d.valid) return false;
        i += d.len;
    }
    return true;
}

// substr stops at the end of a short text, so no length check is needed here. hasSuffix does need
// one, as its subtraction would wrap.
bool hasPrefix(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool hasSuffix(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The position is a byte offset, not a UTF-16 index. Empty `what` counts as not found, although
// find would report 0.
std::optional<std::size_t> rangeOfString(std::string_view s, std::string_view what) {
    if (what.empty()) return std::nullopt;
    const std::size_t at = s.find(what);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

// Empty parts are kept: "a,,b," split at "," gives "a", "", "b" and "". There is always at least
// one part, so empty text gives one empty string.
std::vector<std::string> componentsSeparatedByString(std::string_view s, std::string_view sep) {
    std::vector<std::string> parts;
    if (sep.empty()) {
        parts.emplace_back(s);
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        if (at == std::string_view::npos) break;
        parts.emplace_back(s.substr(start, at - start));
        start = at + sep.size();
    }
    parts.emplace_back(s.substr(start));
    return parts;
}

std::string componentsJoinedByString(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(sep);
        out += parts[i];
    }
    return out;
}

std::string stringByReplacingOccurrencesOfString(std::string_view s, std::string_view what,
                                                 std::string_view with) {
    // An empty `what` would be found again and again at the same place, and the loop below would
    // not end.
    if (what.empty()) return std::string(s);
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(what, start);
        if (at == std::string_view::npos) break;
        out.append(s.substr(start, at - start));
        out.append(with);
        // The search goes on after the match in the source, so inserted text is not searched:
        // replacing "aa" by "b" in "aaa" gives "ba".
        start = at + what.size();
    }
    out.append(s.substr(start));
    return out;
}

// Changes ASCII letters only. Bytes of longer UTF-8 characters are all 0x80 or above, so they pass
// through whole.
std::string uppercaseString(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string lowercaseString(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string trim(std::string_view s) {
    // The size doubles as "nothing found yet". For " a b " first becomes 1 and last ends at 4, one
    // past the "b", which gives "a b".
    std::size_t first = s.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        if (!isUnicodeSpace(d.cp)) {
            if (first == s.size()) first = i;
            last = i + d.len;
        }
        i += d.len;
    }
    if (first == s.size()) return {};
    return std::string(s.substr(first, last - first));
}

// `chars` is a set of single bytes, so it should hold ASCII only: a longer character in it would
// match by its separate bytes.
std::string trimmed(std::string_view s, std::string_view chars) {
    const std::size_t first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(chars) - first + 1));
}

std::string escapeHTML(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Each source character is handled once, so the "&" of an inserted entity is not escaped
    // again. Text that was escaped before does change: "&lt;" becomes "&amp;lt;".
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

bool isWebAddress(std::string_view address) {
    const std::string head = lowercaseString(address.substr(0, 8));
    return hasPrefix(head, "http://") || hasPrefix(head, "https://");
}

int intValue(std::string_view s) { return static_cast<int>(leadingInteger(s, INT_MAX, INT_MIN)); }

long long longLongValue(std::string_view s) { return leadingInteger(s, LLONG_MAX, LLONG_MIN); }

std::optional<long long> integerValueInRange(std::string_view s, long long lo, long long hi) {
    std::size_t i = skipSpaces(s);
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Unlike longLongValue, text without a number gives nothing instead of 0. Text after the
    // digits is still accepted: "12px" is 12.
    if (i >= s.size() || !isDigit(s[i])) return std::nullopt;
    // One more digit than the limits hold tells a saturated value from a real one.
    std::size_t digits = 0;
    while (i + digits < s.size() && isDigit(s[i + digits])) ++digits;
    // Stops before the last digit, so "000" keeps one digit and reads as 0.
    std::size_t zeros = 0;
    while (zeros + 1 < digits && s[i + zeros] == '0') ++zeros;
    // Any number of 18 digits fits a long long, so the value read below is exact. A number of 19
    // digits is refused even where it would fit, whatever the limits are.
    if (digits - zeros > 18) return std::nullopt;
    const long long v = leadingInteger(s, LLONG_MAX, LLONG_MIN);
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

double doubleValue(std::string_view s) {
    std::size_t i = skipSpaces(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The sign stays outside the range given to from_chars, which does not accept a "+"; it is
    // applied at the end.
    const std::size_t start = i;
    std::size_t intDigits = 0;
    std::size_t fracDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < s.size() && isDigit(s[j])) ++j, ++fracDigits;
        // "5." and ".5" are numbers, but a lone "." is not and gives 0.
        if (intDigits + fracDigits > 0) i = j;
    }
    if (intDigits + fracDigits == 0) return 0;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // The exponent belongs to the number only if a digit follows: "2em" is read as 2.
        if (j < s.size() && isDigit(s[j])) {
            exponent = leadingInteger(s.substr(i + 1), LLONG_MAX, LLONG_MIN);
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    double value = 0;
    // Gets exactly the characters checked above, so words such as "inf" and "nan" never reach it.
    const auto r = std::from_chars(s.data() + start, s.data() + i, value, std::chars_format::general);
    // from_chars leaves `value` unchanged in this case. "1e400" has 1 + 400 > 0 and becomes
    // infinity; "1e-400" has 1 - 400 < 0 and becomes 0.
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: decide by the number's magnitude.
        value = static_cast<long long>(intDigits) + exponent > 0 ? HUGE_VAL : 0.0;
    } else if (r.ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

float floatValue(std::string_view s) {
    const double d = doubleValue(s);
    // Converting a double beyond the float range is undefined, so both ends are caught before the
    // cast.
    if (d > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (d < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// Looks at the first character after spaces, a sign and zeros. "Yes", "-1" and "007" are true;
// "no", "000" and "0.5" are false, the last because it stops at the dot.
bool boolValue(std::string_view s) {
    std::size_t i = skipSpaces(s);
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    const char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string percentEscape(std::string_view s) {
    std::string out;
    // The worst case, with every byte turned into three characters.
    out.reserve(s.size() * 3);
    for (unsigned char c : s) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

std::string percentEscapeURL(std::string_view s) {
    // Delimiters of an address stay as they are. "%" is not among them, so an address already
    // escaped is escaped again: "%20" becomes "%2520".
    static const std::string_view kept = "!#$&'()*+,/:;=?@";
    std::string out;
    out.reserve(s.size() * 3);
    for (unsigned char c : s) {
        if (isUnreserved(c) || kept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A plus sign means a space here, so percentDecode undoes percentEscape, which writes a
        // plus as "%2B", but not percentEscapeURL, which keeps it.
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            // Reached only with two hex digits after the "%"; "%4" at the end or "%zz" stays as
            // text. The decoded bytes need not form valid UTF-8.
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// stringWithFormat

namespace format_detail {
namespace {

// The conversion must match T, which the compiler cannot check for a format built at run time. The
// callers pair "ll" forms with long long, floating forms with double and "%p" with a pointer.
template <class T> void appendPrintf(std::string& out, const std::string& conversion, T value) {
    char buf[128];
    const int n = std::snprintf(buf, sizeof buf, conversion.c_str(), value);
    if (n < 0) return;
    // snprintf returns the full length without the terminator, so exactly 128 does not fit any
    // more and takes the second pass.
    if (static_cast<std::size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), conversion.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    out += big;
}

std::string shortestDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[64];
    // Gives the shortest text that reads back as the same double, so 0.1 prints as "0.1".
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// The argument as text (for %s and %@).
std::string argText(const Arg& a) {
    switch (a.kind) {
    case Arg::Int: return std::to_string(a.i);
    case Arg::UInt: return std::to_string(a.u);
    case Arg::Double: return shortestDouble(a.d);
    case Arg::Text: return std::string(a.text);
    case Arg::OwnedText: return a.owned;
    case Arg::Char: {
        std::string s;
        appendUTF8(s, static_cast<char32_t>(a.i));
        return s;
    }
    case Arg::Pointer: {
        std::string s;
        appendPrintf(s, "%p", a.p);
        return s;
    }
    }
    return {};
}

long long argSigned(const Arg& a) {
    switch (a.kind) {
    case Arg::Int:
    case Arg::Char: return a.i;
    // Values above LLONG_MAX turn negative here; the unsigned conversions in formatArgs read `u`
    // directly for that reason.
    case Arg::UInt: return static_cast<long long>(a.u);
    case Arg::Double:
        if (std::isnan(a.d)) return 0;
        // Casting a double outside the long long range is undefined. The bound lies a little below
        // 2^63, about 9.223e18, so every value that reaches the cast fits.
        if (a.d >= 9.2e18) return LLONG_MAX;
        if (a.d <= -9.2e18) return LLONG_MIN;
        return static_cast<long long>(a.d);
    // Text is parsed, not refused: "12abc" under %d prints 12.
    case Arg::Text: return longLongValue(a.text);
    case Arg::OwnedText: return longLongValue(a.owned);
    case Arg::Pointer: return static_cast<long long>(reinterpret_cast<std::uintptr_t>(a.p));
    }
    return 0;
}

double argDouble(const Arg& a) {
    switch (a.kind) {
    case Arg::Int:
    case Arg::Char: return static_cast<double>(a.i);
    case Arg::UInt: return static_cast<double>(a.u);
    case Arg::Double: return a.d;
    case Arg::Text: return doubleValue(a.text);
    case Arg::OwnedText: return doubleValue(a.owned);
    case Arg::Pointer: return 0;
    }
    return 0;
}

// Cuts text to at most `bytes` bytes without splitting a character.
std::string_view cutToBytes(std::string_view s, std::size_t bytes) {
    if (s.size() <= bytes) return s;
    std::size_t i = 0;
    while (i < s.size()) {
        // Whole characters are counted in: "aé" has three bytes, and cut to two it gives "a".
        const std::size_t n = decodeAt(s, i).len;
        if (i + n > bytes) break;
        i += n;
    }
    return s.substr(0, i);
}

} // namespace

// Each "%" is parsed in the order flags, width, precision, length and conversion letter, then
// rebuilt as a format for snprintf or, for characters and text, padded by hand. Arguments are used
// strictly from left to right, a "*" taking its own before the value.
std::string formatArgs(std::string_view format, const Arg* args, std::size_t count) {
    std::string out;
    out.reserve(format.size() + 16 * count);
    std::size_t next = 0;
    // Past the last argument this gives null, and the conversions then print 0, an empty text or a
    // null pointer. Surplus arguments are ignored.
    const auto take = [&]() -> const Arg* { return next < count ? &args[next++] : nullptr; };

    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // Remembered so that an unfinished or unknown conversion can be written out as it stood.
        const std::size_t specStart = i;
        ++i;
        if (i >= format.size()) {
            out += '%';
            break;
        }
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        std::string flags;
        while (i < format.size() && std::string_view("-+ 0#'").find(format[i]) != std::string_view::npos)
            flags += format[i++];
        int width = -1;
        if (i < format.size() && format[i] == '*') {
            const Arg* w = take();
            width = w ? static_cast<int>(argSigned(*w)) : 0;
            // As in C, a negative width means left alignment. INT_MIN has no positive counterpart,
            // so it becomes INT_MAX and is capped further down.
            if (width < 0) {
                flags += '-';
                width = width == INT_MIN ? INT_MAX : -width;
            }
            ++i;
        } else {
            while (i < format.size() && isDigit(format[i])) {
                width = (width < 0 ? 0 : width) * 10 + (format[i++] - '0');
                // Capped after each digit, so a long run of digits cannot overflow the int.
                if (width > 4096) width = 4096;
            }
        }
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            // A dot without digits means precision 0, while -1 stands for no precision at all.
            precision = 0;
            if (i < format.size() && format[i] == '*') {
                const Arg* p = take();
                precision = p ? static_cast<int>(argSigned(*p)) : 0;
                // C treats a negative precision from "*" as if none had been given.
                if (precision < 0) precision = -1;
                ++i;
            } else {
                while (i < format.size() && isDigit(format[i])) {
                    precision = precision * 10 + (format[i++] - '0');
                    if (precision > 4096) precision = 4096;
                }
            }
        }
        bool wide = false;
        while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos) {
            // Length letters are only noted, not passed on, because the argument carries its own
            // type. An "h" does not narrow the value.
            if (format[i] != 'h') wide = true;
            ++i;
        }
        if (i >= format.size()) {
            out.append(format.substr(specStart));
            break;
        }
        const char conv = format[i];
        // Covers a width that came from "*", which the digit loop did not cap.
        if (width > 4096) width = 4096;
        // "%-8.3ld" becomes "%-8.3" here, and the case below adds the length its argument really
        // has.
        std::string conversion = "%" + flags;
        if (width >= 0) conversion += std::to_string(width);
        if (precision >= 0) conversion += "." + std::to_string(precision);

        switch (conv) {
        case 'd':
        case 'i':
        case 'D': {
            const Arg* a = take();
            appendPrintf(out, conversion + "lld", a ? argSigned(*a) : 0LL);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'U':
        case 'O': {
            const Arg* a = take();
            unsigned long long v = 0;
            if (a && a->kind == Arg::UInt) {
                v = a->u;
            } else if (a) {
                // With an int of -1, %x prints ffffffff and %lx prints ffffffffffffffff.
                const long long s = argSigned(*a);
                // A negative int without a long modifier wraps as a 32-bit unsigned value.
                v = (!wide && s < 0 && s >= INT_MIN) ? static_cast<unsigned int>(static_cast<int>(s))
                                                     : static_cast<unsigned long long>(s);
            }
            // U and O are turned into their lowercase forms; X stays, since it selects uppercase
            // digits.
            const char lc = conv == 'U' ? 'u' : conv == 'O' ? 'o' : conv;
            appendPrintf(out, conversion + "ll" + lc, v);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            const Arg* a = take();
            appendPrintf(out, conversion + conv, a ? argDouble(*a) : 0.0);
            break;
        }
        case 'c':
        case 'C':
        case 's':
        case 'S':
        case '@': {
            const Arg* a = take();
            std::string text;
            if (a) {
                if (conv == 'c' || conv == 'C') {
                    const long long cp = argSigned(*a);
                    // Values that are no code point, surrogates among them, are shown as U+FFFD.
                    const bool ok = cp >= 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
                    appendUTF8(text, ok ? static_cast<char32_t>(cp) : U'\uFFFD');
                } else {
                    text = argText(*a);
                }
            }
            std::string_view shown = text;
            // Precision limits bytes, while the padding below counts UTF-16 units. "%5s" with
            // "né", three bytes but two units, gets three spaces.
            if (precision >= 0 && conv != 'c' && conv != 'C') shown = cutToBytes(shown, static_cast<std::size_t>(precision));
            const std::size_t len = utf16Length(shown);
            // Compared before subtracting, as the unsigned difference would wrap for text wider
            // than the field.
            const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > len ? width - len : 0;
            const bool left = flags.find('-') != std::string::npos;
            if (!left) out.append(pad, ' ');
            out.append(shown);
            if (left) out.append(pad, ' ');
            break;
        }
        case 'p': {
            const Arg* a = take();
            // An argument of another kind prints as a null pointer; its value is not taken for an
            // address.
            appendPrintf(out, conversion + "p", a && a->kind == Arg::Pointer ? a->p : static_cast<const void*>(nullptr));
            break;
        }
        default:
            // Unknown conversions (and %n) are written out as they stand.
            out.append(format.substr(specStart, i - specStart + 1));
            break;
        }
    }
    return out;
}

} // namespace format_detail
