#pragma once
// The packaged service settings (resources/ServiceHosts.plist): the service addresses, the
// host the network test names, and the keys of outside services. Nothing of this is written
// into the code, so a build can point at other hosts without a change of source.
#include "Json.h"

#include <string>

class ServiceHosts {
public:
    // The whole settings dictionary (an empty object when the resource is missing or damaged).
    static Json settings();
    // One text setting; "" when absent or not text.
    static std::string stringForKey(const std::string& key);
    // One whole-number setting within [lo, hi]; the fallback when absent or out of range.
    static long long integerForKey(const std::string& key, long long fallback, long long lo, long long hi);

    static std::string developmentServiceUrl(); // "DevelopmentServiceUrl"
    static std::string testServiceUrl();        // "TestServiceUrl"
    static std::string productionServiceUrl();  // "ProductionServiceUrl"
    static std::string reachabilityHost();      // "ReachabilityHost"

    // url_type 1 is the development service, 2 the test service, anything else production.
    static std::string serviceUrlForUrlType(long long urlType);

    // The service address given on the command line ("" for none). The packaged addresses of
    // the local service (those on the development service's scheme, host and port) then follow
    // it: their scheme, host and port become the given address's; other hosts stay as packaged.
    static void setServiceUrlOverride(const std::string& url);
    // One address with the rule above applied (unchanged without an override).
    static std::string followServiceUrl(const std::string& address);
    // Every text of a packaged tree (plug-in catalogue, settings) with the rule applied.
    static Json followServiceUrlIn(const Json& tree);

    // Tests: read the resource again at the next use.
    static void resetForTests();
    // Tests: these keys' values replace the resource's until resetForTests.
    static void setSettingsForTests(const Json& overrides);
};
