#pragma once
// Small fixtures for the voice tests: WAV clips of a known length and level in
// Documents/yy_ios, ZIP archives with chosen entry names, and a delegate that counts.
#include "NSObject.h"
#include "NSPaths.h"
#include "WeatherSpeaker.h"

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace voicetest {

// A mono 16-bit PCM WAV of `seconds` at 22050 Hz holding the constant `level`.
inline std::string wavBytes(double seconds, double level) {
    const std::uint32_t rate = 22050, frames = std::uint32_t(seconds * rate), dataBytes = frames * 2;
    std::string out;
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff); };
    auto u16 = [&](std::uint16_t v) { out += char(v & 0xff); out += char(v >> 8); };
    out += "RIFF"; u32(36 + dataBytes); out += "WAVEfmt "; u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    out += "data"; u32(dataBytes);
    const std::int16_t s = std::int16_t(level * 32767);
    for (std::uint32_t i = 0; i < frames; ++i) u16(std::uint16_t(s));
    return out;
}

inline std::string packFolder() { return NSDocumentsDirectory() + "/yy_ios"; }

inline void putClip(const std::string& clip, double seconds, double level = 0.1) {
    std::filesystem::create_directories(packFolder());
    writeFileAtomically(packFolder() + "/" + clip + ".wav", wavBytes(seconds, level));
}
// The background track (the player reads it by its content, so a WAV serves).
inline void putBackground(double seconds, double level = 0.05) {
    std::filesystem::create_directories(packFolder());
    writeFileAtomically(packFolder() + "/" + WeatherSpeaker::kBackgroundTrack, wavBytes(seconds, level));
}

// A ZIP archive of the given (name, content) entries, names stored as given.
inline std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = NSTemporaryDirectory() + "/fixture.zip";
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, content] : entries) {
        zipOpenNewFileInZip(zf, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zf, content.data(), unsigned(content.size()));
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
    std::string bytes = readFileContents(path).value_or("");
    std::filesystem::remove(path);
    return bytes;
}

struct CountingSpeakerDelegate : NSObject, WeatherSpeakerDelegate {
    int finished = 0;
    void didPlayFinish() override { ++finished; }
};

} // namespace voicetest
