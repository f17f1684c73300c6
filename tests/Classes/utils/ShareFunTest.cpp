// Shared helpers: the share text from a cached "index" reply, relative times and the night
// test at their boundaries (UTC+8), addresses, Documents paths and unzipping.
#include "CacheMgr.h"
#include "ClientTestSupport.h"
#include "Globals.h"
#include "NSDictionaryUrlString.h"
#include "NSPaths.h"
#include "NSUserDefaults.h"
#include "ShareFun.h"
#include "UIApplication.h"
#include "setting.h"

#include <filesystem>
#include <minizip/zip.h>

namespace {

class ShareFunTest : public ::testing::Test {
protected:
    // Moves the clock by the difference to the wanted China time. The night cases are listed in
    // rising order on the day after the start time, so each step there goes forward.
    void at(int y, int m, int d, int h, int min, int s = 0) { clock.advance(chinaTimeOf(y, m, d, h, min, s) - clock.now()); }
    TestHome home;
    // Every test starts at 08:00 on 15 July 2026, UTC+8; the expected relative times are counted
    // from this moment.
    ManualClock clock{chinaTimeOf(2026, 7, 15, 8, 0)};
};

// Stores a reply under the key that shareWSMS looks up. The key is the envelope's exact text, so
// the client key set here and the "p" in the envelope must be the same, and the city must match
// the one asked for later.
void cacheIndexReply(const std::string& city, const Json& reply) {
    gServiceUrl = "http://127.0.0.1:8099/fuv_dz_client/service";
    setting::sharedSetting()->setApp("key-1");
    const Json env{{"h", {{"pt", "index"}, {"p", "key-1"}, {"dt", "1"}}}, {"b", {{"area", city}}}};
    CacheMgr::sharedCacheMgr()->setCache_tag_cache(JSONWrite(reply), urlEncodedStringCustom(env), 600);
}

TEST_F(ShareFunTest, ShareTextFromTheCachedIndexReplyInItsThreeFrames) {
    EXPECT_FALSE(ShareFun::shareWSMS(""));
    EXPECT_FALSE(ShareFun::shareWSMS("福州")) << "no cached reply";
    // The values mix text and numbers on purpose: higt is "33" on the current day and the number
    // 34 in the first forecast, and both must print alike. The current day's "07/05" is turned
    // into "07月05日", while forecast dates stay as they are.
    const Json cts = Json::array({Json{{"cc", {{"gdt", "07/05"}, {"wd", "多云"}, {"higt", "33"}, {"lowt", "-2"}}},
                                       {"fc", Json::array({Json{{"gdt", "07/06"}, {"wd", "晴"}, {"higt", 34}, {"lowt", "26"}},
                                                           Json{{"gdt", "07/07"}, {"wd", "小雨"}, {"higt", "30"}, {"lowt", "25"}}})}}});
    cacheIndexReply("福州", Json{{"h", {{"is", "1"}}}, {"b", {{"index", {{"cts", cts}}}}}});
    // The reply was cached for 600 seconds and is now 3600 old, yet the share text must still be
    // built from it.
    clock.advance(3600); // the age does not matter
    const std::string text = "福州,07月05日,多云,33~-2℃;07/06,晴,34~26℃;07/07,小雨,30~25℃。";
    // An empty template adds the default signature after the text. A template without "-weather-"
    // is appended whole. With the placeholder, the text takes its place together with the "。" that
    // follows it, because the text already ends in one.
    struct Case {
        std::string tpl, expected;
    } cases[] = {{"", text + "@晴屿 "},
                 {"分享自晴屿", text + "分享自晴屿"},
                 {"【晴屿】-weather-。更多见应用", "【晴屿】" + text + "更多见应用"}};
    for (const Case& c : cases) {
        setting::sharedSetting()->setInfo_shareWeather(c.tpl);
        EXPECT_EQ(ShareFun::shareWSMS("福州"), c.expected) << c.tpl;
    }

    // This reply has a single, empty forecast, so no text is made rather than one with gaps.
    cacheIndexReply("厦门", Json{{"b", {{"index", {{"cts", Json::array({Json{{"cc", Json::object()}, {"fc", Json::array({Json::object()})}}})}}}}}});
    EXPECT_FALSE(ShareFun::shareWSMS("厦门")) << "fewer than two forecast days";
}

// A time on the current day is shown as a clock time, even one still ahead such as 09:30. Any
// other day gives at least "一天前", so 23:00 yesterday counts although only nine hours have passed.
// Beyond that, full 24-hour days decide: 13 July 09:00 is 47 hours back and gives one day, 07:00
// is 49 hours back and gives two.
TEST_F(ShareFunTest, RelativeTimeTexts) {
    struct Case {
        int y, m, d, h, min;
        const char* expected;
    } cases[] = {
        {2026, 7, 15, 7, 5, "07:05"},   {2026, 7, 14, 23, 0, "一天前"}, {2026, 7, 13, 9, 0, "一天前"},
        {2026, 7, 13, 7, 0, "两天前"},  {2026, 7, 12, 7, 0, "三天前"},  {2026, 7, 1, 7, 0, "14天前"},
        {2026, 6, 30, 7, 0, "半月前"},  {2026, 6, 15, 7, 0, "半月前"},  {2026, 6, 14, 7, 0, "一月前"},
        {2026, 5, 16, 7, 0, "一月前"},  {2026, 5, 15, 7, 0, "两月前"},  {2026, 4, 16, 7, 0, "两月前"},  {2026, 4, 15, 7, 0, "三月前"},
        {2026, 3, 16, 7, 0, "很久前"},  {2026, 7, 17, 9, 0, "一天前"},  {2026, 7, 15, 9, 30, "09:30"},
    };
    // The limits lie between neighbouring rows: 14 days is still counted and 15 is "半月前"; 30 is
    // still half a month and 31 "一月前"; 60 against 61 starts two months, 90 against 91 three. The
    // 17 July row lies in the future and still reads "一天前".
    for (const Case& c : cases) {
        const NSDate date = NSDate::dateWithTimeIntervalSince1970(chinaTimeOf(c.y, c.m, c.d, c.h, c.min));
        EXPECT_EQ(ShareFun::NSDateToNSString(date), c.expected) << c.m << "-" << c.d << " " << c.h;
    }
}

TEST_F(ShareFunTest, NightBeforeSixFortyAndAfterHalfPastSix) {
    struct Case {
        int h, min, s;
        bool night;
    } cases[] = {{0, 0, 0, true}, {6, 39, 0, true}, {6, 39, 59, true}, {6, 40, 0, false}, {12, 0, 0, false},
                 {18, 30, 0, false}, {18, 30, 1, true}, {23, 59, 59, true}};
    // Both limits belong to the day: 06:40:00 and 18:30:00 are not night, but 06:39:59 and
    // 18:30:01 are, so the seconds have to be compared too.
    for (const Case& c : cases) {
        at(2026, 7, 16, c.h, c.min, c.s);
        EXPECT_EQ(ShareFun::isNight(), c.night) << c.h << ":" << c.min << ":" << c.s;
    }
}

TEST_F(ShareFunTest, DatesAddressesAndPaths) {
    EXPECT_EQ(ShareFun::NSStringToNSDate("2026-07-15 10:00:00")->timeIntervalSince1970(), chinaTimeOf(2026, 7, 15, 10, 0));
    // The seconds are required; a time without them gives no date instead of being read as :00.
    EXPECT_FALSE(ShareFun::NSStringToNSDate("2026-07-15 10:00"));

    setting::sharedSetting()->setFs("http://h/files/");
    EXPECT_EQ(ShareFun::makeImageUrlStr("/ico/a.png"), "http://h/files//ico/a.png") << "both slashes stay";
    EXPECT_EQ(ShareFun::makeImageUrl("b.png"), "http://h/files/b.png");

    EXPECT_EQ(ShareFun::fullPath4Document(""), NSDocumentsDirectory());
    EXPECT_EQ(ShareFun::fullPath4Document("x.zip"), NSDocumentsDirectory() + "/x.zip");
    EXPECT_FALSE(ShareFun::fileExistInDocument("x.zip"));
    EXPECT_EQ(ShareFun::fileName4Document("/a/b/c.wav"), "c.wav");
    // The existing %20 is kept and does not become %2520, while each Chinese character turns into
    // its three UTF-8 bytes: 晴 is %E6%99%B4.
    EXPECT_EQ(ShareFun::EncodeUTF8Str("晴%20屿"), "%E6%99%B4%20%E5%B1%BF");

    auto app = UIApplication::sharedApplication();
    EXPECT_TRUE(ShareFun::openUrl("http://h/页"));
    EXPECT_FALSE(ShareFun::openUrl("file:///etc/passwd"));
    EXPECT_FALSE(ShareFun::openUrl("javascript:alert(1)"));
    // Only the http address reached the application, with its path encoded; the two refused
    // schemes left nothing in the list.
    EXPECT_EQ(app->openedURLs(), std::vector<std::string>{"http://h/%E9%A1%B5"});
}

// Entry names are stored exactly as given, which lets a test put "../" into an archive. The folder
// of the path must exist already, or zipOpen64 returns null and the helper stops.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zf);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
        zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zf);
    }
    // Closing writes the central directory at the end of the file; without it the archive could
    // not be opened for reading.
    zipClose(zf, nullptr);
}

