// The reply cache: freshness by the whole seconds of the expiry, stale entries kept, the
// bound, what is on disk after a restart or a crash, and the files of the earlier version.
#include "CacheMgr.h"
#include "ClientTestSupport.h"
#include "NSPaths.h"
#include "PropertyList.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

class CacheMgrTest : public ::testing::Test {
protected:
    // The cache as a new launch finds it: written out, then read afresh from disk.
    Ref<CacheMgr> relaunched() {
        cache->flush();
        auto fresh = make<CacheMgr>();
        fresh->setLimits(1000, 1 << 24);
        return fresh;
    }
    std::string folder() const { return NSDocumentsDirectory() + "/" + CacheMgr::kFolder; }
    int filesNamed(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(NSDocumentsDirectory()))
            if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
        return n;
    }
    TestHome home;
    ManualClock clock{1800000000.25};
    Ref<CacheMgr> cache = CacheMgr::sharedCacheMgr();
};

TEST_F(CacheMgrTest, AnEntryIsFreshUntilNowReachesTheWholeSecondsOfItsExpiry) {
    cache->setCache_tag_cache(std::string("{\"a\":1}"), "k", 600);
    // Expiry 1800000600.25: fresh while now < 1800000600.
    struct Case {
        double now;
        bool stale;
    } cases[] = {{1800000000.25, false}, {1800000599.25, false}, {1800000599.99, false}, {1800000600.0, true}, {1800000600.2, true}};
    for (const Case& c : cases) {
        clock.advance(c.now - clock.now());
        EXPECT_EQ(cache->check("k"), c.stale) << std::fixed << c.now;
        EXPECT_EQ(cache->getCache("k"), "{\"a\":1}") << "a stale entry still comes back";
    }
    EXPECT_EQ(cache->getCacheDate("k")->timeIntervalSince1970(), 1800000600.0);
    // The same after a restart: the expiry text and the bytes were stored as they were.
    auto again = relaunched();
    EXPECT_TRUE(again->check("k"));
    EXPECT_EQ(again->getCache("k"), "{\"a\":1}");
    EXPECT_EQ(again->getCacheDate("k")->timeIntervalSince1970(), 1800000600.0);
}

TEST_F(CacheMgrTest, MissingReplacedClearedAndEmptyEntries) {
    EXPECT_TRUE(cache->check("never"));
    EXPECT_FALSE(cache->getCache("never"));

    cache->setCache_tag_cache(std::nullopt, "none", 600);
    EXPECT_TRUE(cache->check("none"));
    EXPECT_EQ(cache->count(), 0u) << "no bytes: nothing happens";

    cache->setCache_tag_cache(std::string(), "empty", 600);
    EXPECT_FALSE(cache->check("empty"));
    EXPECT_EQ(cache->getCache("empty"), std::string()) << "empty bytes are an entry";

    cache->setCache_tag_cache(std::string("first"), "k", 600);
    cache->setCache_tag_cache(std::string("second"), "k", 600);
    EXPECT_EQ(cache->getCache("k"), "second");

    cache->setCache_tag_cache(std::string("x"), "gone", 600);
    cache->clearCache("gone");
    EXPECT_TRUE(cache->check("gone"));
    EXPECT_FALSE(cache->getCache("gone"));

    auto again = relaunched();
    EXPECT_EQ(again->getCache("k"), "second");
    EXPECT_FALSE(again->getCache("gone"));
    EXPECT_EQ(again->getCache("empty"), std::string());
    EXPECT_EQ(again->count(), 2u);
    // One file per reply: the replaced and cleared ones are gone from the folder.
    int replies = 0;
    for (const auto& e : fs::directory_iterator(folder())) replies += e.path().extension() == ".reply";
    EXPECT_EQ(replies, 2);
}

