/*
 * Builds real archives with minizip, opens them through ZipArchive, and checks both the result it
 * reports and what is on disk afterwards. Every test works in its own temporary root: archives lie
 * directly in it, while extraction goes to a folder two levels down, so an entry climbing out with
 * .. still lands where the test can list it. Log lines are collected for as long as a test runs.
 * Some tests alter the archive's bytes between writing and opening it.
 */
#include "NSLog.h"
#include "NSPaths.h"
#include "ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <minizip/zip.h>
#include <set>

namespace fs = std::filesystem;

namespace {

// Filled by position in the tests, so the field order matters: {"top.txt", "top", 0100644, 0}
// gives a regular file with method 0, which stores the bytes uncompressed.
struct Entry {
    std::string name;
    std::string data;
    // Octal, with the file type in the top digits: 0100644 is a regular file, 040755 a folder and
    // 0120777 a symbolic link whose data is the link's destination.
    unsigned long unixMode = 0100644;   // stored in the high half of the external attributes
    int method = Z_DEFLATED;
};

// Returns void because ASSERT macros return from the function they stand in. A failure here
// therefore ends only the helper, and the calling test carries on, already marked as failed.
void makeZip(const std::string& path, const std::vector<Entry>& entries) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& e : entries) {
        zip_fileinfo info{};
        // 0100644 is 0x81A4, so the stored attribute becomes 0x81A40000.
        info.external_fa = e.unixMode << 16;
        // Made by Unix (3), so readers look at the mode bits.
        ASSERT_EQ(zipOpenNewFileInZip4(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                                       Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                       nullptr, 0, (3 << 8) | 20, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    // Closing writes the central directory, without which the finished file could not be opened as
    // an archive.
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/qingyu-zip-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_target = m_root + "/box/yy_ios";
        // Only the parent is made here; unless a test creates the target itself, extraction has
        // to.
        fs::create_directories(m_root + "/box");
        NSLogSetSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override {
        // The sink captures this, so it must be removed before the fixture is destroyed.
        NSLogSetSink({});
        fs::remove_all(m_root);
    }
    // Every path under the root, for checking that nothing appeared outside the target.
    std::set<std::string> tree() const {
        std::set<std::string> all;
        // The iterator lists links to folders but does not enter them by default.
        for (auto& e : fs::recursive_directory_iterator(m_root)) all.insert(e.path().string());
        return all;
    }
    std::string m_root, m_target;
    std::vector<std::string> m_log;
};

TEST_F(ZipTest, ExtractsFilesAndFoldersOverwritingExistingFiles) {
    std::string zip = m_root + "/yy_ios.zip";
    makeZip(zip, {
        {"yy_ios/", "", 040755},
        {"yy_ios/晴 转多云.wav", "RIFF-one"},
        {"yy_ios/sub/deep/bg.mp3", std::string(100000, 'm')},
        {"./top.txt", "top", 0100644, 0},
        {"empty.bin", ""},
    });
    fs::create_directories(m_target + "/yy_ios");
    // At 11 bytes this is longer than the 8 bytes of RIFF-one, so a write that failed to truncate
    // would leave a visible tail.
    std::ofstream(m_target + "/yy_ios/晴 转多云.wav") << "old content";

    std::string error;
    auto archive = ZipArchive::open(zip, &error);
    ASSERT_TRUE(archive) << error;
    ASSERT_EQ(archive->entries().size(), 5u);
    EXPECT_TRUE(archive->entries()[0].isDirectory);
    EXPECT_EQ(archive->entries()[2].uncompressedSize, 100000u);
    EXPECT_LT(archive->entries()[2].compressedSize, 100000u);

    auto r = archive->extractTo(m_target);
    EXPECT_TRUE(r.success) << r.error;
    EXPECT_TRUE(r.failedEntries.empty());
    // The folder entry counts as written too: one folder and four files.
    EXPECT_EQ(r.written.size(), 5u);
    EXPECT_EQ(readFileContents(m_target + "/yy_ios/晴 转多云.wav"), "RIFF-one");
    EXPECT_EQ(readFileContents(m_target + "/yy_ios/sub/deep/bg.mp3"), std::string(100000, 'm'));
    EXPECT_EQ(readFileContents(m_target + "/top.txt"), "top");
    EXPECT_EQ(readFileContents(m_target + "/empty.bin"), "");
    // No temporary files are left behind.
    for (auto& e : fs::recursive_directory_iterator(m_target))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();

    // Without overwriting, existing files are kept and reported.
    std::ofstream(m_target + "/top.txt") << "mine";
    auto again = archive->extractTo(m_target, {.overwrite = false});
    EXPECT_FALSE(again.success);
    EXPECT_EQ(readFileContents(m_target + "/top.txt"), "mine");
    EXPECT_EQ(again.failedEntries.size(), 4u);   // every file; the folder entry is fine
}

TEST_F(ZipTest, UnsafeEntriesAreRefusedAndNothingIsWrittenOutsideTheTarget) {
    std::string zip = m_root + "/evil.zip";
    makeZip(zip, {
        {"good.wav", "ok"},
        {"../x", "escaped"},
        {"/abs", "absolute"},
        {"a/../../y", "escaped"},
        {"C:/win.txt", "drive"},
        {"..\\z", "backslash"},
        {"a\\..\\..\\w", "backslash"},
        {"link", "/etc", 0120777},
        {"dir/link2", "../../..", 0120777},
        {"also-good/clip.wav", "ok2"},
    });
    // Taken after the archive is written, so that evil.zip itself does not count as a new path.
    std::set<std::string> before = tree();

    auto archive = ZipArchive::open(zip);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->entries()[7].isSymbolicLink);
    auto r = archive->extractTo(m_target);
    EXPECT_FALSE(r.success);
    // A refused entry does not stop the run: the good entry after all the bad ones is still
    // written, and both lists keep archive order.
    EXPECT_EQ(r.written, (std::vector<std::string>{"good.wav", "also-good/clip.wav"}));
    EXPECT_EQ(r.failedEntries, (std::vector<std::string>{"../x", "/abs", "a/../../y", "C:/win.txt", "..\\z",
                                                         "a\\..\\..\\w", "link", "dir/link2"}));
    EXPECT_NE(r.error.find("\"../x\""), std::string::npos);
    EXPECT_NE(r.error.find("symbolic link"), std::string::npos);
    EXPECT_FALSE(m_log.empty());

    std::set<std::string> after = tree();
    for (const auto& p : after)
        if (!before.count(p)) {
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test.
            EXPECT_EQ(p.rfind(m_target, 0), 0u) << "written outside the target: " << p;
        }
    EXPECT_FALSE(fs::exists(m_root + "/abs"));
    EXPECT_FALSE(fs::exists("/abs"));
    EXPECT_FALSE(fs::is_symlink(m_target + "/link"));
}

TEST_F(ZipTest, LinksAlreadyInTheTargetAreNotFollowed) {
    std::string outside = m_root + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/victim") << "precious";
    fs::create_directories(m_target);
    // A link in the middle of an entry's path makes that entry fail, whereas a link at its final
    // name is replaced. The two links set up both cases.
    fs::create_directory_symlink(outside, m_target + "/sub");
    fs::create_symlink(outside + "/victim", m_target + "/clip.wav");

    std::string zip = m_root + "/a.zip";
    makeZip(zip, {{"sub/planted", "x"}, {"clip.wav", "new clip"}});
    auto r = ZipArchive::open(zip)->extractTo(m_target);
    EXPECT_EQ(r.failedEntries, std::vector<std::string>{"sub/planted"});
    EXPECT_FALSE(fs::exists(outside + "/planted"));
    // The link itself is replaced by the file; its old destination is untouched.
    EXPECT_EQ(readFileContents(outside + "/victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(m_target + "/clip.wav"));
    EXPECT_EQ(readFileContents(m_target + "/clip.wav"), "new clip");
}

TEST_F(ZipTest, DamagedOrTruncatedArchivesAreReportedFailures) {
    std::string zip = m_root + "/v.zip";
    makeZip(zip, {{"a.wav", std::string(5000, 'a')}, {"b.wav", "bbbb"}});
    std::string bytes = *readFileContents(zip);

    struct Case { const char* label; std::string content; };
    // The end record takes 22 bytes when there is no archive comment, so cutting 30 also removes
    // the last 8 bytes of the directory.
    const Case cases[] = {
        {"truncated to half", bytes.substr(0, bytes.size() / 2)},
        {"cut inside the directory", bytes.substr(0, bytes.size() - 30)},
        {"not a zip", "this is not an archive at all"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        std::string path = m_root + "/bad.zip";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        std::string error;
        EXPECT_FALSE(ZipArchive::open(path, &error)) << c.label;
        EXPECT_FALSE(error.empty()) << c.label;
    }
    std::string error;
    EXPECT_FALSE(ZipArchive::open(m_root + "/missing.zip", &error));
    EXPECT_NE(error.find("missing.zip"), std::string::npos);
}

TEST_F(ZipTest, CorruptDataFailsTheEntryAndLeavesNoPartialFile) {
    std::string zip = m_root + "/crc.zip";
    const std::string payload = "0123456789-stored-clip-data-0123456789";
    // The first two entries are stored uncompressed, so the payload can be found verbatim in the
    // archive's bytes.
    makeZip(zip, {{"bad.wav", payload, 0100644, 0}, {"fine.wav", "fine", 0100644, 0},
                  {"deflated.wav", std::string(4000, 'q')}});
    std::string bytes = *readFileContents(zip);
    size_t at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    // One byte changes while every length stays the same, so only the checksum can reveal the
    // damage.
    bytes[at + 5] ^= 0x55;
    // Damage the middle of the deflated stream too.
    size_t deflated = bytes.find("deflated.wav") + std::string("deflated.wav").size() + 10;
    // The name's first match is in the local header, ahead of the entry's data, because the
    // central directory comes last. That directory stays intact, which is why the archive still
    // opens.
    for (size_t i = 0; i < 8; ++i) bytes[deflated + i] ^= 0xff;
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;

    auto archive = ZipArchive::open(zip);
    ASSERT_TRUE(archive);
    auto r = archive->extractTo(m_target);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.failedEntries, (std::vector<std::string>{"bad.wav", "deflated.wav"}));
    EXPECT_NE(r.error.find("CRC"), std::string::npos);
    EXPECT_EQ(r.written, std::vector<std::string>{"fine.wav"});
    std::vector<std::string> names;
    // Iteration order is unspecified, but with a single expected name a plain vector comparison is
    // enough. A leftover temporary file would show up here as well.
    for (auto& e : fs::directory_iterator(m_target)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"fine.wav"});
}

TEST_F(ZipTest, TotalSizeLimit) {
    std::string zip = m_root + "/big.zip";
    makeZip(zip, {{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}});
    auto archive = ZipArchive::open(zip);
    ASSERT_TRUE(archive);

    // The entries total 1200 bytes. Under a limit of 1000 both fail, even though the first 600
    // would fit alone, while a limit of exactly 1200 is accepted.
    auto over = archive->extractTo(m_target, {.maxTotalBytes = 1000});
    EXPECT_FALSE(over.success);
    EXPECT_EQ(over.failedEntries.size(), 2u);
    EXPECT_NE(over.error.find("limit"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_target + "/a"));

    EXPECT_TRUE(archive->extractTo(m_target, {.maxTotalBytes = 1200}).success);
}

} // namespace
