/*
 * Checks the statuses, stored bytes and file handling of the keychain, and the form of new device
 * identifiers. The keychain's file lies under the app home, so the fixture gives each test a fresh
 * temporary home and collects the log lines written meanwhile. Tests store items through the
 * public calls, then disturb the file's mode, contents or readability, or inject a status, and
 * look at what the same calls return. An output string must change only when a copy succeeds,
 * which is why several tests fill it beforehand. The identifier test stands apart and needs no
 * home.
 */
#include "DeviceIdentifier.h"
#include "FailingReads.h"
#include "Keychain.h"
#include "NSLog.h"
#include "NSPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/qingyu-keychain-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        setAppHome(m_root);
        NSLogSetSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override {
        // The injected error, the sink and the home belong to the process and would carry over
        // into the next test. The sink also holds this, so it has to go before m_log does.
        Keychain::setInjectedError(errSecSuccess);
        NSLogSetSink({});
        setAppHome("");
        fs::remove_all(m_root);
    }
    std::string m_root;
    std::vector<std::string> m_log;
};

const char* kService = "com.jix.Service";
const char* kAccount = "OpenUDID";

TEST_F(KeychainTest, AddReadUpdateDeleteWithStatuses) {
    std::string pw = "unchanged";
    // With nothing stored yet, copy, update and delete all report a missing item. In particular,
    // update does not create one.
    EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, &pw), errSecItemNotFound);
    EXPECT_EQ(pw, "unchanged");
    EXPECT_EQ(Keychain::updateGenericPassword(kService, kAccount, "x"), errSecItemNotFound);
    EXPECT_EQ(Keychain::deleteGenericPassword(kService, kAccount), errSecItemNotFound);

    ASSERT_EQ(Keychain::addGenericPassword(kService, kAccount, "ID-1"), errSecSuccess);
    // A second add for the same pair is refused and does not overwrite: the copy below still gives
    // ID-1.
    EXPECT_EQ(Keychain::addGenericPassword(kService, kAccount, "ID-2"), errSecDuplicateItem);
    // An item is identified by service and account together, so sharing just one of them with an
    // existing item is no duplicate. The seven bytes include a NUL and a byte that is not UTF-8,
    // and both must survive storage.
    ASSERT_EQ(Keychain::addGenericPassword(kService, "other", std::string("b\0y\xfftes", 7)), errSecSuccess);
    ASSERT_EQ(Keychain::addGenericPassword("另一个 服务", kAccount, "z"), errSecSuccess);

    EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, &pw), errSecSuccess);
    EXPECT_EQ(pw, "ID-1");
    EXPECT_EQ(Keychain::copyGenericPassword(kService, "other", &pw), errSecSuccess);
    EXPECT_EQ(pw, std::string("b\0y\xfftes", 7));
    EXPECT_EQ(Keychain::copyGenericPassword(kService, "nobody", &pw), errSecItemNotFound);

    EXPECT_EQ(Keychain::updateGenericPassword(kService, kAccount, "ID-3"), errSecSuccess);
    EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, &pw), errSecSuccess);
    EXPECT_EQ(pw, "ID-3");

    EXPECT_EQ(Keychain::deleteGenericPassword(kService, kAccount), errSecSuccess);
    // A null output asks only whether the item exists. The next line shows that the delete left
    // the other service's item with the same account alone.
    EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, nullptr), errSecItemNotFound);
    EXPECT_EQ(Keychain::copyGenericPassword("另一个 服务", kAccount, nullptr), errSecSuccess);

    // An empty service or account is a parameter error, not a missing item.
    EXPECT_EQ(Keychain::addGenericPassword("", kAccount, "x"), errSecParam);
    EXPECT_EQ(Keychain::copyGenericPassword(kService, "", &pw), errSecParam);
}

TEST_F(KeychainTest, ItemsPersistInAPrivateFileAndNeverReachTheLog) {
    ASSERT_EQ(Keychain::addGenericPassword(kService, kAccount, "secret-value"), errSecSuccess);
    EXPECT_EQ(Keychain::path(), m_root + "/Library/keychain.plist");
    struct stat st {};
    ASSERT_EQ(::stat(Keychain::path().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A looser file (from elsewhere) is made private when it is read, and when written.
    ::chmod(Keychain::path().c_str(), 0644);
    // Even a copy that asks for no password reads the file, and so tightens its mode.
    EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, nullptr), errSecSuccess);
    ASSERT_EQ(::stat(Keychain::path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::chmod(Keychain::path().c_str(), 0604);
    // The account is a new one, so that the add gets as far as writing and is not turned down as a
    // duplicate.
    ASSERT_EQ(Keychain::addGenericPassword(kService, "b", "v"), errSecSuccess);
    ASSERT_EQ(::stat(Keychain::path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another home has its own keychain; going back finds the item again.
    setAppHome(m_root + "/elsewhere");
    // The home is looked up on each call: after the switch the item is missing at once, with
    // nothing to reopen.
    EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, nullptr), errSecItemNotFound);
    setAppHome(m_root);
    std::string pw;
    EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, &pw), errSecSuccess);
    EXPECT_EQ(pw, "secret-value");
    for (const auto& line : m_log) EXPECT_EQ(line.find("secret-value"), std::string::npos);
}