// Beyond the bound the least recently used go: by count, and by bytes.
TEST_F(CacheMgrTest, TheBoundDropsTheLeastRecentlyUsed) {
    cache->setLimits(3, 1 << 20);
    for (const char* k : {"a", "b", "c"}) cache->setCache_tag_cache(std::string(k), k, 600);
    ASSERT_EQ(cache->getCache("a"), "a"); // a used: b is now the least recent
    cache->setCache_tag_cache(std::string("d"), "d", 600);
    EXPECT_EQ(cache->count(), 3u);
    EXPECT_FALSE(cache->getCache("b"));
    for (const char* k : {"a", "c", "d"}) EXPECT_EQ(cache->getCache(k), k) << k;

    cache->setLimits(100, 2500);
    cache->setCache_tag_cache(std::string(1000, 'x'), "big1", 600);
    cache->setCache_tag_cache(std::string(1000, 'y'), "big2", 600);
    EXPECT_LE(cache->totalBytes(), 2500u);
    EXPECT_EQ(cache->getCache("big2"), std::string(1000, 'y'));
    cache->setCache_tag_cache(std::string(1000, 'z'), "big3", 600);
    EXPECT_LE(cache->totalBytes(), 2500u);
    EXPECT_FALSE(cache->getCache("big1"));
    EXPECT_EQ(cache->getCache("big3"), std::string(1000, 'z'));
    auto again = relaunched();
    again->setLimits(100, 2500);
    EXPECT_FALSE(again->getCache("big1"));
    EXPECT_EQ(again->getCache("big2"), std::string(1000, 'y'));
}

// Replacing one reply again and again compacts the journal; what it then holds is every
// entry with its bytes and expiry, in the order of use.
TEST_F(CacheMgrTest, TheCompactedJournalKeepsEveryEntry) {
    cache->setCache_tag_cache(std::string("b-bytes"), "b", 600);
    cache->setCache_tag_cache(std::string("c-bytes"), "c", 1200);
    for (int i = 0; i < 300; ++i) cache->setCache_tag_cache("a" + std::to_string(i), "a", 60);
    cache->flush();
    std::ifstream journal(folder() + "/" + CacheMgr::kJournal);
    int lines = 0;
    for (std::string line; std::getline(journal, line);) ++lines;
    EXPECT_LT(lines, 100) << "compacted";
    auto again = relaunched();
    EXPECT_EQ(again->count(), 3u);
    EXPECT_EQ(again->getCache("a"), "a299");
    for (const char* k : {"a", "b", "c"}) EXPECT_EQ(again->getCacheDate(k), cache->getCacheDate(k)) << k;
    // "b" is the least recently used: it goes first.
    again->setLimits(2, 1 << 20);
    EXPECT_FALSE(again->getCache("b"));
    EXPECT_EQ(again->getCache("c"), "c-bytes");
}

TEST_F(CacheMgrTest, ClearingAllRepliesKeepsPictures) {
    cache->setCache_tag_cache(std::string("a"), "ka", 600);
    cache->setCache_tag_cache(std::string("b"), "kb", 600);
    ASSERT_TRUE(cache->saveImage_url_cache("png", "http://h/files/pic.png", 600));
    cache->clearAllReplies();
    EXPECT_FALSE(cache->getCache("ka"));
    EXPECT_FALSE(cache->getCache("kb"));
    EXPECT_TRUE(cache->check("ka"));
    EXPECT_EQ(cache->getImage("http://h/files/pic.png"), "png");
    cache->setCache_tag_cache(std::string("c"), "kc", 600);
    EXPECT_EQ(cache->getCache("kc"), "c") << "the cache works on afterwards";
    auto again = relaunched();
    EXPECT_FALSE(again->getCache("ka"));
    EXPECT_EQ(again->getCache("kc"), "c");
}

TEST_F(CacheMgrTest, FilesAreReadableByTheOwnerOnly) {
    cache->setCache_tag_cache(std::string("reply"), "k", 600);
    cache->flush();
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder())) {
        struct stat st {};
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
        ++files;
    }
    EXPECT_EQ(files, 2) << "the reply and the journal";
}

// A crash mid-write: the temporary file of the reply is there but was never renamed, or the
// journal's last line is cut short. The last complete reply is what a new launch finds.
TEST_F(CacheMgrTest, AWriteInterruptedBeforeTheRenameLeavesTheLastWholeReply) {
    cache->setCache_tag_cache(std::string("whole"), "k", 600);
    cache->flush();
    {
        std::ofstream(folder() + "/.99.reply.tmp-a1B2c3") << "half of a new rep";
        std::ofstream(folder() + "/99.reply") << "an orphan nobody named";
        std::ofstream(folder() + "/" + CacheMgr::kJournal, std::ios::app) << "{\"k\":\"k\",\"f\":99,\"n\":1";
    }
    auto again = relaunched();
    EXPECT_EQ(again->getCache("k"), "whole");
    again->flush();
    EXPECT_FALSE(fs::exists(folder() + "/.99.reply.tmp-a1B2c3"));
    EXPECT_FALSE(fs::exists(folder() + "/99.reply"));
    // And a reply whose file is gone is absent, not empty.
    for (const auto& e : fs::directory_iterator(folder()))
        if (e.path().extension() == ".reply") fs::remove(e.path());
    EXPECT_FALSE(relaunched()->getCache("k"));
}

