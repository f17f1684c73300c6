#include "Json.h"

#include "NSString.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace {
// Whether the brackets of the text (outside strings) nest at most `limit` deep. Malformed
// text passes; the parser refuses it.
bool nestingWithin(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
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
    if (i + n > s.size()) return 0;
    const unsigned char second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// A reader of JSON text straight into Json values. It takes exactly what nlohmann's parser
// takes (RFC 8259, a leading byte-order mark, strict UTF-8, integers as unsigned or signed
// 64-bit values when they fit and as doubles otherwise, the last of repeated keys) and gives
// the same values, but reads runs of plain characters at once instead of one at a time, and
// puts members into their object at its end, where the sorted keys of a reply go.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool read(Json& out) {
        if (m_p != m_end && static_cast<unsigned char>(*m_p) == 0xEF) {
            if (m_end - m_p < 3 || static_cast<unsigned char>(m_p[1]) != 0xBB || static_cast<unsigned char>(m_p[2]) != 0xBF)
                return false;
            m_p += 3;
        }
        if (!value(out, 0)) return false;
        skipSpace();
        return m_p == m_end;
    }

private:
    void skipSpace() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
    }

    bool literal(const char* word, std::size_t n) {
        if (static_cast<std::size_t>(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0) return false;
        m_p += n;
        return true;
    }

    bool value(Json& out, int depth) {
        skipSpace();
        if (m_p == m_end) return false;
        switch (*m_p) {
        case '{': return object(out, depth + 1);
        case '[': return array(out, depth + 1);
        case '"': {
            std::string text;
            if (!string(text)) return false;
            out = std::move(text);
            return true;
        }
        case 't': return literal("true", 4) && (out = true, true);
        case 'f': return literal("false", 5) && (out = false, true);
        case 'n': return literal("null", 4) && (out = nullptr, true);
        default: return number(out);
        }
    }

    // The items of an object or array up to its closing bracket, each read by `item`.
    template <class Item>
    bool items(char close, Item item) {
        ++m_p; // the opening bracket
        skipSpace();
        if (m_p != m_end && *m_p == close) {
            ++m_p;
            return true;
        }
        for (;;) {
            if (!item()) return false;
            skipSpace();
            if (m_p == m_end) return false;
            if (*m_p == close) {
                ++m_p;
                return true;
            }
            if (*m_p++ != ',') return false;
        }
    }

    bool object(Json& out, int depth) {
        if (depth > kJSONMaxDepth) return false;
        out = Json::object();
        auto& members = *out.get_ptr<Json::object_t*>();
        return items('}', [&] {
            skipSpace();
            if (m_p == m_end || *m_p != '"') return false;
            std::string key;
            if (!string(key)) return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':') return false;
            ++m_p;
            // A repeated key keeps its place and takes the later value.
            auto it = members.try_emplace(members.end(), std::move(key));
            return value(it->second, depth);
        });
    }

    bool array(Json& out, int depth) {
        if (depth > kJSONMaxDepth) return false;
        out = Json::array();
        auto& values = *out.get_ptr<Json::array_t*>();
        return items(']', [&] {
            values.emplace_back();
            return value(values.back(), depth);
        });
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The four hex digits after "\u"; -1 when they are not.
    int hex4() {
        if (m_end - m_p < 4) return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(m_p[i]);
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        m_p += 4;
        return v;
    }

    static void appendUtf8(std::string& out, std::uint32_t cp) {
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

    bool string(std::string& out) {
        ++m_p; // the opening quote
        for (;;) {
            // A run of characters that stand for themselves.
            const char* run = m_p;
            while (m_p != m_end) {
                const unsigned char c = static_cast<unsigned char>(*m_p);
                if (c == '"' || c == '\\' || c < 0x20) break;
                if (c < 0x80) {
                    ++m_p;
                    continue;
                }
                const std::size_t n = utf8SequenceLength(std::string_view(m_p, static_cast<std::size_t>(m_end - m_p)), 0);
                if (!n) return false;
                m_p += n;
            }
            out.append(run, m_p);
            if (m_p == m_end) return false;
            const char c = *m_p++;
            if (c == '"') return true;
            if (c != '\\') return false; // a control character
            if (m_p == m_end) return false;
            switch (*m_p++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                int cp = hex4();
                if (cp < 0) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // A high surrogate takes the low one that must follow.
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') return false;
                    m_p += 2;
                    const int low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, static_cast<std::uint32_t>(cp));
                break;
            }
            default: return false;
            }
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool number(Json& out) {
        const char* start = m_p;
        const bool negative = *m_p == '-';
        if (negative) ++m_p;
        if (m_p == m_end || !isDigit(*m_p)) return false;
        if (*m_p == '0') ++m_p;
        else
            while (m_p != m_end && isDigit(*m_p)) ++m_p;
        bool whole = true;
        if (m_p != m_end && *m_p == '.') {
            whole = false;
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p)) return false;
            while (m_p != m_end && isDigit(*m_p)) ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            whole = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
            if (m_p == m_end || !isDigit(*m_p)) return false;
            while (m_p != m_end && isDigit(*m_p)) ++m_p;
        }
        if (whole) {
            // A whole number that fits 64 bits stays whole; a larger one becomes a double.
            if (negative) {
                std::int64_t v = 0;
                const auto r = std::from_chars(start, m_p, v);
                if (r.ec == std::errc() && r.ptr == m_p) {
                    out = v;
                    return true;
                }
            } else {
                std::uint64_t v = 0;
                const auto r = std::from_chars(start, m_p, v);
                if (r.ec == std::errc() && r.ptr == m_p) {
                    out = v;
                    return true;
                }
            }
        }
        // strtod's rounding (a value too small becomes 0 or subnormal), in the C locale's
        // notation whatever the process's locale; one too large for a double is refused.
        static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
        const std::string digits(start, m_p);
        const double v = strtod_l(digits.c_str(), nullptr, cLocale);
        if (!std::isfinite(v)) return false;
        out = v;
        return true;
    }

    const char* m_p;
    const char* const m_end;
};
} // namespace

