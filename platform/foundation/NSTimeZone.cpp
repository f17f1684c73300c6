// Time zones: fixed offsets and the system's compiled time zone database (TZif files with their
// POSIX TZ rule for times after the last listed transition). Zones are immutable once built;
// the zone cache and the default zone are guarded by a mutex.
#include "NSDate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>

#include "NSLog.h"

namespace {

struct LocalType {
    int offset = 0; // seconds east of Greenwich
    bool dst = false;
    std::string abbreviation;
};

// A POSIX TZ rule such as "EST5EDT,M3.2.0,M11.1.0" or "CST-8".
struct PosixRule {
    struct When {
        char kind = 'M'; // 'J' (1-365, no Feb 29), 'D' (0-365), 'M' (month.week.weekday)
        int a = 0, b = 0, c = 0;
        int time = 7200; // seconds after local midnight
    };
    LocalType standard;
    LocalType daylight;
    bool hasDst = false;
    When start, end;

    std::int64_t dayOf(const When& w, std::int64_t year) const {
        const std::int64_t jan1 = NSCalendar::daysFromCivil(year, 1, 1);
        switch (w.kind) {
        case 'J': {
            int doy = w.a - 1;
            if (NSCalendar::isLeapYear(static_cast<int>(year)) && w.a >= 60) ++doy;
            return jan1 + doy;
        }
        case 'D': return jan1 + w.a;
        default: {
            const std::int64_t first = NSCalendar::daysFromCivil(year, w.a, 1);
            const int firstWeekday = static_cast<int>(((first % 7) + 7 + 4) % 7); // 0 = Sunday
            int day = 1 + (w.c - firstWeekday + 7) % 7 + (w.b - 1) * 7;
            const int length = NSCalendar::daysInMonth(static_cast<int>(year), w.a);
            while (day > length) day -= 7;
            return first + (day - 1);
        }
        }
    }

    const LocalType& at(std::int64_t utc) const {
        if (!hasDst) return standard;
        std::int64_t year;
        int month, day;
        NSCalendar::civilFromDays((utc + standard.offset) / 86400 - ((utc + standard.offset) % 86400 < 0), year,
                                  month, day);
        const std::int64_t s = dayOf(start, year) * 86400 + start.time - standard.offset;
        const std::int64_t e = dayOf(end, year) * 86400 + end.time - daylight.offset;
        const bool inDst = s < e ? (utc >= s && utc < e) : !(utc >= e && utc < s);
        return inDst ? daylight : standard;
    }
};

class RuleParser {
public:
    explicit RuleParser(std::string_view s) : m_s(s) {}

