#include "ServiceHosts.h"

#include "NSLog.h"
#include "NSPaths.h"
#include "PropertyList.h"

#include <mutex>
#include <optional>

namespace {
std::mutex gMutex;
std::optional<Json> gSettings;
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
    const Json s = settings();
    const Json* v = jsonMember(s, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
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

void ServiceHosts::setSettingsForTests(const Json& overrides) {
    Json merged = settings();
    if (overrides.is_object())
        for (auto it = overrides.begin(); it != overrides.end(); ++it) merged[it.key()] = it.value();
    std::lock_guard<std::mutex> lock(gMutex);
    gSettings = merged;
}

void ServiceHosts::resetForTests() {
    std::lock_guard<std::mutex> lock(gMutex);
    gSettings.reset();
}
