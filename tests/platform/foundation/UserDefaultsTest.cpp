/*
 * Tests the preferences store against real files on disk: typed reads, deferred and forced saves,
 * reopening, damaged or unreadable files, refused values and concurrent use. Persistence is
 * checked by changing values through one store, saving by synchronize, a run loop pass or release,
 * and then opening a second store on the same path. The run loop, log sink, app home and standard
 * store are shared by the whole process, so the fixture puts them back around each test.
 */
#include "FailingReads.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSUserDefaults.h"
#include "PropertyList.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/qingyu-defaults-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_path = m_root + "/prefs.plist";
        RunLoop::main().reset();
        NSLogSetSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it must be gone before the fixture is destroyed.
        NSLogSetSink({});
        // A reset can still write the old standard store, so it comes before the folder is
        // deleted.
        NSUserDefaults::resetStandardUserDefaults();
        setAppHome("");
        RunLoop::main().reset();
        fs::remove_all(m_root);
    }
    // directory_iterator gives no fixed order, hence the sort. It also yields dot files, so a
    // leftover temporary file would show up in the lists compared below.
    std::vector<std::string> filesIn(const std::string& dir) {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string m_root, m_path;
    std::vector<std::string> m_log;
};

TEST_F(UserDefaultsTest, TypedReadersConvertLikeThePlatform) {
    auto d = make<NSUserDefaults>(m_path);
    d->setObject_forKey("42abc", "text");
    d->setObject_forKey("  -7", "negText");
    d->setObject_forKey("YES", "yesText");
    d->setObject_forKey("no", "noText");
    d->setObject_forKey("2.5", "realText");
    d->setInteger_forKey(3, "int");
    d->setDouble_forKey(2.9, "real");
    d->setBool_forKey(true, "bool");
    d->setObject_forKey(Json::array({1}), "list");
    d->setObject_forKey(Json(std::numeric_limits<unsigned long long>::max()), "huge");

    struct Case { const char* key; std::string str; long long i; bool b; double f; };
    // Text is read by its leading number: "42abc" gives 42 and "2.5" gives 2 as an integer. "YES"
    // has no number, so it is 0 yet true. Numbers are not turned into text, so "int" reads as an
    // empty string. "huge" is 2^64 - 1, beyond long long, and the integer reader clamps it to the
    // maximum instead of wrapping to -1.
    const Case cases[] = {
        {"text", "42abc", 42, true, 42},
        {"negText", "  -7", -7, true, -7},
        {"yesText", "YES", 0, true, 0},
        {"noText", "no", 0, false, 0},
        {"realText", "2.5", 2, true, 2.5},
        {"int", "", 3, true, 3},
        {"real", "", 2, true, 2.9},
        {"bool", "", 1, true, 1},
        {"list", "", 0, false, 0},
        {"huge", "", std::numeric_limits<long long>::max(), true, 18446744073709551615.0},
        {"absent", "", 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d->stringForKey(c.key), c.str);
        EXPECT_EQ(d->integerForKey(c.key), c.i);
        EXPECT_EQ(d->boolForKey(c.key), c.b);
        EXPECT_DOUBLE_EQ(d->doubleForKey(c.key), c.f);
        EXPECT_FLOAT_EQ(d->floatForKey(c.key), static_cast<float>(c.f));
    }
    // The typed readers give 0 or an empty string both for a missing key and for some stored
    // values; only the null from objectForKey tells them apart.
    EXPECT_TRUE(d->objectForKey("absent").is_null());
    EXPECT_EQ(d->objectForKey("list"), Json::array({1}));
}