    std::optional<PosixRule> parse() {
        PosixRule r;
        if (!name(r.standard.abbreviation)) return std::nullopt;
        int off;
        if (!offset(off)) return std::nullopt;
        r.standard.offset = -off;
        if (atEnd()) return r;
        if (!name(r.daylight.abbreviation)) return std::nullopt;
        r.hasDst = true;
        r.daylight.dst = true;
        r.daylight.offset = r.standard.offset + 3600;
        if (!atEnd() && peek() != ',') {
            if (!offset(off)) return std::nullopt;
            r.daylight.offset = -off;
        }
        if (atEnd()) {
            // No rule given: the customary US rule.
            r.start = {'M', 3, 2, 0, 7200};
            r.end = {'M', 11, 1, 0, 7200};
            return r;
        }
        if (!eat(',') || !when(r.start) || !eat(',') || !when(r.end) || !atEnd()) return std::nullopt;
        return r;
    }

private:
    bool atEnd() const { return m_i >= m_s.size(); }
    char peek() const { return atEnd() ? '\0' : m_s[m_i]; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++m_i;
        return true;
    }
    static bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool name(std::string& out) {
        if (eat('<')) {
            const std::size_t close = m_s.find('>', m_i);
            if (close == std::string_view::npos) return false;
            out = std::string(m_s.substr(m_i, close - m_i));
            m_i = close + 1;
            return out.size() >= 3;
        }
        const std::size_t start = m_i;
        while (isAlpha(peek())) ++m_i;
        out = std::string(m_s.substr(start, m_i - start));
        return out.size() >= 3;
    }
    bool number(int& v, int maxValue) {
        if (!isDigit(peek())) return false;
        v = 0;
        while (isDigit(peek())) {
            v = v * 10 + (m_s[m_i++] - '0');
            if (v > maxValue) return false;
        }
        return true;
    }
    // [+-]hh[:mm[:ss]] in seconds.
    bool duration(int& seconds, int maxHours) {
        int sign = 1;
        if (eat('-')) {
            sign = -1;
        } else {
            eat('+');
        }
        int h = 0, m = 0, s = 0;
        if (!number(h, maxHours)) return false;
        if (eat(':') && (!number(m, 59) || (eat(':') && !number(s, 59)))) return false;
        seconds = sign * (h * 3600 + m * 60 + s);
        return true;
    }
    bool offset(int& seconds) { return duration(seconds, 24); }
    bool when(PosixRule::When& w) {
        if (eat('J')) {
            w.kind = 'J';
            if (!number(w.a, 365) || w.a < 1) return false;
        } else if (eat('M')) {
            w.kind = 'M';
            if (!number(w.a, 12) || w.a < 1 || !eat('.') || !number(w.b, 5) || w.b < 1 || !eat('.') ||
                !number(w.c, 6))
                return false;
        } else {
            w.kind = 'D';
            if (!number(w.a, 365)) return false;
        }
        w.time = 7200;
        if (eat('/') && !duration(w.time, 167)) return false;
        return true;
    }

    std::string_view m_s;
    std::size_t m_i = 0;
};

// Reads big-endian fields of a TZif file, failing softly past the end.
class Reader {
public:
    explicit Reader(const std::string& d) : m_d(d) {}
    bool ok() const { return m_ok; }
    std::size_t pos() const { return m_pos; }
    bool skip(std::size_t n) {
        if (!m_ok || n > m_d.size() - m_pos) return m_ok = false;
        m_pos += n;
        return true;
    }
    std::int64_t be(int bytes) {
        if (!skip(static_cast<std::size_t>(bytes))) return 0;
        std::uint64_t v = 0;
        for (int k = 0; k < bytes; ++k) v = (v << 8) | static_cast<unsigned char>(m_d[m_pos - bytes + k]);
        if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return static_cast<std::int64_t>(v);
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(be(1)); }
    std::string_view rest() const { return std::string_view(m_d).substr(m_pos); }

private:
    const std::string& m_d;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

constexpr std::int64_t kMaxSeconds = 400000000000000LL; // about ±12.7 million years

std::int64_t clampSeconds(double t) {
    if (std::isnan(t)) return 0;
    if (t > static_cast<double>(kMaxSeconds)) return kMaxSeconds;
    if (t < -static_cast<double>(kMaxSeconds)) return -kMaxSeconds;
    return static_cast<std::int64_t>(std::floor(t));
}

std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    char buf[8192];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        data.append(buf, static_cast<std::size_t>(in.gcount()));
        if (data.size() > (1u << 20)) return std::nullopt;
    }
    return data;
}

std::string zoneinfoDir() {
    const char* dir = std::getenv("TZDIR");
    return dir && *dir ? std::string(dir) : std::string("/usr/share/zoneinfo");
}

bool isPlainZoneName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/') return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                        c == '_' || c == '-' || c == '+' || c == '.';
        if (!ok) return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        const std::string piece = name.substr(start, slash - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        start = slash + 1;
    }
    return true;
}

} // namespace

struct NSTimeZone::Impl {
    std::vector<std::int64_t> transitions;
    std::vector<std::uint8_t> typeIndex;
    std::vector<LocalType> types; // never empty
    std::optional<PosixRule> rule;

    const LocalType& at(std::int64_t utc) const {
        if (transitions.empty()) return rule ? rule->at(utc) : types[0];
        if (utc < transitions.front()) return types[0];
        const std::size_t idx =
            static_cast<std::size_t>(std::upper_bound(transitions.begin(), transitions.end(), utc) - transitions.begin()) - 1;
        if (idx + 1 == transitions.size() && rule) return rule->at(utc);
        return types[typeIndex[idx]];
    }

