// The phrase table and the voice pack built from it.
#include "ResourceFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <algorithm>
#include <set>

using namespace resources_test;
namespace fs = std::filesystem;

namespace {

// The clip names a text is cut into: at each position the first entry whose text is a
// prefix wins; a character no entry covers is dropped.
std::vector<std::string> cut(const std::vector<std::pair<std::string, std::string>>& table, const std::string& text) {
    std::vector<std::string> clips;
    size_t p = 0;
    while (p < text.size()) {
        bool matched = false;
        for (const auto& [key, clip] : table) {
            // An empty key would match everywhere without moving p, and the loop would never end.
            // Since the first hit wins, a longer phrase has to stand before its own prefix in the
            // table: "最高温度零下" comes out as one clip only if its row precedes "最高温度".
            if (!key.empty() && text.compare(p, key.size(), key) == 0) {
                clips.push_back(clip);
                p += key.size();
                matched = true;
                break;
            }
        }
        // Stepping over the lead byte and then its continuation bytes (10xxxxxx) puts p back on a
        // character boundary: an uncovered three-byte character moves p by 3.
        if (!matched) {
            // Skip one UTF-8 character.
            do ++p;
            while (p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80);
        }
    }
    return clips;
}

// The exit status isn't passed on, so callers have to notice a failure from the output, which is
// empty if popen fails.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    return out;
}

struct Wav {
    bool ok = false;
    std::string problem;
    int format = 0, channels = 0, rate = 0, bits = 0;
    size_t samples = 0;
    int peak = 0;
};

// Each byte passes through uint8_t because plain char may be signed, and values from 0x80 up would
// spread their sign into the higher bits. Bytes 22 56 00 00 give 0x5622, which is 22050. The
// caller has to make sure that four bytes exist at the offset.
std::uint32_t le32(const std::string& b, size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
int le16(const std::string& b, size_t at) { return int(std::uint8_t(b[at])) | int(std::uint8_t(b[at + 1])) << 8; }

Wav readWav(const std::string& bytes) {
    Wav w;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        w.problem = "not a RIFF WAVE file";
        return w;
    }
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = le32(bytes, at + 4);
        const size_t body = at + 8;
        if (body + size > bytes.size()) {
            w.problem = "chunk " + id + " runs past the end";
            return w;
        }
        if (id == "fmt " && size >= 16) {
            w.format = le16(bytes, body);
            w.channels = le16(bytes, body + 2);
            w.rate = int(le32(bytes, body + 4));
            w.bits = le16(bytes, body + 14);
            haveFormat = true;
        } else if (id == "data" && haveFormat && w.bits == 16) {
            w.samples = size / 2;
            for (size_t i = 0; i + 1 < size; i += 2) {
                // le16 gives 0 to 65535; the cast restores the sign, so 0xFFFF becomes -1. v is an
                // int, so abs(-32768) fits.
                const int v = std::int16_t(le16(bytes, body + i));
                w.peak = std::max(w.peak, std::abs(v));
            }
            // Reached only when a 16-bit fmt chunk came before the data; with another order or
            // sample width, ok stays false.
            w.ok = true;
        }
        // Chunks are padded to an even length and size leaves out the pad byte: a body of 5 bytes
        // moves on by 6.
        at = body + size + (size & 1);
    }
    if (!w.ok) w.problem = "no format or data chunk";
    return w;
}

} // namespace

TEST(VoicePack, PhraseTableNamesTheClipOfEveryEntry) {
    const auto table = phraseTable();
    ASSERT_EQ(table.size(), 297u);
    size_t same = 0;
    for (const auto& [key, clip] : table) {
        ASSERT_FALSE(key.empty());
        ASSERT_FALSE(clip.empty()) << key;
        if (key == clip) ++same;
    }
    EXPECT_EQ(same, 254u);
    EXPECT_EQ(table[217].first, " ");
    EXPECT_EQ(table[292].first, "背景音-5");
}

