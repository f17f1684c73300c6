/*
 * Reads the packaged service settings once, keeps them in memory and hands out single values,
 * moving addresses of the local service to the command line's address on the way. stringForKey
 * sends its text through followServiceUrl, which compares the origin with that of
 * DevelopmentServiceUrl, while integers and the dictionary from settings come out unmoved. The
 * cached settings and the override share one non-recursive mutex, so settings and overrideOrigin
 * must not be called with it held. The cache keeps the packaged addresses, so a new override
 * counts from the next lookup.
 */
#include "ServiceHosts.h"

#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "PropertyList.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

namespace {
std::mutex gMutex;
// Empty until the first settings call. A failed read is kept as an empty object, so the file is
// not tried again at each lookup.
std::optional<Json> gSettings;
std::string gOverrideOrigin; // "scheme://host:port" of the command line's address, or ""

// "scheme://host[:port]" of an http(s) address, lower-cased, with the scheme's port made
// explicit; "" for anything else.
std::string originOf(const std::string& url, std::size_t* originLength = nullptr) {
    const std::string lower = lowercaseString(url);
    std::string scheme, port;
    std::size_t start = 0;
    if (lower.rfind("http://", 0) == 0) scheme = "http", port = "80", start = 7;
    else if (lower.rfind("https://", 0) == 0) scheme = "https", port = "443", start = 8;
    else return "";
    const std::size_t end = std::min(lower.find_first_of("/?#", start), lower.size());
    std::string host = lower.substr(start, end - start);
    // An address with user details before the host gets no origin and so cannot match the local
    // service.
    if (host.empty() || host.find('@') != std::string::npos) return "";
    // A bracketed IPv6 host such as [::1] has colons of its own; a closing bracket at the end
    // means that no port follows.
    if (const auto colon = host.rfind(':'); colon != std::string::npos && host.back() != ']') {
        port = host.substr(colon + 1);
        host.resize(colon);
    }
    // Written only on success. It measures the address as given, up to its path, without the
    // default port that the result may add.
    if (originLength) *originLength = end;
    return scheme + "://" + host + ":" + port;
}

// Of the packaged settings, the development service's origin: the local service's.
std::string packagedLocalOrigin(const Json& settings) {
    const Json* v = jsonMember(settings, "DevelopmentServiceUrl");
    return v && v->is_string() ? originOf(v->get<std::string>()) : std::string();
}

std::string follow(const std::string& address, const std::string& localOrigin, const std::string& overrideOrigin) {
    if (overrideOrigin.empty() || localOrigin.empty()) return address;
    std::size_t length = 0;
    if (originOf(address, &length) != localOrigin) return address;
    // Path, query and fragment survive: with the override O, a local address ending in /a?b=1
    // becomes O/a?b=1.
    return overrideOrigin + address.substr(length);
}

Json followIn(const Json& tree, const std::string& localOrigin, const std::string& overrideOrigin) {
    if (tree.is_string()) return follow(tree.get<std::string>(), localOrigin, overrideOrigin);
    if (!tree.is_structured()) return tree;
    Json out = tree;
    // Goes down through lists and objects to their strings; object keys stay as they are.
    for (auto it = out.begin(); it != out.end(); ++it) *it = followIn(*it, localOrigin, overrideOrigin);
    return out;
}
} // namespace

Json ServiceHosts::settings() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gSettings) {
        const std::string path = NSBundleResourcePath("ServiceHosts", "plist");
        std::optional<Json> read = path.empty() ? std::nullopt : PropertyList::readFile(path);
        if (read && read->is_object()) {
            gSettings = *read;
        } else {
            NSLog("ServiceHosts.plist is missing or damaged; no service address is known");
            gSettings = Json::object();
        }
    }
    return *gSettings;
}

std::string ServiceHosts::stringForKey(const std::string& key) {
    // The copy must outlive v, which points into it.
    const Json s = settings();
    const Json* v = jsonMember(s, key);
    return v && v->is_string() ? followServiceUrl(v->get<std::string>()) : std::string();
}

long long ServiceHosts::integerForKey(const std::string& key, long long fallback, long long lo, long long hi) {
    const Json s = settings();
    return jsonIntegerInRange(jsonMember(s, key), lo, hi).value_or(fallback);
}

std::string ServiceHosts::developmentServiceUrl() { return stringForKey("DevelopmentServiceUrl"); }
std::string ServiceHosts::testServiceUrl() { return stringForKey("TestServiceUrl"); }
std::string ServiceHosts::productionServiceUrl() { return stringForKey("ProductionServiceUrl"); }
std::string ServiceHosts::reachabilityHost() { return stringForKey("ReachabilityHost"); }

std::string ServiceHosts::serviceUrlForUrlType(long long urlType) {
    if (urlType == 1) return developmentServiceUrl();
    if (urlType == 2) return testServiceUrl();
    return productionServiceUrl();
}

void ServiceHosts::setServiceUrlOverride(const std::string& url) {
    // An address that is neither http nor https leaves this empty, which also clears an earlier
    // override.
    std::string origin;
    if (!url.empty()) {
        std::size_t length = 0;
        origin = originOf(url, &length);
        // The given address keeps its own spelling of scheme, host and port.
        if (!origin.empty()) origin = url.substr(0, length);
    }
    std::lock_guard<std::mutex> lock(gMutex);
    gOverrideOrigin = origin;
}

namespace {
std::string overrideOrigin() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gOverrideOrigin;
}
} // namespace

std::string ServiceHosts::followServiceUrl(const std::string& address) {
    return follow(address, packagedLocalOrigin(settings()), overrideOrigin());
}

Json ServiceHosts::followServiceUrlIn(const Json& tree) {
    return followIn(tree, packagedLocalOrigin(settings()), overrideOrigin());
}

void ServiceHosts::setSettingsForTests(const Json& overrides) {
    // Taken before the lock, which settings needs itself. Repeated calls add up, since each merges
    // into the current settings.
    Json merged = settings();
    if (overrides.is_object())
        for (auto it = overrides.begin(); it != overrides.end(); ++it) merged[it.key()] = it.value();
    std::lock_guard<std::mutex> lock(gMutex);
    gSettings = merged;
}

// Drops only the settings; an address set by setServiceUrlOverride stays.
void ServiceHosts::resetForTests() {
    std::lock_guard<std::mutex> lock(gMutex);
    gSettings.reset();
}