    static std::shared_ptr<const Impl> fixed(int offset, std::string abbreviation) {
        auto impl = std::make_shared<Impl>();
        impl->types.push_back({offset, false, std::move(abbreviation)});
        return impl;
    }

    static std::shared_ptr<const Impl> fromRule(const std::string& text) {
        auto rule = RuleParser(text).parse();
        if (!rule) return nullptr;
        auto impl = std::make_shared<Impl>();
        impl->types.push_back(rule->standard);
        impl->rule = std::move(rule);
        return impl;
    }

    // RFC 8536: a version 1 block of 32-bit times, then (version 2+) a block of 64-bit times
    // and a footer holding the POSIX rule.
    static std::shared_ptr<const Impl> fromTZif(const std::string& data) {
        Reader r(data);
        if (data.compare(0, 4, "TZif") != 0 || data.size() < 44) return nullptr;
        const char version = data[4];
        auto header = [&](std::int64_t counts[6]) {
            r.skip(20);
            for (int k = 0; k < 6; ++k) counts[k] = r.be(4);
            for (int k = 0; k < 6; ++k)
                if (counts[k] < 0 || counts[k] > 100000) return false;
            return r.ok();
        };
        std::int64_t c[6]; // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
        if (!header(c)) return nullptr;
        int timeSize = 4;
        if (version >= '2') {
            // Skip the 32-bit block and read the 64-bit one.
            r.skip(static_cast<std::size_t>(c[3] * 5 + c[4] * 6 + c[5] + c[2] * 8 + c[1] + c[0]));
            if (!header(c)) return nullptr;
            timeSize = 8;
        }
        const std::int64_t timecnt = c[3], typecnt = c[4], charcnt = c[5];
        if (typecnt < 1) return nullptr;
        auto impl = std::make_shared<Impl>();
        impl->transitions.reserve(static_cast<std::size_t>(timecnt));
        for (std::int64_t k = 0; k < timecnt; ++k) impl->transitions.push_back(r.be(timeSize));
        for (std::int64_t k = 0; k < timecnt; ++k) impl->typeIndex.push_back(r.byte());
        struct RawType {
            std::int64_t offset;
            bool dst;
            std::uint8_t abbr;
        };
        std::vector<RawType> raw;
        for (std::int64_t k = 0; k < typecnt; ++k) {
            const std::int64_t off = r.be(4);
            const bool dst = r.byte() != 0;
            raw.push_back({off, dst, r.byte()});
        }
        const std::size_t charsAt = r.pos();
        if (!r.skip(static_cast<std::size_t>(charcnt))) return nullptr;
        const std::string chars = data.substr(charsAt, static_cast<std::size_t>(charcnt));
        r.skip(static_cast<std::size_t>(c[2] * (timeSize + 4) + c[1] + c[0]));
        if (!r.ok()) return nullptr;
        for (const auto& t : raw) {
            if (t.offset < -89999 || t.offset > 93599 || t.abbr > chars.size()) return nullptr;
            std::string abbr = chars.substr(t.abbr);
            abbr = abbr.substr(0, abbr.find('\0'));
            impl->types.push_back({static_cast<int>(t.offset), t.dst, abbr});
        }
        for (std::size_t k = 0; k < impl->transitions.size(); ++k) {
            if (impl->typeIndex[k] >= impl->types.size()) return nullptr;
            if (k && impl->transitions[k] <= impl->transitions[k - 1]) return nullptr;
        }
        if (timeSize == 8) {
            const std::string_view rest = r.rest();
            if (rest.size() >= 2 && rest[0] == '\n') {
                const std::size_t end = rest.find('\n', 1);
                if (end != std::string_view::npos && end > 1) impl->rule = RuleParser(rest.substr(1, end - 1)).parse();
            }
        }
        return impl;
    }
};