TEST_F(ShareFunTest, UnzipIntoAFolderOfDocuments) {
    const std::string docs = NSDocumentsDirectory();
    EXPECT_FALSE(ShareFun::unzipInDocument("pack.tar")) << "neither .zip nor .gzip";
    EXPECT_FALSE(ShareFun::unzipInDocument("missing.zip")) << "an archive that cannot be read";

    // The archive has no entry for "sub/" itself, so unpacking has to create that folder before it
    // can write bg.mp3.
    writeZip(docs + "/a.b.zip", {{"晴.wav", "RIFF"}, {"sub/bg.mp3", "ID3"}});
    EXPECT_EQ(ShareFun::unzipInDocument("a.b.zip"), docs + "/a.b") << "cut at the last dot";
    EXPECT_EQ(readFileContents(docs + "/a.b/晴.wav"), "RIFF");
    EXPECT_EQ(readFileContents(docs + "/a.b/sub/bg.mp3"), "ID3");

    writeZip(docs + "/evil.zip", {{"ok.wav", "x"}, {"../outside.wav", "y"}});
    EXPECT_FALSE(ShareFun::unzipInDocument("evil.zip")) << "an entry outside the folder is refused";
    // From Documents/evil, "../outside.wav" would land directly in Documents, so that is where the
    // test looks for it.
    EXPECT_FALSE(std::filesystem::exists(docs + "/outside.wav"));
}

