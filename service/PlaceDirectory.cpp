/*
 * Builds an in-memory directory from the XML lists and answers lookups by pointing into it.
 * Loading runs in stages that lean on each other: provinces, then cities and spots that take their
 * province's name, then a name index, then positions filled in through that index, and last the
 * air cities looked up in it. The index, the air-city list and the results given to callers point
 * to elements of m_cities and m_spots, so those vectors must not grow or be cleared while such
 * pointers are in use. A list that fails to load adds nothing, and the later stages still run.
 */
#include "PlaceDirectory.h"

#include "NSString.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {

// The whole trimmed text has to be a finite number: "26.08" is taken, while "26.08N", "inf" and an
// empty text give nothing.
std::optional<double> number(const std::string& text) {
    const std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The element children of a node, in document order.
std::vector<pugi::xml_node> elements(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> out;
    for (auto child : node.children())
        if (child.type() == pugi::node_element) out.push_back(child);
    return out;
}

std::string textOf(const pugi::xml_node& node) {
    std::string s;
    for (auto child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) s += child.value();
    return trimmed(s);
}

// The names must be given in lower case, as only the name being tested is folded.
bool nameIn(const std::string& name, std::initializer_list<const char*> names) {
    const std::string n = lowercaseString(name);
    for (const char* k : names)
        if (n == k) return true;
    return false;
}

// Looks for a named value among a row's attributes and field elements.
std::optional<double> namedNumber(const pugi::xml_node& row, std::initializer_list<const char*> names) {
    // The row's own attributes win over its fields, and a field's text over that field's
    // attributes. A matching name whose value is no number does not stop the search.
    for (auto attr : row.attributes())
        if (nameIn(attr.name(), names))
            if (auto v = number(attr.value())) return v;
    for (auto field : elements(row)) {
        if (nameIn(field.name(), names))
            if (auto v = number(textOf(field))) return v;
        for (auto attr : field.attributes())
            if (nameIn(attr.name(), names))
                if (auto v = number(attr.value())) return v;
    }
    return std::nullopt;
}

// The root is a handle into doc, so the caller has to keep doc alive as long as it uses the nodes.
std::optional<pugi::xml_node> documentElement(pugi::xml_document& doc, const std::string& path) {
    if (!doc.load_file(path.c_str())) return std::nullopt;
    auto root = doc.document_element();
    if (!root) return std::nullopt;
    return root;
}

// Rough altitude of provinces on the plateaus, for lists that carry no altitude.
std::optional<double> provinceAltitude(const std::string& province) {
    static const std::pair<const char*, double> table[] = {
        {"西藏", 3650}, {"青海", 2800}, {"云南", 1800}, {"贵州", 1100}, {"甘肃", 1400}, {"宁夏", 1150},
    };
    for (const auto& [name, alt] : table)
        if (province.rfind(name, 0) == 0) return alt;
    return std::nullopt;
}

} // namespace

bool sameProvince(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    // Lengths are in bytes: a Chinese character of these names takes three in UTF-8, so the limit
    // of 6 below is two characters.
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    // "福建" is a prefix of "福建省"; two-character stems are enough to tell provinces apart.
    return shorter.size() >= 6 && longer.rfind(shorter, 0) == 0;
}

bool PlaceDirectory::loadFromFolder(const std::string& dir) {
    m_provinces.clear();
    m_cities.clear();
    m_spots.clear();
    m_airCities.clear();
    readProvinces(dir + "/provinceList.xml");
    readPlaces(dir + "/cityList.xml", false);
    readPlaces(dir + "/landscapeList.xml", true);
    // Indexing waits until both vectors are complete, since a later push_back could move the
    // records and leave the stored addresses dangling. Cities go in first, which is what makes a
    // lookup by name alone prefer them.
    m_byName.clear();
    for (const auto* list : {&m_cities, &m_spots})
        for (const auto& p : *list) m_byName[p.name].push_back(&p);
    fillMissingCoordinates();
    readAirCities(dir + "/pm25city.xml");
    return !m_cities.empty();
}

void PlaceDirectory::readAirCities(const std::string& path) {
    pugi::xml_document doc;
    auto root = documentElement(doc, path);
    if (!root) return;
    for (auto row : elements(*root)) {
        auto fields = elements(row);
        if (fields.size() < 2) continue;
        const std::string name = trimmed(textOf(fields[1]));
        if (name.empty()) continue;
        // Cities lead in the index, so getting a spot here means that no city bears the name.
        const PlaceRecord* city = findExact(name, "");
        if (!city || city->isSpot) continue;
        if (std::find(m_airCities.begin(), m_airCities.end(), city) == m_airCities.end()) m_airCities.push_back(city);
    }
}

void PlaceDirectory::readProvinces(const std::string& path) {
    pugi::xml_document doc;
    auto root = documentElement(doc, path);
    if (!root) return;
    for (auto row : elements(*root)) {
        auto fields = elements(row);
        if (fields.size() < 3) continue;
        Province p{textOf(fields[0]), textOf(fields[2])};
        if (!p.name.empty()) m_provinces.push_back(std::move(p));
    }
}