NSTimeZone::NSTimeZone(std::string name, std::shared_ptr<const Impl> impl)
    : m_name(std::move(name)), m_impl(std::move(impl)) {}

NSTimeZone::~NSTimeZone() = default;

int NSTimeZone::secondsFromGMTForDate(const NSDate& date) const {
    return m_impl->at(clampSeconds(date.timeIntervalSince1970())).offset;
}

std::string NSTimeZone::abbreviationForDate(const NSDate& date) const {
    return m_impl->at(clampSeconds(date.timeIntervalSince1970())).abbreviation;
}

bool NSTimeZone::isDaylightSavingTimeForDate(const NSDate& date) const {
    return m_impl->at(clampSeconds(date.timeIntervalSince1970())).dst;
}

int NSTimeZone::secondsFromGMTForLocalTime(std::int64_t local) const {
    const auto offsetAt = [&](std::int64_t utc) { return m_impl->at(utc).offset; };
    const int before = offsetAt(local - 86400);
    const int after = offsetAt(local + 86400);
    const auto valid = [&](int o) { return offsetAt(local - o) == o; };
    if (before == after) {
        if (valid(before)) return before;
        const int other = offsetAt(local - before);
        return valid(other) ? other : before;
    }
    const bool vb = valid(before), va = valid(after);
    if (vb && va) return std::max(before, after); // twice: the first occurrence
    if (vb) return before;
    if (va) return after;
    return before; // skipped: read with the offset before the change
}

Ref<NSTimeZone> NSTimeZone::timeZoneForSecondsFromGMT(int seconds) {
    if (seconds < -18 * 3600 || seconds > 18 * 3600) return nullptr;
    if (seconds == 0) return make<NSTimeZone>("GMT", Impl::fixed(0, "GMT"));
    const int a = std::abs(seconds);
    const char sign = seconds < 0 ? '-' : '+';
    char name[32], abbr[32];
    std::snprintf(name, sizeof name, "GMT%c%02d%02d", sign, a / 3600, (a / 60) % 60);
    if (a % 3600 == 0) {
        std::snprintf(abbr, sizeof abbr, "GMT%c%d", sign, a / 3600);
    } else {
        std::snprintf(abbr, sizeof abbr, "GMT%c%d:%02d", sign, a / 3600, (a / 60) % 60);
    }
    return make<NSTimeZone>(name, Impl::fixed(seconds, abbr));
}

namespace {
std::mutex& zoneMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, Ref<NSTimeZone>>& zoneCache() {
    static std::map<std::string, Ref<NSTimeZone>> cache;
    return cache;
}
Ref<NSTimeZone>& systemZoneSlot() {
    static Ref<NSTimeZone> zone;
    return zone;
}
Ref<NSTimeZone>& defaultZoneSlot() {
    static Ref<NSTimeZone> zone;
    return zone;
}

Ref<NSTimeZone> loadZoneFile(const std::string& name, const std::string& path) {
    auto data = readSmallFile(path);
    if (!data) return nullptr;
    auto impl = NSTimeZone::Impl::fromTZif(*data);
    if (!impl) {
        NSLog("time zone file %s is not readable as a zone", path.c_str());
        return nullptr;
    }
    return make<NSTimeZone>(name, std::move(impl));
}

std::string zoneNameFromPath(const std::string& path) {
    const std::string marker = "zoneinfo/";
    const std::size_t at = path.rfind(marker);
    if (at == std::string::npos) return "";
    std::string name = path.substr(at + marker.size());
    for (const char* prefix : {"posix/", "right/"})
        if (name.rfind(prefix, 0) == 0) name = name.substr(std::string(prefix).size());
    return name;
}

Ref<NSTimeZone> findSystemZone() {
    const char* tz = std::getenv("TZ");
    if (tz && *tz) {
        std::string value = tz[0] == ':' ? std::string(tz + 1) : std::string(tz);
        if (!value.empty() && value[0] == '/') {
            const std::string name = zoneNameFromPath(value);
            if (auto zone = loadZoneFile(name.empty() ? value : name, value)) return zone;
        } else if (auto zone = NSTimeZone::timeZoneWithName(value)) {
            return zone;
        } else if (auto impl = NSTimeZone::Impl::fromRule(value)) {
            return make<NSTimeZone>(value, std::move(impl));
        }
        NSLog("TZ=%s names no known time zone; using GMT", value.c_str());
        return NSTimeZone::timeZoneForSecondsFromGMT(0);
    }
    char target[4096];
    const ssize_t n = ::readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        const std::string name = zoneNameFromPath(target);
        if (!name.empty())
            if (auto zone = NSTimeZone::timeZoneWithName(name)) return zone;
    }
    if (auto text = readSmallFile("/etc/timezone")) {
        std::string name = *text;
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
        if (auto zone = NSTimeZone::timeZoneWithName(name)) return zone;
    }
    if (auto zone = loadZoneFile("Local", "/etc/localtime")) return zone;
    return NSTimeZone::timeZoneForSecondsFromGMT(0);
}
} // namespace

