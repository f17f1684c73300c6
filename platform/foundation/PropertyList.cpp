/*
 * Converts between Json values and property lists, with libplist doing the parsing and printing.
 * Reading runs through fromData: the raw bytes are first scanned for nesting and NULs by
 * xmlNestingWithin or binaryNestingWithin, and only then parsed and copied into Json by toJson.
 * Writing runs the other way: isPropertyList vets the value, toPlist builds a libplist tree, and
 * toXML or toBinary serialises it. A failure at one node refuses the whole document or value.
 * PropertyList::maxDepth limits both directions, which keeps the recursive functions here within
 * bounds.
 */
#include "PropertyList.h"

#include "NSPaths.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace {

// Seconds between 1970-01-01 and the property-list epoch 2001-01-01.
constexpr double kEpoch2001 = 978307200.0;

// Frees a whole tree from its root; nodes inside belong to their parent, so only a root may be put
// in a PlistPtr.
struct PlistFree {
    void operator()(void* p) const {
        if (p) plist_free(static_cast<plist_t>(p));
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Decodes each sequence to its code point and rejects truncated ones, stray continuation bytes,
// overlong forms, surrogates and values above U+10FFFF. E2 82 AC starts with 2, becomes 2*64+2 =
// 130, then 130*64+44 = 8364 (U+20AC). C0 80 decodes to 0 in two bytes and is refused as overlong.
bool validUtf8(const char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool validUtf8(const std::string& s) { return validUtf8(s.data(), s.size()); }

// Copies a node and its children into Json; nullopt from a child is passed up, so there are no
// partial results. The root has depth 0, and nodes down to depth maxDepth are accepted.
std::optional<Json> toJson(plist_t node, int depth) {
    if (!node || depth > PropertyList::maxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return Json(v != 0);
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 bits; negative ones are stored two's-complement.
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return Json(static_cast<int64_t>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        if (!std::isfinite(v)) return std::nullopt;
        return Json(v);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        if (!p) return Json("");
        if (!validUtf8(p, len)) return std::nullopt;
        return Json(std::string(p, len));
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        std::vector<std::uint8_t> bytes;
        if (p && len) bytes.assign(reinterpret_cast<const std::uint8_t*>(p), reinterpret_cast<const std::uint8_t*>(p) + len);
        return Json::binary(std::move(bytes));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        double t = kEpoch2001 + static_cast<double>(sec) + static_cast<double>(usec) / 1e6;
        // A whole-second date stays an integer: sec 86400 gives 978393600, while usec 500000 added
        // to it gives the real 978393600.5. Nothing marks the number as a date, so writing it back
        // yields a number.
        if (usec == 0) return Json(static_cast<int64_t>(kEpoch2001) + sec);
        return Json(t);
    }
    case PLIST_ARRAY: {
        Json out = Json::array();
        uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            auto item = toJson(plist_array_get_item(node, i), depth + 1);
            if (!item) return std::nullopt;
            out.push_back(std::move(*item));
        }
        return out;
    }
    case PLIST_DICT: {
        Json out = Json::object();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) return out;
        bool ok = true;
        // The loop ends when no value comes back. The key is a fresh allocation freed on each
        // pass, while val still belongs to the dictionary. Failures break instead of returning so
        // that the iterator is freed below.
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            if (!val) {
                std::free(key);
                break;
            }
            std::string k = key ? key : "";
            std::free(key);
            auto item = toJson(val, depth + 1);
            if (!item || !validUtf8(k)) {
                ok = false;
                break;
            }
            out[k] = std::move(*item);
        }
        std::free(it);
        if (!ok) return std::nullopt;
        return out;
    }
    default:
        // UIDs (keyed archives) and anything unknown have no Json form.
        return std::nullopt;
    }
}

// Applies the same depth count as toJson. Null falls to the default and is refused, as are
// infinities and NaN, at whatever depth they sit.
bool checkValue(const Json& v, int depth) {
    if (depth > PropertyList::maxDepth) return false;
    switch (v.type()) {
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::binary:
        return true;
    case Json::value_t::number_float:
        return std::isfinite(v.get<double>());
    case Json::value_t::string:
        return validUtf8(v.get_ref<const std::string&>());
    case Json::value_t::array:
        for (const auto& item : v)
            if (!checkValue(item, depth + 1)) return false;
        return true;
    case Json::value_t::object:
        for (auto it = v.begin(); it != v.end(); ++it)
            if (!validUtf8(it.key()) || !checkValue(it.value(), depth + 1)) return false;
        return true;
    default:
        return false;
    }
}

