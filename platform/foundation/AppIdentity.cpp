#include "AppIdentity.h"

#include <cstdlib>
#include <utility>

namespace {
AppIdentity& identity() {
    static AppIdentity id;
    return id;
}
} // namespace

void setAppIdentity(AppIdentity id) { identity() = std::move(id); }

const AppIdentity& appIdentity() { return identity(); }

std::string appEnvironmentValue(const std::string& name) {
    const char* v = std::getenv((identity().environmentPrefix + "_" + name).c_str());
    return v ? std::string(v) : std::string();
}
