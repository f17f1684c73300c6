#pragma once
// Text helpers over UTF-8 std::string.
//
// Lengths and positions named "utf16" count UTF-16 code units, the way the client's text
// limits and cuts were designed: a character outside the Basic Multilingual Plane (an emoji)
// counts 2. Bytes that are not valid UTF-8 count one unit each (as U+FFFD would).
// Byte offsets (rangeOfString) are byte offsets into the UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Number of UTF-16 code units of the text.
std::size_t utf16Length(std::string_view s);

// The characters covering UTF-16 units [location, location + length). The range is clipped to
// the text. A character of two units (a surrogate pair) that lies only half inside the range
// is left out, so the result never holds half a character and never exceeds `length` units.
// Bytes that are not UTF-8 are copied as they are (one unit each).
std::string utf16Substring(std::string_view s, std::size_t location, std::size_t length);

// Conversions; invalid UTF-8 bytes and lone surrogates become U+FFFD.
std::u16string toUTF16(std::string_view s);
std::string fromUTF16(std::u16string_view s);
bool isValidUTF8(std::string_view s);

bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);
// Byte offset of the first occurrence; an empty `what` is never found.
std::optional<std::size_t> rangeOfString(std::string_view s, std::string_view what);
// Splits at every occurrence of `sep`: "a,,b" gives "a", "", "b"; "" gives one empty piece;
// an empty separator gives the whole text as the one piece.
std::vector<std::string> componentsSeparatedByString(std::string_view s, std::string_view sep);
std::string componentsJoinedByString(const std::vector<std::string>& parts, std::string_view sep);
std::string stringByReplacingOccurrencesOfString(std::string_view s, std::string_view what,
                                                 std::string_view with);
// ASCII letters only; every other byte is kept.
std::string uppercaseString(std::string_view s);
std::string lowercaseString(std::string_view s);
// Removes white space and line breaks (ASCII and Unicode spaces such as U+3000) at both ends.
std::string trim(std::string_view s);
// Removes the given bytes (by default ASCII blanks and line breaks) at both ends.
std::string trimmed(std::string_view s, std::string_view chars = " \t\r\n");
// The text with &, <, >, " and ' written as character references, for HTML text and quoted
// attribute values.
std::string escapeHTML(std::string_view s);
// Whether the address starts with http:// or https:// (in any case).
bool isWebAddress(std::string_view address);

// Leading number of the text: white space skipped, an optional sign, the leading decimal
// digits; anything after is ignored; no number gives 0. intValue saturates at the limits of a
// 32-bit int, longLongValue at those of 64 bits.
int intValue(std::string_view s);
long long longLongValue(std::string_view s);
// The leading number of the text as longLongValue reads it, when there is one and it lies
// within [lo, hi]; nothing otherwise (so a saturated value never passes for a real one).
std::optional<long long> integerValueInRange(std::string_view s, long long lo, long long hi);
// Same, with an optional fraction and exponent ("1.5e3"); overflow gives ±infinity.
double doubleValue(std::string_view s);
float floatValue(std::string_view s);
// true when the text (after white space, sign and leading zeros) begins with Y, y, T, t or 1-9.
bool boolValue(std::string_view s);

// Form-value escaping: the unreserved characters A-Z a-z 0-9 - . _ ~ are kept, every other
// byte of the UTF-8 text becomes %XX (upper-case hex).
std::string percentEscape(std::string_view s);
// Address escaping: also keeps the characters that have a meaning in an address
// (! # $ & ' ( ) * + , / : ; = ? @); escapes the rest, '%' included.
std::string percentEscapeURL(std::string_view s);
// Undoes %XX escapes and turns "+" into a blank; a "%" not followed by two hex digits is
// kept as it is. The bytes are returned as decoded.
std::string percentDecode(std::string_view s);

// printf-style formatting with type-checked arguments.
// Conversions: %d %i %u %x %X %o %c %f %F %e %E %g %G %s %@ %p %%, with flags, width,
// precision ('*' takes an int argument) and length modifiers (ignored; the argument's own
// type decides). %@ and %s take any argument: text as it is, numbers as their decimal text.
// A number given to %s/%@ prints as text; text given to a numeric conversion reads its
// leading number. A missing argument prints nothing for %@/%s and 0 for numbers.
// A Json argument counts as its string, number or boolean (1/0); null prints "(null)", arrays
// and objects print as compact JSON text. An object with description() (a value such as NSDate,
// or a pointer / Ref to an NSObject) prints its description, a null one "(null)".
namespace format_detail {
struct Arg {
    enum Kind { Int, UInt, Double, Text, Pointer, Char, OwnedText } kind;
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    std::string_view text;
    const void* p = nullptr;
    std::string owned; // OwnedText
};
template <class T>
concept JsonLike = requires(const T& v) {
    v.is_discarded();
    v.is_number_float();
    v.dump();
};
template <class T> Arg makeArg(const T& v) {
    using D = std::decay_t<T>;
    Arg a{Arg::Int};
    if constexpr (JsonLike<D>) {
        if (v.is_string()) {
            a.kind = Arg::Text;
            a.text = v.template get_ref<const std::string&>();
        } else if (v.is_boolean()) {
            a.i = v.template get<bool>() ? 1 : 0;
        } else if (v.is_number_unsigned()) {
            a.kind = Arg::UInt;
            a.u = v.template get<unsigned long long>();
        } else if (v.is_number_integer()) {
            a.i = v.template get<long long>();
        } else if (v.is_number_float()) {
            a.kind = Arg::Double;
            a.d = v.template get<double>();
        } else if (v.is_null()) {
            a.kind = Arg::Text;
            a.text = "(null)";
        } else {
            a.kind = Arg::OwnedText;
            a.owned = v.dump(-1, ' ', false, D::error_handler_t::replace);
        }
    } else if constexpr (requires { v.description(); }) {
        a.kind = Arg::OwnedText;
        a.owned = v.description();
    } else if constexpr (requires { v->description(); }) {
        a.kind = Arg::OwnedText;
        a.owned = v ? std::string(v->description()) : std::string("(null)");
    } else if constexpr (std::is_same_v<D, bool>) {
        a.i = v ? 1 : 0;
    } else if constexpr (std::is_same_v<D, char>) {
        a.kind = Arg::Char;
        a.i = static_cast<unsigned char>(v);
    } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
        if constexpr (std::is_unsigned_v<D>) {
            a.kind = Arg::UInt;
            a.u = static_cast<unsigned long long>(v);
        } else {
            a.i = static_cast<long long>(v);
        }
    } else if constexpr (std::is_floating_point_v<D>) {
        a.kind = Arg::Double;
        a.d = static_cast<double>(v);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        a.kind = Arg::Text;
        if constexpr (std::is_pointer_v<T>) {
            a.text = v ? std::string_view(v) : std::string_view("(null)");
        } else {
            a.text = std::string_view(v);
        }
    } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
        a.kind = Arg::Pointer;
        a.p = static_cast<const void*>(v);
    } else {
        static_assert(sizeof(T) == 0, "stringWithFormat: unsupported argument type");
    }
    return a;
}
std::string formatArgs(std::string_view format, const Arg* args, std::size_t count);
} // namespace format_detail

template <class... Args> std::string stringWithFormat(std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return format_detail::formatArgs(format, nullptr, 0);
    } else {
        const format_detail::Arg list[] = {format_detail::makeArg(args)...};
        return format_detail::formatArgs(format, list, sizeof...(Args));
    }
}
