// The reply cache's store: its journal lines of every form, compaction, what a new launch finds
// after a crash, and lookups while the index is being built.
#include "CacheJournal.h"
#include "CacheJournalLine.h"
#include "ClientTestSupport.h"
#include "FailingReads.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NonRegularFiles.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// What the store gives for a key: its expiry, its reply (from memory or its file) and checksum.
using Seen = std::tuple<std::string, std::optional<std::string>, std::optional<std::uint32_t>>;

std::optional<Seen> seen(const Ref<CacheJournal>& store, const std::string& key) {
    const std::optional<CacheJournal::Record> r = store->lookUp(key, false);
    if (!r) return std::nullopt;
    std::optional<std::string> bytes;
    if (r->bytes) bytes = *r->bytes;
    else if (r->file) bytes = readFileContents(r->path);
    return Seen{r->expiry, bytes, r->checksum};
}

std::optional<std::string> bytesOf(const Ref<CacheJournal>& store, const std::string& key) {
    const std::optional<Seen> s = seen(store, key);
    return s ? std::get<1>(*s) : std::nullopt;
}

class CacheJournalTest : public ::testing::Test {
protected:
    // The store as a new launch finds it: written out, then read afresh from disk.
    Ref<CacheJournal> relaunched() {
        store->flush();
        return make<CacheJournal>();
    }
    std::string folder() const { return NSDocumentsDirectory() + "/" + CacheJournal::kFolder; }
    std::string journal() const { return folder() + "/" + CacheJournal::kJournal; }
    TestHome home;
    Ref<CacheJournal> store = make<CacheJournal>();
};

TEST_F(CacheJournalTest, LinesKeepTheKeySizeChecksumAndExpiry) {
    const std::string reply = "{\"a\":\"晴\"}";
    store->set("k \"1\"", "1800000600.250000", reply);
    store->set("pic", "1800000900.000000", std::nullopt);
    store->flush();
    const std::string text = *readFileContents(journal());
    const std::string sum = std::to_string(CacheJournalLine::checksumOf(reply));
    EXPECT_EQ(text, "{\"c\":" + sum + ",\"f\":1,\"k\":\"k \\\"1\\\"\",\"n\":" + std::to_string(reply.size()) +
                        ",\"t\":\"1800000600.250000\"}\n{\"f\":0,\"k\":\"pic\",\"n\":0,\"t\":\"1800000900.000000\"}\n");
    EXPECT_EQ(CacheJournalLine::checksumOf("123456789"), 0xCBF43926u) << "CRC-32";
    // An expiry alone keeps the reply's checksum.
    store->set("k \"1\"", "1800001000.000000", std::nullopt);
    EXPECT_EQ(seen(relaunched(), "k \"1\""), (Seen{"1800001000.000000", reply, CacheJournalLine::checksumOf(reply)}));
}

// Replacing one reply again and again compacts the journal; what it then holds is every
// entry with its bytes, checksum and expiry, in the order of use.
TEST_F(CacheJournalTest, TheCompactedJournalKeepsEveryEntry) {
    store->set("b", "1800000600.000000", std::string("b-bytes"));
    store->set("c", "1800001200.000000", std::string("c-bytes"));
    for (int i = 0; i < 300; ++i) store->set("a", "1800000060.000000", "a" + std::to_string(i));
    store->flush();
    std::ifstream lines(journal());
    int n = 0;
    for (std::string line; std::getline(lines, line);) ++n;
    EXPECT_LT(n, 100) << "compacted";
    auto again = relaunched();
    EXPECT_EQ(again->count(), 3u);
    for (const char* k : {"a", "b", "c"}) EXPECT_EQ(seen(again, k), seen(store, k)) << k;
    EXPECT_EQ(bytesOf(again, "a"), "a299");
    // "b" is the least recently used: it goes first.
    again->setLimits(2, 1 << 20);
    EXPECT_FALSE(again->lookUp("b", false));
    EXPECT_EQ(bytesOf(again, "c"), "c-bytes");
}

