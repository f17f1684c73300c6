// The pictures the build draws: every listed file exists, decodes, has its size, covers the
// names the client's tables use, and drawing again gives the same bytes.
#include <gtest/gtest.h>

#include "NSPaths.h"
#include "UIImage.h"

#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "TestDataDir.h"

namespace fs = std::filesystem;

namespace {

const std::string kGenerated = QINGYU_GENERATED_RESOURCES;
// The test data folder is tests/resources/images/data; the list lives in tools/imagegen.
const std::string kNames =
    (fs::path(QINGYU_TEST_DATA).parent_path().parent_path().parent_path().parent_path() / "tools/imagegen/names.txt")
        .string();
const std::string kGenerator = kGenerated + "/../tools/imagegen/qingyu_imagegen";

struct Entry {
    std::string path;
    int width = 0, height = 0, scale = 1;
    bool twin = false;
};

std::vector<Entry> readNames() {
    std::vector<Entry> out;
    std::ifstream in(kNames);
    std::string line;
    while (std::getline(in, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        // Paths may hold blanks: the numbers and the flag end the line.
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        Entry e;
        if (words.size() >= 5 && words.back() == "@2x") {
            e.twin = true;
            words.pop_back();
        }
        if (words.size() < 4) continue;
        const std::size_t n = words.size();
        e.width = std::atoi(words[n - 3].c_str());
        e.height = std::atoi(words[n - 2].c_str());
        e.scale = std::atoi(words[n - 1].c_str());
        for (std::size_t i = 0; i + 3 < n; ++i) e.path += (i ? " " : "") + words[i];
        out.push_back(e);
    }
    return out;
}

std::string twinPath(const std::string& path) {
    size_t dot = path.rfind('.');
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t be32(const std::string& d, size_t at) {
    return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
           (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}

// Walks every chunk (lengths and CRCs), inflates the image data and checks it holds exactly
// one filtered row per line. Returns "" when the PNG is sound, else what is wrong.
std::string checkPng(const std::string& d, int& width, int& height) {
    static const char sig[] = "\x89PNG\r\n\x1a\n";
    if (d.size() < 8 || d.compare(0, 8, std::string(sig, 8)) != 0) return "no PNG signature";
    std::string idat;
    int bitDepth = 0, colourType = -1;
    bool ended = false;
    for (size_t at = 8; at < d.size();) {
        if (at + 12 > d.size()) return "truncated chunk";
        uint32_t len = be32(d, at);
        if (at + 12 + len > d.size()) return "chunk runs past the end";
        std::string type = d.substr(at + 4, 4);
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(d.data() + at + 4), len + 4);
        if (crc != be32(d, at + 8 + len)) return "bad CRC in " + type;
        if (type == "IHDR") {
            width = int(be32(d, at + 8));
            height = int(be32(d, at + 12));
            bitDepth = uint8_t(d[at + 16]);
            colourType = uint8_t(d[at + 17]);
        } else if (type == "IDAT") {
            idat += d.substr(at + 8, len);
        } else if (type == "IEND") {
            ended = at + 12 == d.size();
        }
        at += 12 + len;
    }
    if (!ended) return "no IEND at the end";
    int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 0 ? 1 : 0;
    if (bitDepth != 8 || channels == 0) return "unexpected pixel format";
    uLongf expected = uLongf(height) * (1 + uLongf(width) * channels);
    std::vector<Bytef> raw(expected + 1);
    uLongf got = raw.size();
    if (uncompress(raw.data(), &got, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK)
        return "image data does not inflate";
    if (got != expected) return "image data has the wrong length";
    return "";
}

// Checks the start and end markers and reads the frame size. "" when sound.
std::string checkJpeg(const std::string& d, int& width, int& height) {
    if (d.size() < 4 || uint8_t(d[0]) != 0xFF || uint8_t(d[1]) != 0xD8) return "no SOI marker";
    if (uint8_t(d[d.size() - 2]) != 0xFF || uint8_t(d[d.size() - 1]) != 0xD9) return "no EOI marker";
    for (size_t at = 2; at + 4 <= d.size();) {
        if (uint8_t(d[at]) != 0xFF) return "broken marker chain";
        uint8_t marker = uint8_t(d[at + 1]);
        size_t len = (size_t(uint8_t(d[at + 2])) << 8) | uint8_t(d[at + 3]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (at + 9 > d.size()) return "truncated frame header";
            height = (uint8_t(d[at + 5]) << 8) | uint8_t(d[at + 6]);
            width = (uint8_t(d[at + 7]) << 8) | uint8_t(d[at + 8]);
            return "";
        }
        at += 2 + len;
    }
    return "no frame header";
}

std::string checkPicture(const std::string& path, int width, int height) {
    if (!fs::is_regular_file(path)) return "missing";
    std::string data = readAll(path);
    int w = 0, h = 0;
    bool jpeg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    std::string problem = jpeg ? checkJpeg(data, w, h) : checkPng(data, w, h);
    if (!problem.empty()) return problem;
    if (w != width || h != height)
        return "is " + std::to_string(w) + "x" + std::to_string(h) + ", expected " +
               std::to_string(width) + "x" + std::to_string(height);
    return "";
}

int runGenerator(const std::string& names, const std::string& out, const std::string& log) {
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 '" + kGenerator + "' --names '" + names +
                      "' --out '" + out + "' >'" + log + "' 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/imagegen-test-XXXXXX";
        m_path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

} // namespace

TEST(GeneratedImages, EveryListedPictureExistsDecodesAndHasItsSize) {
    std::vector<Entry> entries = readNames();
    ASSERT_GT(entries.size(), 0u) << "cannot read " << kNames;
    for (const Entry& e : entries) {
        EXPECT_EQ(checkPicture(kGenerated + "/" + e.path, e.width, e.height), "") << e.path;
        if (e.twin) {
            EXPECT_EQ(checkPicture(kGenerated + "/" + twinPath(e.path), e.width * 2, e.height * 2), "")
                << twinPath(e.path);
        }
    }
}

TEST(GeneratedImages, ListCoversTheNamesTheClientLooksUp) {
    std::set<std::string> listed;
    for (const Entry& e : readNames()) listed.insert(e.path);
    std::vector<std::string> wanted;
    // Weather icon table: day icons by code, night icons n00..n31.
    for (int c = 0; c <= 20; ++c) wanted.push_back("images/w" + std::string(c < 10 ? "0" : "") + std::to_string(c) + ".png");
    wanted.push_back("images/w29.png");
    for (int c = 0; c <= 31; ++c) wanted.push_back("images/n" + std::string(c < 10 ? "0" : "") + std::to_string(c) + ".png");
    // Background table.
    for (int n : {0, 1, 2, 4, 7, 9, 14, 15, 16, 18, 19, 20, 21}) wanted.push_back("images/w" + std::to_string(n) + ".jpg");
    // Life-index icons, packaged and at the service's paths.
    for (const char* n : {"01", "02", "03", "04", "05", "07", "08", "09"}) wanted.push_back(std::string("images/zs_") + n + ".png");
    for (const char* n : {"ssdzs", "life_run", "life_clothes", "life_fire", "mbzs", "zwxzs", "jyzs", "zszs"})
        wanted.push_back(std::string("service-files/ico/shzs/") + n + ".png");
    // Start screen and the service's start, index and travel pictures.
    for (const char* n : {"logo.png", "tag.png", "tag_a.png", "step01.jpg", "step02.jpg", "step03.jpg", "Default-568h@2x.png"})
        wanted.push_back(std::string("images/") + n);
    wanted.push_back("service-files/img/start.jpg");
    for (int i = 1; i <= 3; ++i) wanted.push_back("service-files/img/index_" + std::to_string(i) + ".jpg");
    for (int i = 1; i <= 8; ++i) wanted.push_back("service-files/img/travel/" + std::to_string(i) + ".jpg");
    for (const std::string& w : wanted) EXPECT_TRUE(listed.count(w)) << w << " is not drawn";
}

TEST(GeneratedImages, EveryWarningOfTheDefenceGuidesHasAnIcon) {
    // Warnings are shown with the icon named by their "ico" (type id, "_", level), the same key
    // the packaged defence guides use.
    std::set<std::string> listed;
    for (const Entry& e : readNames()) listed.insert(e.path);
    std::string guides = readAll(std::string(QINGYU_SOURCE_RESOURCES) + "/fyznDic.plist");
    std::regex key("<key>([0-9]{2}_[BYOR])</key>");
    int keys = 0;
    for (std::sregex_iterator it(guides.begin(), guides.end(), key), end; it != end; ++it, ++keys)
        EXPECT_TRUE(listed.count("images/" + (*it)[1].str() + ".png")) << (*it)[1].str() << " has no icon";
    EXPECT_GT(keys, 0) << "no warning keys found in fyznDic.plist";
}

TEST(GeneratedImages, ClientResourceLookupFindsThem) {
    // Names as the client asks for them, including a Chinese name and one without extension.
    for (auto [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"w00", "png"}, {"n31.png", ""}, {"w21", "jpg"}, {"城市管理背景.jpg", ""}, {"tag_a", "png"},
             {"Default-568h@2x", "png"}, {"zs_09@2x", "png"}, {"透明背景 头部.png", ""}}) { // a blank in the name
        std::string path = NSBundleResourcePath(name, type);
        EXPECT_FALSE(path.empty()) << name;
    }
}

// The home page writes white texts and its grey 0.9 update time over the weather background,
// from below the navigation bar to the forecast block (the 3.5-inch screen shows the picture
// squeezed, so the same band of it): every weather is dark enough there for them to read.
TEST(GeneratedImages, WeatherBackgroundsAreDarkUnderTheHomeTexts) {
    auto linear = [](int c) {
        const double s = c / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    for (int n : {0, 1, 2, 4, 7, 9, 14, 15, 16, 18, 19, 20, 21}) {
        const std::string name = "w" + std::to_string(n) + "@2x.jpg";
        SCOPED_TRACE(name);
        std::ifstream in(kGenerated + "/images/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto image = UIImage::imageWithData(bytes, 2);
        ASSERT_TRUE(image);
        std::vector<double> band; // luminances of the texts' band, points y 64-370, x 10-240
        for (int y = 128; y < 740; y += 3)
            for (int x = 20; x < 480; x += 3) {
                const RGBA8 c = image->pixelAt(x, y);
                band.push_back(0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b));
            }
        auto bright = band.begin() + long(band.size() * 9 / 10);
        std::nth_element(band.begin(), bright, band.end());
        // Grey 0.9 text at least 3:1 against nine tenths of the band, white above 4:1.
        EXPECT_LE(*bright, 0.2);
    }
}

// Strips drawn over a picture or a page hide what lies under them: nothing reads through.
TEST(GeneratedImages, StripsOverPicturesAreOpaque) {
    for (const char* name : {"播放条背景@2x.png"}) {
        SCOPED_TRACE(name);
        std::ifstream in(kGenerated + "/images/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto image = UIImage::imageWithData(bytes, 2);
        ASSERT_TRUE(image);
        int seeThrough = 0;
        for (int y = 0; y < int(image->size().height * 2); ++y)
            for (int x = 0; x < int(image->size().width * 2); ++x) seeThrough += image->pixelAt(x, y).a != 255;
        EXPECT_EQ(seeThrough, 0);
    }
}

// The maps' unit captions are centred under the legend with every glyph inked: a blank
// last glyph ("℃" in a font that draws it empty) leaves the ink off centre.
TEST(GeneratedImages, MapUnitCaptionsShowTheirUnit) {
    for (const char* name : {"img/yqwd/temp_1_2.jpg", "img/yqwd/rain_3.jpg"}) {
        SCOPED_TRACE(name);
        std::ifstream in(kGenerated + "/service-files/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto image = UIImage::imageWithData(bytes, 2);
        ASSERT_TRUE(image);
        const int w = image->pixelWidth(), h = image->pixelHeight();
        int left = w, right = -1;
        for (int y = int(h * 0.87); y < int(h * 0.91); ++y)
            for (int x = 0; x < w; ++x)
                if (image->pixelAt(x, y).r < 120) left = std::min(left, x), right = std::max(right, x);
        ASSERT_GT(right, left);
        EXPECT_NEAR((left + right) / 2.0, w / 2.0, 4) << left << ".." << right;
    }
}

TEST(GeneratedImages, DrawingAgainGivesTheSameBytes) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // One of each kind: icon with twin, text on a button, weather background, travel picture.
    const std::vector<std::string> sample = {"images/w04.png 180 180 1 @2x", "images/图标3.png 50 30 1 @2x",
                                             "images/w19.jpg 320 568 1 @2x", "service-files/img/travel/3.jpg 600 400 2"};
    std::string names;
    for (const std::string& s : sample) names += s + "\n";
    writeFile(dir.path() + "/names.txt", names);
    ASSERT_EQ(runGenerator(dir.path() + "/names.txt", dir.path() + "/out", dir.path() + "/log"), 0)
        << readAll(dir.path() + "/log");
    for (const std::string& s : sample) {
        std::string path = s.substr(0, s.find(' '));
        bool twin = s.find("@2x") != std::string::npos;
        for (const std::string& p : twin ? std::vector<std::string>{path, twinPath(path)} : std::vector<std::string>{path})
            EXPECT_TRUE(readAll(dir.path() + "/out/" + p) == readAll(kGenerated + "/" + p)) << p << " differs";
    }
}

TEST(GeneratedImages, GeneratorRejectsBadLists) {
    struct Case {
        const char* names;
        const char* message;
    } cases[] = {
        {"images/nothing_like_this.png 10 10 1\n", "no drawing for images/nothing_like_this.png"},
        {"images/w00.png 180\n", "expected \"path width height scale [@2x]\""},
        {"images/w00.png 181 181 2\n", "expected"},       // not whole points
        {"images/w00.gif 10 10 1\n", "only .png and .jpg"},
        {"images/w00.png 10 10 1 @3x\n", "unknown flag @3x"},
        {"../w00.png 10 10 1\n", "path must be inside a folder"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.path() + "/names.txt", c.names);
        EXPECT_EQ(runGenerator(dir.path() + "/names.txt", dir.path() + "/out", dir.path() + "/log"), 1) << c.names;
        EXPECT_NE(readAll(dir.path() + "/log").find(c.message), std::string::npos)
            << c.names << " gave: " << readAll(dir.path() + "/log");
        EXPECT_FALSE(fs::exists(dir.path() + "/out/" + std::string(c.names).substr(0, std::string(c.names).find(' '))));
    }
    TempDir dir;
    EXPECT_EQ(runGenerator(dir.path() + "/missing.txt", dir.path() + "/out", dir.path() + "/log"), 1);
}