TEST(VoicePack, PhraseOrderCutsTextsIntoTheExpectedClips) {
    const auto table = phraseTable();
    // The right side holds clip names, not the matched text: in "7-9℃" the hyphen becomes the clip
    // "到", while "11-12级" is matched whole.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"现在温度零下3.5℃，", {"现在温度", "零下", "3", "点", "5摄氏度", "，"}},
        {"明天白天，多云转小雨，最高温度18℃，", {"明天白天", "，", "多云转", "小雨", "，", "最高温度", "18摄氏度", "，"}},
        {"西风3-4级转5-6级", {"西风3-4级转", "5-6级"}},
        {"7-9℃", {"7", "到", "9摄氏度"}},
        {"40℃", {"40摄氏度"}},
        {"11-12级", {"11-12级"}},
        {"最高温度零下", {"最高温度零下"}},
        {"x福州y", {"福州"}},
    };
    for (const auto& [text, clips] : cases) {
        EXPECT_EQ(cut(table, text), clips) << text;
    }
}

TEST(VoicePack, ArchiveHoldsExactlyOnePlayableClipPerClipNameAndTheTrack) {
    const std::string zip = QINGYU_VOICEPACK_ZIP;
    ASSERT_TRUE(fs::exists(zip)) << zip;
    std::set<std::string> expected = {"背景音-5.mp3"};
    for (const auto& [key, clip] : phraseTable()) expected.insert(clip + ".wav");
    // The 297 rows give 295 distinct clip names because some rows share a clip; the track makes
    // 296.
    EXPECT_EQ(expected.size(), 296u);

    std::set<std::string> listed;
    std::istringstream names(run("unzip -Z1 '" + zip + "'"));
    std::string name;
    while (std::getline(names, name)) {
        // The set comparison below can't show a repeated name, so duplicates are caught at
        // insertion.
        EXPECT_TRUE(listed.insert(name).second) << "stored twice: " << name;
    }
    EXPECT_EQ(listed, expected);

    const fs::path dir = fs::temp_directory_path() / ("voicepack-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(std::system(("unzip -q -o '" + zip + "' -d '" + dir.string() + "'").c_str()), 0);
    const std::set<std::string> silent = {" ", "，", "。"};
    for (const auto& [key, clip] : phraseTable()) {
        // A clip absent from the unpacked folder reads as an empty string, which readWav reports
        // as not a RIFF WAVE file.
        const Wav w = readWav(readAll((dir / (clip + ".wav")).string()));
        ASSERT_TRUE(w.ok) << clip << ": " << w.problem;
        EXPECT_EQ(w.format, 1) << clip << " is not PCM";
        EXPECT_EQ(w.channels, 1) << clip;
        EXPECT_EQ(w.rate, 22050) << clip;
        EXPECT_EQ(w.bits, 16) << clip;
        // With one channel, samples measure time directly: more than 1102 (about 50 ms) and fewer
        // than 110250 (5 s).
        EXPECT_GT(w.samples, 22050u / 20) << clip << " is too short";
        EXPECT_LT(w.samples, 22050u * 5) << clip << " is too long";
        if (silent.count(clip)) {
            EXPECT_EQ(w.peak, 0) << clip;
        } else {
            EXPECT_GT(w.peak, 8000) << clip << " is silent";
        }
    }
    const std::string mp3 = readAll((dir / "背景音-5.mp3").string());
    ASSERT_GT(mp3.size(), 20000u) << "background track is missing or too short";
    const bool id3 = mp3.compare(0, 3, "ID3") == 0;
    // An MPEG audio frame starts with eleven set bits: 0xFF and the top three of the next byte.
    // The size assertion above guarantees that both bytes exist.
    const bool frame = std::uint8_t(mp3[0]) == 0xFF && (std::uint8_t(mp3[1]) & 0xE0) == 0xE0;
    EXPECT_TRUE(id3 || frame) << "background track is not MP3";
    fs::remove_all(dir);
}