namespace {
// "GMT+8", "GMT+08:00", "GMT-0330" (the names fixed zones carry): the offset in seconds.
std::optional<int> customOffset(const std::string& name) {
    if (name.size() < 5 || name.compare(0, 3, "GMT") != 0 || (name[3] != '+' && name[3] != '-')) return std::nullopt;
    std::string digits;
    for (std::size_t i = 4; i < name.size(); ++i) {
        if (name[i] == ':' && i == name.size() - 3) continue;
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        digits += name[i];
    }
    int hours, minutes = 0;
    if (digits.size() <= 2) {
        hours = std::stoi(digits);
    } else if (digits.size() <= 4) {
        hours = std::stoi(digits.substr(0, digits.size() - 2));
        minutes = std::stoi(digits.substr(digits.size() - 2));
    } else {
        return std::nullopt;
    }
    if (minutes > 59 || hours > 18) return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return name[3] == '-' ? -seconds : seconds;
}
} // namespace

Ref<NSTimeZone> NSTimeZone::timeZoneWithName(const std::string& name) {
    if (const auto offset = customOffset(name)) return timeZoneForSecondsFromGMT(*offset);
    if (!isPlainZoneName(name)) return nullptr;
    {
        std::lock_guard<std::mutex> lock(zoneMutex());
        auto it = zoneCache().find(name);
        if (it != zoneCache().end()) return it->second;
    }
    Ref<NSTimeZone> zone = loadZoneFile(name, zoneinfoDir() + "/" + name);
    if (!zone && (name == "UTC" || name == "GMT" || name == "Etc/UTC" || name == "Etc/GMT"))
        zone = make<NSTimeZone>(name, Impl::fixed(0, name == "UTC" || name == "Etc/UTC" ? "UTC" : "GMT"));
    if (!zone) return nullptr;
    std::lock_guard<std::mutex> lock(zoneMutex());
    return zoneCache().emplace(name, zone).first->second;
}

Ref<NSTimeZone> NSTimeZone::systemTimeZone() {
    {
        std::lock_guard<std::mutex> lock(zoneMutex());
        if (systemZoneSlot()) return systemZoneSlot();
    }
    Ref<NSTimeZone> zone = findSystemZone();
    std::lock_guard<std::mutex> lock(zoneMutex());
    if (!systemZoneSlot()) systemZoneSlot() = zone;
    return systemZoneSlot();
}

void NSTimeZone::resetSystemTimeZone() {
    std::lock_guard<std::mutex> lock(zoneMutex());
    systemZoneSlot().reset();
}

Ref<NSTimeZone> NSTimeZone::defaultTimeZone() {
    {
        std::lock_guard<std::mutex> lock(zoneMutex());
        if (defaultZoneSlot()) return defaultZoneSlot();
    }
    return systemTimeZone();
}

void NSTimeZone::setDefaultTimeZone(Ref<NSTimeZone> zone) {
    std::lock_guard<std::mutex> lock(zoneMutex());
    defaultZoneSlot() = std::move(zone);
}
