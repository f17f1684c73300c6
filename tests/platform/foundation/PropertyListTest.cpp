/*
 * Sends one mixed Json value through XML, binary and a file on disk, and feeds the reader damaged
 * or hand-built bytes that must come back as an empty result. sample() is the shared value behind
 * the round trips and the file test. Several damaged inputs are made by cutting or patching
 * toBinary output, so they depend on how the writer lays out its bytes. The nesting test generates
 * both forms from a level count, to probe PropertyList::maxDepth from either side.
 */
#include "NSPaths.h"
#include "PropertyList.h"
#include "ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

namespace {

Json sample() {
    Json v = {
        {"城市", "福州 市"},
        {"escaped", "a<b>&\"c'\t\n"},
        {"int", 42},
        {"neg", -7},
        {"big", int64_t(1) << 40},
        {"real", 0.1},
        {"whole real", 3.0},
        {"yes", true},
        {"no", false},
        {"empty", Json::object()},
        {"list", Json::array({"x", 1, Json::array()})},
    };
    v["bytes"] = Json::binary({0, 1, 2, 0xff});
    v["no bytes"] = Json::binary({});
    return v;
}

TEST(PropertyListTest, XmlAndBinaryRoundTripKeepValuesAndKinds) {
    Json v = sample();
    auto xml = PropertyList::toXML(v);
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->find("<plist version=\"1.0\">"), std::string::npos);
    auto bin = PropertyList::toBinary(v);
    ASSERT_TRUE(bin);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(bin->rfind("bplist00", 0), 0u);
    // Both forms go through the same fromData call, which has to tell them apart from the bytes
    // alone.
    for (const std::string* bytes : {&*xml, &*bin}) {
        auto back = PropertyList::fromData(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
        // Json equality treats 3 and 3.0 as equal, so the comparison above would miss a real read
        // back as an integer. The kinds are checked separately for that reason.
        EXPECT_TRUE((*back)["bytes"].is_binary());
        EXPECT_TRUE((*back)["whole real"].is_number_float());
        EXPECT_TRUE((*back)["int"].is_number_integer());
    }
}

TEST(PropertyListTest, DatesReadAsSecondsSince1970) {
    const char* xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                      "<date>1970-01-01T00:00:00Z</date><date>2001-01-01T00:00:00Z</date>"
                      "<date>2013-05-01T08:30:00Z</date></array></plist>";
    auto v = PropertyList::fromData(xml);
    ASSERT_TRUE(v);
    // The second value can be checked by hand: 31 years with 8 leap days are 11323 days, times
    // 86400 gives 978307200.
    EXPECT_EQ(*v, Json::array({0, 978307200, 1367397000}));
}

TEST(PropertyListTest, DamagedInputGivesNothing) {
    const std::string big = std::string("<plist>") + std::string(2000, '[') + "</plist>";
    std::string deep = "<plist>";
    // The tags balance, so the depth is the only thing wrong with this input.
    for (int i = 0; i < PropertyList::maxDepth + 5; ++i) deep += "<array>";
    for (int i = 0; i < PropertyList::maxDepth + 5; ++i) deep += "</array>";
    deep += "</plist>";
    auto bin = *PropertyList::toBinary(sample());
    // A key with a NUL in it (libplist aborts on one), in both forms.
    std::string nulKey = *PropertyList::toBinary(Json{{"q", 1}});
    // 0x51 marks an ASCII string of length 1 and the next byte is its text. Overwriting that byte
    // keeps the length, so every offset in the file still holds.
    nulKey[nulKey.find("\x51q") + 1] = '\0';

    // The last case passes its length, 62, because a string built from the bare literal would end
    // at the embedded NUL.
    const std::string cases[] = {
        "",
        "not a plist",
        "<plist><dict><string>value without key</string></dict></plist>",
        "<plist><dict><key>a</key><string>unclosed",
        "<plist><string>&#xD800;</string></plist>", // not UTF-8 once decoded
        std::string("<plist><string>\xc3\x28</string></plist>"),
        "bplist00garbage",
        bin.substr(0, bin.size() / 2),   // truncated binary
        bin.substr(0, bin.size() - 1),
        big,
        deep,
        nulKey,
        "<plist><dict><key>a&#0;b</key><integer>1</integer></dict></plist>",
        std::string("<plist><dict><key>a\0b</key><integer>1</integer></dict></plist>", 62),
    };
    for (const auto& c : cases) EXPECT_FALSE(PropertyList::fromData(c)) << c.substr(0, 60);
}

// Files nested far deeper than any real one are refused before libplist builds (and frees)
// them recursively, in both forms; the bound itself still reads.
TEST(PropertyListTest, DeepNestingIsRefusedBeforeParsing) {
    // Even levels open an array and odd ones a dict, so both containers count towards the depth.
    // The XML comment and the escaped text contain <array> without opening one; a depth count that
    // took them for tags would refuse the maxDepth case.
    const auto xml = [](int levels) {
        std::string s = "<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"><plist version=\"1.0\"><!-- <array> -->";
        for (int i = 0; i < levels; ++i) s += i % 2 ? "<dict><key>k</key>" : "<array>";
        s += "<string>&lt;array&gt;</string>";
        // Closing runs from the innermost level outwards and uses the same parity, which keeps the
        // tags matched.
        for (int i = levels - 1; i >= 0; --i) s += i % 2 ? "</dict>" : "</array>";
        return s + "</plist>";
    };
    EXPECT_TRUE(PropertyList::fromData(xml(PropertyList::maxDepth)));
    EXPECT_FALSE(PropertyList::fromData(xml(PropertyList::maxDepth + 2)));
    // One CPU-time budget covers both 200000-level inputs, including building them. CPU time is
    // used so that a busy machine does not fail the test.
    const double start = threadCpuSeconds();
    EXPECT_FALSE(PropertyList::fromData(xml(200000)));

    // Binary: a chain of one-element arrays, each object referring to the next.
    const auto binary = [](std::uint32_t levels) {
        std::string b = "bplist00";
        std::vector<std::uint32_t> offsets;
        for (std::uint32_t i = 0; i < levels; ++i) {
            // Objects have different sizes, so each start is noted for the offset table. With 3
            // levels they start at 8, 13 and 18, and the table at 19.
            offsets.push_back(static_cast<std::uint32_t>(b.size()));
            if (i + 1 < levels) {
                // 0xA1 is an array of one element. The four bytes after it are the big-endian
                // index of the next object.
                b += '\xA1';
                for (int k = 3; k >= 0; --k) b += static_cast<char>(((i + 1) >> (8 * k)) & 0xFF);
            } else {
                // An empty array ends the chain, so the last object refers to nothing.
                b += '\xA0';
            }
        }
        const std::uint64_t table = b.size();
        for (std::uint32_t o : offsets)
            for (int k = 3; k >= 0; --k) b += static_cast<char>((o >> (8 * k)) & 0xFF);
        std::string trailer(32, '\0');
        trailer[6] = 4; // offset size
        trailer[7] = 4; // reference size
        const auto put = [&](int at, std::uint64_t v) {
            for (int k = 0; k < 8; ++k) trailer[at + k] = static_cast<char>((v >> (8 * (7 - k))) & 0xFF);
        };
        // The trailer's three big-endian numbers are the object count, the index of the root
        // object and the position of the offset table.
        put(8, levels);
        put(16, 0);
        put(24, table);
        return b + trailer;
    };
    EXPECT_TRUE(PropertyList::fromData(binary(PropertyList::maxDepth)));
    EXPECT_FALSE(PropertyList::fromData(binary(200000)));
    EXPECT_LT(threadCpuSeconds() - start, 5.0);
    // A reference back to an object on the path (a cycle) is damaged too.
    std::string cycle = binary(3);
    // The first array takes bytes 8 to 12 and the second starts at 13, so byte 17 is the low byte
    // of its reference. Changing it from 2 to 0 points back at the root.
    cycle[8 + 5 + 4] = 0; // the second array refers to the first
    EXPECT_FALSE(PropertyList::fromData(cycle));
}

TEST(PropertyListTest, ValuesWithoutPropertyListFormAreRefused) {
    // The refused values are null at the top or inside a container, text that is not UTF-8, text
    // with a NUL, and infinity. A single bad member is enough to refuse the whole container.
    const Json cases[] = {
        Json(nullptr),
        Json::object({{"a", nullptr}}),
        Json::array({1, nullptr}),
        Json(std::string("\xff\xfe")),
        Json(std::string("a\0b", 3)),
        Json(std::numeric_limits<double>::infinity()),
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(PropertyList::isPropertyList(c));
        EXPECT_FALSE(PropertyList::toXML(c));
    }
    EXPECT_TRUE(PropertyList::isPropertyList(sample()));
}

TEST(PropertyListTest, WriteFileIsAtomicAndReadable) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qingyu-plist-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/x.plist";
    ASSERT_TRUE(PropertyList::writeFile(path, sample(), 0600));
    EXPECT_EQ(PropertyList::readFile(path), sample());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that stat also puts in st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A refused value leaves the old file as it was.
    EXPECT_FALSE(PropertyList::writeFile(path, Json(nullptr)));
    EXPECT_EQ(PropertyList::readFile(path), sample());
    EXPECT_FALSE(PropertyList::readFile(std::string(tmpl) + "/missing.plist"));
    std::filesystem::remove_all(tmpl);
}

} // namespace