TEST_F(UserDefaultsTest, ChangesAreSavedOnTheNextPassAndSurviveARestart) {
    Json city = {{"city", "福州"}, {"province", "福建"}, {"pCity", "福州"}};
    {
        auto d = make<NSUserDefaults>(m_path);
        d->setObject_forKey(city, "crtCity");
        d->setObject_forKey(Json::array({city, city}), "cityManger");
        d->setObject_forKey(Json::binary({1, 2, 3}), "token");
        d->setInteger_forKey(2, "url_type");
        // Set and removed before any save, so the key must be absent from the very first file and
        // after reopening.
        d->setObject_forKey("gone", "temp");
        d->removeObjectForKey("temp");
        EXPECT_FALSE(fs::exists(m_path));   // deferred, not written on each change
        RunLoop::main().runUntilIdle();
        ASSERT_TRUE(fs::exists(m_path));
        // Masked to the permission bits, the mode must be exactly 0600: other users cannot read
        // the saved values.
        EXPECT_EQ(fs::status(m_path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

        // The file on disk is a plain XML property list of the values.
        auto onDisk = PropertyList::readFile(m_path);
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(*onDisk, d->dictionaryRepresentation());
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(readFileContents(m_path)->rfind("<?xml", 0), 0u);

        // This change comes after a completed save, and no further pass runs before the store is
        // released, so only the release can bring it to the file.
        d->setBool_forKey(true, "setPushCitySucess");
        // Released before the run loop ran: the pending change is written on release.
    }
    RunLoop::main().reset();

    auto again = make<NSUserDefaults>(m_path);
    EXPECT_EQ(again->objectForKey("crtCity"), city);
    EXPECT_EQ(again->objectForKey("cityManger").size(), 2u);
    EXPECT_EQ(again->objectForKey("token"), Json::binary({1, 2, 3}));
    EXPECT_EQ(again->integerForKey("url_type"), 2);
    EXPECT_TRUE(again->boolForKey("setPushCitySucess"));
    EXPECT_TRUE(again->objectForKey("temp").is_null());
}

TEST_F(UserDefaultsTest, InterruptedWriteLeavesTheLastSavedValues) {
    {
        auto d = make<NSUserDefaults>(m_path);
        d->setObject_forKey("福州", "city");
        ASSERT_TRUE(d->synchronize());
    }
    // A crash during a later save leaves only a partial temporary file beside the store.
    std::string full = *readFileContents(m_path);
    // The stray file holds the first half of a valid list. Had the store opened it, the city would
    // be lost; the empty log shows it was not reported as damage either.
    std::ofstream(m_root + "/.prefs.plist.tmp-ab12cd") << full.substr(0, full.size() / 2);

    auto d = make<NSUserDefaults>(m_path);
    EXPECT_EQ(d->stringForKey("city"), "福州");
    EXPECT_TRUE(m_log.empty());
}

TEST_F(UserDefaultsTest, DamagedFileReadsAsEmptyIsMovedAsideAndReported) {
    // Three kinds of damage: XML cut off mid-string, a well-formed list whose root is an array
    // instead of a dictionary, and bytes that are no XML. The last needs its explicit length 4,
    // since a string built from the bare literal would end at the first zero byte.
    const std::string damaged[] = {
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>half",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>not a dictionary</string></array></plist>",
        std::string("\0\0\0\0", 4),
    };
    for (const auto& bytes : damaged) {
        SCOPED_TRACE(bytes.substr(0, 50));
        // Each round starts with an empty folder, so the single name found below must come from
        // this round's file.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_log.clear();
        std::ofstream(m_path, std::ios::binary) << bytes;

        auto d = make<NSUserDefaults>(m_path);
        EXPECT_TRUE(d->dictionaryRepresentation().empty());
        auto names = filesIn(m_root);
        // One entry means the file was renamed, not copied, and that no new store file was written
        // just by opening.
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind("prefs.plist.damaged-", 0), 0u);
        EXPECT_EQ(readFileContents(m_root + "/" + names[0]), bytes);
        ASSERT_EQ(m_log.size(), 1u);
        EXPECT_NE(m_log[0].find("damaged"), std::string::npos);

        // The store works again from empty.
        d->setObject_forKey("v", "k");
        ASSERT_TRUE(d->synchronize());
        EXPECT_EQ(make<NSUserDefaults>(m_path)->stringForKey("k"), "v");
    }
}

// A file that is there but cannot be read (a failing disk, a restored backup with the wrong
// owner) is no damaged file: the start stops, nothing is moved or written over, and the next
// start that can read it has every value.
TEST_F(UserDefaultsTest, AFileThatCouldNotBeReadStopsTheStartAndIsKeptAsItIs) {
    {
        auto d = make<NSUserDefaults>(m_path);
        d->setObject_forKey(Json::array({"福州"}), "cities");
        d->setObject_forKey("福州", "crtCity");
        ASSERT_TRUE(d->synchronize());
    }
    const std::optional<std::string> saved = readFileContents(m_path);
    ASSERT_TRUE(saved);
    // Each pair is an error and whether it strikes at the read or already at the open; both places
    // must lead to the same stop.
    for (const auto& [error, atRead] : {std::pair{EIO, false}, std::pair{EACCES, false}, std::pair{EIO, true}}) {
        SCOPED_TRACE(std::string(std::strerror(error)) + (atRead ? " at the read" : " at the open"));
        FailingReads failing;
        failing.fail(m_path, error, FailingReads::kAlways, atRead);
        {
            auto d = make<NSUserDefaults>(m_path);
            // The stop is recorded here and the process goes on, so the test can examine the store
            // left behind.
            ASSERT_EQ(failing.stops().size(), 1u);
            EXPECT_NE(failing.stops()[0].find(m_path), std::string::npos);
            EXPECT_NE(failing.stops()[0].find(std::strerror(error)), std::string::npos);
            EXPECT_TRUE(d->dictionaryRepresentation().empty());
            d->setObject_forKey("东京", "crtCity");
            // The store refuses to save: writing its nearly empty contents would replace the
            // cities it could not read.
            EXPECT_FALSE(d->synchronize());
        } // released unsaved
        failing.heal(m_path);
        // Neither a damaged copy nor a temporary file may appear beside the store.
        EXPECT_EQ(filesIn(m_root), std::vector<std::string>{"prefs.plist"});
        EXPECT_EQ(readFileContents(m_path), saved);
        auto again = make<NSUserDefaults>(m_path);
        EXPECT_EQ(again->stringForKey("crtCity"), "福州");
        EXPECT_EQ(again->objectForKey("cities"), Json::array({"福州"}));
    }
    // One failure is outlasted by the read's tries: the start goes on.
    FailingReads failing;
    // Fails a single time, unlike kAlways above, so a repeated try succeeds and no stop is
    // recorded.
    failing.fail(m_path, EIO, 1);
    EXPECT_EQ(make<NSUserDefaults>(m_path)->stringForKey("crtCity"), "福州");
    EXPECT_TRUE(failing.stops().empty());
}

TEST_F(UserDefaultsTest, ValuesWithoutPropertyListFormAreRefusedAndOldValueKept) {
    auto d = make<NSUserDefaults>(m_path);
    d->setObject_forKey("kept", "k");
    d->setObject_forKey(Json::object({{"a", nullptr}}), "k");
    // The byte 0xff never occurs in valid UTF-8, so this string cannot be written as XML text.
    d->setObject_forKey(std::string("\xff"), "k");
    EXPECT_EQ(d->stringForKey("k"), "kept");
    // One line for each of the two refusals; the count is taken before the removal by null.
    EXPECT_EQ(m_log.size(), 2u);
    d->setObject_forKey(nullptr, "k");   // null removes
    EXPECT_TRUE(d->objectForKey("k").is_null());
}

TEST_F(UserDefaultsTest, FailedWriteReportsFailureAndKeepsTheChange) {
    auto d = make<NSUserDefaults>(m_root + "/missing-folder/prefs.plist");
    d->setObject_forKey("v", "k");
    EXPECT_FALSE(d->synchronize());
    EXPECT_EQ(d->stringForKey("k"), "v");
    fs::create_directories(m_root + "/missing-folder");
    // Nothing is set again after the failure, so success here, with the value found on reopening,
    // shows the change was still waiting to be saved.
    EXPECT_TRUE(d->synchronize());
    EXPECT_EQ(make<NSUserDefaults>(d->path())->stringForKey("k"), "v");
}

TEST_F(UserDefaultsTest, StandardStoreLivesInTheAppHomePreferences) {
    setAppHome(m_root + "/home1");
    NSUserDefaults::resetStandardUserDefaults();
    auto d = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(d, NSUserDefaults::standardUserDefaults());
    EXPECT_EQ(d->path(), m_root + "/home1/Library/Preferences/com.qingyu.weather.plist");
    d->setObject_forKey("one", "k");

    // Reset saves the old store; a new home starts with its own.
    setAppHome(m_root + "/home2");
    // The home is already home2 when the old store is saved, yet "one" is later found under home1:
    // a store keeps the path it was created with.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("k").is_null());
    setAppHome(m_root + "/home1");
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("k"), "one");
}

TEST_F(UserDefaultsTest, ConcurrentReadsAndWritesFromThreads) {
    auto d = make<NSUserDefaults>(m_path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Capturing d by value gives each thread its own reference to the store.
        threads.emplace_back([d, t] {
            for (int i = 0; i < 200; ++i) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                d->setInteger_forKey(i, key);
                (void)d->integerForKey(key);
                (void)d->dictionaryRepresentation().size();
                // Saves at i = 0, 50, 100 and 150, so saves overlap with other threads' changes. A
                // thread's keys from 151 on may still be unsaved when it ends; the run loop pass
                // after the joins writes them.
                if (i % 50 == 0) d->synchronize();
            }
        });
    }
    for (auto& th : threads) th.join();
    RunLoop::main().runUntilIdle();
    auto reread = make<NSUserDefaults>(m_path);
    // 4 threads with 200 distinct keys each make 800; a smaller count would mean a lost update.
    // The first store is still alive, so its release plays no part.
    EXPECT_EQ(reread->dictionaryRepresentation().size(), 800u);
    EXPECT_EQ(reread->integerForKey("k3_199"), 199);
}

} // namespace
