/*
 * Compares the origin of an address, its scheme, host and port, with that of the settings' file
 * server.
 */
#include "FileServerAddress.h"

#include "NSString.h"
#include "setting.h"

namespace FileServerAddress {

std::string originOf(const std::string& address) {
    const std::string lower = lowercaseString(address);
    std::size_t start;
    if (hasPrefix(lower, "http://")) start = 7;
    else if (hasPrefix(lower, "https://")) start = 8;
    else return "";
    std::size_t end = lower.find_first_of("/?#", start);
    const std::string authority = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // No user part: an address of the form http://fs-host@elsewhere/ goes elsewhere.
    if (authority.empty() || authority.find('@') != std::string::npos || authority.find('\\') != std::string::npos) return "";
    // The port is kept as written, so an address naming port 80 doesn't match one that leaves it
    // out.
    return lower.substr(0, start) + authority;
}

bool isOnFileServer(const std::string& address) {
    const std::string origin = originOf(address);
    // Without the empty test, two addresses that both yield no origin would count as equal.
    return !origin.empty() && origin == originOf(setting::sharedSetting()->fs());
}

} // namespace FileServerAddress
