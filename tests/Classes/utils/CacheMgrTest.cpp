// The reply cache on disk: freshness by the whole seconds of the expiry, stale entries kept,
// clearing, and files that go missing.
#include "CacheMgr.h"
#include "ClientTestSupport.h"
#include "PropertyList.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

class CacheMgrTest : public ::testing::Test {
protected:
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
    const auto times = PropertyList::readFile(cache->fullPath("cacheTime.plist"));
    ASSERT_TRUE(times);
    EXPECT_EQ((*times)["k"], "1800000600.250000");
    EXPECT_EQ(cache->getCacheDate("k")->timeIntervalSince1970(), 1800000600.0);
}

TEST_F(CacheMgrTest, MissingClearedAndEmptyEntries) {
    EXPECT_TRUE(cache->check("never"));
    EXPECT_FALSE(cache->getCache("never"));

    cache->setCache_tag_cache(std::nullopt, "none", 600);
    EXPECT_TRUE(cache->check("none"));
    EXPECT_FALSE(std::filesystem::exists(cache->fullPath("cache.plist"))) << "no bytes: nothing happens";

    cache->setCache_tag_cache(std::string(), "empty", 600);
    EXPECT_FALSE(cache->check("empty"));
    EXPECT_EQ(cache->getCache("empty"), std::string()) << "empty bytes are an entry";

    cache->setCache_tag_cache(std::string("x"), "gone", 600);
    cache->clearCache("gone");
    EXPECT_TRUE(cache->check("gone"));
    EXPECT_FALSE(cache->getCache("gone"));
    EXPECT_FALSE(PropertyList::readFile(cache->fullPath("cache.plist"))->contains("gone"));
    EXPECT_FALSE(PropertyList::readFile(cache->fullPath("cacheTime.plist"))->contains("gone"));
    EXPECT_EQ(cache->getCache("empty"), std::string()) << "other entries stay";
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
}

TEST_F(CacheMgrTest, WithoutTheExpiryFileEveryEntryIsStaleButStillThere) {
    cache->setCache_tag_cache(std::string("reply"), "k", 600);
    std::filesystem::remove(cache->fullPath("cacheTime.plist"));
    EXPECT_TRUE(cache->check("k"));
    EXPECT_EQ(cache->getCache("k"), "reply");
}

TEST_F(CacheMgrTest, FilesAreReadableByTheOwnerOnly) {
    cache->setCache_tag_cache(std::string("reply"), "k", 600);
    for (const char* name : {"cache.plist", "cacheTime.plist"}) {
        struct stat st {};
        ASSERT_EQ(stat(cache->fullPath(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(CacheMgrTest, PicturesLiveInDocumentsUnderTheLastPartOfTheirAddress) {
    ASSERT_TRUE(cache->saveImage_url_cache("PNG", "http://h/files/a/pic.png", 600));
    EXPECT_TRUE(std::filesystem::exists(cache->fullPath("pic.png")));
    EXPECT_EQ(cache->getImage("http://h/files/a/pic.png"), "PNG");
    clock.advance(601);
    EXPECT_FALSE(cache->getImage("http://h/files/a/pic.png")) << "only while fresh";
    for (const char* bad : {"http://h/files/", "http://h/..", "http://h/cache.plist"})
        EXPECT_FALSE(cache->saveImage_url_cache("x", bad, 600)) << bad;
}

} // namespace