std::optional<Json> JSONParse(const std::string& text) {
    if (!nestingWithin(text, kJSONMaxDepth)) return std::nullopt;
    try {
        Json value;
        if (!JsonReader(text).read(value)) return std::nullopt;
        return value;
    } catch (...) {
        // Only running out of memory throws here.
        return std::nullopt;
    }
}

namespace {

void writeString(std::string& out, const std::string& s) {
    out += '"';
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (const std::size_t n = utf8SequenceLength(s, i)) {
                out.append(s, i, n);
                i += n - 1;
            } else {
                // A byte that is not UTF-8 would make the text unreadable: write U+FFFD.
                out += "\xEF\xBF\xBD";
            }
        }
    }
    out += '"';
}

void writeScalar(std::string& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::string: writeString(out, v.get_ref<const std::string&>()); break;
    case Json::value_t::binary: out += "\"\""; break;
    case Json::value_t::discarded: out += "null"; break;
    case Json::value_t::number_float: {
        // A whole number is written as an integer, so that values that compare equal (1 and
        // 1.0) give equal text.
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
            out += std::to_string(static_cast<long long>(d));
        } else {
            out += v.dump();
        }
        break;
    }
    default: out += v.dump(); break;
    }
}

// Writes without recursion, so deeply nested values cannot exhaust the stack.
void writeValue(std::string& out, const Json& root) {
    struct Frame {
        const Json* container;
        Json::const_iterator it;
        bool first;
    };
    std::vector<Frame> stack;
    const auto open = [&](const Json& v) {
        if (v.is_object() || v.is_array()) {
            out += v.is_object() ? '{' : '[';
            stack.push_back({&v, v.cbegin(), true});
        } else {
            writeScalar(out, v);
        }
    };
    open(root);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.it == f.container->cend()) {
            out += f.container->is_object() ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (!f.first) out += ',';
        f.first = false;
        const auto it = f.it++;
        if (f.container->is_object()) {
            writeString(out, it.key());
            out += ':';
        }
        open(*it); // may invalidate f
    }
}

} // namespace

std::string JSONWrite(const Json& value) {
    std::string out;
    writeValue(out, value);
    return out;
}

const Json* jsonMember(const Json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string jsonString(const Json& object, const std::string& key, const std::string& fallback) {
    const Json* m = jsonMember(object, key);
    if (!m) return fallback;
    if (m->is_string()) return m->get<std::string>();
    if (m->is_number() || m->is_boolean()) return m->dump();
    return fallback;
}

std::optional<long long> jsonIntegerInRange(const Json* value, long long lo, long long hi) {
    if (!value) return std::nullopt;
    long long v = 0;
    if (value->is_string()) {
        return integerValueInRange(value->get_ref<const std::string&>(), lo, hi);
    } else if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return std::nullopt;
        v = static_cast<long long>(u);
    } else if (value->is_number_integer()) {
        v = value->get<long long>();
    } else if (value->is_number_float()) {
        const double d = std::trunc(value->get<double>());
        // Within ±9.2e18 the conversion to 64 bits is defined.
        if (!(d >= -9.2e18 && d <= 9.2e18)) return std::nullopt;
        v = static_cast<long long>(d);
    } else {
        return std::nullopt;
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
}
