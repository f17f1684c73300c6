// The reply cache: freshness by the whole seconds of the expiry, stale entries kept, the
// bound, what is on disk after a restart, a crash or a kill, the journal as earlier versions
// wrote it, and the files of the earlier version.
#include "CacheMgr.h"
#include "ClientTestSupport.h"
#include "NSPaths.h"
#include "PropertyList.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// Until the writer has built a new launch's index, lookups read the journal's text; they
// answer as the index does, for keys that are hard to search for too. Long keys stored between
// a key's first and last lines spread the journal over several of the blocks it is searched in.
TEST_F(CacheMgrTest, LookupsBeforeTheIndexIsBuiltAnswerAsTheIndex) {
    const std::vector<std::string> keys = {"ab", "abc", "b", "k", "a\"b\\c", "tab\there", "晴屿 福州", "{\"k\":\"ab\"}", "x\"}", "gone"};
    for (std::size_t i = 0; i < keys.size(); ++i) cache->setCache_tag_cache("reply " + std::to_string(i), keys[i], 600 + 100.0 * i);
    for (int i = 0; i < 150; ++i) cache->setCache_tag_cache(std::string("f"), std::string(300, 'a' + i % 26) + std::to_string(i), 600);
    cache->setCache_tag_cache(std::string("replaced"), "ab", 60);
    cache->clearCache("gone");
    cache->setCache_tag_cache(std::string("stale"), "b", -5);
    cache->flush();
    std::vector<std::string> asked = keys;
    asked.insert(asked.end(), {"a", "never", "\"k\":\"ab\"", ""});

    auto again = make<CacheMgr>();
    again->setWriterPausedForTests(true);
    struct Answer {
        bool stale;
        std::optional<std::string> bytes;
        std::optional<NSDate> date;
        bool operator==(const Answer&) const = default;
    };
    std::vector<Answer> fromText;
    for (const std::string& k : asked) fromText.push_back({again->check(k), again->getCache(k), again->getCacheDate(k)});
    again->setWriterPausedForTests(false);
    EXPECT_EQ(again->count(), keys.size() - 1 + 150); // the index is built
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const Answer fromIndex{again->check(asked[i]), again->getCache(asked[i]), again->getCacheDate(asked[i])};
        EXPECT_EQ(fromText[i], fromIndex) << asked[i];
        const Answer live{cache->check(asked[i]), cache->getCache(asked[i]), cache->getCacheDate(asked[i])};
        EXPECT_EQ(live, fromIndex) << asked[i];
    }
    EXPECT_EQ(fromText[0].bytes, "replaced");
    EXPECT_TRUE(fromText[2].stale);
    EXPECT_FALSE(fromText[9].bytes) << "cleared";
}

// A journal as earlier versions wrote it, with lines only a JSON parser reads and lines that
// are damaged: each line counts as it always did. The journal's text is searched for a key as
// this cache writes it, so before the index is built a line written otherwise is not found
// (a miss, answered by the service).
TEST_F(CacheMgrTest, JournalLinesOfEveryFormAreReadAsBefore) {
    cache->flush();
    const std::string dir = folder();
    fs::create_directories(dir);
    for (int f = 1; f <= 9; ++f) std::ofstream(dir + "/" + std::to_string(f) + ".reply") << "bytes" << f;
    struct Case {
        std::string line, key;
        std::optional<std::string> bytes; // nothing: absent after loading
        bool asWritten = true;            // in the form this cache writes
    } cases[] = {
        {R"({"f":1,"k":"{\"h\":{\"pt\":\"index\"}}","n":6,"t":"1800000600.250000"})", R"({"h":{"pt":"index"}})", "bytes1"},
        {R"({"f":2,"k":"\u0041\u6674","n":6,"t":"1800000600.250000"})", "A晴", "bytes2", false},
        {R"({ "f" : 3 , "k" : "spaced" , "n" : 6 })", "spaced", "bytes3", false},
        {R"({"f":"4","k":"file as text","n":6,"x":[1,{"y":2}]})", "file as text", "bytes4"},
        {R"({"f":5,"k":7,"n":6})", "7", "bytes5", false},
        {R"({"f":6,"k":"negative size","n":-1})", "negative size", std::nullopt},
        {R"({"f":7,"k":"no size"})", "no size", std::nullopt},
        {R"({"f":8,"k":"","n":6})", "", std::nullopt},
        {R"({"f":9,"k":"dropped","n":6})", "dropped", std::nullopt},
        {R"({"d":1,"k":"dropped"})", "dropped", std::nullopt},
        {R"({"f":1,"k":"trailing","n":6} x)", "trailing", std::nullopt},
        {"[1,2]", "[1,2]", std::nullopt},
        {"{\"f\":1,\"k\":\"bad \xff utf-8\",\"n\":6}", "bad \xff utf-8", std::nullopt},
        {R"({"f":1,"k":"cut short","n":6)", "cut short", std::nullopt},
    };
    {
        std::ofstream journal(dir + "/" + CacheMgr::kJournal);
        for (const Case& c : cases) journal << c.line << "\n";
    }
    {
        auto again = make<CacheMgr>();
        again->setWriterPausedForTests(true);
        for (const Case& c : cases) EXPECT_EQ(again->getCache(c.key), c.asWritten ? c.bytes : std::nullopt) << c.line << " (text)";
        EXPECT_EQ(again->getCacheDate(R"({"h":{"pt":"index"}})")->timeIntervalSince1970(), 1800000600.0);
    }
    auto again = make<CacheMgr>();
    EXPECT_EQ(again->count(), 5u);
    for (const Case& c : cases) EXPECT_EQ(again->getCache(c.key), c.bytes) << c.line << " (index)";
    EXPECT_FALSE(again->check(R"({"h":{"pt":"index"}})"));
    EXPECT_EQ(again->getCacheDate("A晴")->timeIntervalSince1970(), 1800000600.0);
}

