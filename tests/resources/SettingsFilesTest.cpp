// The packaged property lists: settings, service hosts and defence guides.
#include "ResourceFiles.h"

#include "PropertyList.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>
#include <set>

using namespace resources_test;

namespace {

// An empty read result becomes a default Json, which is not an object, so a test that asserts
// is_object() first reports an unreadable file there instead of failing later on its keys.
Json plist(const std::string& name) {
    auto value = PropertyList::readFile(packaged(name));
    return value ? *value : Json();
}

struct Url {
    std::string host, port, path;
};

// The whole text has to match: another scheme, or a host with no slash after it, gives nullopt.
// The port group is optional, and an unmatched group converts to an empty string, so port is ""
// when the URL names none.
std::optional<Url> parseUrl(const std::string& text) {
    static const std::regex pattern(R"(http://([A-Za-z0-9.-]+)(?::([0-9]+))?(/.*))");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) return std::nullopt;
    return Url{m[1], m[2], m[3]};
}

} // namespace

TEST(SettingsFiles, PackagedSettingsStartWithoutClientKeyOrFileServer) {
    const Json s = plist("setting.plist");
    ASSERT_TRUE(s.is_object()) << "setting.plist does not read as a dictionary";
    // A missing key falls back to a null Json, which differs from the empty string, so both keys
    // have to be present and empty.
    EXPECT_EQ(s.value("app", Json()), Json(""));
    EXPECT_EQ(s.value("fs", Json()), Json(""));
    EXPECT_TRUE(s.value("citys", Json()).is_array());
    for (const char* key : {"idx", "index", "ud", "provinceIndex"}) {
        // These numbers are stored as text; the assertion ends the test before an absent key or
        // another type is read as a string.
        ASSERT_TRUE(s.contains(key) && s[key].is_string()) << key;
        EXPECT_TRUE(std::regex_match(s[key].get<std::string>(), std::regex("-?[0-9]+"))) << key;
    }
}

TEST(SettingsFiles, ServiceHostsGiveTheThreeServiceUrls) {
    const Json h = plist("ServiceHosts.plist");
    ASSERT_TRUE(h.is_object()) << "ServiceHosts.plist does not read as a dictionary";
    // A missing key reads as an empty string, which parseUrl refuses, so the assertion below
    // catches absent and malformed URLs alike before they are dereferenced.
    auto url = [&](const char* key) { return parseUrl(h.value(key, std::string())); };
    const auto dev = url("DevelopmentServiceUrl"), test = url("TestServiceUrl"), prod = url("ProductionServiceUrl");
    ASSERT_TRUE(dev && test && prod);
    EXPECT_EQ(dev->host, "127.0.0.1");
    EXPECT_EQ(dev->port, "8099");
    EXPECT_EQ(test->host, dev->host);
    EXPECT_EQ(test->port, "9080");
    EXPECT_NE(prod->host, dev->host);
    EXPECT_EQ(prod->port, "") << "production uses the default port";
    for (const auto* u : {&*dev, &*test, &*prod}) {
        EXPECT_EQ(u->path, "/fuv_dz_client/service");
    }
    for (const char* key : {"ReachabilityHost", "TencentAppKey", "TencentAppSecret", "TencentRedirectUrl"}) {
        EXPECT_TRUE(h.contains(key) && h[key].is_string()) << key;
    }
}

TEST(SettingsFiles, ShareEndpointsPointAtTheLocalStandIns) {
    const Json h = plist("ServiceHosts.plist");
    for (const char* key : {"SinaRedirectUrl", "SinaAuthorizeUrl", "SinaAccessTokenUrl", "SinaApiUrl", "TencentRedirectUrl",
                            "TencentAuthorizeUrl", "TencentTextPostUrl", "TencentPicturePostUrl", "RenrenAuthHost",
                            "RenrenWidgetHost", "RenrenApiUrl", "RenrenPhotoUrl"}) {
        const auto u = parseUrl(h.value(key, std::string()));
        ASSERT_TRUE(u) << key;
        EXPECT_EQ(u->host, "127.0.0.1") << key;
        EXPECT_EQ(u->port, "8099") << key;
        // With start 0, rfind can match only at the beginning, so this is a prefix test: it gives
        // 0 or npos.
        EXPECT_EQ(u->path.rfind("/social/", 0), 0u) << key;
    }
    for (const char* key : {"SinaAppKey", "SinaAppSecret", "TencentAppKey", "TencentAppSecret", "TencentClientIP", "RenrenAppId",
                            "RenrenAppKey", "RenrenUA"})
        EXPECT_FALSE(h.value(key, std::string()).empty()) << key;
}

TEST(SettingsFiles, DefenceGuidesCoverEveryWarningTypeWithNumberedSteps) {
    const Json d = plist("fyznDic.plist");
    ASSERT_TRUE(d.is_object()) << "fyznDic.plist does not read as a dictionary";
    // Levels of one type collapse here: 02_B and 02_R both insert "02", so the size checked at the
    // end counts types, not entries.
    std::set<std::string> types;
    const std::regex key("([0-9]{2})_([BYOR])");
    for (const auto& [name, entry] : d.items()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, key)) << name;
        types.insert(m[1]);
        ASSERT_TRUE(entry.is_object()) << name;
        const std::string standard = entry.value("standard", std::string());
        const std::string fyzn = entry.value("fyzn", std::string());
        EXPECT_FALSE(standard.empty()) << name;
        // One step per line: "1. ...", "2. ...", in order.
        std::istringstream lines(fyzn);
        std::string line;
        int n = 0;
        while (std::getline(lines, line)) {
            // n advances on bad lines too, so one wrong line doesn't shift the numbers expected
            // after it. A blank line counts as a step and fails; an empty fyzn leaves n at 0,
            // which the check after the loop refuses.
            EXPECT_EQ(line.rfind(std::to_string(++n) + ". ", 0), 0u) << name << ": " << line;
        }
        EXPECT_GE(n, 2) << name;
    }
    // Typhoon, rainstorm, blizzard, cold wave, gale, sandstorm, high temperature, drought,
    // lightning, hail, frost, heavy fog, haze and road icing.
    EXPECT_EQ(types.size(), 14u);
    EXPECT_TRUE(types.count("01") && types.count("14"));
    // The levels the service issues most often.
    for (const char* k : {"02_B", "02_Y", "02_O", "02_R", "07_Y", "09_Y", "12_O", "13_Y", "14_Y"}) {
        EXPECT_TRUE(d.contains(k)) << k;
    }
}