// The writer takes a reply's checksum as it writes the file; a line queued while the reply is
// still in memory only (an expiry alone, a compaction) names that file with the same checksum,
// so that no line on disk names a reply file without one.
TEST_F(CacheJournalTest, LinesQueuedBeforeTheirReplyIsWrittenKeepItsChecksum) {
    const std::string reply = "{\"b\":\"雨\"}";
    store->count(); // the index is built before the writer pauses
    store->setWriterPausedForTests(true);
    store->set("k", "1800000600.000000", reply);
    store->set("k", "1800000700.000000", std::nullopt);
    // Enough stores of one key to compact the journal while "k" is still unwritten.
    for (int i = 0; i < 100; ++i) store->set("a", "1800000060.000000", "a" + std::to_string(i));
    store->setWriterPausedForTests(false);
    store->flush();
    std::ifstream lines(journal());
    int named = 0;
    CacheJournalLine line;
    for (std::string text; std::getline(lines, text);) {
        ASSERT_TRUE(line.read(text)) << text;
        if (line.dropped || !line.file) continue;
        ++named;
        EXPECT_TRUE(line.checksum) << text;
    }
    EXPECT_GT(named, 1);
    auto again = relaunched();
    EXPECT_EQ(seen(again, "k"), (Seen{"1800000700.000000", reply, CacheJournalLine::checksumOf(reply)}));
    EXPECT_EQ(seen(again, "a"), (Seen{"1800000060.000000", std::string("a99"), CacheJournalLine::checksumOf("a99")}));
    // Looked up in memory now, the entries give the checksums their lines give.
    EXPECT_EQ(seen(store, "k"), seen(again, "k"));
}

// Keys with quotes, backslashes, control characters and non-ASCII text are written as the JSON
// writer writes them (a line's key can be searched for by that text) and read back as they
// were, whether the quick reader or the parser reads the line; bytes that are not UTF-8 are
// written as U+FFFD.
TEST(CacheJournalLineTest, OddKeysAreWrittenAsJsonTextAndReadBack) {
    struct Case {
        std::string key, text, back;
    } cases[] = {
        {"a\"b\\c/d", R"("a\"b\\c/d")", "a\"b\\c/d"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")", "\b\t\n\f\r"},
        {std::string("\x01\x1f\x7f\0z", 5), "\"\\u0001\\u001f\x7f\\u0000z\"", std::string("\x01\x1f\x7f\0z", 5)},
        {"晴屿 \xF0\x9F\x98\x80", "\"晴屿 \xF0\x9F\x98\x80\"", "晴屿 \xF0\x9F\x98\x80"},
        {"bad \xff", "\"bad \xEF\xBF\xBD\"", "bad \xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JSONWrite(Json(c.key)), c.text) << c.text;
        EXPECT_EQ(CacheJournalLine::keyText(c.key), "\"k\":" + c.text);
        CacheJournalLine set{c.key, "1800000600.000000", 3, 5, 7u};
        CacheJournalLine drop{c.key};
        drop.dropped = true;
        std::string lines;
        set.appendTo(lines);
        drop.appendTo(lines);
        EXPECT_EQ(lines, "{\"c\":7,\"f\":3,\"k\":" + c.text + ",\"n\":5,\"t\":\"1800000600.000000\"}\n{\"d\":1,\"k\":" + c.text + "}\n");
        CacheJournalLine back;
        ASSERT_TRUE(back.read(std::string_view(lines).substr(0, lines.find('\n')))) << c.text;
        EXPECT_EQ(std::tie(back.key, back.expiry, back.file, back.size, back.checksum, back.dropped),
                  std::tie(c.back, set.expiry, set.file, set.size, set.checksum, set.dropped));
        CacheJournalLine gone;
        ASSERT_TRUE(gone.read(std::string_view(lines).substr(lines.find('\n') + 1, lines.size() - lines.find('\n') - 2)));
        EXPECT_EQ(gone.key, c.back);
        EXPECT_TRUE(gone.dropped);
    }
}

// A crash mid-write: the temporary file of the reply is there but was never renamed, or the
// journal's last line is cut short. The last complete reply is what a new launch finds.
TEST_F(CacheJournalTest, AWriteInterruptedBeforeTheRenameLeavesTheLastWholeReply) {
    store->set("k", "1800000600.000000", std::string("whole"));
    store->flush();
    {
        std::ofstream(folder() + "/.99.reply.tmp-a1B2c3") << "half of a new rep";
        std::ofstream(folder() + "/99.reply") << "an orphan nobody named";
        std::ofstream(journal(), std::ios::app) << "{\"k\":\"k\",\"f\":99,\"n\":1";
    }
    auto again = relaunched();
    EXPECT_EQ(bytesOf(again, "k"), "whole");
    again->flush();
    EXPECT_FALSE(fs::exists(folder() + "/.99.reply.tmp-a1B2c3"));
    EXPECT_FALSE(fs::exists(folder() + "/99.reply"));
    // And a reply whose file is gone is absent, not empty.
    for (const auto& e : fs::directory_iterator(folder()))
        if (e.path().extension() == ".reply") fs::remove(e.path());
    auto third = relaunched();
    EXPECT_EQ(third->count(), 0u); // the index is built
    EXPECT_FALSE(third->lookUp("k", false));
}

