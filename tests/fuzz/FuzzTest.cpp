// A bounded mutation pass over the readers of outside input: the service's envelope decoder,
// JSON, property lists (XML and binary), JPEG and PNG pictures and ZIP archives. Each reader
// gets a few hundred inputs made from valid seeds with fixed random seeds, so a run is the
// same every time; the sanitizers catch what a reader does wrong, and each reader must also
// keep refusing what it cannot read without throwing.
#include "BadPictures.h"
#include "EnvelopeDecoder.h"
#include "Json.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "PropertyList.h"
#include "UIImage.h"
#include "ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <minizip/zip.h>
#include <random>

namespace fs = std::filesystem;

namespace {

// Changes a copy of the seed in one to four of the usual ways fuzzers do.
class Mutator {
public:
    // std::mt19937 yields the same sequence for a given seed on every platform, which makes a
    // failing input repeatable from its seed and number.
    explicit Mutator(std::uint32_t seed) : m_rng(seed) {}

    // The seed stays as it is, and the one to four steps build on each other's result. A step may
    // leave the string alone, for example on empty input, so an input can equal its seed.
    std::string mutate(const std::string& seed) {
        std::string s = seed;
        const int steps = 1 + static_cast<int>(next(4));
        for (int i = 0; i < steps; ++i) step(s);
        return s;
    }

private:
    // A value from 0 to n - 1, or 0 without a draw when n is 0. The modulo on the raw engine
    // output gives the same numbers with every standard library, which
    // std::uniform_int_distribution does not promise; the slight bias does not matter here.
    std::size_t next(std::size_t n) { return n ? m_rng() % n : 0; }
    // Picks one of eight changes. Those that need an existing byte check for an empty string
    // first, as an earlier step may have cut everything away; inserting random bytes is the one
    // change that makes an empty string grow.
    void step(std::string& s) {
        static const unsigned char interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '[', '{', '"', '<', '\\', 0x0F};
        switch (next(8)) {
        case 0:
            // Flips a single bit of one byte.
            if (!s.empty()) s[next(s.size())] ^= static_cast<char>(1u << next(8));
            break;
        case 1:
            if (!s.empty()) s[next(s.size())] = static_cast<char>(interesting[next(sizeof interesting)]);
            break;
        case 2:
            if (!s.empty()) s[next(s.size())] = static_cast<char>(m_rng());
            break;
        case 3: {
            std::string bytes(1 + next(8), '\0');
            for (auto& c : bytes) c = static_cast<char>(m_rng());
            // The + 1 makes the end a valid place too, and the only one when the string is empty.
            s.insert(next(s.size() + 1), bytes);
            break;
        }
        case 4:
            if (!s.empty()) {
                const std::size_t at = next(s.size());
                // At least one byte and at most 16 go, and no more than remain: with 10 bytes and
                // at 7, one to three are erased.
                s.erase(at, 1 + next(std::min<std::size_t>(16, s.size() - at)));
            }
            break;
        case 5:
            if (!s.empty()) {
                const std::size_t at = next(s.size());
                // substr stops at the end of the string, so the drawn length of 1 to 32 needs no
                // limit. The part is a copy, independent of the insertion below.
                const std::string part = s.substr(at, 1 + next(32));
                s.insert(next(s.size() + 1), part);
            }
            break;
        case 6:
            // The new length is 0 to the present size, so this cuts the string or leaves it but
            // never pads it.
            s.resize(next(s.size() + 1));
            break;
        default:
            // A 16- or 32-bit field set to an extreme value (sizes, counts, offsets).
            if (s.size() >= 4) {
                // at goes up to size - 4, so at + 3 is still inside the string. With exactly four
                // bytes it is 0.
                const std::size_t at = next(s.size() - 3);
                const unsigned char v = next(2) ? 0xFF : 0x00;
                for (int k = 0; k < (next(2) ? 2 : 4); ++k) s[at + k] = static_cast<char>(v);
                // 0x7F in front of 0xFF bytes reads as the largest positive signed number in
                // big-endian order.
                if (next(2)) s[at] = 0x7F;
            }
            break;
        }
    }
    // Every draw moves the state on, so adding, dropping or reordering a draw changes all later
    // inputs of a run.
    std::mt19937 m_rng;
};

// Takes the seeds in turn, so three seeds and 1500 inputs give 500 from each. An exception is
// recorded with the input's number and the loop goes on; the same seeds, random seed and number
// give the same input again.
template <class Read> void fuzz(const std::vector<std::string>& seeds, std::uint32_t seed, int count, Read read) {
    // The index below is taken modulo the number of seeds, so an empty list must stop here.
    ASSERT_FALSE(seeds.empty());
    Mutator m(seed);
    for (int i = 0; i < count; ++i) {
        const std::string input = m.mutate(seeds[static_cast<std::size_t>(i) % seeds.size()]);
        EXPECT_NO_THROW(read(input)) << "input " << i;
    }
}

class FuzzTest : public ::testing::Test {
protected:
    // Refused inputs may log, and there are thousands of them. The sink is set through a free
    // function and would outlast the test, hence the reset in TearDown.
    void SetUp() override { NSLogSetSink([](const std::string&) {}); }
    void TearDown() override { NSLogSetSink(nullptr); }
};

