// The reply cache: freshness by the whole seconds of the expiry, stale entries kept, the
// bound, replies checked against their journal lines, what is on disk after a restart or a
// kill, and the files of the earlier version.
#include "CacheMgr.h"
#include "ClientTestSupport.h"
#include "FailingReads.h"
#include "NSPaths.h"
#include "PropertyList.h"
#include "NonRegularFiles.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
    // The path of a key's reply file, from the journal's last line for it.
    std::string replyFile(const std::string& key) const {
        std::ifstream journal(folder() + "/" + CacheMgr::kJournal);
        std::uint64_t file = 0;
        CacheJournalLine line;
        for (std::string text; std::getline(journal, text);)
            if (line.read(text) && line.key == key) file = line.dropped ? 0 : line.file;
        return folder() + "/" + std::to_string(file) + ".reply";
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
    for (int i = 0; i < 200; ++i) {
        cache->setCache_tag_cache(i % 2 ? a : b, "moving", 600);
        // Now and then written out, so that reads meet files being replaced.
        if (i % 25 == 0) cache->flush();
    }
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
    third->flush(); // the home's journal answers at once; the earlier file is looked at as the index is built
    EXPECT_EQ(filesNamed("cache.plist.damaged-"), 1);
    EXPECT_EQ(third->getCache("a"), "{}");
}

// A reply file is used only when it is what its journal line says: cut short, changed, another
// entry's bytes or no regular file at all, it is a miss (at once) and its entry goes; the other
// entries stay.
TEST_F(CacheMgrTest, AReplyFileThatIsNotWhatItsLineSaysIsAMiss) {
    const std::string reply = "{\"city\":\"福州\",\"t\":31}", other = "{\"city\":\"厦门\",\"t\":29}";
    struct Case {
        const char* what;
        std::function<void(const std::string& file, const std::string& otherFile)> spoil;
    } cases[] = {
        {"cut short", [](const std::string& f, const std::string&) { fs::resize_file(f, 5); }},
        {"changed, same size", [&](const std::string& f, const std::string&) { std::ofstream(f) << other; }},
        {"another entry's file", [](const std::string& f, const std::string& o) { fs::copy_file(o, f, fs::copy_options::overwrite_existing); }},
        {"a FIFO", [](const std::string& f, const std::string&) { makeNonRegularFile(f, NonRegularFile::Fifo); }},
        {"a folder", [](const std::string& f, const std::string&) { makeNonRegularFile(f, NonRegularFile::Folder); }},
    };
    for (const Case& c : cases) {
        cache->setCache_tag_cache(reply, "k", 600);
        cache->setCache_tag_cache(other, "other", 600);
        auto again = relaunched();
        const std::string file = replyFile("k");
        c.spoil(file, replyFile("other"));
        std::optional<std::string> got = "not asked";
        EXPECT_TRUE(endsWithoutWaiting([&] { got = again->getCache("k"); }, {file})) << c.what;
        EXPECT_EQ(got, std::nullopt) << c.what;
        EXPECT_TRUE(again->check("k")) << c.what << ": the entry went";
        EXPECT_EQ(again->getCache("other"), other) << c.what;
        again->flush();
        EXPECT_FALSE(relaunched()->getCache("k")) << c.what;
        fs::remove_all(file);
    }
}

// A reply file that is there but cannot be opened or read is a miss for that request alone:
// its entry and file stay, and the next read (or the next start) that can read it has it.
TEST_F(CacheMgrTest, AReplyFileThatCouldNotBeReadIsAMissAndIsKept) {
    const std::string reply = "{\"city\":\"福州\",\"t\":31}";
    cache->setCache_tag_cache(reply, "index", 600);
    for (const bool atRead : {false, true}) {
        auto again = relaunched();
        const std::string file = replyFile("index");
        FailingReads failing;
        failing.fail(file, EIO, 2, atRead);
        EXPECT_EQ(again->getCache("index"), std::nullopt) << atRead;
        EXPECT_EQ(again->getCache("index"), std::nullopt) << atRead;
        EXPECT_FALSE(again->check("index")) << atRead << ": the entry stays";
        EXPECT_EQ(again->getCache("index"), reply) << atRead;
        again->flush();
        EXPECT_EQ(relaunched()->getCache("index"), reply) << atRead;
    }
}

// Two clients that were handed one home each numbered their replies from the same counter, so
// one's reply file took the other's name: a later start reads the file of the line it trusts
// and finds bytes of the right size but another request's, which it must not give.
TEST_F(CacheMgrTest, AReplyWrittenOverByAnotherStoreOnTheHomeIsNeverGivenForTheWrongKey) {
    cache->flush();
    auto first = make<CacheMgr>(), second = make<CacheMgr>();
    ASSERT_EQ(first->count() + second->count(), 0u); // both have read the empty home
    first->setCache_tag_cache(std::string("reply for one"), "one", 600);
    first->flush();
    second->setCache_tag_cache(std::string("reply for two"), "two", 600);
    second->flush();
    auto later = make<CacheMgr>();
    EXPECT_EQ(later->getCache("one"), std::nullopt);
    EXPECT_EQ(later->getCache("two"), "reply for two");
}

// The journal lines of earlier versions have no checksum: their replies are checked by size.
TEST_F(CacheMgrTest, RepliesOfLinesWithoutAChecksumAreCheckedBySize) {
    cache->flush();
    fs::create_directories(folder());
    std::ofstream(folder() + "/1.reply") << "twelve bytes";
    std::ofstream(folder() + "/2.reply") << "twelve bytes";
    std::ofstream(folder() + "/" + CacheMgr::kJournal) << R"({"f":1,"k":"right size","n":12})" "\n"
                                                       << R"({"f":2,"k":"wrong size","n":13})" "\n";
    auto again = make<CacheMgr>();
    EXPECT_EQ(again->getCache("right size"), "twelve bytes");
    EXPECT_EQ(again->getCache("wrong size"), std::nullopt);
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