TEST_F(KeychainTest, InjectedErrorFailsEveryOperationAndChangesNothing) {
    ASSERT_EQ(Keychain::addGenericPassword(kService, kAccount, "kept"), errSecSuccess);
    // The status is handed back unchanged by all four operations, whatever its value.
    Keychain::setInjectedError(-34018);
    std::string pw = "untouched";
    EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, &pw), -34018);
    EXPECT_EQ(pw, "untouched");
    EXPECT_EQ(Keychain::addGenericPassword(kService, "new", "x"), -34018);
    EXPECT_EQ(Keychain::updateGenericPassword(kService, kAccount, "x"), -34018);
    EXPECT_EQ(Keychain::deleteGenericPassword(kService, kAccount), -34018);
    Keychain::setInjectedError(errSecSuccess);
    // "kept" shows that the refused update and delete had no effect, and the missing "new" below
    // shows the same for the add.
    EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, &pw), errSecSuccess);
    EXPECT_EQ(pw, "kept");
    EXPECT_EQ(Keychain::copyGenericPassword(kService, "new", nullptr), errSecItemNotFound);
}

TEST_F(KeychainTest, DamagedFileIsMovedAsideAndTheKeychainWorksAgain) {
    // An output stream creates no folders, so Library has to exist before the cut-off plist can be
    // written into it.
    fs::create_directories(m_root + "/Library");
    std::ofstream(Keychain::path()) << "<plist><dict><key>com.jix";
    ::chmod(Keychain::path().c_str(), 0600);
    // The first access finds the damage, moves the file away and goes on as with an empty
    // keychain, leaving exactly one log line.
    EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, nullptr), errSecItemNotFound);
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_NE(m_log[0].find("damaged"), std::string::npos);
    int aside = 0;
    // rfind with position 0 matches only at the start of the name, so whatever follows the prefix
    // is left open.
    for (auto& e : fs::directory_iterator(m_root + "/Library"))
        aside += e.path().filename().string().rfind("keychain.plist.damaged-", 0) == 0;
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(Keychain::addGenericPassword(kService, kAccount, "fresh"), errSecSuccess);
}

// A keychain file that is there but cannot be read fails every operation and is left as it
// is (a missing item would have the caller make a new identity over the old one).
TEST_F(KeychainTest, AFileThatCouldNotBeReadFailsEveryOperationAndIsKept) {
    ASSERT_EQ(Keychain::addGenericPassword(kService, kAccount, "kept"), errSecSuccess);
    // The raw bytes are kept so that the file can be compared as a whole after the failures.
    const std::optional<std::string> saved = readFileContents(Keychain::path());
    {
        // The failure lasts as long as this block: the four operations inside all meet it, and the
        // reads after it succeed.
        FailingReads failing;
        failing.fail(Keychain::path(), EACCES);
        std::string pw = "untouched";
        EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, &pw), errSecIO);
        // errSecIO is the same for each cause, and lastReadError keeps the errno behind it. A
        // later successful read sets it back to 0.
        EXPECT_EQ(Keychain::lastReadError(), EACCES);
        EXPECT_EQ(pw, "untouched");
        EXPECT_EQ(Keychain::addGenericPassword(kService, "new", "x"), errSecIO);
        EXPECT_EQ(Keychain::updateGenericPassword(kService, kAccount, "x"), errSecIO);
        EXPECT_EQ(Keychain::deleteGenericPassword(kService, kAccount), errSecIO);
        // One entry under its usual name means the file was neither moved aside as damaged nor
        // joined by a temporary one.
        EXPECT_EQ(fs::directory_iterator(m_root + "/Library")->path().filename(), "keychain.plist");
        EXPECT_EQ(std::distance(fs::directory_iterator(m_root + "/Library"), fs::directory_iterator()), 1);
    }
    EXPECT_EQ(readFileContents(Keychain::path()), saved);
    std::string pw;
    EXPECT_EQ(Keychain::copyGenericPassword(kService, kAccount, &pw), errSecSuccess);
    EXPECT_EQ(pw, "kept");
    EXPECT_EQ(Keychain::lastReadError(), 0);
}

TEST(DeviceIdentifierTest, IsARandomVersion4Uuid) {
    // The fixed 4 opening the third group is the version. The fourth group starts with 8, 9, A or
    // B because its top two bits are the variant 10. Lower case is not accepted.
    const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = DeviceIdentifier::newIdentifier();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // The set drops repeats, so 200 entries mean that no two identifiers were the same.
    EXPECT_EQ(seen.size(), 200u);
}

} // namespace