// The files of the earlier version are read once into the new store and then go; a damaged
// one is moved aside; expiries that are no real time count as missing.
TEST_F(CacheMgrTest, TheEarlierFilesAreMigratedOnce) {
    cache->flush();
    auto fresh = [&] { return make<CacheMgr>(); };
    fs::create_directories(NSDocumentsDirectory());
    ASSERT_TRUE(PropertyList::writeFile(cache->fullPath("cache.plist"),
                                        Json{{"a", Json::binary({'{', '}'})}, {"b", "text"}, {"c", Json::binary({'c'})}, {"d", Json::binary({'d'})}},
                                        0600));
    ASSERT_TRUE(PropertyList::writeFile(cache->fullPath("cacheTime.plist"),
                                        Json{{"a", "1800000600.500000"}, {"b", "1700000000.000000"}, {"c", 1e300},
                                             {"d", "99999999999999999999.000000"}, {"pic", "1800000900.000000"}},
                                        0600));
    {
        auto first = fresh();
        EXPECT_EQ(first->getCache("a"), "{}");
        EXPECT_FALSE(first->check("a"));
        EXPECT_EQ(first->getCache("b"), "text");
        EXPECT_TRUE(first->check("b")) << "stale, still there";
        EXPECT_TRUE(first->check("c")) << "an expiry that is no time reads as missing";
        EXPECT_TRUE(first->check("d"));
        EXPECT_EQ(first->getCache("c"), "c");
        EXPECT_FALSE(first->check("pic")) << "a picture's expiry moves too";
        first->flush();
    }
    EXPECT_FALSE(fs::exists(cache->fullPath("cache.plist")));
    EXPECT_FALSE(fs::exists(cache->fullPath("cacheTime.plist")));
    auto second = fresh();
    EXPECT_EQ(second->getCache("a"), "{}");
    EXPECT_EQ(second->count(), 5u);

    // A damaged earlier file is kept aside, not read.
    second->flush();
    const std::string whole = *PropertyList::toXML(Json{{"x", Json::binary({'x'})}});
    ASSERT_TRUE(writeFileAtomically(cache->fullPath("cache.plist"), whole.substr(0, whole.size() / 2), 0600));
    auto third = fresh();
    EXPECT_FALSE(third->getCache("x"));
    EXPECT_EQ(filesNamed("cache.plist.damaged-"), 1);
    EXPECT_EQ(third->getCache("a"), "{}");
}

// The writer thread may be writing one reply while the main thread reads another, or the
// same one being replaced: every read gives a whole reply.
TEST_F(CacheMgrTest, AReplyStoredWhileAnotherIsReadComesBackWhole) {
    const std::string a(20000, 'a'), b(20000, 'b');
    cache->setCache_tag_cache(a, "steady", 600);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done) {
            const auto steady = cache->getCache("steady");
            if (steady != a) ++bad;
            const auto moving = cache->getCache("moving");
            if (moving && *moving != a && *moving != b) ++bad;
        }
    });
    for (int i = 0; i < 200; ++i) cache->setCache_tag_cache(i % 2 ? a : b, "moving", 600);
    cache->flush();
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(relaunched()->getCache("moving"), a);
}

TEST_F(CacheMgrTest, PicturesLiveInDocumentsUnderTheLastPartOfTheirAddress) {
    ASSERT_TRUE(cache->saveImage_url_cache("PNG", "http://h/files/a/pic.png", 600));
    EXPECT_TRUE(fs::exists(cache->fullPath("pic.png")));
    EXPECT_EQ(cache->getImage("http://h/files/a/pic.png"), "PNG");
    clock.advance(601);
    EXPECT_FALSE(cache->getImage("http://h/files/a/pic.png")) << "only while fresh";
    for (const char* bad : {"http://h/files/", "http://h/..", "http://h/cache.plist", "http://h/ReplyCache"})
        EXPECT_FALSE(cache->saveImage_url_cache("x", bad, 600)) << bad;
}

} // namespace
