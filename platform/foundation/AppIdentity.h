#pragma once
// The application the platform runs, as it names itself at start (its main, a test program)
// before anything else: the platform names no application of its own, and until one is given
// these neutral names stand in.
#include <string>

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
    // The packaged resource ("name.type") the offline reverse geocoder finds places in; none:
    // every lookup fails.
    std::string placeList;
};

// Main thread, at start, before anything reads it.
void setAppIdentity(AppIdentity identity);
const AppIdentity& appIdentity();
// The value of <PREFIX>_<name> in the environment; "" when unset.
std::string appEnvironmentValue(const std::string& name);