// Stores faster than the writer: a reply replaced within its batch (by a later reply of its key
// or by the key's drop) is never written, while one that an expiry-alone line names is; what
// stays is the latest of each key, and no file is left behind.
TEST_F(CacheJournalTest, AReplyReplacedWithinItsBatchIsNeverWritten) {
    store->set("k", "1800000600.000000", std::string("first"));
    store->flush();
    const auto fileOf = [&](const std::string& key) { return store->lookUp(key, false)->file; };
    store->setWriterPausedForTests(true);
    store->set("k", "1800000601.000000", std::string("second"));
    const std::uint64_t second = fileOf("k");
    store->set("k", "1800000602.000000", std::string("third"));
    store->set("gone", "1800000602.000000", std::string("dropped"));
    const std::uint64_t dropped = fileOf("gone");
    store->drop("gone");
    store->set("k2", "1800000603.000000", std::string("a"));
    const std::uint64_t named = fileOf("k2");
    store->set("k2", "1800000604.000000", std::nullopt);
    store->set("k2", "1800000605.000000", std::string("b"));
    const std::set<std::uint64_t> latest = {fileOf("k"), fileOf("k2")};
    store->setWriterPausedForTests(false);
    store->flush();

    const std::string text = *readFileContents(journal());
    const auto names = [&](std::uint64_t file) { return text.find("\"f\":" + std::to_string(file) + ",") != std::string::npos; };
    EXPECT_FALSE(names(second)) << text;
    EXPECT_FALSE(names(dropped)) << text;
    EXPECT_TRUE(names(named)) << text;
    std::set<std::uint64_t> onDisk;
    for (const auto& e : fs::directory_iterator(folder()))
        if (e.path().extension() == ".reply") onDisk.insert(std::stoull(e.path().stem().string()));
    EXPECT_EQ(onDisk, latest);
    auto again = relaunched();
    EXPECT_EQ(bytesOf(again, "k"), "third");
    EXPECT_EQ(bytesOf(again, "k2"), "b");
    EXPECT_FALSE(again->lookUp("gone", false));
}

// The replies skipped in a batch were never written, so no file of theirs is removed: in a
// burst of stores of one key the writer would otherwise unlink a missing file for each store.
// Stand-ins at the skipped replies' paths show which removals are made.
TEST_F(CacheJournalTest, RepliesSkippedWithinTheirBatchRemoveNoFile) {
    store->set("k", "1800000600.000000", std::string("first"));
    store->flush();
    const auto fileOf = [&](const std::string& key) { return store->lookUp(key, false)->file; };
    const auto pathOf = [&](std::uint64_t file) { return folder() + "/" + std::to_string(file) + ".reply"; };
    const std::uint64_t first = fileOf("k");
    store->setWriterPausedForTests(true);
    std::vector<std::string> standIns;
    for (const char* reply : {"second", "third"}) {
        store->set("k", "1800000601.000000", std::string(reply));
        standIns.push_back(pathOf(fileOf("k")));
        ASSERT_TRUE(writeFileAtomically(standIns.back(), "stand-in", 0600));
    }
    store->set("k", "1800000602.000000", std::string("fourth"));
    store->setWriterPausedForTests(false);
    store->flush();

    for (const std::string& path : standIns) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(pathOf(first))); // the reply written before goes as it should
    EXPECT_EQ(bytesOf(store, "k"), "fourth");
    EXPECT_EQ(bytesOf(relaunched(), "k"), "fourth");
}

// A crash that cut the journal's last line short: the next launch's lines still start lines of
// their own, so what it stores is there after the launch after it.
TEST_F(CacheJournalTest, AStoreAfterALineCutShortOutlivesTheNextRestart) {
    store->set("old", "1800000600.000000", std::string("old"));
    store->flush();
    std::ofstream(journal(), std::ios::app) << R"({"f":77,"k":"half)";
    {
        auto second = relaunched();
        second->set("new", "1800000600.000000", std::string("new"));
        second->flush();
    }
    auto third = relaunched();
    EXPECT_EQ(bytesOf(third, "old"), "old");
    EXPECT_EQ(bytesOf(third, "new"), "new");
}

