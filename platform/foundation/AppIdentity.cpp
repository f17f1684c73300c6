#include "AppIdentity.h"

#include <cstdlib>
#include <utility>

namespace {
// Never destroyed: threads that outlive main (the page processes' spawner) may still read it.
AppIdentity& identity() {
    static auto* id = new AppIdentity;
    return *id;
}
} // namespace

void setAppIdentity(AppIdentity id) { identity() = std::move(id); }

const AppIdentity& appIdentity() { return identity(); }

std::string appEnvironmentValue(const std::string& name) {
    const char* v = std::getenv((identity().environmentPrefix + "_" + name).c_str());
    return v ? std::string(v) : std::string();
}