// Only called on values that passed checkValue.
plist_t toPlist(const Json& v) {
    switch (v.type()) {
    case Json::value_t::boolean:
        return plist_new_bool(v.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
        return plist_new_uint(static_cast<uint64_t>(v.get<int64_t>()));
    case Json::value_t::number_unsigned: {
        uint64_t u = v.get<uint64_t>();
        // Integers are signed 64-bit in a property list; larger ones become reals.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return plist_new_real(static_cast<double>(u));
        return plist_new_uint(u);
    }
    case Json::value_t::number_float:
        return plist_new_real(v.get<double>());
    case Json::value_t::string:
        return plist_new_string(v.get_ref<const std::string&>().c_str());
    case Json::value_t::binary: {
        const auto& b = v.get_binary();
        return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
    }
    case Json::value_t::array: {
        plist_t a = plist_new_array();
        // Appending hands the child to the container, so freeing the root frees it too.
        for (const auto& item : v) plist_array_append_item(a, toPlist(item));
        return a;
    }
    case Json::value_t::object: {
        plist_t d = plist_new_dict();
        for (auto it = v.begin(); it != v.end(); ++it) plist_dict_set_item(d, it.key().c_str(), toPlist(it.value()));
        return d;
    }
    default:
        return nullptr;
    }
}

// A string with an embedded NUL cannot pass through libplist's C strings.
bool hasEmbeddedNul(const Json& v) {
    // Binary values are not looked at: their length travels with them, so zero bytes are fine
    // there.
    if (v.is_string()) return v.get_ref<const std::string&>().find('\0') != std::string::npos;
    if (v.is_array()) {
        for (const auto& item : v)
            if (hasEmbeddedNul(item)) return true;
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key().find('\0') != std::string::npos || hasEmbeddedNul(it.value())) return true;
    }
    return false;
}