// A crash that cut the journal's last line short: the next launch's lines still start lines of
// their own, so what it stores is there after the launch after it.
TEST_F(CacheMgrTest, AStoreAfterALineCutShortOutlivesTheNextRestart) {
    cache->setCache_tag_cache(std::string("old"), "old", 600);
    cache->flush();
    std::ofstream(folder() + "/" + CacheMgr::kJournal, std::ios::app) << R"({"f":77,"k":"half)";
    {
        auto second = relaunched();
        second->setCache_tag_cache(std::string("new"), "new", 600);
        second->flush();
    }
    auto third = relaunched();
    EXPECT_EQ(third->getCache("old"), "old");
    EXPECT_EQ(third->getCache("new"), "new");
}

// ---- killed while storing

// A reply that tells whether it is whole: its key, its generation, filler of a length and
// content of its own, an end mark.
std::string killRoundReply(const std::string& key, unsigned long long gen) {
    std::string r = key + "|" + std::to_string(gen) + "|";
    for (unsigned long long i = 0; i < 200 + gen % 3000; ++i) r += static_cast<char>('a' + (gen + i) % 26);
    return r + "|end";
}

// The child of the kill rounds (a process of its own, forked): stores bursts of replies under a
// few keys (replacing them, so the journal is compacted now and then) and, after each burst is
// flushed, reports it on `fd`, until it is killed.
[[noreturn]] void storeUntilKilled(int round, int fd) {
    auto cache = make<CacheMgr>();
    cache->setLimits(1 << 20, 1u << 30);
    std::mt19937 rng(static_cast<unsigned>(round));
    for (unsigned long long gen = static_cast<unsigned long long>(round) * 1000000 + 1;;) {
        std::string report;
        for (int n = 1 + int(rng() % 16); n > 0; --n, ++gen) {
            const std::string key = "key " + std::to_string(rng() % 24);
            cache->setCache_tag_cache(killRoundReply(key, gen), key, 600);
            report += key + "|" + std::to_string(gen) + "\n";
        }
        cache->flush();
        if (::write(fd, report.data(), report.size()) != static_cast<ssize_t>(report.size())) std::_Exit(3);
    }
}

// The client killed (SIGKILL) while it stores replies, the writer thread at work: after each
// restart every reply whose store had been flushed is there and whole (or a later one of its
// key), and no temporary file is left. QINGYU_CACHE_KILL_ROUNDS sets the rounds (the script
// bench/cache-kill.sh runs 40). The parent's own threads are idle while it forks.
TEST_F(CacheMgrTest, EveryFlushedReplyOutlivesAKillWhileStoring) {
    const char* asked = std::getenv("QINGYU_CACHE_KILL_ROUNDS");
    const int rounds = asked ? std::max(1, std::atoi(asked)) : 3;
    std::map<std::string, unsigned long long> flushed; // each key's latest flushed generation
    std::mt19937 rng(20261216);
    for (int round = 1; round <= rounds; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            storeUntilKilled(round, fds[1]);
        }
        ::close(fds[1]);

        // Reports come in as bursts are flushed; the kill lands a moment after the first ones.
        std::string pending;
        int reports = 0;
        const auto readReports = [&](int timeoutMs) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return false;
            char buf[4096];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) return false;
            pending.append(buf, static_cast<std::size_t>(n));
            for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
                const std::string line = pending.substr(0, nl);
                const std::size_t bar = line.rfind('|');
                flushed[line.substr(0, bar)] = std::stoull(line.substr(bar + 1));
                ++reports;
            }
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (reports == 0 && std::chrono::steady_clock::now() < deadline) readReports(100);
        if (reports == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        ASSERT_GT(reports, 0) << "round " << round << ": the child reported nothing";
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(5 + rng() % 60);
        while (std::chrono::steady_clock::now() < killAt) readReports(1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        while (readReports(0)) {
        }
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the child ended by itself";

        auto restarted = make<CacheMgr>();
        restarted->setLimits(1 << 20, 1u << 30);
        for (const auto& [key, gen] : flushed) {
            const std::optional<std::string> reply = restarted->getCache(key);
            ASSERT_TRUE(reply) << "round " << round << ": " << key << " is gone";
            const std::size_t bar = reply->find('|', key.size() + 1);
            ASSERT_NE(bar, std::string::npos) << "round " << round << ": " << key;
            const unsigned long long got = std::stoull(reply->substr(key.size() + 1, bar - key.size() - 1));
            EXPECT_GE(got, gen) << "round " << round << ": " << key << " went back";
            EXPECT_EQ(*reply, killRoundReply(key, got)) << "round " << round << ": " << key << " is not whole";
        }
        restarted->flush();
        for (const auto& e : fs::directory_iterator(folder()))
            EXPECT_FALSE(isAtomicWriteTemporaryName(e.path().filename().string())) << "round " << round << ": " << e.path();
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

} // namespace