TEST_F(FuzzTest, EnvelopeDecoderAndJsonReader) {
    // A plain body, a percent-encoded one with another parameter in front, and arrays nested 60
    // deep.
    const std::vector<std::string> envelopes{
        "p={\"h\":{\"pt\":\"index\",\"p\":\"0123456789abcdef0123456789abcdef\",\"dt\":\"1\"},\"b\":{\"area\":\"福州\"}}",
        "x=1&p=%7B%22h%22%3A%7B%22pt%22%3A%22init%22%7D%2C%22b%22%3A%7B%22hw%22%3A%22a%2Bb%22%7D%7D",
        "p=" + std::string(60, '[') + std::string(60, ']'),
    };
    fuzz(envelopes, 2701, 1500, [](const std::string& body) {
        // Refusing is a valid outcome; a body that is accepted must give an object.
        if (auto e = decodeEnvelopeBody(body)) {
            EXPECT_TRUE(e->is_object());
        }
    });
    // The second seed sits at the number limits: -9223372036854775808 is the smallest signed
    // 64-bit value, and 18446744073709551616 is one more than an unsigned 64-bit integer holds. It
    // also has a surrogate pair. The last seed nests objects 64 deep without closing them.
    const std::vector<std::string> json{
        JSONWrite(Json{{"h", {{"is", "1"}, {"pt", "index"}}},
                       {"b", {{"index", {{"cts", Json::array({Json{{"cc", {{"ct", "-3.5"}, {"higt", 33}}}}})}}}}}}),
        "[1e300,-9223372036854775808,18446744073709551616,\"\\ud83d\\ude00\",null,true]",
        std::string(64, '{').replace(1, 0, "\"a\":"),
    };
    fuzz(json, 2702, 1500, [](const std::string& text) {
        // Writing back what was read puts the writer under the same rule: it must not throw on a
        // value the reader accepted.
        if (auto v = JSONParse(text)) JSONWrite(*v);
    });
}

TEST_F(FuzzTest, PropertyListReaders) {
    // One sample with strings, numbers, a boolean, nested and empty containers and binary data, so
    // both formats start from the same content.
    const Json sample{{"城市", "福州"},  {"n", 42},   {"r", 0.5},           {"yes", true},
                      {"list", Json::array({"x", Json::array({1, 2}), Json::object()})},
                      {"data", Json::binary({0, 1, 2, 255})}};
    // The two seeds alternate, which gives each format 600 of the 1200 inputs.
    const std::vector<std::string> seeds{*PropertyList::toXML(sample), *PropertyList::toBinary(sample)};
    fuzz(seeds, 2703, 1200, [](const std::string& bytes) {
        if (auto v = PropertyList::fromData(bytes)) {
            EXPECT_TRUE(PropertyList::isPropertyList(*v) || v->is_null());
        }
    });
}

TEST_F(FuzzTest, PictureDecoders) {
    const std::vector<std::string> jpeg{UIImageJPEGRepresentation(smallTestPicture().get(), 0.8)};
    const std::vector<std::string> png{UIImagePNGRepresentation(smallTestPicture().get())};
    const auto decode = [](const std::string& bytes) {
        if (auto img = UIImage::imageWithData(bytes)) {
            EXPECT_GT(img->pixelWidth(), 0);
            // The width is widened before the multiplication, as a product of two large int values
            // could overflow.
            EXPECT_LE(static_cast<long long>(img->pixelWidth()) * img->pixelHeight(), UIImage::maximumPixelCount());
            // Reads the last pixel, so a buffer shorter than the reported size shows up under the
            // sanitizers.
            img->pixelAt(img->pixelWidth() - 1, img->pixelHeight() - 1);
        }
    };
    fuzz(jpeg, 2704, 500, decode);
    fuzz(png, 2705, 500, decode);
}

TEST_F(FuzzTest, ZipReader) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qingyu-fuzz-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    const std::string root = tmpl;
    const std::string seedPath = root + "/seed.zip";
    {
        zipFile zf = zipOpen64(seedPath.c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zf, nullptr);
        // The names cover non-ASCII text, a folder entry and a file with short content.
        const std::pair<const char*, std::string> entries[] = {{"yy_ios/晴.wav", std::string(300, 'a')},
                                                               {"yy_ios/sub/", ""},
                                                               {"yy_ios/bg.mp3", "ID3 not really"}};
        for (const auto& [name, data] : entries) {
            zip_fileinfo info{};
            ASSERT_EQ(zipOpenNewFileInZip(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION),
                      ZIP_OK);
            zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size()));
            zipCloseFileInZip(zf);
        }
        // zipClose writes the central directory, so the archive is complete only after it and is
        // read back below this block.
        ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
    }
    const std::vector<std::string> seeds{*readFileContents(seedPath)};
    int n = 0;
    fuzz(seeds, 2706, 300, [&](const std::string& bytes) {
        const std::string path = root + "/in.zip";
        ASSERT_TRUE(writeFileAtomically(path, bytes, 0600));
        // Four folders are used in turn, so from the fifth input on an extraction can meet what an
        // earlier one left behind.
        const std::string target = root + "/out" + std::to_string(n++ % 4);
        if (auto archive = ZipArchive::open(path)) {
            ZipExtractOptions options;
            // A limit of 1 MiB keeps a mutated size or a highly compressed entry from filling the
            // disk.
            options.maxTotalBytes = 1 << 20;
            archive->extractTo(target, options);
        }
        // Nothing is ever written outside the target.
        for (const auto& e : fs::directory_iterator(root)) {
            // An entry that climbs one level out of its target would appear here under a name of
            // its own. rfind with position 0 is a prefix test, which lets out0 to out3 pass.
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "seed.zip" || name == "in.zip" || name.rfind("out", 0) == 0) << name;
        }
    });
    fs::remove_all(root);
}

} // namespace
