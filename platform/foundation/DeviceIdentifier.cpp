/*
 * Draws 16 random bytes, stamps the version and variant bits over them and writes them as 36
 * characters.
 */
#include "DeviceIdentifier.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

std::array<std::uint8_t, 16> randomBytes() {
    std::array<std::uint8_t, 16> bytes{};
    bool filled = false;
    if (FILE* f = std::fopen("/dev/urandom", "rbe")) {
        filled = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        std::fclose(f);
    }
    // A failed open or short read redraws all 16 bytes, four from each 32-bit value, lowest byte
    // first.
    if (!filled) {
        std::random_device rd;
        for (size_t i = 0; i < bytes.size(); i += 4) {
            std::uint32_t v = rd();
            for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }
    return bytes;
}

} // namespace

std::string DeviceIdentifier::newIdentifier() {
    auto b = randomBytes();
    // Only the high half changes: 0xE7 becomes 0x47.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0x0F];
    }
    return out;
}
