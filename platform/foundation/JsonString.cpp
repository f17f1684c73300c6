/*
 * Turns text into a quoted JSON string and reads back strings written with the short escapes. Both
 * directions use one table of escapes and one test for characters that stand for themselves, so
 * they agree on what must be escaped. The writer checks UTF-8 as it copies, while the reader
 * passes bytes from 0x80 up through unchecked.
 */
#include "JsonString.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    // The narrowed ranges below shut out overlong forms, such as E0 80 80 for U+0000, surrogates,
    // and values past U+10FFFF, whose encoding is F4 8F BF BF.
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before s[i + 1] is read: a lead byte at the end of the text has no second byte.
    if (i + n > s.size()) return 0;
    const unsigned char second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// The characters written as a backslash and a letter, with their letters.
constexpr struct {
    // The slash is not in the table: the writer leaves it plain and the reader accepts its escape
    // separately.
    char character, letter;
} kShortEscapes[] = {{'"', '"'}, {'\\', '\\'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\f', 'f'}, {'\r', 'r'}};

// Whether a character stands for itself inside a JSON string.
bool isPlainInString(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; }

} // namespace

void appendJSONString(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80 && isPlainInString(c)) {
            out += static_cast<char>(c);
        } else if (c >= 0x80) {
            // A bad byte is replaced alone and the scan goes on at the next one, so a text ending
            // in the cut-off pair E4 B8 gets two U+FFFD.
            if (const std::size_t n = utf8SequenceLength(s, i)) {
                out.append(s, i, n);
                // The loop adds the last step itself: a three-byte character moves i by 2 here and
                // by 1 there.
                i += n - 1;
            } else {
                // A byte that is not UTF-8 would make the text unreadable: write U+FFFD.
                out += "\xEF\xBF\xBD";
            }
        } else {
            const auto* e = std::find_if(std::begin(kShortEscapes), std::end(kShortEscapes),
                                         [c](const auto& x) { return x.character == static_cast<char>(c); });
            if (e != std::end(kShortEscapes)) {
                out += '\\';
                out += e->letter;
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
        }
    }
    out += '"';
}

// On false, i may already have moved and out may hold the part read so far, so a caller that wants
// to try another reader must keep its own copy of i.
bool readShortJSONString(std::string_view s, std::size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    out.clear();
    for (;;) {
        const std::size_t start = i;
        while (i < s.size() && isPlainInString(static_cast<unsigned char>(s[i]))) ++i;
        out.append(s, start, i - start);
        if (i >= s.size()) return false;
        if (s[i] == '"') {
            ++i;
            return true;
        }
        if (s[i] != '\\' || i + 1 >= s.size()) return false;
        const char letter = s[i + 1];
        const auto* e = std::find_if(std::begin(kShortEscapes), std::end(kShortEscapes),
                                     [letter](const auto& x) { return x.letter == letter; });
        if (e != std::end(kShortEscapes)) out += e->character;
        else if (letter == '/') out += '/';
        else return false;
        i += 2;
    }
}
