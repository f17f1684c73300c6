#include "Json.h"

#include "JsonString.h"
#include "NSString.h"

#include <simdjson.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstdint>
#include <limits>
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
} // namespace

namespace {
// Texts up to this size are parsed by a parser kept for the thread (its buffers take about
// 15 bytes for each byte of the largest text it has read, some 250 KB at most); a larger one
// gets a parser of its own, freed when it is done.
constexpr std::size_t kKeptParserBytes = 16 * 1024;

// Builds the value of a parsed element in `out` (null on entry), as nlohmann's parser would:
// integers are unsigned when not negative, and a key given twice keeps its last value. The
// depth is bounded before parsing, so the recursion is too.
void buildValue(simdjson::dom::element element, Json& out) {
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::OBJECT: {
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        for (simdjson::dom::key_value_pair member : simdjson::dom::object(element)) {
            // Texts written here come with their keys sorted, so each key usually goes last.
            const std::size_t before = members.size();
            auto slot = members.emplace_hint(members.end(), std::piecewise_construct, std::forward_as_tuple(member.key),
                                             std::forward_as_tuple());
            if (members.size() == before) slot->second = nullptr;
            buildValue(member.value, slot->second);
        }
        break;
    }
    case element_type::ARRAY: {
        const simdjson::dom::array items(element);
        out = Json::array();
        auto& values = out.get_ref<Json::array_t&>();
        values.reserve(items.size());
        for (simdjson::dom::element item : items) buildValue(item, values.emplace_back());
        break;
    }
    case element_type::STRING: out = std::string(std::string_view(element)); break;
    case element_type::INT64: {
        const std::int64_t v = std::int64_t(element);
        if (v >= 0) out = static_cast<std::uint64_t>(v);
        else out = v;
        break;
    }
    case element_type::UINT64: out = std::uint64_t(element); break;
    case element_type::DOUBLE: out = double(element); break;
    case element_type::BOOL: out = bool(element); break;
    case element_type::NULL_VALUE: out = nullptr; break;
    }
}

// simdjson keeps its parsing code in static objects that the process's exit destroys, while
// threads that still run may parse (the loading thread of a transfer ending then). A first
// parse builds them; the exit handler registered right after runs before they go, and from
// then on nlohmann's parser does all the parsing.
std::atomic<bool> gFastParserGone{false};

bool fastParserUsable() {
    static const bool ready = [] {
        simdjson::dom::parser first;
        simdjson::dom::element root;
        const bool ok = first.parse("0", 1).get(root) == simdjson::SUCCESS;
        std::atexit([] { gFastParserGone = true; });
        return ok;
    }();
    return ready && !gFastParserGone;
}

// Made while the program loads, before any thread can parse, so that no thread's first parse
// can meet the exit.
[[maybe_unused]] const bool gFastParserReady = fastParserUsable();

// The value of the text by the fast parser, or nothing when it refuses the text (then
// nlohmann's parser decides: it also takes integers beyond 64 bits, as floating point).
std::optional<Json> parseFast(const std::string& text) {
    if (!fastParserUsable()) return std::nullopt;
    thread_local simdjson::dom::parser kept;
    std::optional<simdjson::dom::parser> own;
    simdjson::dom::parser& parser = text.size() <= kKeptParserBytes ? kept : own.emplace();
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return std::nullopt;
    Json value;
    buildValue(root, value);
    return value;
}
} // namespace

std::optional<Json> JSONParse(const std::string& text) {
    if (!nestingWithin(text, kJSONMaxDepth)) return std::nullopt;
    try {
        if (std::optional<Json> fast = parseFast(text)) return fast;
        Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (...) {
        // Parse errors never throw here; this only catches running out of memory.
        return std::nullopt;
    }
}

namespace {

void writeScalar(std::string& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::string: appendJSONString(out, v.get_ref<const std::string&>()); break;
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
            appendJSONString(out, it.key());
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
