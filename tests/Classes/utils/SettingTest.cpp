// The settings object in Documents/setting.plist and the device identifier in the keychain.
#include "ClientTestSupport.h"
#include "FailingReads.h"
#include "Keychain.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "PropertyList.h"
#include "UIScreen.h"
#include "setting.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// GoogleTest builds a new fixture for each test, so each one gets its own TestHome. Tests that
// need stored values write the plist first and then drop the shared object, so that the next
// sharedSetting() reads the file again.
class SettingTest : public ::testing::Test {
protected:
    std::string file() const { return NSDocumentsDirectory() + "/setting.plist"; }
    // An ASSERT in a helper only leaves the helper, so after a failed write the calling test still
    // goes on.
    void writeStored(const Json& d) { ASSERT_TRUE(PropertyList::writeFile(file(), d)); }
    TestHome home;
};

TEST_F(SettingTest, FirstLaunchCopiesThePackagedDefaults) {
    // Proves that the home starts without the file, so its presence two lines later can only come
    // from sharedSetting().
    ASSERT_FALSE(std::filesystem::exists(file()));
    auto s = setting::sharedSetting();
    EXPECT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(s->appFile(), file());
    EXPECT_EQ(s->app(), "") << "no client key yet: the start screen runs init";
    EXPECT_EQ(s->fs(), "");
    EXPECT_EQ(s->updateInterval(), 1800);
    EXPECT_EQ(s->citys(), Json::array());
    EXPECT_EQ(s->devToken(), "");
    EXPECT_EQ(setting::sharedSetting(), s) << "one shared object";
}

// "ud" must be a positive number that fits an int, otherwise the interval is 1800. Leading digits
// are enough, so "900s" gives 900, while "0" and "-5" count as missing. A real number is accepted
// beside text: 3600 stays 3600.
TEST_F(SettingTest, StoredIntegersAreReadAsText) {
    struct Case {
        Json ud;
        int expected;
    } cases[] = {{"0", 1800}, {"-5", 1800}, {"600", 600}, {"abc", 1800}, {"900s", 900}, {3600, 3600},
                 // Out of the range of int: missing, not saturated or converted.
                 {1e300, 1800}, {"-9223372036854775808", 1800}, {"99999999999", 1800}, {-1e300, 1800}};
    for (const Case& c : cases) {
        writeStored(Json{{"app", "k"}, {"ud", c.ud}, {"provinceIndex", "x"}, {"idx", "7"}});
        // The shared object keeps what it has loaded, so without this reset each later row would
        // still see the values of the first.
        setting::resetSharedSetting();
        auto s = setting::sharedSetting();
        EXPECT_EQ(s->updateInterval(), c.expected) << c.ud;
        EXPECT_EQ(s->provinceIndex(), 0);
        EXPECT_EQ(s->idx(), 7);
        EXPECT_EQ(s->index(), 0) << "absent keeps 0";
    }
}

TEST_F(SettingTest, ADamagedFileIsMovedAsideAndTheDefaultsHold) {
    // Well-formed openings nested 200000 deep: a reader that recursed once per level without a
    // limit could run out of stack here instead of reporting a damaged file.
    std::string deep = "<plist version=\"1.0\">";
    for (int i = 0; i < 200000; ++i) deep += "<array>";
    for (const std::string& bytes : {std::string("<plist><dict><key>app</key><string>half"), deep}) {
        std::filesystem::create_directories(NSDocumentsDirectory());
        // Written as raw bytes, since the property list writer could not produce a file that is
        // cut off or never closed.
        ASSERT_TRUE(writeFileAtomically(file(), bytes, 0600));
        setting::resetSharedSetting();
        auto s = setting::sharedSetting();
        EXPECT_EQ(s->app(), "");
        EXPECT_EQ(s->updateInterval(), 1800);
        // Exactly one copy may be set aside, with the damaged bytes unchanged. It is removed again
        // so that the second round also counts from zero.
        int aside = 0;
        for (const auto& e : std::filesystem::directory_iterator(NSDocumentsDirectory()))
            if (e.path().filename().string().rfind("setting.plist.damaged-", 0) == 0) {
                ++aside;
                EXPECT_EQ(readFileContents(e.path().string()), bytes);
                std::filesystem::remove(e.path());
            }
        EXPECT_EQ(aside, 1);
        // A damaged file does not block saving once it has been moved aside, unlike a file that
        // could not be read. The file saved here is overwritten by the next round.
        EXPECT_TRUE(s->saveSetting());
    }
}