// Until the writer has built a new launch's index, lookups read the journal's text; they
// answer as the index does, for keys that are hard to search for too. Long keys stored between
// a key's first and last lines spread the journal over several of the blocks it is searched in.
TEST_F(CacheJournalTest, LookupsBeforeTheIndexIsBuiltAnswerAsTheIndex) {
    const std::vector<std::string> keys = {"ab", "abc", "b", "k", "a\"b\\c", "tab\there", "晴屿 福州", "{\"k\":\"ab\"}", "x\"}", "gone"};
    for (std::size_t i = 0; i < keys.size(); ++i) store->set(keys[i], std::to_string(1800000600 + i) + ".000000", "reply " + std::to_string(i));
    for (int i = 0; i < 150; ++i) store->set(std::string(300, 'a' + i % 26) + std::to_string(i), "1800000600.000000", std::string("f"));
    store->set("ab", "1800000060.000000", std::string("replaced"));
    store->drop("gone");
    store->set("b", "", std::string("no expiry"));
    store->flush();
    std::vector<std::string> asked = keys;
    asked.insert(asked.end(), {"a", "never", "\"k\":\"ab\"", ""});

    auto again = make<CacheJournal>();
    again->setWriterPausedForTests(true);
    std::vector<std::optional<Seen>> fromText;
    for (const std::string& k : asked) fromText.push_back(seen(again, k));
    again->setWriterPausedForTests(false);
    EXPECT_EQ(again->count(), keys.size() - 1 + 150); // the index is built
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(fromText[i], seen(again, asked[i])) << asked[i];
        EXPECT_EQ(seen(store, asked[i]), seen(again, asked[i])) << asked[i];
    }
    ASSERT_TRUE(fromText[0]);
    EXPECT_EQ(std::get<1>(*fromText[0]), "replaced");
    EXPECT_EQ(std::get<0>(*fromText[2]), "");
    EXPECT_FALSE(fromText[9]) << "dropped";
}

// A journal as earlier versions wrote it (no checksums), with lines only a JSON parser reads
// and lines that are damaged: each line counts as it always did. The journal's text is
// searched for a key as this store writes it, so before the index is built a line written
// otherwise is not found (a miss, answered by the service).
TEST_F(CacheJournalTest, JournalLinesOfEveryFormAreReadAsBefore) {
    store->flush();
    const std::string dir = folder();
    fs::create_directories(dir);
    for (int f = 1; f <= 9; ++f) std::ofstream(dir + "/" + std::to_string(f) + ".reply") << "bytes" << f;
    struct Case {
        std::string line, key;
        std::optional<std::string> bytes; // nothing: absent after loading
        bool asWritten = true;            // in the form this store writes
        std::optional<std::uint32_t> checksum = std::nullopt;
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
        // Checksums: a number of 32 bits (as text too, like the file); anything else spoils the line.
        {R"({"c":4294967295,"f":1,"k":"checksum","n":6})", "checksum", "bytes1", true, 4294967295u},
        {R"({"c":"5","f":1,"k":"checksum as text","n":6})", "checksum as text", "bytes1", true, 5u},
        {R"({"c":4294967296,"f":1,"k":"checksum too big","n":6})", "checksum too big", std::nullopt},
        {R"({"c":-1,"f":1,"k":"negative checksum","n":6})", "negative checksum", std::nullopt},
    };
    {
        std::ofstream lines(journal());
        for (const Case& c : cases) lines << c.line << "\n";
    }
    const auto expected = [](const Case& c, bool fromText) -> std::optional<Seen> {
        if (!c.bytes || (fromText && !c.asWritten)) return std::nullopt;
        const bool timed = c.line.find("\"t\"") != std::string::npos;
        return Seen{timed ? "1800000600.250000" : "", c.bytes, c.checksum};
    };
    {
        auto again = make<CacheJournal>();
        again->setWriterPausedForTests(true);
        for (const Case& c : cases) EXPECT_EQ(seen(again, c.key), expected(c, true)) << c.line << " (text)";
    }
    auto again = make<CacheJournal>();
    EXPECT_EQ(again->count(), 7u);
    for (const Case& c : cases) EXPECT_EQ(seen(again, c.key), expected(c, false)) << c.line << " (index)";
}