// Whether the dictionaries and arrays of an XML property list nest at most `limit` deep,
// found by a scan of the tags (comments, CDATA and declarations skipped), so that libplist,
// which builds and frees its tree recursively, never sees a deeper one.
bool xmlNestingWithin(const std::string& xml, int limit) {
    // A NUL, raw or as a character reference ("&#0;", "&#x00;"), would reach libplist as a
    // key with a NUL in it, which it aborts on; XML cannot hold one anyway.
    if (xml.find('\0') != std::string::npos) return false;
    // Covers the whole text, comments and CDATA included. "&#00;" has digits but none other than 0
    // and is refused; "&#10;" has a 1 and passes; "&#;" has no digits and is left to the parser.
    for (std::size_t at = xml.find("&#"); at != std::string::npos; at = xml.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < xml.size() && (xml[i] == 'x' || xml[i] == 'X');
        if (hex) ++i;
        bool digits = false, nonZero = false;
        for (; i < xml.size() && (std::isdigit(static_cast<unsigned char>(xml[i])) ||
                                  (hex && std::isxdigit(static_cast<unsigned char>(xml[i]))));
             ++i) {
            digits = true;
            nonZero = nonZero || xml[i] != '0';
        }
        if (digits && !nonZero) return false;
    }
    int depth = 0;
    std::size_t i = 0;
    const auto skipTo = [&](const char* end) {
        const std::size_t at = xml.find(end, i);
        i = at == std::string::npos ? xml.size() : at + std::strlen(end);
    };
    // Needs a delimiter after the name, so a tag called dictionary is not taken for dict.
    const auto isContainer = [&](std::size_t at) {
        if (at >= xml.size()) return false;
        for (const char* name : {"dict", "array"}) {
            const std::size_t n = std::strlen(name);
            if (xml.compare(at, n, name) == 0 && at + n < xml.size()) {
                const char next = xml[at + n];
                if (next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r') return true;
            }
        }
        return false;
    };
    while ((i = xml.find('<', i)) != std::string::npos) {
        // Comments and CDATA must be tested before the plain "<!" case. Otherwise the first ">"
        // inside a comment would end it early, and a dict tag written after that point in the
        // comment would be counted.
        if (xml.compare(i, 4, "<!--") == 0) { skipTo("-->"); continue; }
        if (xml.compare(i, 9, "<![CDATA[") == 0) { skipTo("]]>"); continue; }
        if (xml.compare(i, 2, "<?") == 0) { skipTo("?>"); continue; }
        if (xml.compare(i, 2, "<!") == 0) { skipTo(">"); continue; }
        if (xml.compare(i, 2, "</") == 0) {
            if (isContainer(i + 2)) --depth;
            skipTo(">");
            continue;
        }
        const bool container = isContainer(i + 1);
        const std::size_t close = xml.find('>', i);
        if (close == std::string::npos) return true; // unterminated: the parser refuses it
        // A self-closed container holds nothing and adds no level. With limit 1, an array around a
        // self-closed dict reaches depth 1 and passes, while an array around an open array reaches
        // 2 and is refused at the second tag.
        if (container && xml[close - 1] != '/' && ++depth > limit) return false;
        i = close + 1;
    }
    return true;
}

// The same for the binary form: the height of the object graph from the top object, walked
// without recursion; a reference out of range or a cycle counts as too deep (damaged).
bool binaryNestingWithin(const std::string& b, int limit) {
    const std::size_t n = b.size();
    if (n < 8 + 32) return true; // too short: the parser refuses it
    // Reads a big-endian unsigned number: 01 2C gives 1*256+44 = 300. Comparing width with n - at,
    // after at > n is ruled out, avoids a sum that could overflow.
    const auto be = [&](std::size_t at, std::size_t width, std::uint64_t* out) {
        if (width == 0 || width > 8 || at > n || width > n - at) return false;
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < width; ++k) v = (v << 8) | static_cast<std::uint8_t>(b[at + k]);
        *out = v;
        return true;
    };
    const std::size_t trailer = n - 32;
    const std::size_t offsetSize = static_cast<std::uint8_t>(b[trailer + 6]);
    const std::size_t refSize = static_cast<std::uint8_t>(b[trailer + 7]);
    std::uint64_t count = 0, top = 0, table = 0;
    if (!be(trailer + 8, 8, &count) || !be(trailer + 16, 8, &top) || !be(trailer + 24, 8, &table)) return false;
    // The object count must be backed by table entries lying before the trailer, which also bounds
    // the height vector below. A table at 100, a trailer at 160 and 2-byte entries allow 30
    // objects. Dividing instead of multiplying by offsetSize avoids overflow.
    if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || count == 0 || top >= count ||
        table >= trailer || count > (trailer - table) / offsetSize)
        return false;
    // Whether a key object is a string without NUL characters.
    const auto keyWithoutNul = [&](std::uint64_t object) {
        std::uint64_t at = 0;
        if (!be(static_cast<std::size_t>(table + object * offsetSize), offsetSize, &at) || at >= trailer) return false;
        const std::uint8_t marker = static_cast<std::uint8_t>(b[at]);
        const int type = marker >> 4;
        if (type != 0x5 && type != 0x6 && type != 0x7) return true; // not a string: libplist refuses it
        std::uint64_t length = marker & 0x0F;
        std::size_t pos = static_cast<std::size_t>(at) + 1;
        // A low nibble of 15 means that the length follows as an integer object of 2^n bytes. 5F
        // 10 14 starts such a string: 0x10 gives a width of one byte, 0x14 gives length 20, and
        // pos moves on by 2 to the text.
        if (length == 0x0F) {
            if (pos >= trailer) return false;
            const std::uint8_t intMarker = static_cast<std::uint8_t>(b[pos]);
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return false;
            const std::size_t width = std::size_t(1) << (intMarker & 0x0F);
            if (!be(pos + 1, width, &length)) return false;
            pos += 1 + width;
        }
        // UTF-16 lengths count two-byte units. Doubling a huge length can wrap, so length itself
        // is tested against the trailer as well.
        const std::uint64_t bytes = type == 0x6 ? length * 2 : length;
        if (length > trailer || pos > trailer || bytes > trailer - pos) return false;
        for (std::uint64_t i = 0; i < bytes; i += type == 0x6 ? 2 : 1) {
            // In UTF-16 only a unit with both bytes zero is a NUL; the 00 41 of "A" is not.
            const bool nul = type == 0x6 ? (b[pos + i] == 0 && b[pos + i + 1] == 0) : b[pos + i] == 0;
            if (nul) return false;
        }
        return true;
    };
    // The references held by an object (none for scalars); false when damaged.
    const auto refsOf = [&](std::uint64_t object, std::vector<std::uint64_t>& refs) {
        refs.clear();
        std::uint64_t at = 0;
        if (!be(static_cast<std::size_t>(table + object * offsetSize), offsetSize, &at) || at >= trailer) return false;
        const std::uint8_t marker = static_cast<std::uint8_t>(b[at]);
        const int type = marker >> 4;
        if (type != 0xA && type != 0xC && type != 0xD) return true;
        std::uint64_t items = marker & 0x0F;
        std::size_t pos = static_cast<std::size_t>(at) + 1;
        if (items == 0x0F) {
            if (pos >= trailer) return false;
            const std::uint8_t intMarker = static_cast<std::uint8_t>(b[pos]);
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return false;
            const std::size_t width = std::size_t(1) << (intMarker & 0x0F);
            if (!be(pos + 1, width, &items)) return false;
            pos += 1 + width;
        }
        // An empty container may be the last object. This also keeps trailer - pos below from
        // wrapping.
        if (pos >= trailer) return items == 0;
        // A dictionary stores its key references first and then its value references: 3 items make
        // 6 references, of which refs[0] to refs[2] are keys.
        const std::uint64_t total = type == 0xD ? items * 2 : items;
        if (items > trailer || total > (trailer - pos) / refSize) return false;
        for (std::uint64_t k = 0; k < total; ++k) {
            std::uint64_t ref = 0;
            if (!be(pos + static_cast<std::size_t>(k) * refSize, refSize, &ref) || ref >= count) return false;
            refs.push_back(ref);
        }
        // A dictionary key holding a NUL makes libplist abort (it checks keys with strlen).
        if (type == 0xD)
            for (std::uint64_t k = 0; k < items; ++k)
                if (!keyWithoutNul(refs[static_cast<std::size_t>(k)])) return false;
        return true;
    };
    // height[o]: 0 unknown, -1 being walked, else 1 + the tallest child.
    std::vector<int> height(static_cast<std::size_t>(count), 0);
    // Takes the place of a recursive call: next is the child to visit and tallest the greatest
    // height among those finished.
    struct Frame {
        std::uint64_t object;
        std::vector<std::uint64_t> refs;
        std::size_t next = 0;
        int tallest = 0;
    };
    std::vector<Frame> stack;
    std::vector<std::uint64_t> refs;
    if (!refsOf(top, refs)) return false;
    stack.push_back(Frame{top, refs});
    height[static_cast<std::size_t>(top)] = -1;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.refs.size()) {
            // A leaf has height 1, so limit containers around one leaf reach limit + 1. The stack
            // size alone misses shared objects: with limit 2, let top hold B and A, A hold B, and
            // B hold a leaf. B is known as 2 and is not walked again, A becomes 3 and top 4, which
            // is refused though the stack never passed 3 frames.
            const int h = f.tallest + 1;
            if (h > limit + 1) return false;
            height[static_cast<std::size_t>(f.object)] = h;
            stack.pop_back();
            if (!stack.empty()) stack.back().tallest = std::max(stack.back().tallest, h);
            continue;
        }
        const std::uint64_t child = f.refs[f.next++];
        const int known = height[static_cast<std::size_t>(child)];
        if (known == -1) return false; // a cycle
        // A finished object is reused, not walked again, so many references to one object do not
        // multiply the work.
        if (known > 0) {
            f.tallest = std::max(f.tallest, known);
            continue;
        }
        if (!refsOf(child, refs)) return false;
        height[static_cast<std::size_t>(child)] = -1;
        // The push may move the frames and leave f dangling, so f must not be used after it.
        stack.push_back(Frame{child, refs});
        if (static_cast<int>(stack.size()) > limit + 1) return false;
    }
    return true;
}

} // namespace

