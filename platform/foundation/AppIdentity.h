#pragma once
// The application the platform runs, as it names itself at start (its main, a test program)
// before anything else: the platform names no application of its own, and until one is given
// these neutral names stand in.
#include <string>
#include <vector>

// The packaged place lists the offline reverse geocoder reads, as the app lays them out: each
// a resource ("name.type") whose root's element children are rows, a row's fields its element
// children by position.
struct AppPlaceList {
    std::string cities; // none: every lookup fails
    int cityName = 0, cityProvince = -1, cityParent = -1; // -1: the row has none
    int cityLatitude = 1, cityLongitude = 2;
    std::string provinces; // the province names by id; none: a place has no administrative area
    int provinceId = 0, provinceName = 1;
    // Places in the home country: their province differs from `abroadProvince` (all, when it
    // is empty); their locality ends in `localitySuffix` and their country is `country`.
    std::string abroadProvince, localitySuffix, country, countryCode;
};

struct AppIdentity {
    // The program's name: messages and log lines start with "name: ", and the default home is
    // $XDG_DATA_HOME/name (else ~/.local/share/name), locked by "<home>/.name.lock".
    std::string programName = "app";
    // The name a person reads: the window's title.
    std::string displayName = "App";
    // The preferences file is "<id>.plist"; the social logins' keychain service "<id>.social".
    std::string bundleIdentifier = "app";
    // The environment variables read are <PREFIX>_HOME, <PREFIX>_RESOURCES, <PREFIX>_TIME_ZONE,
    // <PREFIX>_CHECK_DAMAGE and <PREFIX>_CHECK_DAMAGE_DIR.
    std::string environmentPrefix = "APP";
    // What the offline reverse geocoder finds places in.
    AppPlaceList places;
    // Words a wrapped line keeps whole ("东北风"): the line breaker would otherwise split the
    // app's terms between any two Chinese characters.
    std::vector<std::string> unbreakableWords;
    // Text the app's pages show most besides the commonest characters (its terms, places and
    // punctuation): the page process lays it out and paints it once ahead of its first page.
    std::string warmUpText;
};

// Main thread, at start, before anything reads it.
void setAppIdentity(AppIdentity identity);
const AppIdentity& appIdentity();
// The value of <PREFIX>_<name> in the environment; "" when unset.
std::string appEnvironmentValue(const std::string& name);