TEST_F(ShareFunTest, PanelsGoThroughTheirHooksAndTheShareTextIsKeptFirst) {
    PanelRecorder panels;
    panels.install();
    std::string seen;
    // The hook reads the stored value at the moment the sheet is asked for, which proves the
    // order: storing after the sheet would leave seen empty or stale.
    ShareFun::hooks().shareSheet = [&](const Ref<UIView>&) { seen = NSUserDefaults::standardUserDefaults()->stringForKey("shareContent"); };
    ShareFun::actionNoticeWithView_withContent(nullptr, std::string("福州,晴"));
    EXPECT_EQ(seen, "福州,晴") << "stored before the sheet shows";
    // Having no content must clear the earlier value, or the next share would offer the old text
    // again.
    ShareFun::actionNoticeWithView_withContent(nullptr, std::nullopt);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("shareContent").is_null());

    EXPECT_EQ(ShareFun::sendSMS_withContent(std::nullopt, "body"), -1);
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].message, "不能发送，该设备不支持短信功能");
    // Starts with a value so that an empty recipient at the end shows the hook really ran and
    // received none.
    std::optional<std::string> recipient = "x";
    ShareFun::hooks().canSendText = [] { return true; };
    ShareFun::hooks().presentSMS = [&](const std::optional<std::string>& r, const std::string&) { recipient = r; };
    EXPECT_EQ(ShareFun::sendSMS_withContent(std::nullopt, "body"), 0);
    EXPECT_FALSE(recipient) << "no recipient";

    ShareFun::showError("开发地址，请注意！");
    ShareFun::showErrorNetwork();
    EXPECT_EQ(panels.messages, (std::vector<std::string>{"开发地址，请注意！", "网络未连接"}));
}

} // namespace