// The depth check has to come first, since hasEmbeddedNul recurses without a limit of its own.
bool PropertyList::isPropertyList(const Json& value) { return checkValue(value, 0) && !hasEmbeddedNul(value); }

std::optional<Json> PropertyList::fromData(const std::string& bytes) {
    // plist_from_memory takes a 32-bit length, so a longer input would be cut by the cast.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    const bool binary = bytes.compare(0, 6, "bplist") == 0;
    if (binary ? !binaryNestingWithin(bytes, maxDepth) : !xmlNestingWithin(bytes, maxDepth)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    if (!root) return std::nullopt;
    return toJson(root, 0);
}

// A missing file and a damaged one both give nullopt; NSUserDefaults::load needs to tell them
// apart and reads the file itself.
std::optional<Json> PropertyList::readFile(const std::string& path) {
    auto bytes = readFileContents(path);
    if (!bytes) return std::nullopt;
    return fromData(*bytes);
}

std::optional<std::string> PropertyList::toXML(const Json& value) {
    if (!isPropertyList(value)) return std::nullopt;
    PlistPtr root(toPlist(value));
    if (!root) return std::nullopt;
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(root.get(), &xml, &len);
    if (!xml) return std::nullopt;
    std::string out(xml, len);
    plist_to_xml_free(xml);
    return out;
}

std::optional<std::string> PropertyList::toBinary(const Json& value) {
    if (!isPropertyList(value)) return std::nullopt;
    PlistPtr root(toPlist(value));
    if (!root) return std::nullopt;
    char* bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(root.get(), &bin, &len);
    if (!bin) return std::nullopt;
    std::string out(bin, len);
    plist_to_bin_free(bin);
    return out;
}

bool PropertyList::writeFile(const std::string& path, const Json& value, mode_t mode) {
    // When conversion fails, writeFileAtomically is not called and an existing file stays as it
    // was.
    auto xml = toXML(value);
    return xml && writeFileAtomically(path, *xml, mode);
}
