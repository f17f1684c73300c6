/*
 * Finds the listed city nearest to a coordinate and describes it as an address dictionary in an
 * MKPlacemark. start schedules one callback on the main run loop; it runs placemarkForCoordinate,
 * stores the result and tells the delegate. The lookup reads the city and province lists anew
 * through loadPlaces, with file names and column numbers taken from appIdentity().places. The
 * failure and delay in Settings are shared by all geocoders.
 */
#include "MKReverseGeocoder.h"

#include "AppIdentity.h"
#include "NSLog.h"
#include "NSPaths.h"

#include <pugixml.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

const char* const MKErrorDomain = "MKErrorDomain";

namespace {

// parent is the city that a county or district belongs to; for a city itself it equals name.
struct City {
    std::string name, provinceId, parent;
    CLLocationCoordinate2D at;
};
struct Places {
    bool loaded = false;
    std::vector<City> cities;
    std::map<std::string, std::string> provinces; // id -> name
};

// The text of every element child of a row, by position.
std::vector<std::string> fields(const pugi::xml_node& row) {
    // Comments and stray text between elements are skipped, while an empty element still adds "",
    // so column numbers stay aligned.
    std::vector<std::string> out;
    for (auto f = row.first_child(); f; f = f.next_sibling())
        if (f.type() == pugi::node_element) out.push_back(f.text().as_string());
    return out;
}

// Accepts a number only when it fills the whole string: "26.07x" uses 5 of 6 characters and fails.
// std::stod throws on empty or out-of-range text, which also ends as false.
bool parseDouble(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

// The place list is read for each lookup and let go after it: lookups are few (at the start and
// when a person asks to be located) and the list would otherwise hold half a megabyte all the
// while. Reading it takes a few milliseconds.
Places loadPlaces() {
    Places p;
    const AppPlaceList& list = appIdentity().places;
    pugi::xml_document doc;
    std::string path = list.cities.empty() ? std::string() : NSBundleResourcePath(list.cities, "");
    if (path.empty() || !doc.load_file(path.c_str())) {
        NSLog("MKReverseGeocoder: the place list \"%s\" cannot be read", list.cities.c_str());
        // An empty list is enough for the caller: no city is found and the lookup gives null.
        return p;
    }
    // A field of the row, "" when the row has none there.
    auto at = [](const std::vector<std::string>& f, int column) { return column >= 0 && size_t(column) < f.size() ? f[size_t(column)] : std::string(); };
    // The highest column in use; a row must reach it to be taken. With columns 0 to 4 a row needs
    // at least five fields. A column of -1 does not raise this maximum, and at() reads it as "".
    const int last = std::max({list.cityName, list.cityProvince, list.cityParent, list.cityLatitude, list.cityLongitude});
    for (auto row = doc.document_element().first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element) continue;
        auto f = fields(row);
        City c;
        // The length is tested first, then both numbers, then their range; a row that fails is
        // skipped and the rest of the list still loads.
        if (f.size() <= size_t(last) || !parseDouble(at(f, list.cityLatitude), c.at.latitude) ||
            !parseDouble(at(f, list.cityLongitude), c.at.longitude) || !CLLocationCoordinate2DIsValid(c.at))
            continue;
        c.name = at(f, list.cityName);
        c.provinceId = at(f, list.cityProvince);
        c.parent = at(f, list.cityParent);
        // Makes name and parent equal, which is how the lookup knows there is no SubLocality to
        // give.
        if (c.parent.empty()) c.parent = c.name;
        p.cities.push_back(std::move(c));
    }
    // The province list is optional: without it placemarks merely lack "State".
    pugi::xml_document prov;
    std::string ppath = list.provinces.empty() ? std::string() : NSBundleResourcePath(list.provinces, "");
    if (!ppath.empty() && prov.load_file(ppath.c_str()))
        for (auto row = prov.document_element().first_child(); row; row = row.next_sibling()) {
            // No test of the node type is needed here: a comment or text node has no children,
            // gives no fields and fails the size test.
            auto f = fields(row);
            if (f.size() > size_t(std::max(list.provinceId, list.provinceName))) p.provinces[at(f, list.provinceId)] = at(f, list.provinceName);
        }
    p.loaded = !p.cities.empty();
    return p;
}

// The delay is read when a geocoder starts, the failure when its callback runs.
struct Settings {
    std::optional<NSError> failure;
    double delay = 0.3;
};
Settings& settings() {
    static Settings s;
    return s;
}

} // namespace

// Anything but an object becomes an empty one, so the accessors can search it by key.
MKPlacemark::MKPlacemark(CLLocationCoordinate2D c, const Json& address) : m_coordinate(c), m_address(address) {
    if (!m_address.is_object()) m_address = Json::object();
}