void PlaceDirectory::readPlaces(const std::string& path, bool spots) {
    pugi::xml_document doc;
    auto root = documentElement(doc, path);
    if (!root) return;
    auto& out = spots ? m_spots : m_cities;
    for (auto row : elements(*root)) {
        auto fields = elements(row);
        if (fields.size() < 3) continue;
        PlaceRecord p;
        p.isSpot = spots;
        p.provinceId = textOf(fields[1]);
        p.name = textOf(fields[2]);
        if (p.name.empty()) continue;
        if (fields.size() > 5) p.parentCity = textOf(fields[5]);
        const auto lat = namedNumber(row, {"lat", "latitude"});
        const auto lon = namedNumber(row, {"lon", "lng", "longitude"});
        // Both values must be present and in range, else the default position stays and
        // hasCoordinates remains false for fillMissingCoordinates to act on.
        if (lat && lon && *lat > -90 && *lat < 90 && *lon > -180 && *lon <= 180) {
            p.lat = *lat;
            p.lon = *lon;
            p.hasCoordinates = true;
        }
        p.altitude = namedNumber(row, {"alt", "altitude", "elevation"});
        // Ids match as text or as numbers, so "01" finds "1". An id that parses to 0 is compared
        // as text alone, or two ids without digits would count as equal.
        const long pid = std::strtol(p.provinceId.c_str(), nullptr, 10);
        for (const auto& prov : m_provinces)
            if (prov.id == p.provinceId || (pid != 0 && std::strtol(prov.id.c_str(), nullptr, 10) == pid)) {
                p.province = prov.name;
                break;
            }
        out.push_back(std::move(p));
    }
}

// Places without coordinates take their parent city's, else the mean of their province's.
void PlaceDirectory::fillMissingCoordinates() {
    // Only cities with listed coordinates enter the sums: latitudes 26 and 24 give a province mean
    // of 25.
    std::map<std::string, std::pair<double, double>> sum;
    std::map<std::string, int> count;
    for (const auto& c : m_cities)
        if (c.hasCoordinates) {
            auto& s = sum[c.province];
            s.first += c.lat;
            s.second += c.lon;
            ++count[c.province];
        }
    // Filled positions leave hasCoordinates false, so a place does not inherit from a parent that
    // was itself filled in, and the result does not depend on list order. With neither a located
    // parent nor a province mean, the defaults remain.
    auto fill = [&](PlaceRecord& p) {
        if (!p.altitude) p.altitude = provinceAltitude(p.province);
        if (p.hasCoordinates) return;
        if (!p.parentCity.empty() && p.parentCity != p.name)
            if (const PlaceRecord* parent = findExact(p.parentCity, p.province); parent && parent->hasCoordinates) {
                p.lat = parent->lat;
                p.lon = parent->lon;
                return;
            }
        if (auto it = count.find(p.province); it != count.end() && it->second > 0) {
            p.lat = sum[p.province].first / it->second;
            p.lon = sum[p.province].second / it->second;
        }
    };
    for (auto& c : m_cities) fill(c);
    for (auto& s : m_spots) fill(s);
    // A county or a spot draws the weather of its prefecture city.
    auto region = [&](PlaceRecord& p) {
        const PlaceRecord* parent = p.parentCity.empty() || p.parentCity == p.name ? nullptr : findExact(p.parentCity, p.province);
        if (parent && parent->isSpot) parent = nullptr;
        p.regionLat = parent ? parent->lat : p.lat;
        p.regionLon = parent ? parent->lon : p.lon;
        p.hasRegion = true;
    };
    // This pass needs the positions of all places settled, because region copies the parent's lat
    // and lon whether they were listed or filled in.
    for (auto& c : m_cities) region(c);
    for (auto& s : m_spots) region(s);
}

const PlaceRecord* PlaceDirectory::findExact(const std::string& name, const std::string& province) const {
    const auto it = m_byName.find(name);
    if (it == m_byName.end()) return nullptr;
    // Without a province the first place of that name is taken; with one, a place in another
    // province is not accepted as a substitute.
    if (province.empty()) return it->second.front();
    for (const PlaceRecord* p : it->second)
        if (sameProvince(p->province, province)) return p;
    return nullptr;
}

const PlaceRecord* PlaceDirectory::find(const std::string& area) const {
    const std::string a = trimmed(area);
    if (a.empty()) return nullptr;
    // The whole text is tried first, so a listed name that itself contains a dash is found before
    // any splitting.
    if (const PlaceRecord* p = findExact(a, "")) return p;
    const auto dash = a.find('-');
    if (dash != std::string::npos) {
        const std::string province = trimmed(a.substr(0, dash));
        const std::string city = trimmed(a.substr(dash + 1));
        if (city.empty()) return nullptr;
        if (const PlaceRecord* p = findExact(city, province)) return p;
        // A province part the lists do not know still names the city unambiguously enough.
        return findExact(city, "");
    }
    return nullptr;
}

// The pointers lead into m_cities and are void after the next load. An empty provinceName matches
// nothing, since sameProvince refuses empty names.
std::vector<const PlaceRecord*> PlaceDirectory::prefecturesOf(const std::string& provinceName) const {
    std::vector<const PlaceRecord*> all, top;
    for (const auto& c : m_cities)
        if (sameProvince(c.province, provinceName)) {
            all.push_back(&c);
            if (c.parentCity.empty() || c.parentCity == c.name) top.push_back(&c);
        }
    return top.empty() ? all : top;
}