// Something else in the journal's place (a FIFO would hold its open for ever) is not waited
// for: the home opens empty at once, the thing is moved aside and the store works on.
TEST_F(CacheJournalTest, AFifoFolderOrSocketInPlaceOfTheJournalIsMovedAside) {
    store->flush();
    for (const NonRegularFile kind : allNonRegularFiles()) {
        SCOPED_TRACE(specialFileName(kind));
        ASSERT_TRUE(makeNonRegularFile(journal(), kind));
        EXPECT_TRUE(endsWithoutWaiting(
            [&] {
                auto again = make<CacheJournal>();
                EXPECT_EQ(again->count(), 0u);
                again->set("k", "", std::string("kept"));
                again->flush();
            },
            {journal()}));
        EXPECT_EQ(bytesOf(make<CacheJournal>(), "k"), "kept");
        fs::remove(journal());
    }
    int aside = 0;
    for (const auto& e : fs::directory_iterator(folder())) aside += e.path().filename().string().rfind("index.log.damaged-", 0) == 0;
    EXPECT_EQ(aside, 3);
}

// A journal that is there but cannot be read at a start is no missing journal: that start runs
// without the stored replies (misses, and stores kept in memory only), removing, moving and
// writing nothing on disk; the next start that can read it finds every reply it had.
TEST_F(CacheJournalTest, AJournalThatCouldNotBeReadMakesAStartWithoutItsRepliesThatLosesNone) {
    for (int i = 0; i < 5; ++i) store->set("k" + std::to_string(i), "100.000000", "reply " + std::to_string(i));
    store->flush();
    const auto before = filesUnder(home.path());
    for (const int error : {EIO, EACCES}) {
        SCOPED_TRACE(std::strerror(error));
        FailingReads failing;
        failing.fail(journal(), error);
        {
            auto blind = make<CacheJournal>();
            EXPECT_EQ(blind->lookUp("k0", true), std::nullopt);
            EXPECT_EQ(blind->count(), 0u);
            blind->set("k1", "200.000000", std::string("newer"));
            blind->set("other", "", std::string("new"));
            EXPECT_EQ(bytesOf(blind, "other"), "new") << "kept in memory for the run";
            blind->drop("k2");
            blind->flush();
        }
        EXPECT_EQ(filesUnder(home.path()), before);
        failing.heal(journal());
        auto again = make<CacheJournal>();
        EXPECT_EQ(again->count(), 5u);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(bytesOf(again, "k" + std::to_string(i)), "reply " + std::to_string(i));
        EXPECT_EQ(again->lookUp("other", false), std::nullopt);
    }
}

// A journal line that cannot be written stops the writes (said once) rather than leave reply
// files no start will read, and no later write (a compaction) overtakes what the journal
// names: the next start that can read it finds every reply it had.
TEST_F(CacheJournalTest, AJournalThatCannotBeAppendedStopsTheWritesAndLosesNoReply) {
    std::vector<std::string> log;
    NSLogSetSink([&](const std::string& line) { log.push_back(line); });
    for (int i = 0; i < 3; ++i) store->set("k" + std::to_string(i), "", "reply " + std::to_string(i));
    store->flush();
    const std::optional<std::string> lines = readFileContents(journal());
    ASSERT_TRUE(lines);
    // A folder in the journal's place refuses every append from now on.
    ASSERT_TRUE(makeNonRegularFile(journal(), NonRegularFile::Folder));
    for (int round = 0; round < 100; ++round) {
        store->set("k" + std::to_string(round % 3), "", "replaced " + std::to_string(round));
        store->set("new" + std::to_string(round), "", std::string("new"));
        store->flush(); // a batch of its own each time
    }
    EXPECT_EQ(bytesOf(store, "k1"), "replaced 97") << "the run goes on from memory";
    NSLogSetSink(nullptr);
    int said = 0;
    for (const std::string& line : log) said += line.find("could not write the cache journal") != std::string::npos;
    EXPECT_EQ(said, 1);
    std::size_t replyFiles = 0;
    for (const auto& e : fs::directory_iterator(folder())) replyFiles += e.path().extension() == ".reply";
    EXPECT_EQ(replyFiles, 3u) << "no file without a line";
    store.reset();
    fs::remove_all(journal());
    ASSERT_TRUE(writeFileAtomically(journal(), *lines, 0600));
    auto again = make<CacheJournal>();
    EXPECT_EQ(again->count(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bytesOf(again, "k" + std::to_string(i)), "reply " + std::to_string(i));
}

} // namespace