// A missing key and a value that is not a string both read as "".
static std::string field(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::string MKPlacemark::locality() const { return field(m_address, "City"); }
std::string MKPlacemark::subLocality() const { return field(m_address, "SubLocality"); }
std::string MKPlacemark::administrativeArea() const { return field(m_address, "State"); }
std::string MKPlacemark::country() const { return field(m_address, "Country"); }
std::string MKPlacemark::countryCode() const { return field(m_address, "CountryCode"); }
std::string MKPlacemark::name() const { return field(m_address, "Name"); }
std::string MKPlacemark::description() const { return "<MKPlacemark " + m_address.dump() + ">"; }

Ref<MKPlacemark> MKReverseGeocoder::placemarkForCoordinate(CLLocationCoordinate2D c) {
    if (!CLLocationCoordinate2DIsValid(c)) return nullptr;
    // Must live until the placemark is built, because best points into its cities.
    const Places p = loadPlaces();
    const City* best = nullptr;
    // Starts at infinity so the first city is taken; with the strict comparison below, the earlier
    // row wins a tie.
    double bestDistance = std::numeric_limits<double>::infinity();
    for (auto& city : p.cities) {
        double d = CLLocationDistanceBetween(c, city.at);
        if (d < bestDistance) {
            bestDistance = d;
            best = &city;
        }
    }
    // A city exactly kMaxDistance away still counts.
    if (!best || bestDistance > kMaxDistance) return nullptr;
    Json a = Json::object();
    const AppPlaceList& list = appIdentity().places;
    // With no abroadProvince named, each city counts as home. Cities abroad get no suffix, State,
    // Country or CountryCode.
    const bool home = list.abroadProvince.empty() || best->provinceId != list.abroadProvince;
    // A home city's locality carries the suffix a street address shows; the list keeps short names.
    a["City"] = home ? best->parent + list.localitySuffix : best->parent;
    // For a row named A with parent B, City is B (plus the suffix at home), while SubLocality and
    // Name are A.
    if (best->name != best->parent) a["SubLocality"] = best->name;
    auto prov = p.provinces.find(best->provinceId);
    if (home && prov != p.provinces.end()) a["State"] = prov->second;
    if (home && !list.country.empty()) a["Country"] = list.country;
    if (home && !list.countryCode.empty()) a["CountryCode"] = list.countryCode;
    a["Name"] = best->name;
    // Carries the coordinate asked for, not that of the city found.
    return make<MKPlacemark>(c, a);
}

MKReverseGeocoder::~MKReverseGeocoder() = default;

void MKReverseGeocoder::start() {
    // A nonzero m_timer means an answer is pending, so a second start changes nothing.
    if (m_timer) return;
    // The timer owns the geocoder until it answers or is cancelled.
    auto self = selfRef<MKReverseGeocoder>();
    m_timer = RunLoop::main().schedule(settings().delay, [self] {
        // Cleared before the delegate is called, so isQuerying() is already false there and the
        // delegate may call start again.
        self->m_timer = 0;
        auto d = self->delegate();
        if (settings().failure) {
            self->m_placemark = nullptr;
            if (d) d->reverseGeocoder_didFailWithError(self.get(), *settings().failure);
            return;
        }
        auto pm = placemarkForCoordinate(self->m_coordinate);
        // Stored before the delegate hears of it, so placemark() agrees with the callback; a
        // failed lookup also clears an earlier answer.
        self->m_placemark = pm;
        if (!pm) {
            // Both cases share one error code; only the message tells an invalid coordinate from
            // one with no city near enough.
            NSError e{MKErrorDomain, MKErrorPlacemarkNotFound,
                      CLLocationCoordinate2DIsValid(self->m_coordinate) ? "附近没有已知的城市" : "坐标无效"};
            if (d) d->reverseGeocoder_didFailWithError(self.get(), e);
        } else if (d) {
            d->reverseGeocoder_didFindPlacemark(self.get(), pm);
        }
    });
}

void MKReverseGeocoder::cancel() {
    if (!m_timer) return;
    auto keep = shared_from_this(); // the timer may hold the last reference
    RunLoop::main().cancel(m_timer);
    // Writes to the geocoder after its timer is cancelled, so keep has to last beyond this line.
    m_timer = 0;
}

void MKReverseGeocoder::setFailure(const std::optional<NSError>& e) { settings().failure = e; }
// A negative delay counts as zero.
void MKReverseGeocoder::setAnswerDelay(double s) { settings().delay = std::max(0.0, s); }
void MKReverseGeocoder::resetForTests() { settings() = Settings{}; }