// setting.plist and the keychain file there but unreadable are no first run: the start stops,
// no new client key or device identity is made, and nothing is written over either file; the
// next start that can read them has the key and the identity as before.
TEST_F(SettingTest, FilesThatCouldNotBeReadStopTheStartAndAreNotWrittenOver) {
    writeStored(Json{{"app", "kept-key"}, {"fs", "http://files"}, {"provinceIndex", "3"}});
    // Makes the identifier while the keychain still works, so that there is a stored identity to
    // lose.
    const std::string uid = setting::getSysUid();
    ASSERT_FALSE(uid.empty());
    const auto before = filesUnder(home.path());
    {
        // The failures last only for this block; the checks after it read both files normally. The
        // stops are recorded rather than ending the process, which lets the test look at what the
        // code returns after a stop.
        FailingReads failing;
        failing.fail(file(), EIO);
        failing.fail(Keychain::path(), EACCES);
        setting::resetSharedSetting();
        auto s = setting::sharedSetting();
        ASSERT_EQ(failing.stops().size(), 1u);
        EXPECT_NE(failing.stops()[0].find(file()), std::string::npos);
        EXPECT_NE(failing.stops()[0].find(std::strerror(EIO)), std::string::npos);
        EXPECT_EQ(s->app(), "");
        // The setter still changes the object in memory, but saving must refuse: this object never
        // saw the stored values and would replace "kept-key" with "new-key".
        s->setApp("new-key");
        EXPECT_FALSE(s->saveSetting());

        // An empty result, not a fresh identifier, because a new one would replace the identity
        // that is still in the keychain file.
        EXPECT_EQ(setting::getSysUid(), "");
        ASSERT_EQ(failing.stops().size(), 2u);
        EXPECT_NE(failing.stops()[1].find(Keychain::path()), std::string::npos);
        EXPECT_NE(failing.stops()[1].find(std::strerror(EACCES)), std::string::npos);
    }
    EXPECT_EQ(filesUnder(home.path()), before);
    // Drops the object that was created during the failure, so the stored values are loaded again.
    setting::resetSharedSetting();
    EXPECT_EQ(setting::sharedSetting()->app(), "kept-key");
    EXPECT_EQ(setting::sharedSetting()->provinceIndex(), 3);
    EXPECT_EQ(setting::getSysUid(), uid);
}

TEST_F(SettingTest, SaveWritesTheFieldsAsTextForTheOwnerOnly) {
    auto s = setting::sharedSetting();
    s->setApp("new-key");
    s->setFs("http://127.0.0.1:8099/files");
    s->setProvinceIndex(3);
    s->setUpdateInterval(600);
    s->setCitys(Json::array({"福州"}));
    s->setDevToken("01ab");
    ASSERT_TRUE(s->saveSetting());

    // Reads the plist directly instead of through setting, to see the stored types: 600 and 3 must
    // be the texts "600" and "3". The whole dictionary is compared, so an additional key would
    // fail too; idx and index were never set and are written as "0".
    const auto d = PropertyList::readFile(file());
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, (Json{{"app", "new-key"}, {"fs", "http://127.0.0.1:8099/files"}, {"citys", {"福州"}}, {"idx", "0"},
                        {"index", "0"}, {"ud", "600"}, {"provinceIndex", "3"}}))
        << "the push token is not stored";
    struct stat st {};
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: 0600 is read and write for
    // the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    setting::resetSharedSetting();
    EXPECT_EQ(setting::sharedSetting()->app(), "new-key");
    EXPECT_EQ(setting::sharedSetting()->devToken(), "") << "the token starts empty at every launch";
}

TEST_F(SettingTest, TheDeviceIdentifierIsMadeOnceAndNotLoggedInFull) {
    std::vector<std::string> log;
    // The sink refers to the local vector, so it has to be taken out before the test returns;
    // otherwise a later log line would write to a destroyed object.
    NSLogSetSink([&](const std::string& line) { log.push_back(line); });
    const std::string first = setting::getSysUid();
    const std::string second = setting::getSysUid();
    NSLogSetSink(nullptr);
    // 36 characters is the length of a UUID in text form: 32 hex digits and four hyphens. The
    // second call must return the stored value rather than make another.
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(second, first);
    std::string stored;
    EXPECT_EQ(Keychain::copyGenericPassword("com.jix.Service", setting::kKeychainAccount, &stored), errSecSuccess);
    EXPECT_EQ(stored, first);
    // Looking for the first eight characters catches a line that holds the whole identifier as
    // well as one that holds only its beginning.
    for (const std::string& line : log) EXPECT_EQ(line.find(first.substr(0, 8)), std::string::npos) << line;

    // The identifier is in the keychain at this point, so the empty result shows that a read error
    // is not taken for "nothing stored", which would lead to a new identifier.
    Keychain::setInjectedError(errSecIO);
    EXPECT_EQ(setting::getSysUid(), "") << "other keychain errors give no identifier";
}

TEST_F(SettingTest, FixedIdentifiersAndTheSystemVersion) {
    EXPECT_EQ(setting::getMainApp(), "10002");
    EXPECT_EQ(setting::getMainVersion(), "10007");
    EXPECT_EQ(setting::getChannel(), "00000000");
    EXPECT_EQ(setting::getImsi(), "");
    // The device object is shared by the whole process, so its version is put back for the tests
    // that follow.
    const std::string was = UIDevice::currentDevice()->systemVersion();
    UIDevice::currentDevice()->setSystemVersion("6.1");
    EXPECT_EQ(setting::getSysVersion(), "IOS 6.1");
    UIDevice::currentDevice()->setSystemVersion(was);
    EXPECT_EQ(setting::getMainScreenWidth(), 320);
}

} // namespace
