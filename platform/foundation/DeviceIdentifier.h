#pragma once
// Random device identifiers.
#include <string>

class DeviceIdentifier {
public:
    // A new random RFC 4122 version-4 UUID in upper-case text,
    // such as "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    static std::string newIdentifier();
};
